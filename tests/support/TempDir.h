#pragma once

#include <sys/types.h>

#include <string>

namespace tesk_test {

// A fresh directory under the system's temporary folder, removed with its contents by the
// process that made it (a forked child leaving the scope does not remove it).
//
// Its parent is $TMPDIR when every user can pass through it, otherwise /tmp: whatever the
// checkout's or the user's own folders allow, a test can open a temporary directory (chmod)
// to an unprivileged child. The directory itself starts with mode 0700.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }

    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

  private:
    std::string path_;
    pid_t owner_;
};

}  // namespace tesk_test
