#include "tests/support/ReachableCopy.h"

#include <sys/stat.h>

#include <stdexcept>

#include <boost/filesystem/operations.hpp>

namespace tesk_test {

ReachableCopy::ReachableCopy(const std::string& original) {
    namespace fs = boost::filesystem;
    path_ = dir_.path() + "/" + fs::path(original).filename().string();
    boost::system::error_code error;
    fs::copy_file(original, path_, error);
    struct stat info;
    if (error || ::stat(original.c_str(), &info) != 0 ||
        ::chmod(path_.c_str(), info.st_mode & 07777) != 0 ||
        ::chmod(dir_.path().c_str(), 0755) != 0) {
        throw std::runtime_error("cannot copy " + original + " to " + path_);
    }
}

}  // namespace tesk_test
