/*
 * Backs up a fixed list of configuration files, the client set or the server set, each from the
 * configuration directory into its "Previous" folder. A header line with the current UTC time, and
 * the suffix when one is given, goes to the log first. Each file then goes in list order through
 * backupConfigurationFile. A nonzero code only adds a line naming the file and its code, and the
 * next file is still tried.
 */
#include "command/FileSets.h"

#include <string>

#include "command/BackupLog.h"
#include "command/ConfigurationBackup.h"
#include "command/ConfigurationPaths.h"
#include "platform/Clock.h"

namespace zft {

namespace {

const wchar_t* const kClientFiles[] = {L"zft.conf",  L"zrm.conf", L"zft-ls.conf", L"zmkdir.conf",
                                       L"zpwd.conf", L"zmv.conf", L"zln.conf"};
const wchar_t* const kServerFiles[] = {L"zftd.conf", L"users", L"passwd"};

void writeHeader(const wchar_t* role, const wchar_t* suffix) {
    platform::SystemTime now;
    platform::getSystemTime(now);
    // The suffix is formatted only when the format names it; with a null suffix the extra argument
    // is still passed but never read.
    const std::wstring format = std::wstring(L"backup as ") + role + L" : %u/%u/%u %u:%u:%u.UTC" +
                                (suffix ? L", suffix=%ls\n" : L"\n");
    writeBackupMessage(format.c_str(), unsigned{now.year}, unsigned{now.month}, unsigned{now.day},
                       unsigned{now.hour}, unsigned{now.minute}, unsigned{now.second}, suffix);
}

template <std::size_t N>
int backupSet(const wchar_t* role, const wchar_t* const (&names)[N], const wchar_t* suffix) {
    writeHeader(role, suffix);
    for (const wchar_t* name : names) {
        const std::wstring path = std::wstring(kConfigurationDirectory) + name;
        const int result = backupConfigurationFile(path, suffix);
        if (result != 0) {
            writeBackupMessage(L"%ls failed : %d.\n", path.c_str(), result);
        }
    }
    return 0;
}

}  // namespace

int backupClientConfigurationFiles(const wchar_t* suffix) {
    return backupSet(L"client", kClientFiles, suffix);
}

int backupServerConfigurationFiles(const wchar_t* suffix) {
    return backupSet(L"server", kServerFiles, suffix);
}

}  // namespace zft
