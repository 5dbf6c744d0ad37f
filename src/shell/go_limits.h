#pragma once

// The limits of a `go` command line.

#include <iosfwd>
#include <vector>

#include "board/types.h"
#include "search/search_limits.h"

class Position;

// Reads the keywords of a `go` command line (after "go") into limits and
// searchmoves, starting from all-zero limits and an empty list. A value that is
// not a number leaves its field at 0 (or the nearest 32-bit limit) and ends
// the reading. Clock times, increments and movestogo below 0 are read as 0;
// mate is read within 1 to MaxPly / 2 moves, a value below 1 as no mate limit.
void read_go_limits(std::istream& tokens, const Position& pos, SearchLimits& limits,
                    std::vector<Move>& searchmoves);
