#pragma once

// Millisecond clock of the engine. Only differences of its readings are used.

#include <cstdint>

using TimePoint = int64_t;

// Milliseconds from a fixed origin (monotonic, so elapsed times never go back).
TimePoint now_ms();
