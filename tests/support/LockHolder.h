#pragma once

#include <string>

#include <sys/types.h>

namespace tesk_test {

// A second process that holds a flock on a file for the lifetime of the object: exclusive
// the way an open for writing is marked (platform::Stream::openDenyWrite), or shared.
class LockHolder {
  public:
    LockHolder(const std::string& nativePath, bool exclusive);
    ~LockHolder();  // releases the lock and reaps the process

    // False when the other process could not open or lock the file.
    bool holding() const { return holding_; }

    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

  private:
    pid_t child_ = -1;
    int release_ = -1;  // closing it tells the child to let go
    bool holding_ = false;
};

}  // namespace tesk_test
