#pragma once

#include <cstdint>

#include <boost/filesystem/file_status.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/system/error_code.hpp>

#include "platform/WinPath.h"

// The file-system library's operations on Windows paths. Each maps the path to its native
// file (DriveMap.h), runs the boost.filesystem call in its error-code form and answers a
// failure that the operating system reported as a Windows number in windowsCategory(); a
// number that boost makes itself (its generic category, such as 22 for creating the
// directories of an empty path) comes back unchanged. A path that cannot be mapped fails with
// the number toNativeFile gives: 3 too on a drive whose folder is not there, and nothing makes
// that folder or anything above it. A drive's root (however spelled) and a share's root
// (\\server\share) are never removed or renamed, nor renamed onto: 5, as Windows refuses it.
namespace platform {

boost::filesystem::file_status status(const WinPath& path, boost::system::error_code& error);
boost::filesystem::file_status symlink_status(const WinPath& path,
                                              boost::system::error_code& error);
std::uintmax_t file_size(const WinPath& path, boost::system::error_code& error);
bool is_empty(const WinPath& path, boost::system::error_code& error);
bool create_directory(const WinPath& path, boost::system::error_code& error);
bool create_directories(const WinPath& path, boost::system::error_code& error);
void rename(const WinPath& from, const WinPath& to, boost::system::error_code& error);
// A link written with a trailing separator ("C:\link\") is removed itself, as on Windows.
bool remove(const WinPath& path, boost::system::error_code& error);
// The link's target: an absolute native target as a Windows path, a relative one as written
// with '\' separators.
WinPath read_symlink(const WinPath& path, boost::system::error_code& error);
// path is made absolute against base (absolute(), WinPath.h) before it is mapped; a relative
// base when the current directory cannot be read fails with that failure's number.
WinPath canonical(const WinPath& path, const WinPath& base, boost::system::error_code& error);
// An iterator over the folder's entries (DirectoryIterator.h wraps it); the end iterator on
// failure. A missing folder is 3, as a search inside it is on Windows.
boost::filesystem::directory_iterator open_directory(const WinPath& directory,
                                                     boost::system::error_code& error);
// Moves the iterator to the next entry; on failure error holds the Windows number.
void increment_directory(boost::filesystem::directory_iterator& iterator,
                         boost::system::error_code& error);
// Throws boost::filesystem::filesystem_error when the current directory cannot be read.
WinPath current_path();

}  // namespace platform
