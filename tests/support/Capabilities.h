#pragma once

namespace tesk_test {

// The capabilities of the calling process. A process that is not root holds some only inside
// a user namespace of its own (see MountRights); there it keeps them permitted but not
// effective, so that it meets every refusal an ordinary user meets, and raises them only to
// mount. Each call answers false when the kernel refuses.

// Makes every permitted capability effective (true) or none (false); the permitted set stays.
bool makeCapabilitiesEffective(bool effective);

// Gives up every capability for good, as an unprivileged child must.
bool dropCapabilities();

}  // namespace tesk_test
