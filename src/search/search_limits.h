#pragma once

// What the controller asked of one search: clocks, fixed limits and the
// pondering and infinite modes. Plain data, read by the diagnostics too.

#include "board/types.h"

struct SearchLimits {
  int time[ColorCount] = {};  // clock time left, ms
  int inc[ColorCount] = {};   // increment per move, ms
  int movestogo = 0;
  int depth = 0;  // plies
  int nodes = 0;
  int movetime = 0;  // ms
  int mate = 0;      // moves
  int infinite = 0;
  int ponder = 0;  // starts pondering (the search's signals say whether it still is)

  // Time management decides when to stop unless a fixed limit is given.
  bool use_time_management() const { return !mate && !movetime && !depth && !nodes && !infinite; }
  // Only "stop" (or the end of input) ends such a search: it has no other limit.
  bool waits_for_stop_only() const { return infinite && !depth && !nodes && !movetime && !mate; }
};
