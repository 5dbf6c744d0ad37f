#pragma once

// The records every part of a running search shares: what the controller asked
// for, the flags that stop or steer the search, and the root moves.

#include <iosfwd>
#include <vector>

#include "base/relaxed_access.h"
#include "board/types.h"

class Position;

struct SearchLimits {
  int time[ColorCount] = {};  // clock time left, ms
  int inc[ColorCount] = {};   // increment per move, ms
  int movestogo = 0;
  int depth = 0;  // plies
  int nodes = 0;
  int movetime = 0;  // ms
  int mate = 0;      // moves
  int infinite = 0;
  SharedValue<int> ponder = 0;  // cleared by "ponderhit" while the search runs

  // Time management decides when to stop unless a fixed limit is given.
  bool use_time_management() const { return !mate && !movetime && !depth && !nodes && !infinite; }
};

struct SearchSignals {
  SharedValue<bool> stop_on_ponderhit = false;
  SharedValue<bool> first_root_move = false;
  SharedValue<bool> stop = false;
  SharedValue<bool> failed_low_at_root = false;

  void clear() { stop_on_ponderhit = first_root_move = stop = failed_low_at_root = false; }
};

struct RootMoveLine {
  explicit RootMoveLine(Move m) : pv{m, NoMove} {}

  Value score = -ValueInfinite;
  Value previous_score = -ValueInfinite;
  std::vector<Move> pv;  // starts with the root move, ends with NoMove

  // Higher scores first; used with a stable sort so ties keep their order.
  bool operator<(const RootMoveLine& other) const { return score > other.score; }
  bool operator==(Move m) const { return pv[0] == m; }
};

// The process-wide records of the current (or last) search.
extern SearchLimits search_limits;
extern SearchSignals search_signals;
extern std::vector<RootMoveLine> root_moves;

// Reads the keywords of a `go` command line (after "go") into limits and
// searchmoves, starting from all-zero limits and an empty list. A value that is
// not a number leaves its field at 0 (or the nearest 32-bit limit) and ends
// the reading. Clock times, increments and movestogo below 0 are read as 0.
void read_go_limits(std::istream& tokens, const Position& pos, SearchLimits& limits,
                    std::vector<Move>& searchmoves);
