#pragma once

#include <string>

#include "tests/support/EnvironmentGuard.h"
#include "tests/support/TempDir.h"

namespace tesk_test {

// Maps a Windows drive to a fresh temporary directory for the lifetime of the object by
// setting TESK_DRIVE_<letter>; the variable's previous value (or its absence) comes back on
// destruction. The directory is made traversable by everyone (0755), so that an unprivileged
// child process is refused only by the folders a test closes itself.
class DriveMapping {
  public:
    explicit DriveMapping(char letter = 'C');

    // The native directory the drive maps to.
    const std::string& root() const { return dir_.path(); }

    // The native file a Windows path on this drive names, computed here and not by the code
    // under test: "C:\x\y" → root() + "/x/y". Throws std::invalid_argument for a path on
    // another drive or one that has no UTF-8 form.
    std::string nativePath(const std::wstring& windowsPath) const;

    // Whole-file helpers by native path; both throw std::runtime_error on failure.
    static void writeFile(const std::string& nativePath, const std::string& bytes);
    static std::string readFile(const std::string& nativePath);

    // Make a folder or a file on the drive by its Windows path, with the missing folders on
    // the way; both answer the native path and throw on failure.
    std::string makeDirectory(const std::wstring& windowsPath) const;
    std::string makeFile(const std::wstring& windowsPath, const std::string& bytes = "") const;

    DriveMapping(const DriveMapping&) = delete;
    DriveMapping& operator=(const DriveMapping&) = delete;

  private:
    TempDir dir_;
    char letter_;
    EnvironmentGuard environment_;
};

}  // namespace tesk_test
