#include "tests/command/FaultInjection.h"

#include <cstdlib>
#include <stdexcept>

namespace zft_test {

FaultInjection::FaultInjection(const std::string& faults) {
    const std::string shim = TESK_FAULT_SHIM;
    const std::string::size_type slash = shim.rfind('/');
    const std::string folder = shim.substr(0, slash);
    // LD_PRELOAD would split a path at a space; the search path only at ':' and ';'.
    if (folder.find_first_of(":;") != std::string::npos) {
        throw std::runtime_error("the fault shim cannot be preloaded from " + folder);
    }
    put("LD_LIBRARY_PATH", folder);
    put("LD_PRELOAD", shim.substr(slash + 1));
    put("TESK_FAULTS", faults);
#if defined(__SANITIZE_ADDRESS__)
    // The shim comes before the sanitizer's runtime in the command's list of libraries.
    const char* options = std::getenv("ASAN_OPTIONS");
    put("ASAN_OPTIONS",
        std::string(options ? options : "") + (options ? ":" : "") + "verify_asan_link_order=0");
#endif
}

FaultInjection::~FaultInjection() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->set) {
            ::setenv(it->name.c_str(), it->value.c_str(), 1);
        } else {
            ::unsetenv(it->name.c_str());
        }
    }
}

void FaultInjection::put(const std::string& name, const std::string& value) {
    const char* previous = std::getenv(name.c_str());
    saved_.push_back({name, previous != nullptr, previous ? previous : ""});
    ::setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace zft_test
