#pragma once

// A search value as it is reported: a mate in moves or centipawns, and the
// win, draw and loss chances it gives.

#include "board/types.h"
#include "search/win_chances.h"

class Position;

// A mate (moves to mate, negative when mated) or centipawns.
bool is_mate_score(Value value);
int centipawns(Value value);
int mate_moves(Value value);

// The chances of a value for the side to move of pos; a mate score is certain
// (1000 0 0 or 0 0 1000).
WinChances score_chances(Value value, const Position& pos);
