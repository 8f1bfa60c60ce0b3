#pragma once

#include <string>

namespace tesk_test {

// Everything a folder holds, recursively: one line per entry with its path relative to the
// folder and its kind, a file's bytes or a link's target. Equal snapshots of one folder mean
// nothing in it changed. Throws boost::filesystem::filesystem_error when it cannot be read.
std::string treeSnapshot(const std::string& folder);

}  // namespace tesk_test
