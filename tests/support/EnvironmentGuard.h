#pragma once

#include <string>
#include <vector>

namespace tesk_test {

// Sets environment variables for its lifetime: on destruction each one changed through it
// gets back its earlier value, or is unset again.
class EnvironmentGuard {
  public:
    EnvironmentGuard() = default;
    ~EnvironmentGuard();

    // nullptr unsets.
    void set(const std::string& name, const char* value);
    void set(const std::string& name, const std::string& value) { set(name, value.c_str()); }

    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

  private:
    struct Saved {
        std::string name;
        bool present;
        std::string value;
    };
    std::vector<Saved> saved_;
};

}  // namespace tesk_test
