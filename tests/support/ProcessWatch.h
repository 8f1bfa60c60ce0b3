#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>

namespace tesk_test {

// Bounded waits for a child process. None but collectWithin reaps the child, so that it can
// still be signalled safely: its number cannot have passed to another process before its
// owner collects it.

// True once the child pid has stopped (SIGSTOP), false when it ended first or is still
// running after limit.
bool stopsWithin(pid_t pid, std::chrono::milliseconds limit);

// The next stop (a signal's or a tracer's) or end of the child pid, as waitid reports it,
// left to be collected: false when none came within limit, or pid is no child to wait for.
bool changesWithin(pid_t pid, std::chrono::milliseconds limit, siginfo_t& change);

// Waits up to limit for the child pid to end, kills it when it has not, and collects it:
// true when it ended by itself. status gets what waitpid reports, or -1 when pid is no
// child to collect.
bool collectWithin(pid_t pid, std::chrono::milliseconds limit, int& status);

// Whether one of the descriptors of process pid is the file described by file.
bool holdsFile(pid_t pid, const struct stat& file);

}  // namespace tesk_test
