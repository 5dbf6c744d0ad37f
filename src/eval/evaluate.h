#pragma once

// Static evaluation of a position.

#include "board/types.h"

class Position;

// Every evaluation lies within +-EvalLimit. Only positions far beyond play (nine
// queens against a lone pawn) reach it; it keeps what the search builds on an
// evaluation below the mate scores and inside the transposition table's fields.
constexpr Value EvalLimit = 26000;

// Value of the position from the side to move's point of view. root_color is the
// colour to move at the root of the search: king danger against its own king is
// weighted by Cowardice, the opponent's by Aggressiveness. Uses (and fills) the
// pawn and material tables of the position's evaluation tables, so it must run
// on the thread that owns the position. Allocates nothing, takes no lock.
Value evaluate(const Position& pos, Color root_color);
