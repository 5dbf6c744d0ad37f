#pragma once

// Text forms of the board's values: squares, moves (UCI coordinates both ways,
// SAN) and hash keys.

#include <cstdint>
#include <string>

#include "board/position.h"
#include "board/types.h"

std::string square_to_text(Square s);  // "e4"; "-" for NoSquare

// 16 upper-case hexadecimal digits, zero-padded.
std::string hex_key(HashKey key);

// "(none)" for NoMove, "0000" for NullMove; castling is king-takes-rook in Chess960.
std::string move_to_uci(Move m, bool chess960);

// The legal move whose UCI text equals text (a fifth, promotion character is
// lowered in place first), else NoMove.
Move uci_to_move(const Position& pos, std::string& text);
Move uci_to_move(const Position& pos, const std::string& text);

// Standard algebraic notation with check marks; pos is unchanged on return.
std::string move_to_san(const Position& pos, Move m);

// Reading SAN as other programs write it: "O-O" or "0-0", "e8=Q" or "e8Q",
// with or without "x", disambiguation, check marks and "!?"-style suffixes
// (these the caller strips or not, they are ignored here).
enum class SanError { None, Illegal, Ambiguous };
struct SanReading {
  Move move = NoMove;
  SanError error = SanError::Illegal;
};
SanReading san_to_move(const Position& pos, const std::string& san);
