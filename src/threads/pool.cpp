#include "threads/pool.h"

#include <algorithm>

#include "board/movegen.h"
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
  timer = new TimerThread();
  timer->start();
  MainSearchThread* main_thread = new MainSearchThread();
  main_thread->start();
  threads.push_back(main_thread);
  main_thread_ = main_thread;
  read_thread_options(options);
}

void WorkerPool::exit_pool() {
  if (timer) {
    timer->terminate();
    delete timer;
    timer = nullptr;
  }
  for (SearchThread* t : threads) {
    t->terminate();
    delete t;
  }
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
    SearchThread* t = new SearchThread(int(threads.size()));
    t->start();
    threads.push_back(t);
  }
  while (int(threads.size()) > options.threads) {
    SearchThread* t = threads.back();
    threads.pop_back();
    t->terminate();
    delete t;
  }
}

bool WorkerPool::search_running() {
  MainSearchThread& m = *main();
  m.lock.lock();
  const bool running = m.thinking;
  m.lock.unlock();
  return running;
}

void WorkerPool::wait_for_search_finished() {
  MainSearchThread& m = *main();
  m.lock.lock();
  while (m.thinking) wait_releasing(m.lock, pool_wakeup);
  m.lock.unlock();
  run_deferred_actions();
}

void WorkerPool::start_thinking(const Position& pos, const SearchLimits& limits,
                                const std::vector<Move>& searchmoves, std::unique_ptr<SetupStateList> states,
                                const SearchOptions& options) {
  // An analysis or pondering search only ends on request: the new "go" is that request.
  if (search_running() && (search_limits.infinite || search_limits.ponder)) stop_search();
  wait_for_search_finished();

  limits_lock.lock();
  set_search_start_time(now_ms());
  search_signals.clear();
  search_limits = limits;
  root_position = pos;  // the timer counts its nodes
  limits_lock.unlock();

  root_moves.clear();
  root_position.set_eval_tables(main()->eval_tables());
  if (states) search_setup_states = std::move(states);
  search_options = options;

  for (const ScoredMove& m : LegalMoveList(pos))
    if (searchmoves.empty() ||
        std::find(searchmoves.begin(), searchmoves.end(), m.move) != searchmoves.end()) {
      root_moves.emplace_back(m.move);
      root_moves.back().pv.reserve(MaxPly + 2);  // the search rebuilds it without allocating
    }

  MainSearchThread& m = *main();
  m.lock.lock();
  m.thinking = true;
  m.wakeup.signal();
  m.lock.unlock();
}

void WorkerPool::stop_search() {
  search_signals.stop = true;
  main()->notify();
}

void WorkerPool::ponderhit() {
  // Under the main thread's lock, so the driver cannot start waiting for a stop
  // between the test and the clearing of ponder.
  MainSearchThread& m = *main();
  m.lock.lock();
  const bool stop_now = search_signals.stop_on_ponderhit;
  if (!stop_now) search_limits.ponder = 0;
  m.lock.unlock();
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
    deferred_lock_.lock();
    deferred_.push_back(std::move(action));
    deferred_lock_.unlock();
    return;
  }
  run_deferred_actions();  // keep the order of earlier requests
  action();
}

void WorkerPool::run_deferred_actions() {
  deferred_lock_.lock();
  std::vector<std::function<void()>> actions;
  actions.swap(deferred_);
  deferred_lock_.unlock();
  for (auto& action : actions) action();
}

SearchThread* WorkerPool::available_thread(const SearchThread* owner) const {
  for (SearchThread* t : threads)
    if (can_join(*t, *owner)) return t;
  return nullptr;
}

int WorkerPool::selective_depth() const {
  int depth = 0;
  for (const SearchThread* t : threads) depth = std::max(depth, int(t->max_ply));
  return depth;
}

uint64_t WorkerPool::searched_nodes() {
  pool_lock.lock();
  uint64_t nodes = root_position.node_count();
  for (SearchThread* t : threads) {
    const int count = t->split_point_count;
    for (int i = 0; i < count; ++i) {
      SplitPoint& sp = t->split_points[i];
      sp.lock.lock();
      nodes += sp.node_count;
      for (uint64_t mask = sp.worker_mask; mask; mask &= mask - 1) {
        const Position* pos = threads[__builtin_ctzll(mask)]->active_position;
        if (pos) nodes += pos->node_count();
      }
      sp.lock.unlock();
    }
  }
  pool_lock.unlock();
  return nodes;
}
