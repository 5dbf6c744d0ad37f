#pragma once

// Millisecond clock of the search. Only differences of its readings are used.

#include <cstdint>

using TimePoint = int64_t;

// Milliseconds from a fixed origin (monotonic, so elapsed times never go back).
TimePoint now_ms();

// Start time of the running (or last) search, set when a search is started.
TimePoint search_start_time();
void set_search_start_time(TimePoint start);

// now_ms() - search_start_time().
TimePoint elapsed_ms();
