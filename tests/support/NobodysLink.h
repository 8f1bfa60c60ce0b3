#pragma once

#include <string>

namespace tesk_test {

// Makes the symbolic link at `at`, leading to `to`, as the account nobody (uid 65534): a link
// that another account planted. Needs root; false when the link could not be made.
bool makeNobodysLink(const std::string& to, const std::string& at);

}  // namespace tesk_test
