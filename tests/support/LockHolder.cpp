/*
 * Forks a child that opens the file, tries a flock without waiting and reports '1' or '0' over one
 * pipe. The child keeps the lock until the parent closes a second pipe. The parent learns the
 * outcome in the constructor and reaps the child in the destructor.
 */
#include "tests/support/LockHolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "tests/support/ProcessWatch.h"

namespace tesk_test {
namespace {

[[noreturn]] void holdLock(const std::string& nativePath, bool exclusive, int readyFd,
                           int releaseFd) {
    const int fd = ::open(nativePath.c_str(), (exclusive ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    // LOCK_NB keeps the child from blocking on a lock held elsewhere, so that case gives '0'
    // instead of a hang.
    const bool locked = fd >= 0 && ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
    const char answer = locked ? '1' : '0';
    if (::write(readyFd, &answer, 1) != 1 || !locked) {
        ::_exit(1);
    }
    char ignored;
    while (::read(releaseFd, &ignored, 1) < 0 && errno == EINTR) {
    }
    ::_exit(0);
}

}  // namespace

LockHolder::LockHolder(const std::string& nativePath, bool exclusive) {
    int ready[2];
    int release[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    if (::pipe2(release, O_CLOEXEC) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        throw std::runtime_error("pipe failed");
    }
    child_ = ::fork();
    if (child_ == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        holdLock(nativePath, exclusive, ready[1], release[0]);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    // The answer stays '0' when the fork failed or the child exited without writing, since the
    // read then returns end of file.
    char answer = '0';
    if (child_ > 0) {
        while (::read(ready[0], &answer, 1) < 0 && errno == EINTR) {
        }
    }
    ::close(ready[0]);
    holding_ = answer == '1';
}

LockHolder::~LockHolder() {
    ::close(release_);
    if (child_ > 0) {
        // The holder ends as soon as it reads the closed pipe.
        int status = 0;
        collectWithin(child_, std::chrono::seconds(10), status);
    }
}

}  // namespace tesk_test
