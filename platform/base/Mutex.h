#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "platform/base/ThreadSafety.h"

namespace base {

// A std::mutex the thread-safety analysis knows as a lock, so that members declared
// GUARDED_BY(it) cannot be touched without holding it. Any thread.
class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }
  bool try_lock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }
  // For code the analysis cannot follow (a callback known to run under this lock).
  void assertHeld() const ASSERT_CAPABILITY(this) {}

 private:
  friend class UniqueMutexLock;
  std::mutex mutex_;
};

// Holds a Mutex for its scope.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~MutexLock() RELEASE() { mutex_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

// Holds a Mutex for its scope, can let it go and take it again, and waits on a condition
// variable. A wait's predicate runs under the lock, which the analysis does not see inside a
// lambda: declare the lambda REQUIRES(the mutex).
class SCOPED_CAPABILITY UniqueMutexLock {
 public:
  explicit UniqueMutexLock(Mutex& mutex) ACQUIRE(mutex) : lock_(mutex.mutex_) {}
  ~UniqueMutexLock() RELEASE() {}
  UniqueMutexLock(const UniqueMutexLock&) = delete;
  UniqueMutexLock& operator=(const UniqueMutexLock&) = delete;

  void lock() ACQUIRE() { lock_.lock(); }
  void unlock() RELEASE() { lock_.unlock(); }

  void wait(std::condition_variable& condition) { condition.wait(lock_); }
  template <class Predicate>
  void wait(std::condition_variable& condition, Predicate pred) NO_THREAD_SAFETY_ANALYSIS {
    condition.wait(lock_, std::move(pred));
  }
  template <class Clock, class Duration>
  std::cv_status waitUntil(std::condition_variable& condition,
                           const std::chrono::time_point<Clock, Duration>& deadline) {
    return condition.wait_until(lock_, deadline);
  }
  template <class Clock, class Duration, class Predicate>
  bool waitUntil(std::condition_variable& condition,
                 const std::chrono::time_point<Clock, Duration>& deadline,
                 Predicate pred) NO_THREAD_SAFETY_ANALYSIS {
    return condition.wait_until(lock_, deadline, std::move(pred));
  }
  template <class Rep, class Period>
  std::cv_status waitFor(std::condition_variable& condition,
                         const std::chrono::duration<Rep, Period>& timeout) {
    return condition.wait_for(lock_, timeout);
  }
  template <class Rep, class Period, class Predicate>
  bool waitFor(std::condition_variable& condition,
               const std::chrono::duration<Rep, Period>& timeout,
               Predicate pred) NO_THREAD_SAFETY_ANALYSIS {
    return condition.wait_for(lock_, timeout, std::move(pred));
  }

  // For waits written against std::unique_lock (base::Clock's).
  std::unique_lock<std::mutex>& underlying() { return lock_; }

 private:
  std::unique_lock<std::mutex> lock_;
};

}  // namespace base
