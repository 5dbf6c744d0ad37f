#pragma once

// Development counters: hit rates and means, reported once a second during a
// search while they hold data. Nothing in the engine counts into them by default.

#include <cstdint>
#include <iostream>

void stat_hit(bool b);
void stat_hit_if(bool c, bool b);
void stat_mean(int32_t v);

// Writes the report lines of the counters that hold data; nothing when all are zero.
void print_statistics(std::ostream& out = std::cerr);
