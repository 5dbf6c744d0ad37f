#include "search/limits.h"

#include <istream>
#include <string>

#include "board/notation.h"
#include "board/position.h"

SearchLimits search_limits;
SearchSignals search_signals;
std::vector<RootMoveLine> root_moves;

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
}
