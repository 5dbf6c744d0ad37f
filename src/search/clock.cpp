#include "search/clock.h"

#include <atomic>
#include <chrono>

namespace {

// Written by the thread that starts a search, read by the search and timer threads.
std::atomic<TimePoint> start_time{0};

}  // namespace

TimePoint now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

TimePoint search_start_time() { return start_time.load(std::memory_order_relaxed); }

void set_search_start_time(TimePoint start) { start_time.store(start, std::memory_order_relaxed); }

TimePoint elapsed_ms() { return now_ms() - search_start_time(); }
