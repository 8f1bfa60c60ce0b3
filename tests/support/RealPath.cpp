/*
 * Resolves a path through realpath, falling back to the path as given.
 */
#include "tests/support/RealPath.h"

#include <cstdlib>

namespace tesk_test {

std::string realPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return path;
    }
    std::string text = resolved;
    // realpath allocated this buffer; it is copied before being freed.
    std::free(resolved);
    return text;
}

}  // namespace tesk_test
