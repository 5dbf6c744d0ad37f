#pragma once

// The engine's locks and events: a spinning lock for the short critical
// sections of the search, and an auto-reset event a thread sleeps on.

#include <atomic>
#include <mutex>

#include "base/threading.h"

// Mutual-exclusion lock. Usable with std::lock_guard / std::unique_lock.
// The engine's locks are held for a few instructions (a move handed out at a
// split point, a flag set), so a waiter spins instead of sleeping: a sleeping
// mutex would cost a system call and a wake-up on every contended move.
class Lock {
 public:
  void lock() {
    while (locked_.exchange(true, std::memory_order_acquire)) wait_until_free();
  }
  void unlock() { locked_.store(false, std::memory_order_release); }
  bool try_lock() {
    return !locked_.load(std::memory_order_relaxed) && !locked_.exchange(true, std::memory_order_acquire);
  }

 private:
  // Reads until the lock looks free; yields now and then in case the holder
  // waits for a core (threads may outnumber cores).
  void wait_until_free();

  std::atomic<bool> locked_{false};
};

// Auto-reset event, created not signalled. One signal releases one wait; a
// signal given while nobody waits is kept until the next wait.
class AutoResetEvent {
 public:
  void signal();
  // Waits until signalled, then resets the event.
  void wait();
  // Waits at most `milliseconds`; true when signalled (and reset), false on time-out.
  bool wait_for(int milliseconds);

 private:
  std::mutex mutex_;
  ConditionVariable condition_;
  bool signalled_ = false;
};

// The waiting discipline of every sleeping thread: the caller holds `held`;
// it is released for the wait and taken again before returning, so that the
// caller re-tests its flag under the lock.
void wait_releasing(Lock& held, AutoResetEvent& event);
bool wait_releasing_for(Lock& held, AutoResetEvent& event, int milliseconds);
