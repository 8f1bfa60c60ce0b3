#pragma once

#include "platform/Stream.h"

namespace zft {

// The command's own log, open from openBackupLog() until the process ends; null while the
// run has no log.
extern platform::Stream* backupLog;

// Rotates the log once it has grown past 1 MiB and opens it for appending, others may read
// it but not write it. Every failure is silent and leaves the run without a log.
void openBackupLog();

// Writes one of the command's messages to the log while it is open, otherwise to standard
// output; never to both. A line reaches the log whole, at once, or not at all; a line that
// the log refuses goes to standard output instead.
void writeBackupMessage(const wchar_t* format, ...);

}  // namespace zft
