#pragma once

#include <string>

#include "tests/support/CurrentDirectoryGuard.h"
#include "tests/support/DriveMapping.h"
#include "tests/support/EnvironmentGuard.h"

namespace tesk_test {

// Drive C: mapped to the folder "drive" of a fresh temporary folder that also holds files
// beside it, which no path on C: may reach: outside.txt ("outside"), probe.txt ("far away")
// and outdir\kept.txt ("kept"). C:\work exists and is the current directory while the
// object lives; the previous one and the variable's previous value come back after.
class FencedDrive {
  public:
    FencedDrive();

    // The drive's folder, and a native path beside it ("outside.txt" → <temp>/outside.txt).
    const std::string& drive() const { return drive_; }
    std::string beside(const std::string& name) const;

    // Everything beside the drive's folder, as treeSnapshot gives it.
    std::string besideSnapshot() const;

    FencedDrive(const FencedDrive&) = delete;
    FencedDrive& operator=(const FencedDrive&) = delete;

  private:
    DriveMapping mapping_;
    std::string drive_;
    EnvironmentGuard environment_;
    CurrentDirectoryGuard currentDirectory_;
};

}  // namespace tesk_test
