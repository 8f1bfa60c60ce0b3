#include "tests/support/Capabilities.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tesk_test {
namespace {

// The C library has no wrapper of its own; the kernel's interface takes two 32-bit words.
struct CapabilitySets {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
};

bool read(CapabilitySets& sets) {
    return ::syscall(SYS_capget, &sets.header, sets.data) == 0;
}

bool write(CapabilitySets& sets) {
    return ::syscall(SYS_capset, &sets.header, sets.data) == 0;
}

}  // namespace

bool makeCapabilitiesEffective(bool effective) {
    CapabilitySets sets;
    if (!read(sets)) {
        return false;
    }
    for (auto& word : sets.data) {
        word.effective = effective ? word.permitted : 0;
    }
    return write(sets);
}

bool dropCapabilities() {
    CapabilitySets sets;
    return write(sets);
}

}  // namespace tesk_test
