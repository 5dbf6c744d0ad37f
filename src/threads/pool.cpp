#include "threads/pool.h"

#include <algorithm>
#include <cassert>

#include "base/clock.h"
#include "base/cpu.h"
#include "eval/trace.h"
#include "search/root.h"

WorkerPool worker_pool;

namespace {

// Takes idle threads for sp while pool_lock and sp.lock are held; the owner
// counts towards the limit of threads per split point.
int recruit(WorkerPool& pool, SplitPoint& sp, const SearchWorker& owner) {
  int helpers = 0;
  while (helpers + 1 < pool.max_threads_per_split_point) {
    SearchThread* t = pool.available_thread(owner);
    if (!t) break;
    sp.worker_mask = sp.worker_mask | thread_bit(t->thread_index);
    t->active_split_point = &sp;
    t->searching = true;  // before pool_lock is released: nobody else can take t
    t->notify();
    ++helpers;
  }
  return helpers;
}

// Every worker of the pool is one of its threads.
SearchThread& thread_of(SearchWorker& worker) { return static_cast<SearchThread&>(worker); }

}  // namespace

void WorkerPool::init_pool(const ThreadOptions& options) {
  idle_sleep = true;
  timer = std::make_unique<TimerThread>();
  timer->start();
  threads.push_back(std::make_unique<MainSearchThread>(*this));
  main_thread_ = static_cast<MainSearchThread*>(threads.back().get());
  main_thread_->start();
  read_thread_options(options);
  // Searches start only on an idle main thread.
  wait_for_search_finished();
}

void WorkerPool::exit_pool() {
  if (timer) {
    timer->terminate();
    timer.reset();
  }
  for (auto& t : threads) t->terminate();
  threads.clear();
  workers_.clear();
  main_thread_ = nullptr;
}

void WorkerPool::read_thread_options(const ThreadOptions& options) {
  max_threads_per_split_point = options.max_threads_per_split_point;
  const Depth asked = options.min_split_depth * OnePly;
  min_split_depth_ =
      asked == 0 ? (options.threads < 8 ? 4 * OnePly : 7 * OnePly) : std::max(asked, 4 * OnePly);
  // The timer may still be counting the nodes of the search that just ended.
  std::lock_guard<Lock> guard(limits_lock);
  while (int(threads.size()) < options.threads) {
    threads.push_back(std::make_unique<SearchThread>(int(threads.size()), *this));
    threads.back()->start();
  }
  while (int(threads.size()) > options.threads) {
    threads.back()->terminate();
    threads.pop_back();
  }
  workers_.assign(threads.size(), nullptr);
  for (std::size_t i = 0; i < threads.size(); ++i) workers_[i] = threads[i].get();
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

void WorkerPool::finish_previous_search() {
  // An analysis or pondering search only ends on request: the new search is that request.
  const RootSearch* search = current_search();
  if (search && search_running() && (search->limits.infinite || search->signals.pondering)) stop_search();
  wait_for_search_finished();
}

void WorkerPool::start_thinking(SearchRequest request) {
  assert(!search_running());
  auto search = std::make_unique<RootSearch>(std::move(request));
  search->position.set_eval_tables(main()->eval_tables());
  search->skill_random = &skill_random_;
  MainSearchThread& m = *main();
  {
    std::lock_guard<Lock> guard(limits_lock);
    // The previous search's position chain may run through its list still.
    if (!search->states && m.search) search->states = std::move(m.search->states);
    m.search = std::move(search);
    m.root_search = m.search.get();
  }

  std::lock_guard<Lock> guard(m.lock);
  m.thinking = true;
  m.wakeup.signal();
}

void WorkerPool::stop_locked(RootSearch& search) {
  search.signals.stop = true;
  main()->notify();
}

void WorkerPool::stop_search() {
  std::lock_guard<Lock> guard(limits_lock);
  if (RootSearch* search = current_search()) stop_locked(*search);
}

bool WorkerPool::halt_running_search() {
  if (!search_running()) return false;
  std::lock_guard<Lock> guard(limits_lock);
  RootSearch* search = current_search();
  // A search that has already answered cannot be halted: the stop is the next one's.
  if (!search || search->signals.stop || search->signals.answering) return false;
  stop_locked(*search);
  return true;
}

void WorkerPool::ponderhit() {
  std::lock_guard<Lock> pin(limits_lock);
  RootSearch* search = current_search();
  if (!search) return;
  // Under the main thread's lock, so the driver cannot start waiting for a stop
  // between the test and the clearing of ponder.
  bool stop_now;
  {
    MainSearchThread& m = *main();
    std::lock_guard<Lock> guard(m.lock);
    stop_now = search->signals.stop_on_ponderhit;
    if (!stop_now) search->signals.pondering = false;
  }
  if (stop_now) stop_locked(*search);
}

void WorkerPool::wait_for_stop_if_unbounded(RootSearch& search) {
  // The test and the wait are made under the main thread's lock, which
  // "ponderhit" also takes, so it cannot slip in between.
  MainSearchThread& m = *main();
  {
    std::lock_guard<Lock> guard(m.lock);
    if (!search.signals.stop && (search.signals.pondering || search.limits.infinite)) {
      search.signals.stop_on_ponderhit = true;
      while (!search.signals.stop && !input_ended) wait_releasing(m.lock, m.wakeup);
    }
  }
  // Under limits_lock, as halt_running_search tests it.
  std::lock_guard<Lock> pin(limits_lock);
  search.signals.answering = true;
}

void WorkerPool::release_waiting_search() {
  const RootSearch* search = current_search();
  if (!search || !search_running()) return;
  input_ended = true;
  // The command loop's thread, which alone replaces the search, calls this.
  const SearchLimits& limits = search->limits;
  if (search->signals.pondering) ponderhit();
  if (limits.waits_for_stop_only())
    stop_search();
  else
    main()->notify();
}

uint64_t WorkerPool::nodes_searched() {
  const RootSearch* search = current_search();
  return search ? search->position.node_count() : 0;
}

EvalTables* WorkerPool::main_thread_tables() { return main()->eval_tables(); }

ThreadUse WorkerPool::thread_use() { return last_use_; }

std::string WorkerPool::evaluation_trace(const Position& pos, EvalTables& tables) {
  // Weight changes made during a search that has ended since are still waiting.
  if (!search_running()) wait_for_search_finished();
  // With the side to move as root colour, passed in rather than set: the
  // evaluation's own one belongs to a search that may be running.
  return trace_evaluation(pos, tables, pos.side_to_move());
}

void WorkerPool::start_iterations(bool idle_threads_sleep) {
  for (const auto& t : threads) t->max_ply = 0;
  idle_sleep = idle_threads_sleep;
  use_start_us_ = now_us();
  idle_at_start_.resize(threads.size());
  for (std::size_t i = 0; i < threads.size(); ++i) idle_at_start_[i] = threads[i]->idle_us(use_start_us_);
  joins_open_ = true;
  timer->run = true;
  timer->notify();
}

void WorkerPool::end_iterations() {
  // A thread that began to look before the close may still read the list;
  // those that begin later see it closed.
  joins_open_ = false;
  for (const auto& t : threads)
    if (const unsigned looks = t->join_looks; looks & 1)
      while (t->join_looks == looks) cpu_pause();
  const int64_t now = now_us();
  const int64_t thread_us = (now - use_start_us_) * int64_t(threads.size());
  int64_t idle_us = 0;
  for (std::size_t i = 0; i < threads.size(); ++i) idle_us += threads[i]->idle_us(now) - idle_at_start_[i];
  last_use_ = {int(threads.size()), std::clamp<int64_t>(thread_us - idle_us, 0, thread_us), thread_us};
  timer->run = false;
  idle_sleep = true;
}

void WorkerPool::run_when_idle(IdleAction kind, std::function<void()> action) {
  if (search_running()) {
    std::lock_guard<Lock> guard(deferred_lock_);
    std::erase_if(deferred_, [kind](const HeldBack& held) { return held.kind == kind; });
    deferred_.push_back({kind, std::move(action)});
    return;
  }
  run_deferred_actions();  // keep the order of earlier requests
  action();
}

int WorkerPool::held_back_actions() {
  std::lock_guard<Lock> guard(deferred_lock_);
  return int(deferred_.size());
}

void WorkerPool::run_deferred_actions() {
  std::vector<HeldBack> held;
  {
    std::lock_guard<Lock> guard(deferred_lock_);
    held.swap(deferred_);
  }
  for (HeldBack& h : held) h.action();
}

SearchThread* WorkerPool::available_thread(const SearchWorker& owner) const {
  for (const auto& t : threads)
    if (can_join(*t, owner)) return t.get();
  return nullptr;
}

bool WorkerPool::helper_available(const SearchWorker& owner) const {
  return available_thread(owner) != nullptr;
}

int WorkerPool::offer_split(SearchWorker& owner, SplitPoint& sp) {
  std::unique_lock<Lock> pool_guard(pool_lock);
  std::unique_lock<Lock> split_guard(sp.lock);
  owner.push_split_point(sp);
  const int helpers = recruit(*this, sp, owner);
  if (helpers) {
    sp.open_depth = sp.depth;  // the threads that fall idle later may join too
    split_guard.unlock();
    pool_guard.unlock();
    thread_of(owner).work_at_split_points();  // returns when every thread has left sp
    pool_guard.lock();
    split_guard.lock();
  }
  owner.pop_split_point(sp);
  return helpers;
}

bool WorkerPool::join_late(SearchThread& t) {
  ++t.join_looks;
  bool joined = false;
  if (joins_open_) {
    if (SplitPoint* sp = split_point_to_join(t, workers_, max_threads_per_split_point)) {
      std::lock_guard<Lock> guard(pool_lock);
      joined = join_split_point(t, *sp, max_threads_per_split_point);
    }
  }
  ++t.join_looks;
  return joined;
}

void WorkerPool::split_point_finished(SearchWorker& owner) {
  if (idle_sleep) thread_of(owner).notify();
}

int WorkerPool::selective_depth() const {
  int depth = 0;
  for (const auto& t : threads) depth = std::max(depth, int(t->max_ply));
  return depth;
}

uint64_t WorkerPool::searched_nodes() {
  std::lock_guard<Lock> guard(pool_lock);
  uint64_t nodes = current_search()->position.node_count();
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
