#include "command/BackupLog.h"
#include "command/FileSets.h"
#include "platform/Stream.h"
#include "platform/WideMain.h"
#include "platform/WideText.h"

namespace {

// A separator in the suffix would put a copy, or the removal of an earlier one, outside
// the "Previous" folder; a control character, C1 ones included (U+0085 ends a line for some
// readers), would forge lines of the log.
bool isValidSuffix(const wchar_t* suffix) {
    for (const wchar_t* unit = suffix; *unit; ++unit) {
        if (*unit < 0x20 || (*unit >= 0x7F && *unit <= 0x9F) || *unit == L'\\' || *unit == L'/') {
            return false;
        }
    }
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    platform::wprintf(L"argc : %d\n", argc);
    if (argc <= 1) {
        return 1;
    }
    platform::wprintf(L"argv[0] : %ls\n", argv[0]);
    platform::wprintf(L"argv[1] : %ls\n", argv[1]);
    const wchar_t* suffix = nullptr;
    if (argc >= 3) {
        suffix = argv[2];
        platform::wprintf(L"argv[2] : %ls\n", suffix);
        if (!isValidSuffix(suffix)) {
            platform::Stream::standardError()->print(L"Invalid suffix : %ls.\n", suffix);
            return 1;
        }
    }
    zft::openBackupLog();
    if (platform::wcsicmp(argv[1], L"c") == 0) {
        return zft::backupClientConfigurationFiles(suffix);
    }
    if (platform::wcsicmp(argv[1], L"s") == 0) {
        return zft::backupServerConfigurationFiles(suffix);
    }
    return 1;
}
