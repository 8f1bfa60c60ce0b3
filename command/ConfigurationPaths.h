#pragma once

namespace zft {

// Where the suite keeps its configuration files; every copy and the log go into the
// "Previous" folder inside it.
inline constexpr const wchar_t* kConfigurationDirectory = L"C:\\ProgramData\\Varnholt\\ZFT Tools\\";
inline constexpr const wchar_t* kBackupDirectoryName = L"Previous";
inline constexpr const wchar_t* kBackupLogPath =
    L"C:\\ProgramData\\Varnholt\\ZFT Tools\\Previous\\backup.log";

}  // namespace zft
