#pragma once

#include <linux/fs.h>

#include <string>

namespace tesk_test {

// Sets an attribute of a file or folder (chattr) while the object lives: immutable, or
// append-only. Clears it again, so that the temporary folder can go. Needs root (the
// capability to set such flags) and a file system that keeps them: set() says whether it
// was set.
class FileFlag {
  public:
    explicit FileFlag(const std::string& path, int flag = FS_IMMUTABLE_FL);
    ~FileFlag();

    bool set() const { return set_; }

    FileFlag(const FileFlag&) = delete;
    FileFlag& operator=(const FileFlag&) = delete;

  private:
    bool setFlag(bool on) const;

    std::string path_;
    int flag_;
    bool set_ = false;
};

}  // namespace tesk_test
