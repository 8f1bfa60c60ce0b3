#pragma once

#include <string>

namespace tesk_test {

// Copies a file's bytes and permission bits by reading and writing, so that it works between
// any two file systems (a temporary folder on tmpfs, the build on a disk). Throws when the
// copy cannot be made.
void copyFileWithMode(const std::string& from, const std::string& to);

}  // namespace tesk_test
