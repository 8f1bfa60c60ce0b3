#pragma once

#include <string>

#include "tests/support/DriveMapping.h"

namespace tesk_test {

// Drive C: mapped to the folder "drive" of a fresh temporary folder that also holds files
// beside it, which no path on C: may reach: outside.txt ("outside"), probe.txt ("far away")
// and outdir\kept.txt ("kept"). C:\work exists and is the current directory while the
// object lives; the previous one and the variable's previous value come back after.
class FencedDrive {
  public:
    FencedDrive();
    ~FencedDrive();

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
    int savedDirectory_ = -1;
};

}  // namespace tesk_test
