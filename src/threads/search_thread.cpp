#include "threads/search_thread.h"

#include <climits>

#include "base/clock.h"
#include "base/cpu.h"
#include "base/threading.h"
#include "diag/statistics.h"
#include "search/root.h"
#include "search/time_budget.h"
#include "threads/pool.h"

namespace {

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

void SearchThread::idle_loop() {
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
      search_at_split_point(*this, *sp);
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
    run_root_search(*this, *search, worker_pool);
    searching = false;
  }
}
