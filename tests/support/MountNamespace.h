#pragma once

namespace tesk_test {

// For a forked child, before anything else: makes it the first process of a mount namespace
// of its own, whose mounts are private, so that what it mounts changes nothing outside. A
// process that is not root gets a user namespace of its own too, its uid and gid mapped to
// themselves, so that it may mount there. Only system calls are made: safe after fork.
// 0, or the errno of the machine's refusal.
int enterOwnMountNamespace();

// After enterOwnMountNamespace: an empty tmpfs over /proc, so that this process has no /proc
// of its own; with linksTo, a link to it stands at every /proc/self/fd/N below 100, as a plain
// folder in place of /proc could hold. Only system calls. 0, or the errno of the step that
// failed.
int coverProc(const char* linksTo);

}  // namespace tesk_test
