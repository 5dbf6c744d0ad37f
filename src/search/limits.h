#pragma once

// The records every part of a running search shares: what the controller asked
// for, the flags that stop or steer the search, and the root moves.

#include <iosfwd>
#include <vector>

#include "base/relaxed_access.h"
#include "board/types.h"
#include "search/root_moves.h"
#include "search/search_limits.h"

class Position;

struct SearchSignals {
  SharedValue<bool> stop_on_ponderhit = false;
  SharedValue<bool> first_root_move = false;
  SharedValue<bool> stop = false;
  SharedValue<bool> failed_low_at_root = false;

  void clear() { stop_on_ponderhit = first_root_move = stop = failed_low_at_root = false; }
};

// The process-wide records of the current (or last) search.
extern SearchLimits search_limits;
extern SearchSignals search_signals;
extern RootMoves root_moves;

// Reads the keywords of a `go` command line (after "go") into limits and
// searchmoves, starting from all-zero limits and an empty list. A value that is
// not a number leaves its field at 0 (or the nearest 32-bit limit) and ends
// the reading. Clock times, increments and movestogo below 0 are read as 0.
void read_go_limits(std::istream& tokens, const Position& pos, SearchLimits& limits,
                    std::vector<Move>& searchmoves);
