#include "base/clock.h"

#include <chrono>

namespace {

// Each Web Worker's monotonic clock has an origin of its own, which the
// WebAssembly runtime can only estimate for the engine's threads: readings
// from two threads may differ by milliseconds, so an elapsed time could come
// out negative. The time of day is the same in every worker.
#if defined(__EMSCRIPTEN__)
using EngineClock = std::chrono::system_clock;
#else
using EngineClock = std::chrono::steady_clock;
#endif

}  // namespace

TimePoint now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(EngineClock::now().time_since_epoch()).count();
}

int64_t now_us() {
  using namespace std::chrono;
  return duration_cast<microseconds>(EngineClock::now().time_since_epoch()).count();
}
