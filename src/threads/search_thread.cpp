#include "threads/search_thread.h"

#include <climits>
#include <cstring>

#include "base/clock.h"
#include "base/cpu.h"
#include "base/threading.h"
#include "board/position.h"
#include "diag/statistics.h"
#include "eval/eval_tables.h"
#include "search/root.h"
#include "search/time_budget.h"
#include "threads/pool.h"

namespace {

thread_local SearchThread* this_search_thread = nullptr;

template <NodeKind Kind>
void search_split_point(Position& pos, PlyFrame* ss, SplitPoint& sp) {
  search<Kind, true>(pos, ss, sp.alpha, sp.beta, sp.depth, sp.cut_node);
}

// The development counters, reported once a second while a search runs.
void report_statistics() {
  static TimePoint last_report = now_ms();
  const TimePoint now = now_ms();
  if (now - last_report > 999) {
    last_report = now;
    print_statistics();
  }
}

}  // namespace

SearchThread* current_search_thread() { return this_search_thread; }

SearchThreadScope::SearchThreadScope(SearchThread& t) : previous_(this_search_thread) {
  this_search_thread = &t;
}

SearchThreadScope::~SearchThreadScope() { this_search_thread = previous_; }

void ThreadBase::start() {
  handle_.start([this] { idle_loop(); });
}

void ThreadBase::terminate() {
  exit_requested = true;
  notify();
  handle_.join();
}

void ThreadBase::notify() {
  std::lock_guard<Lock> guard(lock);
  wakeup.signal();
}

void TimerThread::idle_loop() {
  while (!exit_requested) {
    {
      std::lock_guard<Lock> guard(lock);
      if (!exit_requested) wait_releasing_for(lock, wakeup, run ? 5 : INT_MAX);
    }
    if (run) {
      std::lock_guard<Lock> guard(worker_pool.limits_lock);
      report_statistics();
      if (RootSearch* search = worker_pool.current_search())
        check_time(*search, [] { return worker_pool.searched_nodes(); });
    }
  }
}

SearchThread::SearchThread(int index) : thread_index(index), eval_tables_(std::make_unique<EvalTables>()) {}

SearchThread::~SearchThread() = default;

bool SearchThread::cutoff_signalled() const {
  for (const SplitPoint* sp = active_split_point; sp; sp = sp->parent)
    if (sp->cutoff) return true;
  return false;
}

void SearchThread::idle_loop() {
  this_search_thread = this;
  // Set when called from a split of this thread: return once that split point is finished.
  SplitPoint* const own = split_point_count ? &split_points[split_point_count - 1] : nullptr;
  unsigned idle_spins = 0;

  while (true) {
    while ((!searching && worker_pool.idle_sleep) || exit_requested) {
      if (exit_requested) return;
      std::lock_guard<Lock> guard(lock);
      if (own && !own->worker_mask) break;
      if (!searching && !exit_requested) wait_releasing(lock, wakeup);
    }

    if (searching) {
      SplitPoint* sp;
      {
        std::lock_guard<Lock> guard(worker_pool.pool_lock);
        sp = active_split_point;
      }
      root_search = sp->owner->root_search;

      PlyFrame stack[PlyFrameCount];
      PlyFrame* const ss = stack + 2;
      Position pos(*sp->position);
      pos.set_eval_tables(eval_tables());
      std::memcpy(ss - 2, sp->frame - 2, 5 * sizeof(PlyFrame));
      ss->split_point = sp;

      // Held explicitly: the split-mode search releases it while it searches a
      // move, and after the final unlock sp belongs to its owner again.
      sp->lock.lock();
      active_position = &pos;
      switch (sp->node_kind) {
        case KindRoot:
          search_split_point<KindRoot>(pos, ss, *sp);
          break;
        case KindPV:
          search_split_point<KindPV>(pos, ss, *sp);
          break;
        default:
          search_split_point<KindNonPV>(pos, ss, *sp);
          break;
      }
      searching = false;
      active_position = nullptr;
      sp->worker_mask = sp->worker_mask & ~thread_bit(thread_index);
      if (!sp->worker_mask) sp->owner->top_split_point_finished = true;
      sp->node_count += pos.node_count();
      // The owner may be asleep waiting for its split point to finish.
      if (worker_pool.idle_sleep && this != sp->owner && !sp->worker_mask) sp->owner->notify();
      sp->lock.unlock();  // from here on sp belongs to its owner again
    }

    if (own && top_split_point_finished) {
      std::lock_guard<Lock> guard(own->lock);
      if (!own->worker_mask) return;
    }

    // Polling: a pause keeps the wait cheap for the core's sibling; now and
    // then the core is offered to other work, in case threads outnumber cores.
    if (!searching) {
      if (++idle_spins % 1024 == 0)
        yield_thread();
      else
        cpu_pause();
    }
  }
}

void MainSearchThread::idle_loop() {
  this_search_thread = this;
  while (true) {
    {
      std::lock_guard<Lock> guard(lock);
      thinking = false;
      while (!thinking && !exit_requested) {
        worker_pool.pool_wakeup.signal();  // releases wait_for_search_finished
        wait_releasing(lock, wakeup);
      }
    }
    if (exit_requested) return;

    searching = true;
    run_root_search(*search, worker_pool);
    searching = false;
  }
}
