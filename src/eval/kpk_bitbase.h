#pragma once

// Exact win/draw table of king and pawn against king, built once at start-up.

#include "board/types.h"

// Retrograde analysis over every normalised position; needs the bitboard tables.
void build_kpk_bitbase();

// Whether White (the side with the pawn) wins. The position must be normalised:
// pawn on files a..d and ranks 2..7.
bool kpk_is_win(Square white_king, Square white_pawn, Square black_king, Color side_to_move);
