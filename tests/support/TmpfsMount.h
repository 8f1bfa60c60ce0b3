#pragma once

#include <string>

namespace tesk_test {

// A small tmpfs mounted on a directory (created when missing) for the lifetime of the object,
// for real "read-only file system" and "no space left" failures. Any user may mount one
// (see MountRights). Where the machine refuses, mounted() is false and failure() says why,
// for GTEST_SKIP; any other failure throws std::runtime_error, which fails the test.
class TmpfsMount {
  public:
    TmpfsMount(const std::string& directory, unsigned sizeKiB, bool readOnly = false);
    ~TmpfsMount();  // detaches the mount, even while a file on it is still open

    bool mounted() const { return mounted_; }
    const std::string& failure() const { return failure_; }

    // Turns a mount that a test has filled into a read-only one; false (failure() says why)
    // when the kernel refuses.
    bool remountReadOnly();

    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

  private:
    std::string directory_;
    std::string options_;
    bool mounted_ = false;
    std::string failure_;
};

// Writes one file at path until its file system has no byte left; false when it could not
// be filled.
bool fillUp(const std::string& path);

}  // namespace tesk_test
