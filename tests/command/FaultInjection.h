#pragma once

#include <string>
#include <vector>

namespace zft_test {

// Preloads the fault shim (faults/FaultShim.cpp) into every run of the command started
// while the object lives, with the faults named, comma-separated ("rename", "tmpfile,fsync").
// The environment comes back as it was on destruction.
class FaultInjection {
  public:
    explicit FaultInjection(const std::string& faults);
    ~FaultInjection();

    FaultInjection(const FaultInjection&) = delete;
    FaultInjection& operator=(const FaultInjection&) = delete;

  private:
    struct Saved {
        std::string name;
        bool set;
        std::string value;
    };
    void put(const std::string& name, const std::string& value);

    std::vector<Saved> saved_;
};

}  // namespace zft_test
