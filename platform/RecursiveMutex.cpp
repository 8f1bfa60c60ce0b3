/*
 * Wraps a recursive, robust pthread mutex; a failed construction leaves it invalid, so wait
 * answers Failed and release answers false.
 */
#include "platform/RecursiveMutex.h"

#include <cerrno>

namespace platform {

RecursiveMutex::RecursiveMutex() : mutex_(), valid_(false) {
    pthread_mutexattr_t attributes;
    if (::pthread_mutexattr_init(&attributes) != 0) {
        return;
    }
    // Any failed step leaves valid_ false, and the destructor then skips destroying the mutex.
    valid_ = ::pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0 &&
             ::pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0 &&
             ::pthread_mutex_init(&mutex_, &attributes) == 0;
    ::pthread_mutexattr_destroy(&attributes);
}

RecursiveMutex::~RecursiveMutex() {
    if (valid_) {
        ::pthread_mutex_destroy(&mutex_);
    }
}

RecursiveMutex::WaitResult RecursiveMutex::wait() {
    if (!valid_) {
        return WaitResult::Failed;
    }
    const int result = ::pthread_mutex_lock(&mutex_);
    if (result == 0) {
        return WaitResult::Granted;
    }
    // EOWNERDEAD still grants the lock; when it cannot be marked consistent, the lock is handed
    // back and the wait fails.
    if (result == EOWNERDEAD) {
        if (::pthread_mutex_consistent(&mutex_) == 0) {
            return WaitResult::Abandoned;
        }
        ::pthread_mutex_unlock(&mutex_);
    }
    return WaitResult::Failed;
}

bool RecursiveMutex::release() {
    return valid_ && ::pthread_mutex_unlock(&mutex_) == 0;
}

}  // namespace platform
