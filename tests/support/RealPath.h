#pragma once

#include <string>

namespace tesk_test {

// The path without links, "." or "..", as the system reports the current directory; the
// path as given when it cannot be resolved (nothing there, say).
std::string realPath(const std::string& path);

}  // namespace tesk_test
