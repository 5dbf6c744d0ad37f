#pragma once

// The threads of the worker pool: the timer, the main search thread that runs
// the root driver, and further search threads that help at split points. Every
// thread sleeps on its own auto-reset event and re-tests its flag under its own
// lock after each wake-up, so a notification given before the wait is not lost.

#include <atomic>
#include <cstdint>
#include <memory>

#include "base/locks.h"
#include "base/relaxed_access.h"
#include "base/threading.h"
#include "search/root_search.h"
#include "search/split_search.h"

class ThreadBase {
 public:
  ThreadBase() = default;
  ThreadBase(const ThreadBase&) = delete;
  ThreadBase& operator=(const ThreadBase&) = delete;
  virtual ~ThreadBase() = default;

  // Starts the operating-system thread; called once the object is complete.
  void start();
  // Asks the thread to leave its idle loop, wakes it and waits for its end.
  void terminate();
  // Wakes the thread (under its lock).
  void notify();

  Lock lock;
  AutoResetEvent wakeup;
  SharedValue<bool> exit_requested = false;

 protected:
  virtual void idle_loop() = 0;

 private:
  OsThread handle_;
};

// Wakes every 5 ms while a search runs and applies the time and node limits.
class TimerThread : public ThreadBase {
 public:
  SharedValue<bool> run = false;

 protected:
  void idle_loop() override;
};

// A thread of the pool that searches: it waits for work in its idle loop and
// helps at the split points it is recruited for or joins.
class SearchThread : public ThreadBase, public SearchWorker {
 public:
  // A helper waits from the moment it exists: until the system first runs its
  // idle loop it has no work either. The main thread always has work.
  SearchThread(int index, SplitHost& host) : SearchWorker(index, host) {
    if (index != 0) begin_idle();
  }

  // The owner's part in a split: works at its split point (and helps the
  // threads that serve it) until every thread has left.
  void work_at_split_points() { SearchThread::idle_loop(); }

  // Microseconds the thread has spent in its idle loop without work, up to now
  // (a reading of now_us()). Any thread may ask.
  int64_t idle_us(int64_t now) const;

  // Odd while the thread looks for a split point to join: counts the starts
  // and ends of its looks (see WorkerPool::join_late).
  alignas(64) std::atomic<unsigned> join_looks = 0;

 protected:
  void idle_loop() override;

 private:
  void begin_idle();
  void end_idle();

  // The idle time in one value, so that another thread reads it in one load:
  // twice the idle time so far while the thread has work; twice (the idle time
  // so far minus the start of the current wait), plus one, while it waits.
  SharedValue<int64_t> idle_clock_ = 0;
};

// Pool index 0: runs the root driver for every search started.
class MainSearchThread : public SearchThread {
 public:
  explicit MainSearchThread(SplitHost& host) : SearchThread(0, host) {}

  SharedValue<bool> thinking = true;  // true until the idle loop first runs
  // The current (or last) search, kept until the next one replaces it; the
  // pool replaces it under its limits_lock while this thread is idle.
  std::unique_ptr<RootSearch> search;

 protected:
  void idle_loop() override;
};
