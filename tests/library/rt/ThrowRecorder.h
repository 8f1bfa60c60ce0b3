#pragma once

#include <cstdint>
#include <string>

namespace tesk_test {

// Sees every TeskStdException that the code of a test binary linking ThrowRecorder.cpp
// throws, also those that the library catches itself, by standing in for the runtime's
// throw entry.
class ThrowRecorder {
  public:
    // Forgets what was recorded and records from now on.
    static void start();
    static void stop();
    static int count();
    // The where-string and line of the first throw recorded since start().
    static std::wstring firstWhere();
    static int32_t firstLine();
};

// Records for the lifetime of the object.
class ThrowRecorderScope {
  public:
    ThrowRecorderScope() { ThrowRecorder::start(); }
    ~ThrowRecorderScope() { ThrowRecorder::stop(); }
    ThrowRecorderScope(const ThrowRecorderScope&) = delete;
    ThrowRecorderScope& operator=(const ThrowRecorderScope&) = delete;
};

}  // namespace tesk_test
