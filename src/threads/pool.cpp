#include "threads/pool.h"

#include <algorithm>

#include "search/root.h"
#include "search/time_budget.h"

WorkerPool worker_pool;

namespace {

// The state list the root position's chain runs through; kept until a later
// search brings its own.
std::unique_ptr<SetupStateList> search_setup_states;

}  // namespace

bool can_join(const SearchThread& t, const SearchThread& owner) {
  if (t.searching) return false;
  const int count = t.split_point_count;  // read once: it is the index below
  if (!count) return true;
  // Only help at split points of threads that work at our own top split point.
  return (t.split_points[count - 1].worker_mask & thread_bit(owner.thread_index)) != 0;
}

void WorkerPool::init_pool(const ThreadOptions& options) {
  idle_sleep = true;
  timer = std::make_unique<TimerThread>();
  timer->start();
  threads.push_back(std::make_unique<MainSearchThread>());
  main_thread_ = static_cast<MainSearchThread*>(threads.back().get());
  main_thread_->start();
  read_thread_options(options);
}

void WorkerPool::exit_pool() {
  if (timer) {
    timer->terminate();
    timer.reset();
  }
  for (auto& t : threads) t->terminate();
  threads.clear();
  main_thread_ = nullptr;
}

void WorkerPool::read_thread_options(const ThreadOptions& options) {
  max_threads_per_split_point = options.max_threads_per_split_point;
  min_split_depth = options.min_split_depth * OnePly;
  min_split_depth = min_split_depth == 0 ? (options.threads < 8 ? 4 * OnePly : 7 * OnePly)
                                         : std::max(min_split_depth, 4 * OnePly);
  // The timer may still be counting the nodes of the search that just ended.
  std::lock_guard<Lock> guard(limits_lock);
  while (int(threads.size()) < options.threads) {
    threads.push_back(std::make_unique<SearchThread>(int(threads.size())));
    threads.back()->start();
  }
  while (int(threads.size()) > options.threads) {
    threads.back()->terminate();
    threads.pop_back();
  }
}

bool WorkerPool::search_running() {
  MainSearchThread& m = *main();
  std::lock_guard<Lock> guard(m.lock);
  return m.thinking;
}

void WorkerPool::wait_for_search_finished() {
  {
    MainSearchThread& m = *main();
    std::lock_guard<Lock> guard(m.lock);
    while (m.thinking) wait_releasing(m.lock, pool_wakeup);
  }
  run_deferred_actions();
}

void WorkerPool::start_thinking(const Position& pos, const SearchLimits& limits,
                                const std::vector<Move>& searchmoves, std::unique_ptr<SetupStateList> states,
                                const SearchOptions& options) {
  // An analysis or pondering search only ends on request: the new "go" is that request.
  if (search_running() && (search_limits.infinite || search_limits.ponder)) stop_search();
  wait_for_search_finished();

  {
    std::lock_guard<Lock> guard(limits_lock);
    set_search_start_time(now_ms());
    search_signals.clear();
    search_limits = limits;
    root_position = pos;  // the timer counts its nodes
  }

  root_moves = legal_root_moves(pos, searchmoves);
  root_position.set_eval_tables(main()->eval_tables());
  if (states) search_setup_states = std::move(states);
  search_options = options;

  MainSearchThread& m = *main();
  std::lock_guard<Lock> guard(m.lock);
  m.thinking = true;
  m.wakeup.signal();
}

void WorkerPool::stop_search() {
  search_signals.stop = true;
  main()->notify();
}

void WorkerPool::ponderhit() {
  // Under the main thread's lock, so the driver cannot start waiting for a stop
  // between the test and the clearing of ponder.
  bool stop_now;
  {
    MainSearchThread& m = *main();
    std::lock_guard<Lock> guard(m.lock);
    stop_now = search_signals.stop_on_ponderhit;
    if (!stop_now) search_limits.ponder = 0;
  }
  if (stop_now) stop_search();
}

void WorkerPool::release_waiting_search() {
  if (!search_running()) return;
  input_ended = true;
  if (search_limits.ponder) ponderhit();
  const SearchLimits& l = search_limits;
  if (l.infinite && !l.depth && !l.nodes && !l.movetime && !l.mate)
    stop_search();
  else
    main()->notify();
}

void WorkerPool::run_when_idle(std::function<void()> action) {
  if (search_running()) {
    std::lock_guard<Lock> guard(deferred_lock_);
    deferred_.push_back(std::move(action));
    return;
  }
  run_deferred_actions();  // keep the order of earlier requests
  action();
}

void WorkerPool::run_deferred_actions() {
  std::vector<std::function<void()>> actions;
  {
    std::lock_guard<Lock> guard(deferred_lock_);
    actions.swap(deferred_);
  }
  for (auto& action : actions) action();
}

SearchThread* WorkerPool::available_thread(const SearchThread* owner) const {
  for (const auto& t : threads)
    if (can_join(*t, *owner)) return t.get();
  return nullptr;
}

int WorkerPool::selective_depth() const {
  int depth = 0;
  for (const auto& t : threads) depth = std::max(depth, int(t->max_ply));
  return depth;
}

uint64_t WorkerPool::searched_nodes() {
  std::lock_guard<Lock> guard(pool_lock);
  uint64_t nodes = root_position.node_count();
  for (const auto& t : threads) {
    const int count = t->split_point_count;
    for (int i = 0; i < count; ++i) {
      SplitPoint& sp = t->split_points[i];
      std::lock_guard<Lock> split_guard(sp.lock);
      nodes += sp.node_count;
      // A worker publishes and withdraws its position under the lock of the split
      // point it works at. One that has moved on to help below is counted there:
      // read here, its pointer could name a copy it has already left.
      for (uint64_t mask = sp.worker_mask; mask; mask &= mask - 1) {
        const SearchThread& worker = *threads[__builtin_ctzll(mask)];
        const Position* pos = worker.active_position;
        if (pos && worker.active_split_point == &sp) nodes += pos->node_count();
      }
    }
  }
  return nodes;
}
