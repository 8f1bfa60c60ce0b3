#pragma once

#include <string>

#include "platform/Stream.h"

namespace platform {

// A file written in a folder that gets a name there only once it is complete (O_TMPFILE),
// or, on a file system without such files or without a /proc that could reach the file to
// name it, under a short name of its own from the start.
// Either way its names are ".backup-PID-N.tmp", whatever the length of the name it is to
// take in the end, and the object holds an exclusive flock on the file from before it has a
// name until the object ends: a file of that name whose lock can be taken belongs to no
// live writer (removeAbandoned).
class TemporaryFile {
  public:
    TemporaryFile() = default;
    // Removes the name the file still holds, then lets go of the file and its lock.
    ~TemporaryFile();

    // Creates the file in folder (a Windows path) with the permission bits given (the umask
    // applies) and answers a binary stream for writing it ("wb"), which the caller owns; the
    // lock stays with this object. A file that an earlier create() made goes first, as when
    // the object ends. Null on failure, with errno set.
    Stream* create(const std::wstring& folder, unsigned permissions);

    // Gives a file that has no name yet its name in the folder; true when it has one. False
    // with errno set.
    bool link();

    // The file's name as a Windows path in the folder; empty while it has none.
    const std::wstring& path() const { return path_; }

    // The name now belongs to someone else (the file was renamed): it is left alone.
    void release() {
        name_.clear();
        path_.clear();
    }

    // Removes the files of that pattern in folder that no live writer holds: regular files
    // whose lock can be taken. Links, folders and other kinds are left alone. A folder that
    // cannot be read, or another run's cleaning at the same time, leaves everything as it is.
    static void removeAbandoned(const std::wstring& folder);

    // Whether name is of that pattern: ".backup-", digits, '-', digits, ".tmp", nothing more.
    static bool isTemporaryName(const char* name);

    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

  private:
    // Removes the name the file still holds and closes what is open.
    void discard();
    bool createNamed(unsigned permissions);
    void setName(const std::string& name);

    int folder_ = -1;  // the folder, open for the *at calls
    int file_ = -1;    // holds the lock; the stream writes through a duplicate
    std::wstring folderPath_;
    std::string name_;  // empty while the file has no name
    std::wstring path_;
};

}  // namespace platform
