#pragma once

namespace zft {

// Back up every file of the client or the server set, in order, reporting each file whose
// backup failed. suffix: appended to every copy's name; null for none. Always 0.
int backupClientConfigurationFiles(const wchar_t* suffix);
int backupServerConfigurationFiles(const wchar_t* suffix);

}  // namespace zft
