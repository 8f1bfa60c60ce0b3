#include "tests/support/FencedDrive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>

#include "tests/support/RealPath.h"
#include "tests/support/TreeSnapshot.h"

namespace tesk_test {

// The drive's folder by its real path, so that the current directory (which the system
// reports without links) lies on the drive wherever the temporary folder is.
FencedDrive::FencedDrive() : mapping_('C'), drive_(realPath(mapping_.root()) + "/drive") {
    if (::mkdir(drive_.c_str(), 0755) != 0 || ::mkdir((drive_ + "/work").c_str(), 0755) != 0 ||
        ::mkdir(beside("outdir").c_str(), 0755) != 0) {
        throw std::runtime_error("cannot make the drive's folder in " + mapping_.root());
    }
    environment_.set("TESK_DRIVE_C", drive_);
    DriveMapping::writeFile(beside("outside.txt"), "outside");
    DriveMapping::writeFile(beside("probe.txt"), "far away");
    DriveMapping::writeFile(beside("outdir/kept.txt"), "kept");
    if (::chdir((drive_ + "/work").c_str()) != 0) {
        throw std::runtime_error("cannot enter " + drive_ + "/work");
    }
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
