/*
 * Wraps boost.filesystem's directory iterator for a Windows path: the constructor opens the
 * directory through open_directory, and path() joins the stored Windows directory with each
 * entry's name, widened from its native bytes.
 */
#include "platform/DirectoryIterator.h"

#include "platform/FileSystem.h"
#include "platform/WideText.h"

namespace platform {

DirectoryIterator::DirectoryIterator(const WinPath& directory, boost::system::error_code& error)
    : directory_(directory), it_(open_directory(directory, error)) {}

DirectoryIterator& DirectoryIterator::increment() {
    boost::system::error_code error;
    increment_directory(it_, error);
    if (error) {
        std::string text;
        // A directory path that narrowNative cannot turn into bytes is reported with an empty path
        // text.
        if (!narrowNative(directory_.native(), text)) {
            text.clear();
        }
        throw boost::filesystem::filesystem_error("directory_iterator::increment", text, error);
    }
    return *this;
}

WinPath DirectoryIterator::path() const {
    return directory_ / WinPath(widenNative(it_->path().filename().native()));
}

}  // namespace platform
