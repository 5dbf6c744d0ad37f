#pragma once

// The engine's threads and their condition variables. Everywhere but one build
// these are the standard library's. The single-threaded WebAssembly build
// (ORMOLITH_COOPERATIVE_THREADS, for hosts without shared memory) runs them as
// fibers on the host's one thread: a thread gives way only where it waits (a
// condition, an event, a lock) or where the search calls let_others_run(), and
// the host's JavaScript gets its turns (messages, timers) from those switches.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "base/cpu.h"

#if defined(ORMOLITH_COOPERATIVE_THREADS)

#include <functional>

namespace cooperative {

struct Fiber;

// Runs the other fibers, and now and then the host's JavaScript; returns when
// the caller's turn comes round again. blocked: the caller only waits, so when
// every fiber waits the host may sleep a little instead of spinning.
void yield(bool blocked);

// Called at every node of the search: every so often it lets the other fibers
// (the timer, the command reader) and the host run.
void pass_search_node();

}  // namespace cooperative

// A fiber with the part of std::thread's interface the engine uses.
class Thread {
 public:
  Thread() = default;
  template <class Function>
  explicit Thread(Function&& function)
      : fiber_(start(std::function<void()>(std::forward<Function>(function)))) {}
  Thread(Thread&& other) noexcept : fiber_(std::exchange(other.fiber_, nullptr)) {}
  Thread& operator=(Thread&& other) noexcept;
  ~Thread();

  bool joinable() const { return fiber_ != nullptr; }
  // Gives way until the fiber has ended, then frees it.
  void join();

 private:
  static cooperative::Fiber* start(std::function<void()> function);
  cooperative::Fiber* fiber_ = nullptr;
};

// A condition variable whose waits give way to the other fibers.
class ConditionVariable {
 public:
  void notify_one() {}
  void notify_all() {}

  template <class Predicate>
  void wait(std::unique_lock<std::mutex>& lock, Predicate ready) {
    while (!ready()) give_way(lock);
  }

  template <class Rep, class Period, class Predicate>
  bool wait_for(std::unique_lock<std::mutex>& lock, std::chrono::duration<Rep, Period> timeout,
                Predicate ready) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!ready()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      give_way(lock);
    }
    return true;
  }

 private:
  static void give_way(std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    cooperative::yield(true);
    lock.lock();
  }
};

inline void yield_thread() { cooperative::yield(false); }
inline void let_others_run() { cooperative::pass_search_node(); }

#else

using Thread = std::thread;
using ConditionVariable = std::condition_variable;

// Offers the core to other threads (a spinning wait that may outlast its slice).
inline void yield_thread() { std::this_thread::yield(); }
// Nothing to do where threads run side by side.
inline void let_others_run() {}

#endif

// One step of a thread's wait for work that another thread hands it by a
// flag: a pause keeps the spin cheap for the core's sibling, and now and then
// the core is offered to other work, in case threads outnumber cores. The
// threads of the WebAssembly build cannot offer their core (the runtime's
// yield returns at once), so there each step sleeps briefly instead.
//
// A waiting thread that also looks for work elsewhere does so every
// IdleStepsPerLook steps, a few microseconds apart: looking at every step
// slows the working threads whose state it reads.
#if defined(__EMSCRIPTEN__) && !defined(ORMOLITH_COOPERATIVE_THREADS)
inline constexpr unsigned IdleStepsPerLook = 1;
inline void idle_step(unsigned& steps) {
  ++steps;
  std::this_thread::sleep_for(std::chrono::microseconds(50));
}
#else
inline constexpr unsigned IdleStepsPerLook = 64;
inline void idle_step(unsigned& steps) {
  if (++steps % 1024 == 0)
    yield_thread();
  else
    cpu_pause();
}
#endif

// An operating-system thread. start() runs the function; join() waits for its
// end and releases the thread (joining a thread never started does nothing).
class OsThread {
 public:
  OsThread() = default;
  OsThread(const OsThread&) = delete;
  OsThread& operator=(const OsThread&) = delete;
  ~OsThread() { join(); }

  template <class Function>
  void start(Function&& function) {
    thread_ = Thread(std::forward<Function>(function));
  }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  bool running() const { return thread_.joinable(); }

 private:
  Thread thread_;
};
