#pragma once

#include <cstddef>
#include <string>

#include "command/StreamBuffer.h"
#include "command/StreamCloser.h"
#include "platform/TemporaryFile.h"

namespace zft {

// A new copy written beside its final name and moved there only when every byte is on the
// disk, so the earlier copy stays whole until the new one can take its place. The file has
// no name while it is written where the file system allows it, and otherwise a short one of
// its own, so any name the copy can take works. Whatever has not replaced the destination
// is removed when the object ends; what a killed run left behind, a later one removes.
class PendingCopy {
  public:
    explicit PendingCopy(std::wstring destinationPath);
    ~PendingCopy();

    // Removes the files that dead runs left in the destination's folder, then creates the
    // new file there with the permission bits given. False, with errno set, when it cannot
    // be created.
    bool create(unsigned permissions);

    // Whether the destination's folder only lets names be added, in onlyAddsNames: then no
    // rename can replace anything there, and no temporary name can be removed again. False,
    // with errno set, when the folder's flags cannot be read.
    bool folderOnlyAddsNames(bool& onlyAddsNames) const;

    // fwrite into the new file: the number of bytes it took.
    std::size_t write(const void* data, std::size_t size);

    // Flushes, syncs and closes the new file: false when any of these failed.
    bool finish();

    // Renames the finished file over the destination; false leaves the destination as it was.
    bool replaceDestination();

    // Syncs the destination's folder, so that the rename itself is on the disk.
    bool syncFolder() const;

    PendingCopy(const PendingCopy&) = delete;
    PendingCopy& operator=(const PendingCopy&) = delete;

  private:
    std::wstring destinationPath_;
    std::wstring folder_;
    platform::TemporaryFile file_;  // outlives stream_
    StreamBuffer buffer_;           // outlives stream_
    StreamPtr stream_;
};

}  // namespace zft
