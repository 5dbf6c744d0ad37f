#pragma once

// The moves searched at the root, each with its score and principal variation.

#include <vector>

#include "board/types.h"

class Position;

struct RootMoveLine {
  explicit RootMoveLine(Move m) : pv{m, NoMove} {}

  Value score = -ValueInfinite;
  Value previous_score = -ValueInfinite;
  std::vector<Move> pv;  // starts with the root move, ends with NoMove

  // Higher scores first; used with a stable sort so ties keep their order.
  bool operator<(const RootMoveLine& other) const { return score > other.score; }
  bool operator==(Move m) const { return pv[0] == m; }
};

using RootMoves = std::vector<RootMoveLine>;

// The legal moves of pos in generation order, only those searchmoves lists
// when it is not empty. Each line can hold a full variation without growing.
RootMoves legal_root_moves(const Position& pos, const std::vector<Move>& searchmoves);

// The line whose first move is m, or nullptr.
RootMoveLine* find_root_move(RootMoves& lines, Move m);

// Moves the line of m (when there is one) to the front, swapping it with the first.
void swap_to_front(RootMoves& lines, Move m);
