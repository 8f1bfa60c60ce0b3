#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>

namespace tesk_test {

// Bounded waits for a child process. None of them reaps the child, so that it can still be
// signalled safely: its number cannot have passed to another process before its owner
// collects it.

// True once the child pid has ended, false when it is still running after limit.
bool endsWithin(pid_t pid, std::chrono::milliseconds limit);

// Waits up to limit for the child pid to end, and kills it when it has not: true when it
// ended by itself.
bool endsOrIsKilled(pid_t pid, std::chrono::milliseconds limit);

// True once the child pid has stopped (SIGSTOP), false when it ended first or is still
// running after limit.
bool stopsWithin(pid_t pid, std::chrono::milliseconds limit);

// Whether one of the descriptors of process pid is the file described by file.
bool holdsFile(pid_t pid, const struct stat& file);

}  // namespace tesk_test
