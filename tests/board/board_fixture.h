/*
 * Shared helpers that build a position from FEN text, after running init_board, and a bitboard
 * from listed squares.
 */
#pragma once

#include <string>

#include "board/position.h"

inline Position position_from(const std::string& fen, bool chess960 = false) {
  init_board();
  Position pos;
  pos.set_fen(fen, chess960, nullptr);
  return pos;
}

inline Bitboard squares_of(std::initializer_list<Square> list) {
  Bitboard b = 0;
  for (Square s : list) b |= Bitboard(1) << s;
  return b;
}
