/*
 * Checks the exact bytes of log lines written to a file target. The target is "-", so lines go to
 * standard output, where OutputRedirect captures them. The fixed clock makes the date and thread
 * id predictable, and localTimeFails drops the date. Each table entry is called directly for one
 * level, to check level words, location, thread-id width, fallback to the bare message and the
 * 2047-unit line limit.
 */
#include <unistd.h>

#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "library/log/TeskLog.h"
#include "tests/library/log/FixedClock.h"
#include "tests/library/log/OutputRedirect.h"
#include "tests/library/log/SavedLoggerState.h"

namespace {

namespace fc = tesk_log_test::fixed_clock;

// Words are padded to five units, and ALERT and EMERG carry a trailing space as well, which makes
// their lines one unit longer.
const char* const kWords[tesk::kTeskLogLevelCount] = {"     ", "TRACE", "DEBUG",  "INFO ", "WARN ",
                                                      "ERR  ", "CRIT ", "ALERT ", "EMERG "};

// File lines go to standard output through a "-" target, where the test reads them.
class FileFormsTest : public testing::Test {
  protected:
    // The clock's flags are shared with other tests, so they are reset here, and the destructor
    // clears localTimeFails again.
    FileFormsTest() {
        target.path = L"-";
        target.mutex = &mutex;
        tesk::fileLogTarget = &target;
        fc::localTimeFails = false;
        fc::threadId = 0x00ab12cd;
    }
    ~FileFormsTest() override { fc::localTimeFails = false; }

    // What one call of entry level of table prints.
    std::string line(tesk::TeskLogFunction* const* table, int level, bool messageOnly,
                     const std::wstring& message = L"msg") {
        // The redirect lives only for this one call, so the bytes are exactly the line it printed.
        tesk_log_test::OutputRedirect out(STDOUT_FILENO);
        table[level](L"tesk::io::TeskFile", nullptr, 42, message.c_str(), messageOnly);
        return out.bytes();
    }

    tesk_log_test::SavedLoggerState saved;
    platform::RecursiveMutex mutex;
    tesk::TeskLogTarget target;
};

TEST_F(FileFormsTest, LevelledLinesCarryDateThreadWordAndMessageOrLocation) {
    for (bool dated : {true, false}) {
        fc::localTimeFails = !dated;
        // When local time fails, the date and its space are left out; the thread id comes first
        // either way.
        const std::string head = std::string(dated ? "2024/03/05 07:08:09 " : "") + "00ab12cd:E:";
        for (int level = 0; level < tesk::kTeskLogLevelCount; ++level) {
            SCOPED_TRACE(testing::Message() << "level " << level << " dated " << dated);
            const std::string start = head + kWords[level] + ": ";
            // With messageOnly the location is left out; without it, the where-string and "L42:"
            // come before the message.
            EXPECT_EQ(line(tesk::fileLevelledTable, level, true), start + "msg\r\n");
            EXPECT_EQ(line(tesk::fileLevelledTable, level, false),
                      start + "tesk::io::TeskFile:L42:msg\r\n");
        }
    }
}

TEST_F(FileFormsTest, PlainTablesGiveTheLocationForTraceAndDebugOnly) {
    for (bool dated : {true, false}) {
        fc::localTimeFails = !dated;
        const std::string head = std::string(dated ? "2024/03/05 07:08:09 " : "") + "00ab12cd: ";
        for (auto* table : {tesk::filePlainTable1, tesk::filePlainTable2}) {
            for (int level = 0; level < tesk::kTeskLogLevelCount; ++level) {
                // The plain tables show the location for TRACE and DEBUG whatever messageOnly
                // says, and never show a level word.
                const bool located = level == tesk::kTeskLogTrace || level == tesk::kTeskLogDebug;
                for (bool messageOnly : {true, false}) {
                    SCOPED_TRACE(testing::Message() << "level " << level << " dated " << dated
                                                    << " messageOnly " << messageOnly);
                    EXPECT_EQ(line(table, level, messageOnly),
                              head + (located ? "tesk::io::TeskFile:L42:msg\r\n" : "msg\r\n"));
                }
            }
            // Each table has a null entry after its last level.
            EXPECT_EQ(table[tesk::kTeskLogLevelCount], nullptr);
        }
    }
    EXPECT_EQ(tesk::fileLevelledTable[tesk::kTeskLogLevelCount], nullptr);
}

TEST_F(FileFormsTest, AlertAndEmergLinesAreOneUnitLonger) {
    for (bool dated : {true, false}) {
        fc::localTimeFails = !dated;
        for (bool messageOnly : {true, false}) {
            // INFO's length is the base, since every other word except ALERT and EMERG has the
            // same width, the five spaces of level 0 included.
            const std::size_t usual =
                line(tesk::fileLevelledTable, tesk::kTeskLogInfo, messageOnly).size();
            for (int level = 0; level < tesk::kTeskLogLevelCount; ++level) {
                const bool wide = level == tesk::kTeskLogAlert || level == tesk::kTeskLogEmerg;
                EXPECT_EQ(line(tesk::fileLevelledTable, level, messageOnly).size(),
                          usual + (wide ? 1 : 0))
                    << "level " << level;
            }
        }
    }
}

TEST_F(FileFormsTest, ThreadIdIsEightLowercaseHexDigits) {
    fc::localTimeFails = true;
    const struct {
        std::uint32_t id;
        const char* text;
    } cases[] = {{0, "00000000"}, {0x1f, "0000001f"}, {0xFEDCBA98u, "fedcba98"}};
    for (const auto& c : cases) {
        fc::threadId = c.id;
        EXPECT_EQ(line(tesk::filePlainTable1, tesk::kTeskLogInfo, true),
                  std::string(c.text) + ": msg\r\n");
    }
}

TEST_F(FileFormsTest, ALineThatFormatsToNothingOrFailsIsWrittenAsTheBareMessage) {
    // tm_year counts from 1900, so 124 is 2024; only the dated case reads it.
    std::tm now{};
    now.tm_year = 124;
    const struct {
        const char* name;
        void (*write)(tesk::TeskLogTarget* target, const std::tm* localTime);
        std::string printed;
    } cases[] = {
        {"empty format",
         [](tesk::TeskLogTarget* t, const std::tm*) { tesk::logWriteMessage(t, L"", L"bare"); },
         "bare"},
        {"unknown conversion after some text",
         [](tesk::TeskLogTarget* t, const std::tm*) {
             // An unknown conversion makes the line fall back to the message alone, with no CR LF,
             // even after some text has already been formatted.
             tesk::logWriteMessage(t, L"%08x: %q %ls\n", L"bare");
         },
         "bare"},
        {"unknown conversion, dated with the location",
         [](tesk::TeskLogTarget* t, const std::tm* time) {
             tesk::logWriteDatedMessageAt(t, L"%04d %q", time, L"w", nullptr, 1, L"bare");
         },
         "bare"},
        {"a line that formats",
         [](tesk::TeskLogTarget* t, const std::tm*) {
             // The control case: the thread id fills %08x and the LF is written as CR LF.
             tesk::logWriteMessage(t, L"%08x: %ls\n", L"bare");
         },
         "00ab12cd: bare\r\n"},
    };
    for (const auto& c : cases) {
        tesk_log_test::OutputRedirect out(STDOUT_FILENO);
        c.write(&target, &now);
        EXPECT_EQ(out.bytes(), c.printed) << c.name;
    }
}

TEST_F(FileFormsTest, ALineLongerThan2047UnitsIsWrittenAsTheBareMessage) {
    // Undated INFO: "00ab12cd:E:INFO : " (18 units), the message, "\n".
    const struct {
        bool dated;
        int level;
        std::size_t messageLength;
        bool whole;
    } cases[] = {
        {false, tesk::kTeskLogInfo, 2028, true},  {false, tesk::kTeskLogInfo, 2029, false},
        {true, tesk::kTeskLogInfo, 2008, true},   {true, tesk::kTeskLogInfo, 2009, false},
        {false, tesk::kTeskLogAlert, 2027, true}, {false, tesk::kTeskLogAlert, 2028, false},
        {false, tesk::kTeskLogInfo, 5000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "length " << c.messageLength << " level " << c.level);
        fc::localTimeFails = !c.dated;
        const std::wstring message(c.messageLength, L'm');
        const std::string printed = line(tesk::fileLevelledTable, c.level, true, message);
        const std::string bare(c.messageLength, 'm');
        if (c.whole) {
            EXPECT_EQ(printed.size(), 2047u + 1u);  // the LF became CR LF
            EXPECT_EQ(printed.substr(printed.size() - bare.size() - 2), bare + "\r\n");
        } else {
            // A line over the limit is replaced by the message alone, with no header and no CR LF.
            EXPECT_EQ(printed, bare);
        }
    }
}

}  // namespace
