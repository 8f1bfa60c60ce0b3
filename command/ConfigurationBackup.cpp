#include "command/ConfigurationBackup.h"

#include <memory>

#include "command/BackupLog.h"
#include "command/BlockCopy.h"
#include "command/ConfigurationPaths.h"
#include "library/io/TeskFile.h"
#include "library/rt/TeskException.h"
#include "platform/HeldFolder.h"

namespace zft {

namespace {

using tesk::io::TeskFile;
using FilePtr = std::unique_ptr<TeskFile>;

int noBackupDirectory(const TeskFile& previous) {
    writeBackupMessage(L"Creating a backup directory for configuration files was failed : %ls.\n",
                       previous.getPath().c_str());
    return 3;
}

int backupInto(const TeskFile& file, const TeskFile& folder, const wchar_t* suffix) {
    const FilePtr previous(TeskFile::create(folder.getPath(), kBackupDirectoryName));
    if (!previous->exists(false) && !previous->mkdirs()) {
        return noBackupDirectory(*previous);
    }
    const FilePtr copy(
        TeskFile::create(previous->getPath(), file.getName() + (suffix ? suffix : L"")));
    // Looked up once and held while the copy is made: every step of the copy acts in the
    // folder checked here. A folder that cannot be held is not used at all, not even by name.
    const platform::HeldFolder held(previous->getPath());
    using State = platform::HeldFolder::State;
    if (held.state() == State::refusedLink) {
        return noBackupDirectory(*previous);
    }
    if (held.state() == State::notHeld) {
        return destinationNotOpened(copy->getPath());
    }
    // The earlier copy stays until the new one is complete; after a failure it is as it was,
    // but for the two cases that copyFileContents names.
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
