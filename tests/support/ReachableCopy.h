#pragma once

#include <string>

#include "tests/support/TempDir.h"

namespace tesk_test {

// A copy of a file, with its name and permission bits, in a fresh temporary directory that
// every user can pass through: an unprivileged child can run or read it wherever the
// original lies (below a closed home or a private build folder, say). Removed with its
// directory.
class ReachableCopy {
  public:
    explicit ReachableCopy(const std::string& original);

    const std::string& path() const { return path_; }

  private:
    TempDir dir_;
    std::string path_;
};

}  // namespace tesk_test
