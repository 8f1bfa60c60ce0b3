/*
 * Writes log lines to the console and to one file target, each level having functions that pick
 * one of six printf-style forms. Callers reach them through per-level tables of TeskLogFunction
 * pointers, and logMessage formats its arguments for the Info entry of the first console table.
 * Console and file writes hold the global logMutex when one is set. File writes then format the
 * line and take the target's own mutex, opening the stream on first use and running the rotation
 * hook before each write.
 */
#include "library/log/TeskLog.h"

#include <cerrno>
#include <cstdarg>

#include "platform/Clock.h"
#include "platform/WideFormat.h"
#include "platform/WideText.h"

namespace tesk {

namespace {

// Room for kMessageLimit units plus the NUL.
constexpr std::size_t kLineBufferSize = 2049;
constexpr std::size_t kMessageLimit = 2048;    // logMessage: text units before the NUL
constexpr std::size_t kTargetLineSize = 2048;  // a file line: 2,047 units and the NUL
// Room for the rotation-failure notice.
constexpr std::size_t kRotationMessageSize = 128;

// The six forms of one level (or of the plain functions).
struct LineForms {
    // Console forms take the message, and the At forms first take where and line; file forms start
    // with the thread id as %08x, and dated forms put six date fields before that.
    const wchar_t* console;
    const wchar_t* consoleAt;
    const wchar_t* file;
    const wchar_t* fileAt;
    const wchar_t* datedFile;
    const wchar_t* datedFileAt;
};

// Literal concatenation keeps every form a single constant format string.
#define TESK_DATE L"%04d/%02d/%02d %02d:%02d:%02d "
// Example: TESK_FORMS(L"E:INFO :", L"%08x:E:INFO :") makes the consoleAt form L"E:INFO
// :%ls:L%d:%ls\n", which prints a line such as "E:INFO :where:L42:text".
#define TESK_FORMS(consolePrefix, filePrefix)                                         \
    {                                                                                 \
        consolePrefix L"%ls\n", consolePrefix L"%ls:L%d:%ls\n", filePrefix L" %ls\n", \
            filePrefix L" %ls:L%d:%ls\n", TESK_DATE filePrefix L" %ls\n",             \
            TESK_DATE filePrefix L" %ls:L%d:%ls\n"                                    \
    }

constexpr LineForms kPlainForms = TESK_FORMS(L"", L"%08x:");
// Indexed by the level constants, in the order Blank, Trace, Debug, Info, Warn, Err, Crit, Alert,
// Emerg.
constexpr LineForms kLevelForms[kTeskLogLevelCount] = {
    TESK_FORMS(L"     :", L"%08x:E:     :"),    TESK_FORMS(L"E:TRACE:", L"%08x:E:TRACE:"),
    TESK_FORMS(L"E:DEBUG:", L"%08x:E:DEBUG:"),  TESK_FORMS(L"E:INFO :", L"%08x:E:INFO :"),
    TESK_FORMS(L"E:WARN :", L"%08x:E:WARN :"),  TESK_FORMS(L"E:ERR  :", L"%08x:E:ERR  :"),
    TESK_FORMS(L"E:CRIT :", L"%08x:E:CRIT :"),  TESK_FORMS(L"E:ALERT:", L"%08x:E:ALERT :"),
    TESK_FORMS(L"E:EMERG:", L"%08x:E:EMERG :"),
};

#undef TESK_FORMS
#undef TESK_DATE

// Without a logMutex nothing is locked; the pointer is returned so that the release uses the same
// mutex even if the global changes meanwhile.
platform::RecursiveMutex* holdLogMutex() {
    platform::RecursiveMutex* mutex = logMutex;
    if (mutex) {
        mutex->wait();
    }
    return mutex;
}

void releaseLogMutex(platform::RecursiveMutex* mutex) {
    if (mutex) {
        mutex->release();
    }
}

void logConsole(const LineForms& forms, bool withLocation, const wchar_t* where, std::int32_t line,
                const wchar_t* message) {
    platform::RecursiveMutex* held = holdLogMutex();
    // A nonzero consoleQuiet suppresses output, but the lock is still taken and released.
    if (consoleQuiet == 0) {
        if (withLocation) {
            platform::wprintf(forms.consoleAt, where, line, message);
        } else {
            platform::wprintf(forms.console, message);
        }
    }
    releaseLogMutex(held);
}

void logFile(const LineForms& forms, bool withLocation, const wchar_t* where, const void* opaque,
             std::int32_t line, const wchar_t* message) {
    platform::RecursiveMutex* held = holdLogMutex();
    std::tm localTime{};
    // A nonzero result from localtime64 selects an undated form.
    const bool dated = platform::localtime64(localTime, platform::time64()) == 0;
    // A null fileLogTarget makes every writer below return without output.
    TeskLogTarget* target = fileLogTarget;
    if (dated && withLocation) {
        logWriteDatedMessageAt(target, forms.datedFileAt, &localTime, where, opaque, line, message);
    } else if (dated) {
        logWriteDatedMessage(target, forms.datedFile, &localTime, message);
    } else if (withLocation) {
        logWriteMessageAt(target, forms.fileAt, where, opaque, line, message);
    } else {
        logWriteMessage(target, forms.file, message);
    }
    releaseLogMutex(held);
}

bool writeGateOpen(const TeskLogTarget& target) {
    // Writes are allowed unless both writeGateFlag and writeGateValue are nonzero.
    return target.writeGateFlag == 0 || target.writeGateValue == 0;
}

void putText(TeskLogTarget& target, const wchar_t* text) {
    if (target.stream && writeGateOpen(target)) {
        // Flushed after every text, so each line reaches the stream before the target mutex is
        // released.
        target.stream->print(L"%ls", text);
        target.stream->flush();
    }
}

void writeToTarget(TeskLogTarget& target, const wchar_t* text) {
    platform::RecursiveMutex* mutex = target.mutex;
    // A target without a mutex gets Failed, so nothing is written to it.
    const auto granted = mutex ? mutex->wait() : platform::RecursiveMutex::WaitResult::Failed;
    if (granted != platform::RecursiveMutex::WaitResult::Granted) {
        // An abandoned wait is released and its text is dropped, like a failed one.
        if (granted == platform::RecursiveMutex::WaitResult::Abandoned) {
            mutex->release();
        }
        return;
    }
    // The first write opens target.path; if that fails, the text is dropped and the next write
    // tries again.
    if (target.opened == 0) {
        // A stream that was handed in without the open flag is left alone.
        platform::Stream* stream =
            target.stream ? nullptr : logOpenTarget(target.path, target.overwrite);
        if (!stream) {
            mutex->release();
            return;
        }
        target.stream = stream;
        target.opened = 1;
    }
    // Rotation runs under the target mutex, before the text is written.
    logRotate(&target);
    putText(target, text);
    mutex->release();
}

// Formats one line of a writer; falls back to the bare message when it does not fit.
void writeLine(TeskLogTarget* target, const wchar_t* message, const wchar_t* format, ...) {
    wchar_t buffer[kLineBufferSize] = {};
    va_list args;
    va_start(args, format);
    // Formats into at most kTargetLineSize units of the buffer.
    const int length =
        platform::vsnwprintf_s(buffer, kTargetLineSize, platform::kTruncate, format, args);
    va_end(args);
    // A non-positive result sends the bare message, without prefix or newline, through
    // logWriteRaw.
    if (length <= 0) {
        logWriteRaw(target, message);
        return;
    }
    writeToTarget(*target, buffer);
}

}  // namespace

// The plain console functions ignore the trailing flag and the opaque pointer; the levelled ones
// print where and line unless messageOnly is set.
void logConsolePlain(const wchar_t* where, const void*, std::int32_t line, const wchar_t* message,
                     bool) {
    logConsole(kPlainForms, false, where, line, message);
}
void logConsolePlainAt(const wchar_t* where, const void*, std::int32_t line, const wchar_t* message,
                       bool) {
    logConsole(kPlainForms, true, where, line, message);
}
void logConsoleBlank(const wchar_t* where, const void*, std::int32_t line, const wchar_t* message,
                     bool messageOnly) {
    logConsole(kLevelForms[kTeskLogBlank], !messageOnly, where, line, message);
}
void logConsoleTrace(const wchar_t* where, const void*, std::int32_t line, const wchar_t* message,
                     bool messageOnly) {
    logConsole(kLevelForms[kTeskLogTrace], !messageOnly, where, line, message);
}
void logConsoleDebug(const wchar_t* where, const void*, std::int32_t line, const wchar_t* message,
                     bool messageOnly) {
    logConsole(kLevelForms[kTeskLogDebug], !messageOnly, where, line, message);
}
void logConsoleInfo(const wchar_t* where, const void*, std::int32_t line, const wchar_t* message,
                    bool messageOnly) {
    logConsole(kLevelForms[kTeskLogInfo], !messageOnly, where, line, message);
}
void logConsoleWarn(const wchar_t* where, const void*, std::int32_t line, const wchar_t* message,
                    bool messageOnly) {
    logConsole(kLevelForms[kTeskLogWarn], !messageOnly, where, line, message);
}
void logConsoleErr(const wchar_t* where, const void*, std::int32_t line, const wchar_t* message,
                   bool messageOnly) {
    logConsole(kLevelForms[kTeskLogErr], !messageOnly, where, line, message);
}
void logConsoleCrit(const wchar_t* where, const void*, std::int32_t line, const wchar_t* message,
                    bool messageOnly) {
    logConsole(kLevelForms[kTeskLogCrit], !messageOnly, where, line, message);
}
void logConsoleAlert(const wchar_t* where, const void*, std::int32_t line, const wchar_t* message,
                     bool messageOnly) {
    logConsole(kLevelForms[kTeskLogAlert], !messageOnly, where, line, message);
}
void logConsoleEmerg(const wchar_t* where, const void*, std::int32_t line, const wchar_t* message,
                     bool messageOnly) {
    logConsole(kLevelForms[kTeskLogEmerg], !messageOnly, where, line, message);
}

// The file functions forward opaque, but the writers below ignore it.
void logFilePlain(const wchar_t* where, const void* opaque, std::int32_t line,
                  const wchar_t* message, bool) {
    logFile(kPlainForms, false, where, opaque, line, message);
}
void logFilePlainAt(const wchar_t* where, const void* opaque, std::int32_t line,
                    const wchar_t* message, bool) {
    logFile(kPlainForms, true, where, opaque, line, message);
}
void logFileBlank(const wchar_t* where, const void* opaque, std::int32_t line,
                  const wchar_t* message, bool messageOnly) {
    logFile(kLevelForms[kTeskLogBlank], !messageOnly, where, opaque, line, message);
}
void logFileTrace(const wchar_t* where, const void* opaque, std::int32_t line,
                  const wchar_t* message, bool messageOnly) {
    logFile(kLevelForms[kTeskLogTrace], !messageOnly, where, opaque, line, message);
}
void logFileDebug(const wchar_t* where, const void* opaque, std::int32_t line,
                  const wchar_t* message, bool messageOnly) {
    logFile(kLevelForms[kTeskLogDebug], !messageOnly, where, opaque, line, message);
}
void logFileInfo(const wchar_t* where, const void* opaque, std::int32_t line,
                 const wchar_t* message, bool messageOnly) {
    logFile(kLevelForms[kTeskLogInfo], !messageOnly, where, opaque, line, message);
}
void logFileWarn(const wchar_t* where, const void* opaque, std::int32_t line,
                 const wchar_t* message, bool messageOnly) {
    logFile(kLevelForms[kTeskLogWarn], !messageOnly, where, opaque, line, message);
}
void logFileErr(const wchar_t* where, const void* opaque, std::int32_t line, const wchar_t* message,
                bool messageOnly) {
    logFile(kLevelForms[kTeskLogErr], !messageOnly, where, opaque, line, message);
}
void logFileCrit(const wchar_t* where, const void* opaque, std::int32_t line,
                 const wchar_t* message, bool messageOnly) {
    logFile(kLevelForms[kTeskLogCrit], !messageOnly, where, opaque, line, message);
}
void logFileAlert(const wchar_t* where, const void* opaque, std::int32_t line,
                  const wchar_t* message, bool messageOnly) {
    logFile(kLevelForms[kTeskLogAlert], !messageOnly, where, opaque, line, message);
}
void logFileEmerg(const wchar_t* where, const void* opaque, std::int32_t line,
                  const wchar_t* message, bool messageOnly) {
    logFile(kLevelForms[kTeskLogEmerg], !messageOnly, where, opaque, line, message);
}

// Each table has one entry per level plus a final null; in the plain tables, entries 1 and 2 add
// where and line.
TeskLogFunction* const consolePlainTable1[kTeskLogTableSize] = {
    logConsolePlain, logConsolePlainAt, logConsolePlainAt, logConsolePlain, logConsolePlain,
    logConsolePlain, logConsolePlain,   logConsolePlain,   logConsolePlain, nullptr};
TeskLogFunction* const consolePlainTable2[kTeskLogTableSize] = {
    logConsolePlain, logConsolePlainAt, logConsolePlainAt, logConsolePlain, logConsolePlain,
    logConsolePlain, logConsolePlain,   logConsolePlain,   logConsolePlain, nullptr};
TeskLogFunction* const consoleLevelledTable[kTeskLogTableSize] = {
    logConsoleBlank, logConsoleTrace, logConsoleDebug, logConsoleInfo,  logConsoleWarn,
    logConsoleErr,   logConsoleCrit,  logConsoleAlert, logConsoleEmerg, nullptr};
TeskLogFunction* const filePlainTable1[kTeskLogTableSize] = {
    logFilePlain, logFilePlainAt, logFilePlainAt, logFilePlain, logFilePlain,
    logFilePlain, logFilePlain,   logFilePlain,   logFilePlain, nullptr};
TeskLogFunction* const filePlainTable2[kTeskLogTableSize] = {
    logFilePlain, logFilePlainAt, logFilePlainAt, logFilePlain, logFilePlain,
    logFilePlain, logFilePlain,   logFilePlain,   logFilePlain, nullptr};
TeskLogFunction* const fileLevelledTable[kTeskLogTableSize] = {
    logFileBlank, logFileTrace, logFileDebug, logFileInfo,  logFileWarn,
    logFileErr,   logFileCrit,  logFileAlert, logFileEmerg, nullptr};

// Per-channel tables: every console slot uses consolePlainTable2, and the file slots use the two
// plain tables and then the levelled one.
TeskLogFunction* const* consoleChannelTables[kTeskLogChannelSlots] = {
    consolePlainTable2, consolePlainTable2, consolePlainTable2};
TeskLogFunction* const* fileChannelTables[kTeskLogChannelSlots] = {filePlainTable1, filePlainTable2,
                                                                   fileLevelledTable};
TeskLogTarget* fileLogTarget = nullptr;
// logMessage writes nothing while this is above kTeskLogInfo.
std::uint8_t logLevelThreshold = kTeskLogInfo;
platform::RecursiveMutex* logMutex = nullptr;
std::uint8_t consoleQuiet = 0;

void logWriteMessage(TeskLogTarget* target, const wchar_t* format, const wchar_t* message) {
    if (target) {
        // The arguments follow the file form: thread id, then message.
        writeLine(target, message, format, platform::currentThreadId(), message);
    }
}

void logWriteMessageAt(TeskLogTarget* target, const wchar_t* format, const wchar_t* where,
                       const void*, std::int32_t line, const wchar_t* message) {
    if (target) {
        writeLine(target, message, format, platform::currentThreadId(), where, line, message);
    }
}

// tm_year counts from 1900 and tm_mon from 0, so both are shifted to the calendar values that the
// %04d and %02d fields print.
void logWriteDatedMessage(TeskLogTarget* target, const wchar_t* format, const std::tm* localTime,
                          const wchar_t* message) {
    if (target && localTime) {
        const std::tm& t = *localTime;
        writeLine(target, message, format, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec, platform::currentThreadId(), message);
    }
}

void logWriteDatedMessageAt(TeskLogTarget* target, const wchar_t* format, const std::tm* localTime,
                            const wchar_t* where, const void*, std::int32_t line,
                            const wchar_t* message) {
    // A null target or a null local time writes nothing.
    if (target && localTime) {
        const std::tm& t = *localTime;
        writeLine(target, message, format, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec, platform::currentThreadId(), where, line, message);
    }
}

void logWriteRaw(TeskLogTarget* target, const wchar_t* text) {
    // Unformatted text goes straight to the target under its mutex.
    if (target && text) {
        writeToTarget(*target, text);
    }
}

// "-" and "!" select standard output and standard error, compared without case. Any other path is
// opened with other writers denied, "w+" truncating when overwrite is set and "a+" appending
// otherwise.
platform::Stream* logOpenTarget(const wchar_t* path, std::uint8_t overwrite) {
    if (!path) {
        return nullptr;
    }
    if (platform::wcsicmp(path, L"-") == 0) {
        return platform::Stream::standardOutput();
    }
    if (platform::wcsicmp(path, L"!") == 0) {
        return platform::Stream::standardError();
    }
    platform::Stream* stream = platform::Stream::openDenyWrite(path, overwrite ? "w+" : "a+");
    // A stream that cannot seek to its end is closed and treated as unopened.
    if (stream && stream->seekEnd() != 0) {
        stream->close();
        return nullptr;
    }
    return stream;
}

void logRotate(TeskLogTarget* target) {
    if (!target->rotationHook || !target->stream || target->rotationEnabled == 0) {
        return;
    }
    std::uint8_t flag = 0;
    // A zero result from the hook means success.
    if (target->rotationHook(target, &flag) == 0) {
        return;
    }
    // errno is saved first, so the formatting below cannot change what is reported.
    const int error = errno;
    // Clearing the hook stops every later rotation on this target.
    target->rotationHook = nullptr;
    wchar_t message[kRotationMessageSize] = {};
    platform::snwprintf_s(message, kRotationMessageSize, platform::kTruncate,
                          L"Log rotation was failed and the rotation will be disabled (err=%d).",
                          error);
    // putText writes without taking the target mutex again.
    putText(*target, message);
}

void logMessage(const wchar_t* where, const void* opaque, int32_t line, const wchar_t* format,
                ...) {
    // Uses slot 0 of the console channel; a null table or a threshold above Info writes nothing.
    TeskLogFunction* const* table = consoleChannelTables[0];
    if (!table || logLevelThreshold > kTeskLogInfo) {
        return;
    }
    wchar_t buffer[kLineBufferSize] = {};
    va_list args;
    va_start(args, format);
    // Formats at most kMessageLimit units into the buffer.
    const int length = platform::vsnwprintf_s(buffer, kLineBufferSize, kMessageLimit, format, args);
    va_end(args);
    // The Info entry gets messageOnly true, and if formatting failed the raw format string is
    // logged instead.
    table[kTeskLogInfo](where, opaque, line, length < 0 ? format : buffer, true);
}

}  // namespace tesk
