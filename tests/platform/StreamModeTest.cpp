#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/Stream.h"
#include "tests/support/DriveMapping.h"
#include "tests/support/ExistsNoFollow.h"

// A mode is read from its first character on, and no further than its NUL: an empty mode is
// refused by every open without a look at what lies after it.
namespace {

using platform::Stream;

// An empty mode at the very end of a readable page, with a page that no one may read right
// after it: reading past the mode's NUL ends the process.
class GuardedEmptyMode {
  public:
    GuardedEmptyMode() : size_(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE))) {
        void* pages =
            ::mmap(nullptr, 2 * size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED) {
            return;
        }
        pages_ = static_cast<char*>(pages);
        if (::mprotect(pages_ + size_, size_, PROT_NONE) != 0) {
            ::munmap(pages_, 2 * size_);
            pages_ = nullptr;
            return;
        }
        pages_[size_ - 1] = '\0';
    }
    ~GuardedEmptyMode() {
        if (pages_) {
            ::munmap(pages_, 2 * size_);
        }
    }
    GuardedEmptyMode(const GuardedEmptyMode&) = delete;
    GuardedEmptyMode& operator=(const GuardedEmptyMode&) = delete;

    // Null when the pages could not be made.
    const char* mode() const { return pages_ ? pages_ + size_ - 1 : nullptr; }

  private:
    std::size_t size_;
    char* pages_ = nullptr;
};

bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

class StreamModeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!guarded_.mode()) {
            GTEST_SKIP() << "cannot map a page that no one may read after another";
        }
        tesk_test::DriveMapping::writeFile(drive_.nativePath(L"C:\\present.txt"), "kept");
    }

    tesk_test::DriveMapping drive_;
    GuardedEmptyMode guarded_;
};

// Each open runs in a child: a read past the mode ends the child, not the tests.
TEST_F(StreamModeTest, EmptyModeIsRefusedByEveryOpenWithoutReadingPastIt) {
    const char* empty = guarded_.mode();
    EXPECT_EXIT(
        {
            errno = 0;
            Stream* stream = Stream::openDenyWrite(L"C:\\present.txt", empty);
            std::exit(stream == nullptr && errno == EINVAL ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << "openDenyWrite";
    EXPECT_EXIT(
        {
            errno = 0;
            Stream* stream =
                Stream::openDenyWrite(L"C:\\present.txt", empty, Stream::LinkAtName::refuse);
            std::exit(stream == nullptr && errno == EINVAL ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << "openDenyWrite refusing links";
    EXPECT_EXIT(
        {
            errno = 0;
            Stream* stream = Stream::createNew(L"C:\\new.txt", empty, 0644);
            std::exit(stream == nullptr && errno == EINVAL ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << "createNew";
    EXPECT_EXIT(
        {
            const int fd = ::open(drive_.nativePath(L"C:\\present.txt").c_str(), O_RDONLY);
            errno = 0;
            Stream* stream = Stream::fromDescriptor(fd, empty);
            // Refused, and the descriptor it was given is closed all the same.
            std::exit(fd >= 0 && stream == nullptr && errno == EINVAL && !isOpen(fd) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << "fromDescriptor";

    // A null mode is refused as well.
    errno = 0;
    EXPECT_EQ(Stream::openDenyWrite(L"C:\\present.txt", nullptr), nullptr);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(Stream::createNew(L"C:\\new.txt", nullptr, 0644), nullptr);
    EXPECT_EQ(errno, EINVAL);

    EXPECT_FALSE(tesk_test::existsNoFollow(drive_.nativePath(L"C:\\new.txt")));
    EXPECT_EQ(tesk_test::DriveMapping::readFile(drive_.nativePath(L"C:\\present.txt")), "kept");
}

}  // namespace
