#pragma once

// The worker pool: the timer thread, the main search thread and the helper
// search threads, and the operations the command loop and the benchmark use to
// start, stop and wait for searches.

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "base/locks.h"
#include "base/rand64.h"
#include "board/position.h"
#include "search/root.h"
#include "search/root_search.h"
#include "search/search_request.h"
#include "search/split_search.h"
#include "threads/search_control.h"
#include "threads/search_thread.h"

struct ThreadOptions {
  int threads = 1;
  int min_split_depth = 0;  // plies; 0 = automatic
  int max_threads_per_split_point = 5;
};

class WorkerPool final : public SearchControl, public SearchHost, public SplitHost {
 public:
  // Start-up (returning once the main thread waits for a search) and shutdown
  // of all threads.
  void init_pool(const ThreadOptions& options);
  void exit_pool();
  // A program that never called exit_pool (a test, a fuzz target) still ends
  // its threads instead of waiting at exit for threads nobody told to stop.
  ~WorkerPool() { exit_pool(); }
  // Handler of "Threads", "Min Split Depth" and "Max Threads per Split Point".
  // Creates or deletes threads, so it must not run while a search runs.
  void read_thread_options(const ThreadOptions& options);

  // The controls of the command loop (see SearchControl). start_thinking makes
  // the request the main thread's search (the previous search's state list
  // stays when the request brings none) and wakes the main thread.
  void start_thinking(SearchRequest request) override;
  void finish_previous_search() override;
  void wait_for_search_finished() override;
  bool search_running() override;
  void stop_search() override;
  bool halt_running_search() override;
  void ponderhit() override;
  void release_waiting_search() override;
  uint64_t nodes_searched() override;
  EvalTables* main_thread_tables() override;
  ThreadUse thread_use() override;
  std::string evaluation_trace(const Position& pos, EvalTables& tables) override;

  // The root driver's calls (see SearchHost).
  int selective_depth() const override;
  void start_iterations(bool idle_threads_sleep) override;
  void end_iterations() override;
  void wait_for_stop_if_unbounded(RootSearch& search) override;

  // The split's calls (see SplitHost): recruiting, waking and waiting.
  bool helper_available(const SearchWorker& owner) const override;
  int offer_split(SearchWorker& owner, SplitPoint& sp) override;
  void split_point_finished(SearchWorker& owner) override;

  // An idle search thread's call: joins t to the running split point with the
  // most work left that it may join (see split_point_to_join), if any. Only
  // while a search iterates: the list of threads it reads is then fixed.
  bool join_late(SearchThread& t);

  // The main thread's current (or last) search, nullptr before the first. Read
  // under limits_lock by threads other than the command loop's.
  RootSearch* current_search() const { return main_thread_ ? main_thread_->search.get() : nullptr; }

  // What a held-back action does. Each acts on the option values of the time it
  // was asked for, so a later one of the same kind makes an earlier one useless.
  enum class IdleAction { EvalWeights, ThreadOptions, HashResize, HashClear };

  // Runs action now when no search is running, else right after the running
  // search has ended (before the next one starts). Used for option handlers that
  // must not act under a running search (hash resize and clear, thread options).
  // A held-back action replaces one of its kind held back before it, so that
  // options toggled during a search cost one action each, not one per toggle;
  // the actions left keep the order they were last asked for in.
  void run_when_idle(IdleAction kind, std::function<void()> action);
  // How many actions wait for the running search to end.
  int held_back_actions();

  // Kept apart from the thread list: the command line reader's thread stops
  // searches while the loop's thread may be resizing the list.
  MainSearchThread* main() const { return main_thread_; }
  int size() const { return int(threads.size()); }
  // First thread, by index, that may join a split point of owner; nullptr if none.
  SearchThread* available_thread(const SearchWorker& owner) const;
  // Nodes searched so far by all threads in the current search (for the node
  // limit); under limits_lock.
  uint64_t searched_nodes();

  std::vector<std::unique_ptr<SearchThread>> threads;
  SharedValue<bool> idle_sleep = true;
  int max_threads_per_split_point = 5;
  // A line of its own: taken at every split and join, while the fields above
  // are read at every node that may split and by every polling thread.
  alignas(64) Lock pool_lock;
  // Outermost: held by start_thinking while it replaces the main thread's
  // search, and by the timer and the controls of other threads while they use
  // it, so none of them sees a half-new or a destroyed search.
  alignas(64) Lock limits_lock;
  AutoResetEvent pool_wakeup;
  std::unique_ptr<TimerThread> timer;
  SharedValue<bool> input_ended = false;

 private:
  void run_deferred_actions();
  // Sets the stop signal of search and wakes the main thread; under limits_lock.
  void stop_locked(RootSearch& search);

  MainSearchThread* main_thread_ = nullptr;
  // The threads as the split rules see them, for late join.
  std::vector<SearchWorker*> workers_;
  // Late join is open: set while a search iterates. Cleared before the thread
  // list may change, which then waits for every thread still looking.
  std::atomic<bool> joins_open_ = false;
  // The busy share of the current search: its start and each thread's idle time then.
  int64_t use_start_us_ = 0;
  std::vector<int64_t> idle_at_start_;
  ThreadUse last_use_;
  Lock deferred_lock_;
  struct HeldBack {
    IdleAction kind;
    std::function<void()> action;
  };
  std::vector<HeldBack> deferred_;
  // Every search's skill choices continue this one sequence.
  Rand64 skill_random_;
};

extern WorkerPool worker_pool;
