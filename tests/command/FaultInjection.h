#pragma once

#include <string>

#include "tests/support/EnvironmentGuard.h"

namespace zft_test {

// Preloads the fault shim (faults/FaultShim.cpp) into every run of the command started
// while the object lives, with the faults named, comma-separated ("rename", "tmpfile,fsync").
// The environment comes back as it was on destruction.
class FaultInjection {
  public:
    explicit FaultInjection(const std::string& faults);

    FaultInjection(const FaultInjection&) = delete;
    FaultInjection& operator=(const FaultInjection&) = delete;

  private:
    tesk_test::EnvironmentGuard environment_;
};

}  // namespace zft_test
