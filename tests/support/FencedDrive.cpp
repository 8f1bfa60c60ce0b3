#include "tests/support/FencedDrive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "tests/support/TreeSnapshot.h"

namespace tesk_test {

namespace {

// The drive's folder by its real path, so that the current directory (which the system
// reports without links) lies on the drive wherever the temporary folder is.
std::string realFolder(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        throw std::runtime_error("cannot resolve " + path);
    }
    std::string text = real;
    std::free(real);
    return text;
}

}  // namespace

FencedDrive::FencedDrive() : mapping_('C'), drive_(realFolder(mapping_.root()) + "/drive") {
    if (::mkdir(drive_.c_str(), 0755) != 0 || ::mkdir((drive_ + "/work").c_str(), 0755) != 0 ||
        ::mkdir(beside("outdir").c_str(), 0755) != 0 ||
        ::setenv("TESK_DRIVE_C", drive_.c_str(), 1) != 0) {
        throw std::runtime_error("cannot make the drive's folder in " + mapping_.root());
    }
    DriveMapping::writeFile(beside("outside.txt"), "outside");
    DriveMapping::writeFile(beside("probe.txt"), "far away");
    DriveMapping::writeFile(beside("outdir/kept.txt"), "kept");
    savedDirectory_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (savedDirectory_ < 0 || ::chdir((drive_ + "/work").c_str()) != 0) {
        throw std::runtime_error("cannot enter " + drive_ + "/work");
    }
}

FencedDrive::~FencedDrive() {
    if (::fchdir(savedDirectory_) != 0) {
        ADD_FAILURE() << "cannot return to the previous current directory";
    }
    ::close(savedDirectory_);
}

std::string FencedDrive::beside(const std::string& name) const {
    return mapping_.root() + "/" + name;
}

std::string FencedDrive::besideSnapshot() const {
    std::istringstream lines(treeSnapshot(mapping_.root()));
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("drive/", 0) != 0) {
            kept += line + "\n";
        }
    }
    return kept;
}

}  // namespace tesk_test
