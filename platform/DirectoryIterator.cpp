#include "platform/DirectoryIterator.h"

#include "platform/FileSystem.h"
#include "platform/WideText.h"

namespace platform {

DirectoryIterator::DirectoryIterator(const WinPath& directory, boost::system::error_code& error)
    : directory_(directory), it_(open_directory(directory, error)) {}

DirectoryIterator& DirectoryIterator::increment() {
    ++it_;
    return *this;
}

WinPath DirectoryIterator::path() const {
    return directory_ / WinPath(widenNative(it_->path().filename().native()));
}

}  // namespace platform
