#pragma once

#include <string>

namespace tesk_test {

// Whether something stands at the native path itself: a link counts, wherever it leads.
bool existsNoFollow(const std::string& native);

}  // namespace tesk_test
