#pragma once

#include <string>

namespace platform {

// A folder opened once by its Windows path and held while the object lives. Meanwhile every
// path inside it reaches this folder by its descriptor (holdFolder, DriveMap.h), never by
// looking its name up again: a link or a folder swapped in at its name cannot turn what is
// done there elsewhere.
//
// A symbolic link at the folder's own name is followed only when it belongs to the user
// running the process or to the owner of the folder that holds the link, the rule Linux
// applies to links in shared folders (protected_symlinks): a link that another user could
// plant is never followed.
class Folder {
  public:
    explicit Folder(const std::wstring& path);
    ~Folder();

    // False when the folder could not be opened; errno then says why (EACCES for a link
    // that is not followed).
    bool isOpen() const { return fd_ >= 0; }
    // The open failed only because of a link at the name that the rule does not follow.
    bool refusedLink() const { return refusedLink_; }

    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

  private:
    int fd_ = -1;
    bool refusedLink_ = false;
};

}  // namespace platform
