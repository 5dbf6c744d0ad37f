#pragma once

// Millisecond clock of the engine. Only differences of its readings are used.

#include <cstdint>

using TimePoint = int64_t;

// Milliseconds from a fixed origin, the same for every thread (monotonic, so
// elapsed times never go back, except in the WebAssembly build, which reads
// the time of day).
TimePoint now_ms();

// Microseconds on the same clock, for short spans such as the time a thread
// waits for work.
int64_t now_us();
