#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/command/BackupFixture.h"

namespace zft_test {
namespace {

class CrashTest : public BackupFixture {};

// The size of the first file in "Previous" whose name starts with prefix; -1 when none.
long long sizeOfFirst(const std::string& dir, const std::string& prefix) {
    for (const std::string& name : listDir(dir)) {
        struct stat info;
        if (name.compare(0, prefix.size(), prefix) == 0 &&
            ::stat((dir + "/" + name).c_str(), &info) == 0) {
            return info.st_size;
        }
    }
    return -1;
}

TEST_F(CrashTest, KilledInTheMiddleOfACopyLeavesTheEarlierCopyWhole) {
    makePreviousDir();
    const std::string earlier = patternBytes(50000, 6);
    writeFile(previous("zft.conf.old"), earlier);
    // A pipe as the source: the copy takes what has been fed and waits for the rest.
    ASSERT_EQ(::mkfifo(config("zft.conf").c_str(), 0644), 0);
    const int feed = ::open(config("zft.conf").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(feed, 0);
    // Twenty blocks and a bit, more than the copy buffers: some reach the temporary file,
    // then the copy waits for the rest of the last block.
    const std::string fed = patternBytes(20 * 8192 + 100, 7);
    ASSERT_GE(::fcntl(feed, F_SETPIPE_SZ, 1 << 20), static_cast<int>(fed.size()));
    ASSERT_EQ(::write(feed, fed.data(), fed.size()), static_cast<ssize_t>(fed.size()));

    const pid_t pid = start({"c", ".old"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    long long written = 0;
    while ((written = sizeOfFirst(previousDir(), "zft.conf.old.tmp")) <= 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, SIGKILL);
    const RunResult result = finish(pid);
    ::close(feed);

    ASSERT_GT(written, 0) << "the copy never reached the middle of the source";
    EXPECT_EQ(result.signal, SIGKILL);
    EXPECT_EQ(readFile(previous("zft.conf.old")), earlier);
}

}  // namespace
}  // namespace zft_test
