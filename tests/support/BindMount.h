#pragma once

#include <string>

namespace tesk_test {

// A file or folder mounted over another (mount --bind) for the lifetime of the object: no
// rename or removal can take the target's name meanwhile. Any user may make one (see
// MountRights). Where the machine refuses, mounted() is false and failure() says why, for
// GTEST_SKIP; any other failure throws std::runtime_error, which fails the test.
class BindMount {
  public:
    BindMount(const std::string& source, const std::string& target);
    ~BindMount();  // detaches the mount

    bool mounted() const { return mounted_; }
    const std::string& failure() const { return failure_; }

    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;

  private:
    std::string target_;
    bool mounted_ = false;
    std::string failure_;
};

}  // namespace tesk_test
