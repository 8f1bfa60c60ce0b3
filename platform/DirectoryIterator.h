#pragma once

#include <boost/filesystem/operations.hpp>
#include <boost/system/error_code.hpp>

#include "platform/WinPath.h"

namespace platform {

// boost.filesystem's directory iterator over a Windows path. Entries come out as the
// directory's path joined with the entry's name by the Windows append rule.
class DirectoryIterator {
  public:
    DirectoryIterator() = default;  // the end iterator
    // Error-code form: on failure the iterator is the end iterator and error holds the
    // Windows number.
    DirectoryIterator(const WinPath& directory, boost::system::error_code& error);

    // Throwing form: boost::filesystem::filesystem_error on failure, with the Windows number
    // in windowsCategory() and the directory's Windows path as its path.
    DirectoryIterator& increment();

    // The current entry's full path. Only valid while not at the end.
    WinPath path() const;

    bool operator==(const DirectoryIterator& other) const { return it_ == other.it_; }
    bool operator!=(const DirectoryIterator& other) const { return it_ != other.it_; }

  private:
    WinPath directory_;
    boost::filesystem::directory_iterator it_;
};

}  // namespace platform
