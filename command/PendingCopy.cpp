/*
 * Writes a new copy into a temporary file in the destination's folder, then renames it over the
 * destination. The calls go create, write for each block, finish, replaceDestination, then
 * syncFolder. folder_ is derived once from the destination path and serves create,
 * folderOnlyAddsNames and syncFolder, while file_ tracks the temporary file until the rename hands
 * it over.
 */
#include "command/PendingCopy.h"

#include <cerrno>
#include <utility>

#include <boost/system/error_code.hpp>

#include "platform/Descriptors.h"
#include "platform/DirectorySync.h"
#include "platform/ErrorNumbers.h"
#include "platform/FileSystem.h"
#include "platform/WinPath.h"

namespace zft {

namespace {

std::wstring folderOf(const std::wstring& path) {
    const platform::WinPath parent = platform::WinPath(path).parent_path();
    // A bare name has no parent, so its folder is the current one: "copy.conf" gives ".".
    return parent.empty() ? L"." : parent.native();
}

}  // namespace

PendingCopy::PendingCopy(std::wstring destinationPath)
    : destinationPath_(std::move(destinationPath)), folder_(folderOf(destinationPath_)) {}

PendingCopy::~PendingCopy() {
    stream_.reset();
}

bool PendingCopy::create(unsigned permissions) {
    // A name longer than the file system takes fails here, as the copy's creation, rather
    // than at the rename when the whole copy has been written.
    boost::system::error_code error;
    platform::symlink_status(platform::WinPath(destinationPath_), error);
    if (error.value() == platform::windowsErrorFromErrno(ENAMETOOLONG)) {
        errno = ENAMETOOLONG;
        return false;
    }
    platform::TemporaryFile::removeAbandoned(folder_);
    stream_.reset(file_.create(folder_, permissions));
    if (!stream_) {
        return false;
    }
    buffer_.attachTo(*stream_);
    return true;
}

bool PendingCopy::folderOnlyAddsNames(bool& onlyAddsNames) const {
    return platform::onlyAddsNames(folder_, onlyAddsNames);
}

std::size_t PendingCopy::write(const void* data, std::size_t size) {
    return stream_->write(data, size);
}

bool PendingCopy::finish() {
    const bool synced = stream_->sync() == 0;
    // release() takes the stream out of stream_, so its close result is seen here and the
    // destructor cannot close it a second time; the close runs even when the sync failed.
    return stream_.release()->close() == 0 && synced;
}

bool PendingCopy::replaceDestination() {
    if (!file_.link()) {
        return false;
    }
    boost::system::error_code error;
    platform::rename(platform::WinPath(file_.path()), platform::WinPath(destinationPath_), error);
    if (error) {
        return false;
    }
    // file_ gives up the file only after the rename succeeded; after either failure above it still
    // holds the temporary file.
    file_.release();
    return true;
}

bool PendingCopy::syncFolder() const {
    return platform::syncDirectory(folder_) == 0;
}

}  // namespace zft
