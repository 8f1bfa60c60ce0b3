#pragma once

#include <string>

namespace tesk_test {

// Whether a folder stands at the native path itself: a link to a folder does not count.
bool isFolder(const std::string& native);

}  // namespace tesk_test
