#include "base/threading.h"

#if defined(ORMOLITH_COOPERATIVE_THREADS)

#include <emscripten/emscripten.h>
#include <emscripten/fiber.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace cooperative {

// A thread's own C stack, and the buffer its call chain is saved in while it
// waits (the search's recursion is the deepest).
constexpr std::size_t StackBytes = 4 << 20;
constexpr std::size_t SavedCallsBytes = 1 << 20;

struct Fiber {
  emscripten_fiber_t context;
  std::function<void()> function;
  bool ended = false;
  std::unique_ptr<char[]> stack;
  std::unique_ptr<char[]> saved_calls;
};

namespace {

struct Scheduler {
  std::vector<Fiber*> ring;  // every fiber that has not ended, the host's first
  std::size_t current = 0;
  std::size_t blocked_in_a_row = 0;  // yields that only waited, since the last real work
  int idle_sleep_ms = 1;             // grows while nothing but waiting goes on
  double last_host_turn = 0;         // milliseconds, emscripten_get_now()
  Fiber host;                        // the thread that runs main()

  Scheduler() {
    host.saved_calls = std::make_unique<char[]>(SavedCallsBytes);
    emscripten_fiber_init_from_current_context(&host.context, host.saved_calls.get(), SavedCallsBytes);
    ring.push_back(&host);
  }
};

Scheduler& scheduler() {
  static Scheduler s;
  return s;
}

// A message or a timer of the host can only arrive while the engine returns to
// the host's event loop. While something runs, that costs a few milliseconds
// every HostTurnMs; while everything waits, the host is given a sleep each
// round, longer and longer up to IdleSleepMs, so that an idle engine does not
// spin (and answers within that).
constexpr double HostTurnMs = 40;
constexpr int IdleSleepMs = 10;

void host_turn(Scheduler& s, int sleep_ms) {
  emscripten_sleep(sleep_ms);
  s.last_host_turn = emscripten_get_now();
}

void switch_to(Scheduler& s, std::size_t next) {
  Fiber* from = s.ring[s.current];
  s.current = next;
  emscripten_fiber_swap(&from->context, &s.ring[next]->context);
}

[[noreturn]] void run_fiber(void* argument) {
  Fiber& self = *static_cast<Fiber*>(argument);
  self.function();
  self.function = nullptr;
  self.ended = true;
  // A fiber must never return: leave the ring and hand over for good.
  Scheduler& s = scheduler();
  s.ring.erase(s.ring.begin() + std::ptrdiff_t(s.current));
  s.current = s.current % s.ring.size();
  emscripten_fiber_swap(&self.context, &s.ring[s.current]->context);
  std::abort();
}

}  // namespace

void yield(bool blocked) {
  Scheduler& s = scheduler();
  s.blocked_in_a_row = blocked ? s.blocked_in_a_row + 1 : 0;
  if (!blocked) s.idle_sleep_ms = 1;
  if (s.blocked_in_a_row > s.ring.size()) {
    s.blocked_in_a_row = 0;
    host_turn(s, s.idle_sleep_ms);
    s.idle_sleep_ms = std::min(2 * s.idle_sleep_ms, IdleSleepMs);
  } else if (emscripten_get_now() - s.last_host_turn >= HostTurnMs) {
    host_turn(s, 0);
  }
  if (s.ring.size() > 1) switch_to(s, (s.current + 1) % s.ring.size());
}

void pass_search_node() {
  // The timer looks at the clock every 5 ms; giving way about every millisecond
  // keeps its checks as timely as with threads.
  static unsigned nodes = 0;
  static double last = 0;
  if (++nodes % 256) return;
  const double now = emscripten_get_now();
  if (now - last < 1) return;
  last = now;
  yield(false);
}

}  // namespace cooperative

cooperative::Fiber* Thread::start(std::function<void()> function) {
  using cooperative::Fiber;
  auto* fiber = new Fiber;
  fiber->function = std::move(function);
  fiber->stack = std::make_unique<char[]>(cooperative::StackBytes);
  fiber->saved_calls = std::make_unique<char[]>(cooperative::SavedCallsBytes);
  emscripten_fiber_init(&fiber->context, cooperative::run_fiber, fiber, fiber->stack.get(),
                        cooperative::StackBytes, fiber->saved_calls.get(), cooperative::SavedCallsBytes);
  cooperative::scheduler().ring.push_back(fiber);
  return fiber;
}

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    join();
    fiber_ = std::exchange(other.fiber_, nullptr);
  }
  return *this;
}

Thread::~Thread() { join(); }

void Thread::join() {
  if (!fiber_) return;
  while (!fiber_->ended) cooperative::yield(true);
  delete fiber_;
  fiber_ = nullptr;
}

#endif
