#include "shell/go_limits.h"

#include <algorithm>
#include <istream>
#include <string>

#include "board/notation.h"
#include "board/position.h"

namespace {

// The field a numeric `go` keyword sets, or null for any other token.
int* numeric_field(const std::string& token, SearchLimits& limits) {
  if (token == "wtime") return &limits.time[White];
  if (token == "btime") return &limits.time[Black];
  if (token == "winc") return &limits.inc[White];
  if (token == "binc") return &limits.inc[Black];
  if (token == "movestogo") return &limits.movestogo;
  if (token == "depth") return &limits.depth;
  if (token == "nodes") return &limits.nodes;
  if (token == "movetime") return &limits.movetime;
  if (token == "mate") return &limits.mate;
  return nullptr;
}

// A clock below zero (an overdrawn GUI clock, or a wrapped one) gives the
// budget nothing to plan with: read it as no time left. So does a negative
// movestogo, which would otherwise leave no move to plan for.
void saturate_clock(SearchLimits& limits) {
  for (int* field :
       {&limits.time[White], &limits.time[Black], &limits.inc[White], &limits.inc[Black], &limits.movestogo})
    *field = std::max(*field, 0);
}

// A mate limit counts 1 to MaxPly / 2 moves, the longest mate the search can
// see: more reads as that, less than one move as no mate limit.
int bounded_mate_limit(int moves) { return moves < 1 ? 0 : std::min(moves, MaxPly / 2); }

}  // namespace

void read_go_limits(std::istream& tokens, const Position& pos, SearchLimits& limits,
                    std::vector<Move>& searchmoves) {
  limits = SearchLimits();
  searchmoves.clear();
  std::string token;
  while (tokens >> token) {
    if (token == "searchmoves") {
      // The rest of the line are moves; text that is no legal move gives NoMove.
      while (tokens >> token) searchmoves.push_back(uci_to_move(pos, token));
    } else if (int* field = numeric_field(token, limits)) {
      tokens >> *field;  // a failed read stores 0 or the clamped value and stops the loop
    } else if (token == "infinite") {
      limits.infinite = 1;
    } else if (token == "ponder") {
      limits.ponder = 1;
    }
  }
  saturate_clock(limits);
  limits.mate = bounded_mate_limit(limits.mate);
}
