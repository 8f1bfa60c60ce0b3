/*
 * Checks that the logging calls allocate nothing once they are warmed up, with AllocationSeam
 * counting the allocations between start and stop. A first round runs uncounted so that one-time
 * setup is left out, and then the same calls are counted. Console output is captured with
 * OutputRedirect, and file output goes through DriveMapping to a real file that is read
 * afterwards.
 */
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "library/log/TeskLog.h"
#include "tests/library/log/OutputRedirect.h"
#include "tests/library/log/SavedLoggerState.h"
#include "tests/support/DriveMapping.h"
#include "tests/support/seams/AllocationSeam.h"

namespace {

using tesk_test::AllocationSeam;

// Allocations made while calling body: the binary links the allocation seam.
template <typename Body>
int allocationsDuring(Body body) {
    AllocationSeam::startCounting();
    body();
    AllocationSeam::stopCounting();
    return AllocationSeam::counted();
}

class TeskLogAllocationTest : public testing::Test {
  protected:
    tesk_log_test::SavedLoggerState saved;
    tesk_test::DriveMapping drive;
};

TEST_F(TeskLogAllocationTest, TheCounterSeesAllocations) {
    // Both operator new and malloc are seen, so a count of zero later means something.
    EXPECT_GT(allocationsDuring([] { std::string text(100, 'x'); }), 0);
    EXPECT_GT(allocationsDuring([] { std::free(std::malloc(8)); }), 0);
}

TEST_F(TeskLogAllocationTest, LoggingAllocatesNothing) {
    const std::wstring longText(3000, L'y');
    const auto consoleCalls = [&longText] {
        tesk::logMessage(L"w", nullptr, 1, L"%ls %d %hs", L"wide", 5, "narrow");
        tesk::logMessage(L"w", nullptr, 1, L"%ls", longText.c_str());
        tesk::logMessage(L"w", nullptr, 1, L"%5.2f %-12e %#g %a %LG %c %C %S %p %I64x %+.40d",
                         3.14159, -1e300, 0.1, 1.0, 2.5L, L'w', 'n', "narrow", &longText,
                         1ULL << 60, -7);
        // Digits beyond what the C library is asked for, and a text too long for the buffer.
        tesk::logMessage(L"w", nullptr, 1, L"%.1500f", 1e-300);
        tesk::logMessage(L"w", nullptr, 1, L"%.1500e|%.3000f", 1e300, 1.0);
        tesk::logConsoleErr(L"w", nullptr, 1, L"levelled", false);
    };
    platform::RecursiveMutex mutex;
    tesk::TeskLogTarget target;
    target.path = L"C:\\log.txt";
    target.mutex = &mutex;
    tesk::fileLogTarget = &target;
    const auto fileCalls = [] {
        tesk::logFileInfo(L"w", nullptr, 1, L"file line", false);
        tesk::logFilePlain(L"w", nullptr, 1, L"file line", true);
    };
    // -1 marks a count that was never taken.
    int consoleAllocations = -1;
    int fileAllocations = -1;
    std::string console;
    {
        tesk_log_test::OutputRedirect out(STDOUT_FILENO);
        consoleCalls();  // the runtime's first use of standard output may allocate its buffer
        consoleAllocations = allocationsDuring(consoleCalls);
        console = out.bytes();
        fileCalls();  // the lazy open makes the target's stream: the one allocation allowed
        fileAllocations = allocationsDuring(fileCalls);
    }
    EXPECT_EQ(consoleAllocations, 0);
    EXPECT_EQ(fileAllocations, 0);
    // The conversions were formatted, not left bare.
    EXPECT_NE(
        console.find("\r\n 3.14 -1.000000e+300 0.100000 0x1.0000000000000p+0 2.5 w n narrow "),
        std::string::npos);
    // 1e-300 printed with 1500 digits is "0.", then 299 zeros, then the digits 1000 and more, so
    // only the start of that line is checked.
    EXPECT_NE(console.find("\r\n0." + std::string(299, '0') + "1000"), std::string::npos);
    // The line too long for the buffer comes out as its bare format text.
    EXPECT_NE(console.find("\r\n%.1500e|%.3000f\r\n"), std::string::npos);

    const std::string written = drive.readFile(drive.nativePath(L"C:\\log.txt"));
    // The file ends with the last line: "file line" plus CR LF is 11 bytes.
    EXPECT_EQ(written.rfind("file line\r\n"), written.size() - 11);
    // Two calls per round, once warming up and once counted, give four lines.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 4);
    // The target's stream is closed before the target goes out of scope.
    target.stream->close();
}

}  // namespace
