#pragma once

#include <functional>

#include "platform/RecursiveMutex.h"

namespace tesk_log_test {

// Runs call on a thread of its own while another thread holds mutex, and checks with gtest
// that the call waits for the mutex and does not keep it (a thread that ended holding it
// would leave it abandoned).
void expectWaitsForAndReleases(platform::RecursiveMutex& mutex, const std::function<void()>& call);

}  // namespace tesk_log_test
