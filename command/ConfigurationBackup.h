#pragma once

#include <string>

namespace zft {

// Saves one configuration file into the "Previous" folder beside it, under its name followed
// by the suffix (null: no suffix), replacing an earlier copy only once the new one is
// complete. Answers the result code that the set reports for the file: 0 copied or nothing
// to save, 1 a library exception, 2 no folder, 3 no "Previous" (or a link there that another
// user could have planted, which is not followed), 4 the earlier copy cannot be replaced, 5
// to 8 from the block copy.
int backupConfigurationFile(const std::wstring& path, const wchar_t* suffix);

}  // namespace zft
