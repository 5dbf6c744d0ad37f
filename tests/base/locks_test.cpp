#include "base/locks.h"

#include <gtest/gtest.h>

#include <atomic>

TEST(AutoResetEvent, KeepsASignalGivenBeforeTheWaitAndResetsAfterOne) {
  AutoResetEvent event;
  event.signal();
  event.signal();  // signals do not count up
  event.wait();    // returns at once: the earlier signal was kept
  EXPECT_FALSE(event.wait_for(1));
  event.signal();
  EXPECT_TRUE(event.wait_for(0));
  EXPECT_FALSE(event.wait_for(0));  // the timed wait that took the signal reset the event too
}

TEST(AutoResetEvent, TimedWaitReturnsWithoutASignal) {
  AutoResetEvent event;
  EXPECT_FALSE(event.wait_for(5));
  EXPECT_FALSE(event.wait_for(0));
}

// The sleeping discipline: the waiter releases its lock while it waits, so the
// waker can take it, set the flag and signal; the waiter re-tests under the lock.
TEST(AutoResetEvent, WakesAThreadWaitingUnderItsLock) {
  Lock lock;
  AutoResetEvent wakeup;
  bool flag = false;
  std::atomic<bool> woke{false};

  OsThread waiter;
  waiter.start([&] {
    lock.lock();
    while (!flag) wait_releasing(lock, wakeup);
    lock.unlock();
    woke = true;
  });
  lock.lock();
  flag = true;
  wakeup.signal();
  lock.unlock();
  waiter.join();
  EXPECT_TRUE(woke);
  EXPECT_FALSE(waiter.running());
}

// Both waits give the lock back to the caller and use up the signal that ended them.
TEST(AutoResetEvent, WaitsReleasingTheLockRetakeItAndConsumeTheSignal) {
  Lock lock;
  AutoResetEvent event;
  lock.lock();
  event.signal();
  wait_releasing(lock, event);
  EXPECT_FALSE(lock.try_lock());
  EXPECT_FALSE(event.wait_for(0));
  event.signal();
  EXPECT_TRUE(wait_releasing_for(lock, event, 0));
  EXPECT_FALSE(lock.try_lock());
  EXPECT_FALSE(event.wait_for(0));
  EXPECT_FALSE(wait_releasing_for(lock, event, 0));
  EXPECT_FALSE(lock.try_lock());
  lock.unlock();
}

TEST(Lock, TryLockFailsWhileHeld) {
  Lock lock;
  lock.lock();
  bool second = true;
  OsThread other;
  other.start([&] { second = lock.try_lock(); });
  other.join();
  EXPECT_FALSE(second);
  lock.unlock();
  EXPECT_TRUE(lock.try_lock());
  EXPECT_FALSE(lock.try_lock());  // the successful try took the lock
  lock.unlock();
}

// More threads than the machine may have cores, all contending: a waiter that
// spins must still let the holder run, and every update made under the lock
// must be seen by the next holder (ThreadSanitizer checks the ordering).
TEST(Lock, KeepsContendingThreadsOutOfEachOther) {
  Lock lock;
  long counter = 0;
  constexpr int ThreadCount = 8, Rounds = 20000;
  OsThread threads[ThreadCount];
  for (OsThread& t : threads)
    t.start([&] {
      for (int i = 0; i < Rounds; ++i) {
        lock.lock();
        counter = counter + 1;
        lock.unlock();
      }
    });
  for (OsThread& t : threads) t.join();
  EXPECT_EQ(counter, long(ThreadCount) * Rounds);
}
