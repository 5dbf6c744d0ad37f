#pragma once

// The worker pool: the timer thread, the main search thread and the helper
// search threads, and the operations the command loop and the benchmark use to
// start, stop and wait for searches.

#include <functional>
#include <memory>
#include <vector>

#include "board/position.h"
#include "search/limits.h"
#include "search/search_options.h"
#include "threads/platform.h"
#include "threads/search_thread.h"

struct ThreadOptions {
  int threads = 1;
  int min_split_depth = 0;  // plies; 0 = automatic
  int max_threads_per_split_point = 5;
};

class WorkerPool {
 public:
  // Start-up and shutdown of all threads.
  void init_pool(const ThreadOptions& options);
  void exit_pool();
  // A program that never called exit_pool (a test, a fuzz target) still ends
  // its threads instead of waiting at exit for threads nobody told to stop.
  ~WorkerPool() { exit_pool(); }
  // Handler of "Threads", "Min Split Depth" and "Max Threads per Split Point".
  // Creates or deletes threads, so it must not run while a search runs.
  void read_thread_options(const ThreadOptions& options);

  // Waits for any previous search (stopping it first when it is an infinite or
  // pondering one), runs the deferred option actions, copies position, limits
  // and options, builds the root moves and wakes the main thread. states, when
  // not null, is taken over; otherwise the search keeps the list it holds.
  void start_thinking(const Position& pos, const SearchLimits& limits, const std::vector<Move>& searchmoves,
                      std::unique_ptr<SetupStateList> states, const SearchOptions& options);
  void wait_for_search_finished();
  bool search_running();

  // "stop" / "quit": stop the running search and wake the main thread.
  void stop_search();
  // "ponderhit": stop when the search already wanted to, else go on under the clock.
  void ponderhit();
  // No command can follow (the command-line string has run): a pondering search
  // continues as after "ponderhit" and an infinite one ends by its other limits
  // (at once when it has none) instead of waiting for "stop".
  void release_waiting_search();

  // Runs action now when no search is running, else right after the running
  // search has ended (before the next one starts). Used for option handlers that
  // must not act under a running search (hash resize and clear, thread options).
  void run_when_idle(std::function<void()> action);

  // Kept apart from the thread list: the command line reader's thread stops
  // searches while the loop's thread may be resizing the list.
  MainSearchThread* main() const { return main_thread_; }
  int size() const { return int(threads.size()); }
  // First thread, by index, that may join a split point of owner; nullptr if none.
  SearchThread* available_thread(const SearchThread* owner) const;
  // Largest PV ply reached by any thread in the current search.
  int selective_depth() const;
  // Nodes searched so far by all threads (for the node limit).
  uint64_t searched_nodes();

  std::vector<std::unique_ptr<SearchThread>> threads;
  SharedValue<bool> idle_sleep = true;
  Depth min_split_depth = 8;
  int max_threads_per_split_point = 5;
  // A line of its own: taken at every split and join, while the fields above
  // are read at every node that may split and by every polling thread.
  alignas(64) Lock pool_lock;
  // Outermost: held by start_thinking while it replaces the search records and
  // by the timer while it reads them, so the timer never sees a half-new search.
  alignas(64) Lock limits_lock;
  AutoResetEvent pool_wakeup;
  std::unique_ptr<TimerThread> timer;
  SharedValue<bool> input_ended = false;

 private:
  void run_deferred_actions();

  MainSearchThread* main_thread_ = nullptr;
  Lock deferred_lock_;
  std::vector<std::function<void()>> deferred_;
};

extern WorkerPool worker_pool;

// can_join of the split rules: may thread t help at a split point of owner?
bool can_join(const SearchThread& t, const SearchThread& owner);
