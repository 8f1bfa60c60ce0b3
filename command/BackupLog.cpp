#include "command/BackupLog.h"

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "command/ConfigurationPaths.h"
#include "command/StreamCloser.h"
#include "library/io/TeskFile.h"
#include "library/rt/TeskException.h"
#include "platform/HeldFolder.h"

namespace zft {

platform::Stream* backupLog = nullptr;

namespace {

constexpr std::int64_t kRotationThreshold = 1048576;

using FilePtr = std::unique_ptr<tesk::io::TeskFile>;

// The log at path, held for appending so that no other run writes it. Null when another run
// holds it, when anything but a regular file stands at its own name (a link is not followed,
// a FIFO is not waited for), when that file has other names too (its lines would reach
// them), or when the name no longer leads to the file that was locked: another run has just
// moved it away, and holds the log.
StreamPtr openHeld(const std::wstring& path) {
    StreamPtr log(platform::Stream::openDenyWrite(path, "a", platform::Stream::LinkAtName::refuse));
    if (log && (!log->isRegularFile() || log->linkCount() != 1 || !log->isNamedBy(path))) {
        log.reset();
    }
    return log;
}

// Moves a held log that has grown too long to the one rotated generation and holds a new
// log in its place. Only the run that holds the log moves it, so no run removes a generation
// that another has just rotated, nor moves a log that another is still writing. Null when the
// log must stay closed: the old generation or the log could not be moved away, or another
// run took the new log first.
StreamPtr rotateIfTooLong(StreamPtr held, const tesk::io::TeskFile& log,
                          const tesk::io::TeskFile& rotated) {
    if (held->length() <= kRotationThreshold) {
        return held;
    }
    // The removal takes a link at the rotated name itself, never what it leads to; nothing
    // there is no failure.
    if (!rotated.remove() || !log.renameTo(rotated)) {
        return nullptr;
    }
    // The stream now writes to the rotated generation.
    held.reset();
    return openHeld(log.getPath());
}

}  // namespace

void openBackupLog() {
    try {
        // The log's folder is looked up once and held while the log is opened and rotated:
        // both happen in that folder, whatever takes its name meanwhile.
        const platform::HeldFolder previous(std::wstring(kConfigurationDirectory) +
                                            kBackupDirectoryName);
        if (previous.state() != platform::HeldFolder::State::held) {
            return;
        }
        const std::wstring logPath = kBackupLogPath;
        const FilePtr log(tesk::io::TeskFile::create(logPath));
        const FilePtr rotated(tesk::io::TeskFile::create(logPath + L".1"));
        StreamPtr held = openHeld(log->getPath());
        if (held) {
            held = rotateIfTooLong(std::move(held), *log, *rotated);
        }
        if (held) {
            backupLog = held.release();
            platform::wprintf(L"Logger enabled : %ls\n", log->getPath().c_str());
        }
    } catch (const tesk::_rt::TeskException&) {
        // The run goes on without a log; its messages reach standard output instead.
    }
}

void writeBackupMessage(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    // A line is in the file when the call returns, so a killed run's log still names every
    // result it reached. A line the log refuses leaves no part there and is not lost: it goes
    // whole to standard output, as in a run without a log.
    if (!backupLog || backupLog->vprintWhole(format, args) < 0) {
        platform::Stream::standardOutput()->vprint(format, again);
    }
    va_end(again);
    va_end(args);
}

}  // namespace zft
