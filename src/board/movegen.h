#pragma once

// Pseudo-legal move generation into caller-owned arrays of MaxMoves entries,
// in a fixed order (it decides printed move lists and root tie order).

#include <cstddef>

#include "board/position.h"
#include "board/types.h"

enum GenerationKind : int {
  GenCaptures,     // captures and queen promotions; not in check
  GenQuiets,       // non-captures and under-promotions; not in check
  GenQuietChecks,  // quiet moves that give check (plus checking knight promotions); not in check
  GenEvasions,     // in check only
  GenNonEvasions,  // captures and quiets; not in check
  GenLegal         // every legal move
};

// Writes the moves (move field only) starting at list and returns one past the last.
template <GenerationKind Kind>
ScoredMove* generate(const Position& pos, ScoredMove* list);

// The legal moves of a position, followed by a NoMove entry.
struct LegalMoveList {
  explicit LegalMoveList(const Position& pos) : last(generate<GenLegal>(pos, moves)) { last->move = NoMove; }

  const ScoredMove* begin() const { return moves; }
  const ScoredMove* end() const { return last; }
  std::size_t size() const { return std::size_t(last - moves); }
  bool contains(Move m) const {
    for (const ScoredMove* it = moves; it != last; ++it)
      if (it->move == m) return true;
    return false;
  }

  ScoredMove moves[MaxMoves + 1];  // one spare for the terminating NoMove
  ScoredMove* last;
};
