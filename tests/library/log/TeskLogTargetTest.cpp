/*
 * Tests the file log target against real files on a mapped drive, and the optional rotation hook
 * that runs before each write. Each fixture builds a TeskLogTarget for kLogPath with a recursive
 * mutex and makes it the global fileLogTarget, so both logWriteRaw and the file table functions
 * reach it. The stream stays null until the first write opens the file; a failed open leaves it
 * null and drops that text. The tests check what that write leaves behind: the opened count, the
 * stream pointer, the file's bytes and whether another holder can lock the file.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "library/log/TeskLog.h"
#include "platform/Clock.h"
#include "tests/library/log/MutexWaitCheck.h"
#include "tests/library/log/OutputRedirect.h"
#include "tests/library/log/SavedLoggerState.h"
#include "tests/support/DriveMapping.h"
#include "tests/support/LockHolder.h"

namespace {

using tesk_test::DriveMapping;

// Kept in the library's drive-letter form; every check on the file itself goes through
// drive.nativePath to reach the host file.
constexpr const wchar_t* kLogPath = L"C:\\log.txt";

// A file target on a mapped drive, set as the file channel's target.
class TeskLogTargetTest : public testing::Test {
  protected:
    // The stream is left null, so the first write through the table functions or logWriteRaw opens
    // the file.
    TeskLogTargetTest() {
        target.path = kLogPath;
        target.mutex = &mutex;
        tesk::fileLogTarget = &target;
    }
    // Runs before any member is destroyed, so the stream is closed while the mapped drive still
    // exists.
    ~TeskLogTargetTest() override {
        if (target.stream) {
            target.stream->close();  // the target owns what its first write opened
        }
    }

    std::string native(const wchar_t* path) const { return drive.nativePath(path); }
    bool exists(const wchar_t* path) const { return ::access(native(path).c_str(), F_OK) == 0; }
    std::string contents(const wchar_t* path = kLogPath) const {
        return DriveMapping::readFile(native(path));
    }

    // Declared first, so it is built before the constructor points fileLogTarget here and is
    // destroyed after every other member.
    tesk_log_test::SavedLoggerState saved;
    DriveMapping drive;
    platform::RecursiveMutex mutex;
    tesk::TeskLogTarget target;
};

// The write runs on its own thread so its id can be told apart and checked in the line.
TEST_F(TeskLogTargetTest, FirstWriteOpensTheFileAndEachLineIsInItAtOnce) {
    std::uint32_t writerId = 0;
    // The stamp has one-second resolution; bracketing the write with before and after lets it be
    // checked without a fixed clock.
    const std::time_t before = std::time(nullptr);
    std::thread([&] {
        writerId = platform::currentThreadId();
        tesk::fileLevelledTable[tesk::kTeskLogInfo](L"where", nullptr, 5, L"first", true);
    }).join();
    const std::time_t after = std::time(nullptr);
    ASSERT_EQ(target.opened, 1);
    ASSERT_NE(target.stream, nullptr);

    // Read while the stream is still open: the line was flushed.
    const std::string line = contents();
    std::smatch match;
    // The line is the date, the time, the writer's thread id as eight lowercase hex digits, the
    // level tag, then the text with its line feed turned into CR LF.
    ASSERT_TRUE(std::regex_match(line, match,
                                 std::regex("(\\d{4})/(\\d\\d)/(\\d\\d) (\\d\\d):(\\d\\d):(\\d\\d) "
                                            "([0-9a-f]{8}):E:INFO : first\r\n")))
        << line;
    char id[9];
    std::snprintf(id, sizeof id, "%08x", writerId);
    EXPECT_EQ(match[7].str(), id);
    std::tm written{};
    written.tm_year = std::stoi(match[1]) - 1900;
    written.tm_mon = std::stoi(match[2]) - 1;
    written.tm_mday = std::stoi(match[3]);
    written.tm_hour = std::stoi(match[4]);
    written.tm_min = std::stoi(match[5]);
    written.tm_sec = std::stoi(match[6]);
    // mktime reads the fields as local time; -1 lets it decide daylight saving itself.
    written.tm_isdst = -1;
    const std::time_t stamp = std::mktime(&written);
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);

    // The plain table's trace entry adds "where:L5:" even though messageOnly is true, and no level
    // tag follows the thread id.
    tesk::filePlainTable1[tesk::kTeskLogTrace](L"where", nullptr, 5, L"second", true);
    // The second line must follow the first in the same file, which shows the open stream was
    // reused rather than reopened.
    EXPECT_TRUE(std::regex_match(contents().substr(line.size()),
                                 std::regex("\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d "
                                            "[0-9a-f]{8}: where:L5:second\r\n")));
}

// Overwrite 0 appends to the old contents, and any nonzero value, here 1 or 7, truncates once at
// the open, so "two" still lands after "one".
TEST_F(TeskLogTargetTest, AppendKeepsContentsAndOverwriteTruncatesOnce) {
    const struct {
        std::uint8_t overwrite;
        std::string after;
    } cases[] = {{0, "old\r\none\r\ntwo\r\n"}, {1, "one\r\ntwo\r\n"}, {7, "one\r\ntwo\r\n"}};
    for (const auto& c : cases) {
        DriveMapping::writeFile(native(kLogPath), "old\r\n");
        tesk::TeskLogTarget fresh;
        fresh.path = kLogPath;
        fresh.mutex = &mutex;
        fresh.overwrite = c.overwrite;
        tesk::logWriteRaw(&fresh, L"one\n");
        tesk::logWriteRaw(&fresh, L"two\n");
        EXPECT_EQ(contents(), c.after) << int(c.overwrite);
        ASSERT_NE(fresh.stream, nullptr);
        fresh.stream->close();
    }
}

// "-" maps to the shared standard output stream and "!" to standard error; overwrite 1 still
// leaves "before" in place.
TEST_F(TeskLogTargetTest, StandardOutputAndErrorTargetsAreNeverTruncated) {
    const struct {
        const wchar_t* path;
        int fd;
        platform::Stream* stream;
    } cases[] = {
        {L"-", STDOUT_FILENO, platform::Stream::standardOutput()},
        {L"!", STDERR_FILENO, platform::Stream::standardError()},
    };
    for (const auto& c : cases) {
        tesk_log_test::OutputRedirect out(c.fd, "before\r\n");
        tesk::TeskLogTarget standard;
        standard.path = c.path;
        standard.mutex = &mutex;
        standard.overwrite = 1;
        tesk::logWriteRaw(&standard, L"line\n");
        EXPECT_EQ(standard.stream, c.stream);
        EXPECT_EQ(out.bytes(), "before\r\nline\r\n");
    }
}

// A missing directory makes the open fail: the text is dropped, not kept for later, and the stream
// stays null so the next write tries to open again.
TEST_F(TeskLogTargetTest, AFailedOpenDropsTheLineAndTheNextWriteTriesAgain) {
    target.path = L"C:\\missing\\log.txt";
    tesk::logWriteRaw(&target, L"dropped");
    EXPECT_EQ(target.stream, nullptr);
    EXPECT_EQ(target.opened, 0);

    ASSERT_EQ(::mkdir(native(L"C:\\missing").c_str(), 0755), 0);
    tesk::logWriteRaw(&target, L"kept");
    EXPECT_EQ(target.opened, 1);
    EXPECT_EQ(contents(L"C:\\missing\\log.txt"), "kept");
}

// While another holder has the file's write lock the target does not open it, and the file keeps
// its bytes; once the lock is gone the next write appends.
TEST_F(TeskLogTargetTest, AFileThatAnotherProcessWritesIsNotOpened) {
    DriveMapping::writeFile(native(kLogPath), "theirs\n");
    {
        tesk_test::LockHolder other(native(kLogPath), true);
        ASSERT_TRUE(other.holding());
        tesk::logWriteRaw(&target, L"dropped");
        EXPECT_EQ(target.stream, nullptr);
        EXPECT_EQ(contents(), "theirs\n");
    }
    tesk::logWriteRaw(&target, L"kept");
    EXPECT_EQ(contents(), "theirs\nkept");
}

// The lock the target took at its open is still held, so a second holder cannot get it.
TEST_F(TeskLogTargetTest, AnOpenTargetKeepsOtherWritersOut) {
    tesk::logWriteRaw(&target, L"mine");
    tesk_test::LockHolder other(native(kLogPath), true);
    EXPECT_FALSE(other.holding());
}

// A named pipe cannot seek, so logOpenTarget returns null for it and the write drops its text.
TEST_F(TeskLogTargetTest, AFileThatCannotSeekIsClosedAgain) {
    ASSERT_EQ(::mkfifo(native(kLogPath).c_str(), 0644), 0);
    EXPECT_EQ(tesk::logOpenTarget(kLogPath, 0), nullptr);
    tesk::logWriteRaw(&target, L"dropped");
    EXPECT_EQ(target.stream, nullptr);
    EXPECT_EQ(target.opened, 0);
    // The failed attempt let go of the file: nothing holds its lock.
    tesk_test::LockHolder other(native(kLogPath), true);
    EXPECT_TRUE(other.holding());
}

// Without a mutex the write returns before the open. With an abandoned mutex the write gets the
// grant but writes nothing and gives the grant back.
TEST_F(TeskLogTargetTest, NoMutexOrAnAbandonedOneWritesNothing) {
    target.mutex = nullptr;
    tesk::logWriteRaw(&target, L"dropped");
    EXPECT_FALSE(exists(kLogPath));  // not even the open ran

    target.mutex = &mutex;
    // The thread takes the mutex and ends without releasing it, which leaves it abandoned.
    std::thread([this] { mutex.wait(); }).join();
    tesk::logWriteRaw(&target, L"dropped");
    EXPECT_FALSE(exists(kLogPath));
    // A false release shows the test thread holds nothing, so the failed write released what it
    // received.
    EXPECT_FALSE(mutex.release()) << "the abandoned grant was kept";
    // The mutex is consistent again: the next write goes through.
    tesk::logWriteRaw(&target, L"kept");
    EXPECT_EQ(contents(), "kept");
}

// logFileWarn finds the target only through the global fileLogTarget, yet it waits on the same
// target mutex as the raw write.
TEST_F(TeskLogTargetTest, EveryWriteHoldsTheTargetMutex) {
    tesk_log_test::expectWaitsForAndReleases(mutex,
                                             [this] { tesk::logWriteRaw(&target, L"first"); });
    tesk_log_test::expectWaitsForAndReleases(
        mutex, [] { tesk::logFileWarn(L"w", nullptr, 1, L"second", false); });
    EXPECT_EQ(contents().substr(0, 5), "first");
}

// A stream set by hand, with opened still zero, is neither written nor replaced, and the log path
// is never opened.
TEST_F(TeskLogTargetTest, AStreamGivenWithoutTheOpenFlagIsLeftAlone) {
    platform::Stream* other = platform::Stream::openDenyWrite(L"C:\\other.txt", "w");
    ASSERT_NE(other, nullptr);
    target.stream = other;
    tesk::logWriteRaw(&target, L"dropped");
    tesk::logFilePlain(L"w", nullptr, 1, L"dropped", true);
    EXPECT_EQ(target.stream, other);
    EXPECT_EQ(target.opened, 0);
    EXPECT_EQ(contents(L"C:\\other.txt"), "");
    EXPECT_FALSE(exists(kLogPath));
}

// Each call lacks a target, a text or a time, and logFileEmerg has no global target. None of them
// may create the file.
TEST_F(TeskLogTargetTest, NothingIsWrittenWithoutTargetTimeOrText) {
    std::tm now{};
    tesk::logWriteRaw(nullptr, L"x");
    tesk::logWriteRaw(&target, nullptr);
    tesk::logWriteMessage(nullptr, L"%08x: %ls\n", L"x");
    tesk::logWriteMessageAt(nullptr, L"%08x: %ls:L%d:%ls\n", L"w", nullptr, 1, L"x");
    tesk::logWriteDatedMessage(&target, L"%d %ls\n", nullptr, L"x");
    tesk::logWriteDatedMessage(nullptr, L"%d %ls\n", &now, L"x");
    tesk::logWriteDatedMessageAt(&target, L"%d %ls\n", nullptr, L"w", nullptr, 1, L"x");
    tesk::fileLogTarget = nullptr;
    tesk::logFileEmerg(L"w", nullptr, 1, L"x", false);
    EXPECT_FALSE(exists(kLogPath));
}

// Shared with countingHook so the tests can see its calls; RotationTest resets the count and
// result before each test.
int hookCalls = 0;
std::int32_t hookResult = 0;
std::uint8_t flagSeen = 0xFF;
tesk::TeskLogTarget* targetSeen = nullptr;

// Records the target and the flag value passed in, and returns hookResult as the rotation outcome.
std::int32_t countingHook(tesk::TeskLogTarget* target, std::uint8_t* flag) {
    ++hookCalls;
    targetSeen = target;
    flagSeen = *flag;
    *flag = 1;  // whatever the hook leaves there is not read
    // The failure message quotes errno, so setting it here fixes the "err=13" the test expects.
    errno = 13;
    return hookResult;
}

// Rotation is on and the counting hook is installed; the hook returns 0 unless a test changes
// hookResult.
class RotationTest : public TeskLogTargetTest {
  protected:
    RotationTest() {
        hookCalls = 0;
        hookResult = 0;
        target.rotationHook = countingHook;
        target.rotationEnabled = 1;
    }
};

// A failing hook writes its message, without a line break, ahead of the line and clears
// rotationHook, so the second write makes no call.
TEST_F(RotationTest, AFailingHookLeavesItsMessageAndIsNeverCalledAgain) {
    hookResult = -1;
    tesk::logWriteRaw(&target, L"line one\n");
    EXPECT_EQ(target.rotationHook, nullptr);
    tesk::logWriteRaw(&target, L"line two\n");
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(targetSeen, &target);
    EXPECT_EQ(flagSeen, 0);
    EXPECT_EQ(contents(),
              "Log rotation was failed and the rotation will be disabled (err=13).line one\r\n"
              "line two\r\n");
}

// logRotate on a target with no stream neither calls the hook nor clears it, and creates no file.
TEST_F(RotationTest, ATargetWithoutAStreamIsNotRotated) {
    hookResult = -1;
    tesk::logRotate(&target);
    EXPECT_EQ(hookCalls, 0);
    EXPECT_EQ(target.rotationHook, countingHook);
    EXPECT_FALSE(exists(kLogPath));
}

// Two calls after two writes show the hook ran on the first write too, after that write opened the
// file.
TEST_F(RotationTest, TheHookRunsBeforeEveryWriteOnlyWhileEnabled) {
    tesk::logWriteRaw(&target, L"a");
    tesk::logWriteRaw(&target, L"b");
    EXPECT_EQ(hookCalls, 2);
    target.rotationEnabled = 0;
    tesk::logWriteRaw(&target, L"c");
    EXPECT_EQ(hookCalls, 2);
    EXPECT_EQ(contents(), "abc");
}

// The hook closes the stream and replaces it, and the line goes to whatever stream the hook leaves
// in the target.
TEST_F(RotationTest, TheLineGoesToTheStreamTheHookLeaves) {
    target.rotationHook = [](tesk::TeskLogTarget* rotated, std::uint8_t*) -> std::int32_t {
        rotated->stream->close();
        rotated->stream = platform::Stream::openDenyWrite(L"C:\\log.2.txt", "a");
        rotated->rotationHook = nullptr;
        return 0;
    };
    tesk::logWriteRaw(&target, L"rotated");
    EXPECT_EQ(contents(), "");
    EXPECT_EQ(contents(L"C:\\log.2.txt"), "rotated");
}

// Writes are suppressed only when both the flag and the value are nonzero: (1,0) and (0,9) still
// write, (1,9) and (255,-1) do not. Overwrite 1 truncates the file at each case's open, so the
// last case's bytes never carry over.
TEST_F(RotationTest, TheWriteGateSuppressesWritesButNotTheHook) {
    const struct {
        std::uint8_t flag;
        std::int32_t value;
        bool written;
    } cases[] = {{0, 0, true}, {1, 0, true}, {0, 9, true}, {1, 9, false}, {255, -1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flag " << int(c.flag) << " value " << c.value);
        tesk::TeskLogTarget gated;
        gated.path = kLogPath;
        gated.mutex = &mutex;
        gated.overwrite = 1;
        gated.writeGateFlag = c.flag;
        gated.writeGateValue = c.value;
        gated.rotationEnabled = 1;
        gated.rotationHook = countingHook;
        hookCalls = 0;
        tesk::logWriteRaw(&gated, L"x");
        tesk::logWriteRaw(&gated, L"y");
        EXPECT_EQ(hookCalls, 2);
        EXPECT_EQ(contents(), c.written ? "xy" : "");
        gated.stream->close();
    }
}

// A hook result of 5 counts as a failure just as -1 does, yet the closed gate also holds back the
// failure message; only "y" reaches the file after the gate opens.
TEST_F(RotationTest, AClosedGateAlsoSuppressesTheRotationMessage) {
    target.writeGateFlag = 1;
    target.writeGateValue = 1;
    hookResult = 5;
    tesk::logWriteRaw(&target, L"x");
    EXPECT_EQ(target.rotationHook, nullptr);
    target.writeGateFlag = 0;
    tesk::logWriteRaw(&target, L"y");
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(contents(), "y");
}

}  // namespace
