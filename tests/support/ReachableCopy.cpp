/*
 * Copies a file, under its own name, into a fresh TempDir, then opens that directory to every
 * user.
 */
#include "tests/support/ReachableCopy.h"

#include <sys/stat.h>

#include <stdexcept>

#include <boost/filesystem/path.hpp>

#include "tests/support/PlainCopy.h"

namespace tesk_test {

ReachableCopy::ReachableCopy(const std::string& original) {
    namespace fs = boost::filesystem;
    path_ = dir_.path() + "/" + fs::path(original).filename().string();
    copyFileWithMode(original, path_);
    // TempDir starts at 0700; 0755 lets other users pass through and list it.
    if (::chmod(dir_.path().c_str(), 0755) != 0) {
        throw std::runtime_error("cannot open " + dir_.path() + " to every user");
    }
}

}  // namespace tesk_test
