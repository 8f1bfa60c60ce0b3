#include "tests/support/NobodysLink.h"

#include <unistd.h>

#include "tests/support/Unprivileged.h"

namespace tesk_test {

bool makeNobodysLink(const std::string& to, const std::string& at) {
    // Only root's unprivileged child is another account.
    return isRoot() &&
           runUnprivileged([&] { return ::symlink(to.c_str(), at.c_str()) == 0 ? 0 : 1; }) == 0;
}

}  // namespace tesk_test
