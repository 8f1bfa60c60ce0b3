#include "tests/support/IsFolder.h"

#include <sys/stat.h>

namespace tesk_test {

bool isFolder(const std::string& native) {
    struct stat info;
    return ::lstat(native.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace tesk_test
