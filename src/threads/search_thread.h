#pragma once

// The threads of the worker pool: the timer, the main search thread that runs
// the root driver, and further search threads that help at split points. Every
// thread sleeps on its own auto-reset event and re-tests its flag under its own
// lock after each wake-up, so a notification given before the wait is not lost.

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
// helps at the split points it is recruited for.
class SearchThread : public ThreadBase, public SearchWorker {
 public:
  SearchThread(int index, SplitHost& host) : SearchWorker(index, host) {}

  // The owner's part in a split: works at its split point (and helps the
  // threads that serve it) until every thread has left.
  void work_at_split_points() { SearchThread::idle_loop(); }

 protected:
  void idle_loop() override;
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
