#include "command/BackupLog.h"

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>

#include "command/ConfigurationPaths.h"
#include "library/io/TeskFile.h"
#include "library/rt/TeskException.h"

namespace zft {

platform::Stream* backupLog = nullptr;

namespace {

constexpr std::int64_t kRotationThreshold = 1048576;

using FilePtr = std::unique_ptr<tesk::io::TeskFile>;

// Moves a log that has grown too long to the one rotated generation. False when the log must
// stay closed because the old generation or the log itself could not be moved away.
bool rotateIfTooLong(const tesk::io::TeskFile& log, const tesk::io::TeskFile& rotated) {
    if (!log.exists(false) || log.length() <= kRotationThreshold) {
        return true;
    }
    if (rotated.exists(false) && !rotated.remove()) {
        return false;
    }
    return log.renameTo(rotated);
}

}  // namespace

void openBackupLog() {
    try {
        const std::wstring logPath = kBackupLogPath;
        const FilePtr log(tesk::io::TeskFile::create(logPath));
        const FilePtr rotated(tesk::io::TeskFile::create(logPath + L".1"));
        if (!rotateIfTooLong(*log, *rotated)) {
            return;
        }
        backupLog = platform::Stream::openDenyWrite(log->getPath(), "a");
        if (backupLog) {
            platform::wprintf(L"Logger enabled : %ls\n", log->getPath().c_str());
        }
    } catch (const tesk::_rt::TeskException&) {
        // The run goes on without a log; its messages reach standard output instead.
    }
}

void writeBackupMessage(const wchar_t* format, ...) {
    platform::Stream* target = backupLog ? backupLog : platform::Stream::standardOutput();
    va_list args;
    va_start(args, format);
    target->vprint(format, args);
    va_end(args);
}

}  // namespace zft
