#pragma once

// The threads of the worker pool: the timer, the main search thread that runs
// the root driver, and further search threads that help at split points. Every
// thread sleeps on its own auto-reset event and re-tests its flag under its own
// lock after each wake-up, so a notification given before the wait is not lost.

#include <atomic>
#include <cstdint>
#include <memory>

#include "board/types.h"
#include "eval/eval_tables.h"
#include "search/root_search.h"
#include "search/search.h"
#include "base/locks.h"
#include "threads/split_point.h"

class Position;
class MoveOrderer;
class SearchThread;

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

// Aligned so that no two threads' fields share a cache line.
class alignas(64) SearchThread : public ThreadBase {
 public:
  explicit SearchThread(int index);
  ~SearchThread() override;

  // A split point up the chain of this thread's active one has a cutoff.
  bool cutoff_signalled() const;
  EvalTables* eval_tables() const { return eval_tables_.get(); }
  // The owner's part in a split: works at its split point (and helps the
  // threads that serve it) until every thread has left.
  void work_at_split_points() { SearchThread::idle_loop(); }

  SplitPoint split_points[MaxSplitPointsPerThread];

  // The thread's mailbox, the one line an idle thread polls: "work for you"
  // (searching, with the split point to join) and "your split point is
  // finished". Others write it only when they recruit the thread or leave its
  // split point; recruiters read it with the size of its stack.
  //
  // Sequentially consistent, not relaxed: clearing it hands the thread's split
  // fields over to the next recruiter, which tests it under the pool lock.
  alignas(64) std::atomic<bool> searching = false;
  // Set by the thread that leaves this thread's top split point last; cleared
  // when a split point is pushed or popped. Polled instead of the split point's
  // worker_mask, which the threads searching below read at every node.
  SharedValue<bool> top_split_point_finished = false;
  const int thread_index;
  SplitPoint* active_split_point = nullptr;
  SharedValue<int> split_point_count = 0;

  // Written by the thread itself as it searches; read by the timer and the
  // report, so kept off the mailbox.
  alignas(64) SharedValue<Position*> active_position = nullptr;
  SharedValue<int> max_ply = 0;
  // The search this thread works for: set by the pool for the main thread when
  // a search starts, and by a helper itself when it joins a split point (where
  // a helper reads its owner's, which the owner may rewrite as it helps too).
  SharedValue<RootSearch*> root_search = nullptr;

 protected:
  void idle_loop() override;

 private:
  std::unique_ptr<EvalTables> eval_tables_;
};

// Pool index 0: runs the root driver for every search started.
class MainSearchThread : public SearchThread {
 public:
  MainSearchThread() : SearchThread(0) {}

  SharedValue<bool> thinking = true;  // true until the idle loop first runs
  // The current (or last) search, kept until the next one replaces it; the
  // pool replaces it under its limits_lock while this thread is idle.
  std::unique_ptr<RootSearch> search;

 protected:
  void idle_loop() override;
};

// The search thread the calling thread is (nullptr on other threads).
SearchThread* current_search_thread();

// Lets the calling thread search as t until the scope ends (a test that
// searches on its own thread).
class SearchThreadScope {
 public:
  explicit SearchThreadScope(SearchThread& t);
  ~SearchThreadScope();
  SearchThreadScope(const SearchThreadScope&) = delete;
  SearchThreadScope& operator=(const SearchThreadScope&) = delete;

 private:
  SearchThread* previous_;
};
