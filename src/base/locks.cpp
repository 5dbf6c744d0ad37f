/*
 * Waiters for the lock spin on plain reads, while event waiters sleep on a condition variable
 * whose mutex-guarded flag remembers the signal.
 */
#include "base/locks.h"

#include <chrono>

#include "base/cpu.h"

void Lock::wait_until_free() {
  // Relaxed reads suffice: lock() repeats its acquiring exchange afterwards. Passes 1 to 63 pause,
  // the 64th yields.
  for (unsigned spins = 1; locked_.load(std::memory_order_relaxed); ++spins) {
    if (spins % 64 == 0)
      yield_thread();
    else
      cpu_pause();
  }
}

void AutoResetEvent::signal() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    signalled_ = true;
  }
  condition_.notify_one();
}

void AutoResetEvent::wait() {
  std::unique_lock<std::mutex> guard(mutex_);
  condition_.wait(guard, [this] { return signalled_; });
  signalled_ = false;
}

bool AutoResetEvent::wait_for(int milliseconds) {
  std::unique_lock<std::mutex> guard(mutex_);
  // On a time-out the flag stays untouched, so a later signal serves the next wait.
  if (!condition_.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return signalled_; }))
    return false;
  signalled_ = false;
  return true;
}

void wait_releasing(Lock& held, AutoResetEvent& event) {
  // A signal arriving between this unlock and the wait is kept by the event, not lost.
  held.unlock();
  event.wait();
  held.lock();
}

bool wait_releasing_for(Lock& held, AutoResetEvent& event, int milliseconds) {
  held.unlock();
  bool signalled = event.wait_for(milliseconds);
  held.lock();
  return signalled;
}
