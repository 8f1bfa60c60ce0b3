/*
 * lstat reports the link itself, so a dangling link still counts.
 */
#include "tests/support/ExistsNoFollow.h"

#include <sys/stat.h>

namespace tesk_test {

bool existsNoFollow(const std::string& native) {
    struct stat info;
    return ::lstat(native.c_str(), &info) == 0;
}

}  // namespace tesk_test
