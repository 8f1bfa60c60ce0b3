#include "command/ConfigurationBackup.h"

#include <memory>

#include "command/BackupLog.h"
#include "command/BlockCopy.h"
#include "command/ConfigurationPaths.h"
#include "library/io/TeskFile.h"
#include "library/rt/TeskException.h"

namespace zft {

namespace {

using tesk::io::TeskFile;
using FilePtr = std::unique_ptr<TeskFile>;

int backupInto(const TeskFile& file, const TeskFile& folder, const wchar_t* suffix) {
    const FilePtr previous(TeskFile::create(folder.getPath(), kBackupDirectoryName));
    if (!previous->exists(false) && !previous->mkdirs()) {
        writeBackupMessage(
            L"Creating a backup directory for configuration files was failed : %ls.\n",
            previous->getPath().c_str());
        return 3;
    }
    const FilePtr copy(
        TeskFile::create(previous->getPath(), file.getName() + (suffix ? suffix : L"")));
    // The earlier copy stays untouched until the new one is complete (see copyFileContents).
    return copyFileContents(file, *copy);
}

}  // namespace

int backupConfigurationFile(const std::wstring& path, const wchar_t* suffix) {
    try {
        const FilePtr file(TeskFile::create(path));
        if (!file->exists(false)) {
            writeBackupMessage(L"Backup target was not found : %ls.\n", path.c_str());
            return 0;
        }
        const FilePtr folder(file->getParentFile());
        if (!folder || !folder->exists(false)) {
            writeBackupMessage(L"Configuration directory is not found : %ls.\n",
                               (folder ? folder : file)->getPath().c_str());
            return 2;
        }
        return backupInto(*file, *folder, suffix);
    } catch (const tesk::_rt::TeskException&) {
        return 1;
    }
}

}  // namespace zft
