#pragma once

#include <string>

namespace tesk_test {

// The rights to mount a file system, for the lifetime of the object. Root has them. Any
// other user gets them in a user and mount namespace of its own, which the process enters
// at its first MountRights and keeps for the rest of its life: it cannot leave, its
// children (the built command too) see its mounts, and no process outside does. There it
// keeps its uid and gid, and its capabilities are effective only while a MountRights
// lives, so that tests run later in the same process meet every refusal an ordinary user
// meets.
//
// A child tries the namespace first, so that where the kernel refuses any step of it this
// process stays as it was. The kernel lets only a process of one thread enter a user
// namespace: mount before any thread starts, or in a forked child.
class MountRights {
  public:
    // Throws std::runtime_error on any failure but a refusal by the kernel.
    MountRights();
    ~MountRights();

    bool granted() const { return refusal_.empty(); }
    // Why the kernel refused, for GTEST_SKIP.
    const std::string& refusal() const { return refusal_; }

    // mount(2) with these rights. True once mounted; false, with failure saying why, where
    // the machine refuses (no rights, no such file system); throws on any other failure.
    bool mount(const char* source, const std::string& target, const char* type, unsigned long flags,
               const std::string& options, std::string& failure) const;

    // Detaches the mount at path, as a destructor may: never throws. Where the rights are
    // gone, the mount stays in the process's own namespace, where no one else sees it.
    static void detach(const std::string& path) noexcept;

    MountRights(const MountRights&) = delete;
    MountRights& operator=(const MountRights&) = delete;

  private:
    std::string refusal_;
    bool lent_ = false;  // capabilities made effective here, to be set aside again
};

}  // namespace tesk_test
