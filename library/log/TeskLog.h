#pragma once

#include <cstdint>
#include <ctime>

#include "library/log/TeskLogTarget.h"
#include "platform/RecursiveMutex.h"
#include "platform/Stream.h"

// The levelled logger: plain functions and globals. A caller logs by calling the entry of the
// wanted level in a table of the wanted channel; the library logs through logMessage.
namespace tesk {

// Index into every level-function table.
enum TeskLogLevel : std::uint8_t {
    kTeskLogBlank = 0,  // the nameless level below TRACE
    kTeskLogTrace,
    kTeskLogDebug,
    kTeskLogInfo,
    kTeskLogWarn,
    kTeskLogErr,
    kTeskLogCrit,
    kTeskLogAlert,
    kTeskLogEmerg,
};

constexpr int kTeskLogLevelCount = 9;
constexpr int kTeskLogTableSize = kTeskLogLevelCount + 1;  // null-terminated
constexpr int kTeskLogChannelSlots = 3;

// messageOnly asks the levelled functions for the message without where and line; the plain
// ones ignore it. opaque is never read.
using TeskLogFunction = void(const wchar_t* where, const void* opaque, std::int32_t line,
                             const wchar_t* message, bool messageOnly);

void logConsolePlain(const wchar_t* where, const void* opaque, std::int32_t line,
                     const wchar_t* message, bool messageOnly);
void logConsolePlainAt(const wchar_t* where, const void* opaque, std::int32_t line,
                       const wchar_t* message, bool messageOnly);
void logConsoleBlank(const wchar_t* where, const void* opaque, std::int32_t line,
                     const wchar_t* message, bool messageOnly);
void logConsoleTrace(const wchar_t* where, const void* opaque, std::int32_t line,
                     const wchar_t* message, bool messageOnly);
void logConsoleDebug(const wchar_t* where, const void* opaque, std::int32_t line,
                     const wchar_t* message, bool messageOnly);
void logConsoleInfo(const wchar_t* where, const void* opaque, std::int32_t line,
                    const wchar_t* message, bool messageOnly);
void logConsoleWarn(const wchar_t* where, const void* opaque, std::int32_t line,
                    const wchar_t* message, bool messageOnly);
void logConsoleErr(const wchar_t* where, const void* opaque, std::int32_t line,
                   const wchar_t* message, bool messageOnly);
void logConsoleCrit(const wchar_t* where, const void* opaque, std::int32_t line,
                    const wchar_t* message, bool messageOnly);
void logConsoleAlert(const wchar_t* where, const void* opaque, std::int32_t line,
                     const wchar_t* message, bool messageOnly);
void logConsoleEmerg(const wchar_t* where, const void* opaque, std::int32_t line,
                     const wchar_t* message, bool messageOnly);

void logFilePlain(const wchar_t* where, const void* opaque, std::int32_t line,
                  const wchar_t* message, bool messageOnly);
void logFilePlainAt(const wchar_t* where, const void* opaque, std::int32_t line,
                    const wchar_t* message, bool messageOnly);
void logFileBlank(const wchar_t* where, const void* opaque, std::int32_t line,
                  const wchar_t* message, bool messageOnly);
void logFileTrace(const wchar_t* where, const void* opaque, std::int32_t line,
                  const wchar_t* message, bool messageOnly);
void logFileDebug(const wchar_t* where, const void* opaque, std::int32_t line,
                  const wchar_t* message, bool messageOnly);
void logFileInfo(const wchar_t* where, const void* opaque, std::int32_t line,
                 const wchar_t* message, bool messageOnly);
void logFileWarn(const wchar_t* where, const void* opaque, std::int32_t line,
                 const wchar_t* message, bool messageOnly);
void logFileErr(const wchar_t* where, const void* opaque, std::int32_t line, const wchar_t* message,
                bool messageOnly);
void logFileCrit(const wchar_t* where, const void* opaque, std::int32_t line,
                 const wchar_t* message, bool messageOnly);
void logFileAlert(const wchar_t* where, const void* opaque, std::int32_t line,
                  const wchar_t* message, bool messageOnly);
void logFileEmerg(const wchar_t* where, const void* opaque, std::int32_t line,
                  const wchar_t* message, bool messageOnly);

// The plain tables give where and line for TRACE and DEBUG only.
extern TeskLogFunction* const consolePlainTable1[kTeskLogTableSize];
extern TeskLogFunction* const consolePlainTable2[kTeskLogTableSize];
extern TeskLogFunction* const consoleLevelledTable[kTeskLogTableSize];
extern TeskLogFunction* const filePlainTable1[kTeskLogTableSize];
extern TeskLogFunction* const filePlainTable2[kTeskLogTableSize];
extern TeskLogFunction* const fileLevelledTable[kTeskLogTableSize];

// The configuration; nothing in this system changes it from these initial values.
extern TeskLogFunction* const* consoleChannelTables[kTeskLogChannelSlots];  // Table2 x3
extern TeskLogFunction* const* fileChannelTables[kTeskLogChannelSlots];  // Plain1, Plain2, Levelled
extern TeskLogTarget* fileLogTarget;                                     // null
extern std::uint8_t logLevelThreshold;      // kTeskLogInfo; logMessage logs while <= INFO
extern platform::RecursiveMutex* logMutex;  // null; held by every level function when set
extern std::uint8_t consoleQuiet;           // 0; non-zero silences the console functions

// The writers of the file channel. A line that cannot be formatted within 2,047 units is
// written as the bare message.
void logWriteMessage(TeskLogTarget* target, const wchar_t* format, const wchar_t* message);
void logWriteMessageAt(TeskLogTarget* target, const wchar_t* format, const wchar_t* where,
                       const void* opaque, std::int32_t line, const wchar_t* message);
void logWriteDatedMessage(TeskLogTarget* target, const wchar_t* format, const std::tm* localTime,
                          const wchar_t* message);
void logWriteDatedMessageAt(TeskLogTarget* target, const wchar_t* format, const std::tm* localTime,
                            const wchar_t* where, const void* opaque, std::int32_t line,
                            const wchar_t* message);
void logWriteRaw(TeskLogTarget* target, const wchar_t* text);
platform::Stream* logOpenTarget(const wchar_t* path, std::uint8_t overwrite);
void logRotate(TeskLogTarget* target);

// Logs at INFO through entry 3 of the console channel's slot 0, with messageOnly true. The
// message is the formatted text, or the format itself when the text fails or exceeds 2,048
// units. "%ls" takes const wchar_t*, "%hs" const char*.
void logMessage(const wchar_t* where, const void* opaque, int32_t line, const wchar_t* format, ...);

}  // namespace tesk
