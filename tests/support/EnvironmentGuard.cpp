/*
 * Saves each variable's previous state before changing it and restores the saved states newest
 * first on destruction.
 */
#include "tests/support/EnvironmentGuard.h"

#include <cstdlib>

namespace tesk_test {

EnvironmentGuard::~EnvironmentGuard() {
    // Going newest first returns a name that was set twice to its state before the first set:
    // absent, then "1", then "2" restores "1" and then unsets it.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->present) {
            ::setenv(it->name.c_str(), it->value.c_str(), 1);
        } else {
            ::unsetenv(it->name.c_str());
        }
    }
}

void EnvironmentGuard::set(const std::string& name, const char* value) {
    const char* old = std::getenv(name.c_str());
    saved_.push_back({name, old != nullptr, old ? old : ""});
    if (value) {
        ::setenv(name.c_str(), value, 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

}  // namespace tesk_test
