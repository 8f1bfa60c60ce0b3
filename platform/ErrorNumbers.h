#pragma once

#include <string>

#include <boost/system/error_code.hpp>

// Windows system error numbers for what Linux reports, in one table.
namespace platform {

// The number every errno without an entry maps to; outside every class the library tells
// apart (ERROR_GEN_FAILURE).
constexpr int kUnmappedError = 31;

// Windows number for an errno value: ENOENT 2, ENOTDIR 3, EACCES/EPERM 5, EBADF 6, EROFS 19,
// EXDEV 17, EINVAL 87, ENOSPC 112, ENOTEMPTY 145, EEXIST 183, ENAMETOOLONG 206, ELOOP 1921, ...
int windowsErrorFromErrno(int errnoValue);

// As above for a failure on nativePath: ENOENT becomes 3 when a folder on the way is missing.
int windowsErrorForPath(int errnoValue, const std::string& nativePath);

// The category of Windows numbers, with our own plain English text for each.
const boost::system::error_category& windowsCategory();
boost::system::error_code windowsError(int number);

}  // namespace platform
