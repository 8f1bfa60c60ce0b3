/*
 * Tests the console side of the logger. logMessage formats into a buffer of at most 2,048 units
 * and prints the caller's format unchanged when formatting fails or runs over. It then calls the
 * info entry of consoleChannelTables[0] with messageOnly set, and only while logLevelThreshold is
 * no higher than info. The levelled and plain tables decide whether a level tag or the location
 * goes with the text. consoleQuiet silences them all, and every entry still takes logMutex.
 */
#include "library/log/TeskLog.h"

#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/library/log/MutexWaitCheck.h"
#include "tests/library/log/OutputRedirect.h"
#include "tests/library/log/SavedLoggerState.h"

namespace {

using tesk_log_test::OutputRedirect;

// Tests change the logger's globals; TheConfigurationStartsAsDocumented expects the starting
// values, and each test holds a SavedLoggerState for its whole length.
class TeskLogTest : public testing::Test {
  protected:
    tesk_log_test::SavedLoggerState saved;
};

// One logMessage call and the exact stdout bytes it must give, CR LF included.
struct MessageCase {
    const char* name;
    void (*log)();
    std::string printed;
};

// Exactly the buffer limit: 2,048 units are formatted, while 2,049 make logMessage fall back to
// the format string.
const std::wstring k2048(2048, L'x');
const std::wstring k2049(2049, L'x');

// A line feed becomes CR LF; é fits in one byte and is written as that byte, while Ж does not and
// becomes "?". A result over 2,048 units, an unknown conversion or a %n prints the whole format
// unformatted, not part of it. With the format's own "5", 2,047 units plus one make exactly 2,048,
// which still fits.
const MessageCase kMessageCases[] = {
    {"wide argument", [] { tesk::logMessage(L"w", nullptr, 1, L"%ls", L"a text"); }, "a text\r\n"},
    {"no conversion", [] { tesk::logMessage(L"w", nullptr, 1, L"fixed text"); }, "fixed text\r\n"},
    {"empty text", [] { tesk::logMessage(L"w", nullptr, 1, L"%ls", L""); }, "\r\n"},
    {"numbers and narrow text",
     [] { tesk::logMessage(L"w", nullptr, 1, L"n=%d %hs", -7, "bad_alloc"); },
     "n=-7 bad_alloc\r\n"},
    {"line feeds and wide units",
     [] { tesk::logMessage(L"w", nullptr, 1, L"%ls", L"a\nb\x00E9\x0416"); }, "a\r\nb\xE9?\r\n"},
    {"exactly 2,048 units", [] { tesk::logMessage(L"w", nullptr, 1, L"%ls", k2048.c_str()); },
     std::string(2048, 'x') + "\r\n"},
    {"one unit too long", [] { tesk::logMessage(L"w", nullptr, 1, L"%ls", k2049.c_str()); },
     "%ls\r\n"},
    {"2,048 units from the format",
     [] { tesk::logMessage(L"w", nullptr, 1, L"%ls%d", k2048.substr(1).c_str(), 5); },
     std::string(2047, 'x') + "5\r\n"},
    {"unknown conversion", [] { tesk::logMessage(L"w", nullptr, 1, L"x=%d %q", 3); },
     "x=%d %q\r\n"},
    {"floating, character and narrow conversions",
     [] {
         // %c takes a wide character and %C a narrow one, %s a wide string and %S a narrow one.
         // %I64d reads 64 bits, so -(1 << 40) prints as -1099511627776.
         tesk::logMessage(L"w", nullptr, 1, L"%5.2f|%c|%C|%S|%s|%I64d|%#x|%e", 3.14159, L'\x00E9',
                          'n', "narrow", L"wide", -(1LL << 40), 255u, 1.5);
     },
     " 3.14|\xE9|n|narrow|wide|-1099511627776|0xff|1.500000e+00\r\n"},
    {"refused %n", [] { tesk::logMessage(L"w", nullptr, 1, L"a%d%n", 1, nullptr); }, "a%d%n\r\n"},
    {"a wide field too long", [] { tesk::logMessage(L"w", nullptr, 1, L"%2049.1f", 2.0); },
     "%2049.1f\r\n"},
    {"a field of exactly 2,048 units", [] { tesk::logMessage(L"w", nullptr, 1, L"%-2048c", L'z'); },
     "z" + std::string(2047, ' ') + "\r\n"},
};

// stdout is redirected only around each call, so each case's bytes are compared on their own.
TEST_F(TeskLogTest, LogMessagePrintsTheTextOrElseTheFormat) {
    for (const MessageCase& c : kMessageCases) {
        std::string printed;
        {
            OutputRedirect out(STDOUT_FILENO);
            c.log();
            printed = out.bytes();
        }
        EXPECT_EQ(printed, c.printed) << c.name;
    }
}

// Info is level 3, so thresholds 0 to 3 print and any higher one does not. A null slot 0 then
// silences logMessage even at the info threshold.
TEST_F(TeskLogTest, LogMessageHonoursTheThresholdAndAnEmptySlot) {
    const struct {
        std::uint8_t threshold;
        bool prints;
    } cases[] = {{0, true}, {1, true}, {2, true}, {3, true}, {4, false}, {8, false}, {255, false}};
    for (const auto& c : cases) {
        tesk::logLevelThreshold = c.threshold;
        OutputRedirect out(STDOUT_FILENO);
        tesk::logMessage(L"w", nullptr, 1, L"seen");
        EXPECT_EQ(out.bytes(), c.prints ? "seen\r\n" : "") << int(c.threshold);
    }
    tesk::logLevelThreshold = tesk::kTeskLogInfo;
    tesk::consoleChannelTables[0] = nullptr;
    OutputRedirect out(STDOUT_FILENO);
    tesk::logMessage(L"w", nullptr, 1, L"unseen");
    EXPECT_EQ(out.bytes(), "");
}

// With slot 0 levelled the line gets the info tag but no location, since messageOnly is true; slot
// 1 being null does not matter.
TEST_F(TeskLogTest, LogMessageCallsTheInfoEntryOfSlotZeroAskingForTheMessageOnly) {
    tesk::consoleChannelTables[0] = tesk::consoleLevelledTable;
    tesk::consoleChannelTables[1] = nullptr;
    OutputRedirect out(STDOUT_FILENO);
    tesk::logMessage(L"where", nullptr, 12, L"%ls", L"text");
    EXPECT_EQ(out.bytes(), "E:INFO :text\r\n");
}

// What the last call of an entry of kRecordingTable received.
struct Received {
    int level = -1;
    std::wstring where;
    const void* opaque = nullptr;
    std::int32_t line = 0;
    // Kept as a pointer so a test can tell which buffer was passed; messageText copies the content
    // before that buffer is gone.
    const wchar_t* message = nullptr;
    std::wstring messageText;
    bool messageOnly = false;
};
Received received;

// One instance per level, so received.level tells which table entry was called.
template <int kLevel>
void recordCall(const wchar_t* where, const void* opaque, std::int32_t line, const wchar_t* message,
                bool messageOnly) {
    received = {kLevel, where, opaque, line, message, message, messageOnly};
}

// Nine level entries and a trailing null, laid out like the library's tables.
tesk::TeskLogFunction* const kRecordingTable[tesk::kTeskLogTableSize] = {
    recordCall<0>, recordCall<1>, recordCall<2>, recordCall<3>, recordCall<4>,
    recordCall<5>, recordCall<6>, recordCall<7>, recordCall<8>, nullptr};

// The location, opaque pointer and line pass through unchanged, even a negative line.
TEST_F(TeskLogTest, LogMessageHandsItsArgumentsToTheInfoEntry) {
    const int opaque = 0;
    const wchar_t* const fits = L"%ls=%d";
    const wchar_t* const tooLong = L"%ls%ls";
    tesk::consoleChannelTables[0] = kRecordingTable;

    received = {};
    tesk::logMessage(L"tesk::io::TeskFile", &opaque, -5, fits, L"n", 4);
    EXPECT_EQ(received.level, tesk::kTeskLogInfo);
    EXPECT_EQ(received.where, L"tesk::io::TeskFile");
    EXPECT_EQ(received.opaque, &opaque);
    EXPECT_EQ(received.line, -5);
    EXPECT_EQ(received.messageText, L"n=4");
    EXPECT_TRUE(received.messageOnly);

    // The fallback is the caller's own format string, not a copy of it.
    received = {};
    // 2,048 units plus "x" exceed the buffer, so the entry receives the tooLong pointer itself.
    tesk::logMessage(L"w", nullptr, 9, tooLong, k2048.c_str(), L"x");
    EXPECT_EQ(received.level, tesk::kTeskLogInfo);
    EXPECT_EQ(received.message, tooLong);
    EXPECT_EQ(received.line, 9);
    EXPECT_TRUE(received.messageOnly);
}

// All console slots start as plain table 2, the file slots as plain 1, plain 2 and levelled, with
// no file target or mutex, threshold 3 (info), and quiet off.
TEST_F(TeskLogTest, TheConfigurationStartsAsDocumented) {
    for (auto* table : tesk::consoleChannelTables) {
        EXPECT_EQ(table, tesk::consolePlainTable2);
    }
    EXPECT_EQ(tesk::fileChannelTables[0], tesk::filePlainTable1);
    EXPECT_EQ(tesk::fileChannelTables[1], tesk::filePlainTable2);
    EXPECT_EQ(tesk::fileChannelTables[2], tesk::fileLevelledTable);
    EXPECT_EQ(tesk::fileLogTarget, nullptr);
    EXPECT_EQ(tesk::logLevelThreshold, 3);
    EXPECT_EQ(tesk::logMutex, nullptr);
    EXPECT_EQ(tesk::consoleQuiet, 0);
}

// Indexed by level; level 0 has a blank tag.
const char* const kConsolePrefixes[tesk::kTeskLogLevelCount] = {
    "     :",   "E:TRACE:", "E:DEBUG:", "E:INFO :", "E:WARN :",
    "E:ERR  :", "E:CRIT :", "E:ALERT:", "E:EMERG:"};

// messageOnly true gives tag and text, false adds "where:L<line>:" with the line's sign kept. The
// entry past the last level is null.
TEST_F(TeskLogTest, LevelledConsoleFunctionsPrintPrefixAndMessageOrLocation) {
    for (int level = 0; level < tesk::kTeskLogLevelCount; ++level) {
        const std::string prefix = kConsolePrefixes[level];
        OutputRedirect out(STDOUT_FILENO);
        tesk::consoleLevelledTable[level](L"tesk::io::TeskFile", nullptr, 42, L"msg", true);
        tesk::consoleLevelledTable[level](L"tesk::io::TeskFile", nullptr, -3, L"msg", false);
        EXPECT_EQ(out.bytes(), prefix + "msg\r\n" + prefix + "tesk::io::TeskFile:L-3:msg\r\n")
            << "level " << level;
    }
    EXPECT_EQ(tesk::consoleLevelledTable[tesk::kTeskLogLevelCount], nullptr);
}

// Only trace and debug add the location, and they add it even when messageOnly is true; other
// levels print the text alone either way.
TEST_F(TeskLogTest, PlainTablesGiveTheLocationForTraceAndDebugOnly) {
    for (auto* table : {tesk::consolePlainTable1, tesk::consolePlainTable2}) {
        for (int level = 0; level < tesk::kTeskLogLevelCount; ++level) {
            const bool located = level == tesk::kTeskLogTrace || level == tesk::kTeskLogDebug;
            for (bool messageOnly : {true, false}) {
                OutputRedirect out(STDOUT_FILENO);
                table[level](L"here", nullptr, 7, L"msg", messageOnly);
                EXPECT_EQ(out.bytes(), located ? "here:L7:msg\r\n" : "msg\r\n")
                    << "level " << level << " messageOnly " << messageOnly;
            }
        }
        EXPECT_EQ(table[tesk::kTeskLogLevelCount], nullptr);
    }
}

// Quiet silences the levelled and plain entries and logMessage alike.
TEST_F(TeskLogTest, QuietConsolePrintsNothing) {
    tesk::consoleQuiet = 1;
    OutputRedirect out(STDOUT_FILENO);
    for (int level = 0; level < tesk::kTeskLogLevelCount; ++level) {
        tesk::consoleLevelledTable[level](L"w", nullptr, 1, L"msg", false);
        tesk::consolePlainTable1[level](L"w", nullptr, 1, L"msg", true);
    }
    tesk::logMessage(L"w", nullptr, 1, L"msg");
    EXPECT_EQ(out.bytes(), "");
}

// A fresh mutex for each call; logFileErr has no file target and writes nothing, yet still takes
// logMutex.
TEST_F(TeskLogTest, EveryLevelFunctionHoldsTheLogMutexEvenWhenQuiet) {
    void (*const calls[])() = {
        [] { tesk::logConsoleWarn(L"w", nullptr, 1, L"msg", true); },
        [] { tesk::logConsolePlain(L"w", nullptr, 1, L"msg", true); },
        [] { tesk::logFileErr(L"w", nullptr, 1, L"msg", true); },  // no target: writes nothing
        [] { tesk::logMessage(L"w", nullptr, 1, L"msg"); },
    };
    for (bool quiet : {false, true}) {
        tesk::consoleQuiet = quiet ? 1 : 0;
        for (auto call : calls) {
            platform::RecursiveMutex mutex;
            tesk::logMutex = &mutex;
            OutputRedirect out(STDOUT_FILENO);
            tesk_log_test::expectWaitsForAndReleases(mutex, call);
            if (quiet) {
                EXPECT_EQ(out.bytes(), "");
            }
        }
    }
}

// The test thread already owns the mutex, so logMessage must re-enter rather than block.
// Afterwards the test's single release succeeds and a second fails.
TEST_F(TeskLogTest, TheLogMutexIsRecursiveForItsOwner) {
    platform::RecursiveMutex mutex;
    tesk::logMutex = &mutex;
    ASSERT_EQ(mutex.wait(), platform::RecursiveMutex::WaitResult::Granted);
    OutputRedirect out(STDOUT_FILENO);
    tesk::logMessage(L"w", nullptr, 1, L"inside");
    EXPECT_EQ(out.bytes(), "inside\r\n");
    EXPECT_TRUE(mutex.release());
    EXPECT_FALSE(mutex.release());  // the logger released only what it took
}

}  // namespace
