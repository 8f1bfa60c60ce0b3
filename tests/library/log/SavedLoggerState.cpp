/*
 * The constructor copies the logger's globals into members: both channel-table arrays, the file
 * target, the level threshold, the mutex pointer and the quiet flag. The destructor writes them
 * back, so the state from the start of a test returns at its end.
 */
#include "tests/library/log/SavedLoggerState.h"

#include <algorithm>

namespace tesk_log_test {

SavedLoggerState::SavedLoggerState()
    : target_(tesk::fileLogTarget),
      threshold_(tesk::logLevelThreshold),
      mutex_(tesk::logMutex),
      quiet_(tesk::consoleQuiet) {
    // Only the table pointers are saved slot by slot; the tables they point to are not copied.
    std::copy(std::begin(tesk::consoleChannelTables), std::end(tesk::consoleChannelTables),
              console_);
    std::copy(std::begin(tesk::fileChannelTables), std::end(tesk::fileChannelTables), file_);
}

SavedLoggerState::~SavedLoggerState() {
    std::copy(std::begin(console_), std::end(console_), tesk::consoleChannelTables);
    std::copy(std::begin(file_), std::end(file_), tesk::fileChannelTables);
    tesk::fileLogTarget = target_;
    tesk::logLevelThreshold = threshold_;
    tesk::logMutex = mutex_;
    tesk::consoleQuiet = quiet_;
}

}  // namespace tesk_log_test
