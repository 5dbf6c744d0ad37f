#include "threads/search_thread.h"

#include <climits>
#include <cstring>
#include <thread>

#include "base/clock.h"
#include "base/cpu.h"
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

void ThreadBase::start() {
  handle_.start([this] { idle_loop(); });
}

void ThreadBase::terminate() {
  exit_requested = true;
  notify();
  handle_.join();
}

void ThreadBase::notify() {
  lock.lock();
  wakeup.signal();
  lock.unlock();
}

void ThreadBase::wait_for_flag(const SharedValue<bool>& flag) {
  lock.lock();
  while (!flag && !exit_requested) wait_releasing(lock, wakeup);
  lock.unlock();
}

void TimerThread::idle_loop() {
  while (!exit_requested) {
    lock.lock();
    if (!exit_requested) wait_releasing_for(lock, wakeup, run ? 5 : INT_MAX);
    lock.unlock();
    if (run) {
      worker_pool.limits_lock.lock();
      report_statistics();
      check_time([] { return worker_pool.searched_nodes(); });
      worker_pool.limits_lock.unlock();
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
      lock.lock();
      if (own && !own->worker_mask) {
        lock.unlock();
        break;
      }
      if (!searching && !exit_requested) wait_releasing(lock, wakeup);
      lock.unlock();
    }

    if (searching) {
      worker_pool.pool_lock.lock();
      SplitPoint* const sp = active_split_point;
      worker_pool.pool_lock.unlock();

      PlyFrame stack[PlyFrameCount];
      PlyFrame* const ss = stack + 2;
      Position pos(*sp->position);
      pos.set_eval_tables(eval_tables());
      std::memcpy(ss - 2, sp->frame - 2, 5 * sizeof(PlyFrame));
      ss->split_point = sp;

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
      sp->node_count += pos.node_count();
      // The owner may be asleep waiting for its split point to finish.
      if (worker_pool.idle_sleep && this != sp->owner && !sp->worker_mask) sp->owner->notify();
      sp->lock.unlock();  // from here on sp belongs to its owner again
    }

    if (own && !own->worker_mask) {
      own->lock.lock();
      const bool finished = !own->worker_mask;
      own->lock.unlock();
      if (finished) return;
    }

    // Polling: a pause keeps the wait cheap for the core's sibling; now and
    // then the core is offered to other work, in case threads outnumber cores.
    if (!searching) {
      if (++idle_spins % 1024 == 0)
        std::this_thread::yield();
      else
        cpu_pause();
    }
  }
}

void MainSearchThread::idle_loop() {
  this_search_thread = this;
  while (true) {
    lock.lock();
    thinking = false;
    while (!thinking && !exit_requested) {
      worker_pool.pool_wakeup.signal();  // releases wait_for_search_finished
      wait_releasing(lock, wakeup);
    }
    lock.unlock();
    if (exit_requested) return;

    searching = true;
    run_root_search();
    searching = false;
  }
}
