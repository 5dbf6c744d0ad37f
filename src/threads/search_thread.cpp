/*
 * Runs the loops in which the pool's threads sleep and work until exit_requested is set. The timer
 * checks the limits, the main thread runs one root search each time thinking is set, and helpers
 * search at split points. An owner re-enters SearchThread::idle_loop from split() and stays until
 * its split point has emptied.
 */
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
      // Holding limits_lock keeps the pool from replacing the search while its limits are checked.
      std::lock_guard<Lock> guard(worker_pool.limits_lock);
      report_statistics();
      if (RootSearch* search = worker_pool.current_search())
        check_time(*search, [] { return worker_pool.searched_nodes(); });
    }
  }
}

int64_t SearchThread::idle_us(int64_t now) const {
  const int64_t clock = idle_clock_;
  // With 300 us idle so far and a wait begun at 1000, the clock is 600 - 2000 + 1 = -1399; at 1500
  // this gives -700 + 1500 = 800.
  return clock & 1 ? (clock - 1) / 2 + now : clock / 2;
}

void SearchThread::begin_idle() {
  const int64_t clock = idle_clock_;
  // A helper's constructor has already begun its wait, so the call from idle_loop finds the clock
  // odd and keeps the earlier start.
  if (!(clock & 1)) idle_clock_ = clock - 2 * now_us() + 1;
}

void SearchThread::end_idle() {
  const int64_t clock = idle_clock_;
  if (clock & 1) idle_clock_ = clock - 1 + 2 * now_us();
}

void SearchThread::idle_loop() {
  // Set when called from a split of this thread: return once that split point is finished.
  SplitPoint* const own = split_point_count ? &split_points[split_point_count - 1] : nullptr;
  unsigned idle_steps = 0;
  begin_idle();

  while (true) {
    while ((!searching && worker_pool.idle_sleep) || exit_requested) {
      if (exit_requested) {
        end_idle();
        return;
      }
      // A sleeping thread is only woken to be recruited, never to join: before
      // it sleeps, it looks once for a split point to join.
      if (worker_pool.join_late(*this)) break;
      std::lock_guard<Lock> guard(lock);
      if (own && !own->worker_mask) break;
      if (!searching && !exit_requested) wait_releasing(lock, wakeup);
    }

    if (searching) {
      SplitPoint* sp;
      {
        // recruit() sets active_split_point and searching under pool_lock, so the pointer read
        // here belongs to that recruitment.
        std::lock_guard<Lock> guard(worker_pool.pool_lock);
        sp = active_split_point;
      }
      end_idle();
      search_at_split_point(*this, *sp);
      begin_idle();
      idle_steps = 0;  // look for work elsewhere at once
    }

    if (own && top_split_point_finished) {
      // Taking the lock waits out a worker still holding it, before split() reads the results and
      // frees the slot for reuse.
      std::lock_guard<Lock> guard(own->lock);
      if (!own->worker_mask) {
        end_idle();
        return;
      }
    }

    if (!searching && (idle_steps % IdleStepsPerLook != 0 || !worker_pool.join_late(*this)))
      idle_step(idle_steps);
  }
}

void MainSearchThread::idle_loop() {
  while (true) {
    {
      std::lock_guard<Lock> guard(lock);
      thinking = false;
      // A wake-up that finds thinking still false signals pool_wakeup again and goes back to
      // sleep.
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
