#pragma once

// Leaf count of the legal move tree, with bulk counting at the last ply.

#include <cstdint>

#include "base/relaxed_access.h"
#include "board/position.h"
#include "board/types.h"

// depth is in half plies (2 per ply); depth <= OnePly counts the legal moves.
uint64_t perft(Position& pos, Depth depth);

// A count that another thread may end early.
struct PerftCount {
  uint64_t leaves = 0;   // counted so far: all of them unless stopped
  bool stopped = false;  // ended by stop before the whole tree was counted
};

// As perft, but stop (set by another thread) is polled before every move made
// and ends the count there; pos is left as it was.
PerftCount perft(Position& pos, Depth depth, const SharedValue<bool>& stop);
