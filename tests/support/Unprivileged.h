#pragma once

#include <functional>
#include <string>

namespace tesk_test {

// The account that root's unprivileged children become (uid and gid).
constexpr unsigned kNobody = 65534;

// What runUnprivileged answers when the child did not come back with an exit status of its
// own: killed by a signal, unable to drop its privileges, or left by an exception.
constexpr int kChildCrashed = -1;

// Whether the tests run as root. What only root can set up (files of another account,
// "chattr +a", device nodes, a real change of user) a test skips otherwise:
//     if (!tesk_test::isRoot()) GTEST_SKIP() << "needs root to ...";
bool isRoot();

// Runs body in a forked child without privileges and answers body's result as the child's
// exit status (0..255). As root the child becomes nobody (uid and gid 65534, no
// supplementary groups); as any other user it stays that user, who is unprivileged already.
// A folder of mode 0 keeps the child out either way; mode 0700 keeps out only nobody, not
// the folder's owner. body runs in another process: gtest assertions inside it are lost, so hand
// back what the test should check.
int runUnprivileged(const std::function<int()>& body);

// The same; what body leaves in its string argument comes back in output (through a pipe).
int runUnprivileged(const std::function<int(std::string&)>& body, std::string& output);

}  // namespace tesk_test
