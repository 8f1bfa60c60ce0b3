/*
 * Holds a descriptor of the directory that was current at construction and returns to it with
 * fchdir, which needs no path name.
 */
#include "tests/support/CurrentDirectoryGuard.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace tesk_test {

CurrentDirectoryGuard::CurrentDirectoryGuard()
    : fd_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

CurrentDirectoryGuard::~CurrentDirectoryGuard() {
    // A failed open at construction also fails the test.
    if (fd_ < 0 || ::fchdir(fd_) != 0) {
        ADD_FAILURE() << "cannot return to the previous current directory";
    }
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

}  // namespace tesk_test
