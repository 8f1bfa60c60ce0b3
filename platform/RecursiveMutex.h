#pragma once

#include <pthread.h>

namespace platform {

// A Win32 mutex: recursive, and abandoned when its owner thread ends while holding it
// (a robust pthread mutex; the owner's death is reported as Abandoned).
class RecursiveMutex {
  public:
    enum class WaitResult { Granted, Abandoned, Failed };

    RecursiveMutex();
    ~RecursiveMutex();

    // WaitForSingleObject without a time limit. Abandoned grants the mutex too.
    WaitResult wait();
    // ReleaseMutex: false when the caller does not hold it.
    bool release();

    RecursiveMutex(const RecursiveMutex&) = delete;
    RecursiveMutex& operator=(const RecursiveMutex&) = delete;

  private:
    pthread_mutex_t mutex_;
    bool valid_;
};

}  // namespace platform
