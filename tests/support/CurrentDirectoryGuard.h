#pragma once

namespace tesk_test {

// Returns to the directory that was current at construction, even one with a long name or
// one removed meanwhile; a test fails when that cannot be done.
class CurrentDirectoryGuard {
  public:
    CurrentDirectoryGuard();
    ~CurrentDirectoryGuard();

    CurrentDirectoryGuard(const CurrentDirectoryGuard&) = delete;
    CurrentDirectoryGuard& operator=(const CurrentDirectoryGuard&) = delete;

  private:
    int fd_;
};

}  // namespace tesk_test
