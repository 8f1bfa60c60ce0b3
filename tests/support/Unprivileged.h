#pragma once

#include <functional>
#include <string>

namespace tesk_test {

// What runUnprivileged answers when the child did not come back with an exit status of its
// own: killed by a signal, unable to drop its privileges, or left by an exception.
constexpr int kChildCrashed = -1;

// Runs body in a forked child that has dropped root for nobody (uid and gid 65534, no
// supplementary groups) and answers body's result as the child's exit status (0..255).
// body runs in another process: gtest assertions inside it are lost, so hand back what
// the test should check.
int runUnprivileged(const std::function<int()>& body);

// The same; what body leaves in its string argument comes back in output (through a pipe).
int runUnprivileged(const std::function<int(std::string&)>& body, std::string& output);

}  // namespace tesk_test
