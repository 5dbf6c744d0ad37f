/*
 * Filters generated legal moves into root lines and looks lines up by their first move, scanning
 * linearly.
 */
#include "search/root_moves.h"

#include <algorithm>

#include "board/movegen.h"

RootMoves legal_root_moves(const Position& pos, const std::vector<Move>& searchmoves) {
  RootMoves lines;
  // No lines result when there is no legal move or searchmoves lists none.
  for (const ScoredMove& m : LegalMoveList(pos))
    if (searchmoves.empty() ||
        std::find(searchmoves.begin(), searchmoves.end(), m.move) != searchmoves.end()) {
      lines.emplace_back(m.move);
      lines.back().pv.reserve(MaxPly + 2);  // the search rebuilds it without allocating
    }
  return lines;
}

RootMoveLine* find_root_move(RootMoves& lines, Move m) {
  auto it = std::find(lines.begin(), lines.end(), m);
  // Points into the vector, so sorting or swapping lines can leave it on another move.
  return it == lines.end() ? nullptr : &*it;
}

void swap_to_front(RootMoves& lines, Move m) {
  auto it = std::find(lines.begin(), lines.end(), m);
  if (it != lines.end()) std::iter_swap(lines.begin(), it);
}
