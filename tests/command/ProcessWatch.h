#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>

namespace zft_test {

// True once the child pid has ended, false when it is still running after limit. The child
// is not reaped, so that it can still be killed and collected safely.
bool endsWithin(pid_t pid, std::chrono::milliseconds limit);

// Waits up to limit for the child pid to end, and kills it when it has not: true when it
// ended by itself. The child is left for its owner to reap.
bool endsOrIsKilled(pid_t pid, std::chrono::milliseconds limit);

// Whether one of the descriptors of the process pid is the file (its device and inode).
bool holdsFile(pid_t pid, const struct stat& file);

// The bytes the process pid has handed to write calls so far (wchar of /proc/PID/io); -1
// when it cannot be read (the process has gone).
long long bytesWritten(pid_t pid);

}  // namespace zft_test
