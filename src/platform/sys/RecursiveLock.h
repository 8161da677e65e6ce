// A lock that the thread holding it may take again (re-entrant), released
// after as many Unlock calls as Lock calls. Meets the standard BasicLockable
// and Lockable requirements (lock/unlock/try_lock), so std::scoped_lock and
// std::unique_lock work on it as well as the RecursiveLockGuard below.
#pragma once

#include <mutex>

namespace kv {

class RecursiveLock {
 public:
  RecursiveLock() = default;
  RecursiveLock(const RecursiveLock&) = delete;
  RecursiveLock& operator=(const RecursiveLock&) = delete;

  void Lock() { mutex_.lock(); }                // blocks until this thread holds the lock
  bool TryLock() { return mutex_.try_lock(); }  // true: now held (once more) by this thread
  void Unlock() { mutex_.unlock(); }            // only by the holding thread

  void lock() { Lock(); }
  bool try_lock() { return TryLock(); }
  void unlock() { Unlock(); }

 private:
  std::recursive_mutex mutex_;
};

// Holds a RecursiveLock for the lifetime of the guard (null: holds nothing).
class RecursiveLockGuard {
 public:
  explicit RecursiveLockGuard(RecursiveLock& lock) : lock_(&lock) { lock_->Lock(); }
  explicit RecursiveLockGuard(RecursiveLock* lock) : lock_(lock) {
    if (lock_ != nullptr) lock_->Lock();
  }
  ~RecursiveLockGuard() {
    if (lock_ != nullptr) lock_->Unlock();
  }
  RecursiveLockGuard(const RecursiveLockGuard&) = delete;
  RecursiveLockGuard& operator=(const RecursiveLockGuard&) = delete;

 private:
  RecursiveLock* lock_;
};

}  // namespace kv
