#include "tests/command/FaultInjection.h"

#include <cstdlib>
#include <stdexcept>

#include "tests/command/CommandRunner.h"
#include "tests/support/AddressSanitizer.h"

namespace zft_test {

FaultInjection::FaultInjection(const std::string& faults) {
    const std::string folder = builtFolder();
    // LD_PRELOAD would split a path at a space; the search path only at ':' and ';'.
    if (folder.find_first_of(":;") != std::string::npos) {
        throw std::runtime_error("the fault shim cannot be preloaded from " + folder);
    }
    environment_.set("LD_LIBRARY_PATH", folder);
    environment_.set("LD_PRELOAD", TESK_FAULT_SHIM_NAME);
    environment_.set("TESK_FAULTS", faults);
#if TESK_ADDRESS_SANITIZER
    // The shim comes before the sanitizer's runtime in the command's list of libraries.
    const char* options = std::getenv("ASAN_OPTIONS");
    environment_.set("ASAN_OPTIONS", std::string(options ? options : "") + (options ? ":" : "") +
                                         "verify_asan_link_order=0");
#endif
}

}  // namespace zft_test
