#pragma once

#include <cstdint>

#include "library/log/TeskLog.h"

namespace tesk_log_test {

// Puts the logger's globals back as they were when the object was made, so each test may
// configure the logger freely.
class SavedLoggerState {
  public:
    SavedLoggerState();
    ~SavedLoggerState();

    SavedLoggerState(const SavedLoggerState&) = delete;
    SavedLoggerState& operator=(const SavedLoggerState&) = delete;

  private:
    tesk::TeskLogFunction* const* console_[tesk::kTeskLogChannelSlots];
    tesk::TeskLogFunction* const* file_[tesk::kTeskLogChannelSlots];
    tesk::TeskLogTarget* target_;
    std::uint8_t threshold_;
    platform::RecursiveMutex* mutex_;
    std::uint8_t quiet_;
};

}  // namespace tesk_log_test
