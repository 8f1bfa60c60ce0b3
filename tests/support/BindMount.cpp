/*
 * Mounts source over target with MS_BIND through MountRights and keeps the reason for any refusal;
 * the destructor detaches only a mount that succeeded.
 */
#include "tests/support/BindMount.h"

#include <sys/mount.h>

#include "tests/support/MountRights.h"

namespace tesk_test {

BindMount::BindMount(const std::string& source, const std::string& target) : target_(target) {
    mounted_ = MountRights().mount(source.c_str(), target, nullptr, MS_BIND, "", failure_);
}

BindMount::~BindMount() {
    if (mounted_) {
        MountRights::detach(target_);
    }
}

}  // namespace tesk_test
