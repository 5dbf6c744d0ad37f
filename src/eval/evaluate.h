#pragma once

// Static evaluation of a position.

#include "board/types.h"

class Position;

// Every evaluation lies within +-EvalLimit. Only positions far beyond play (nine
// queens against a lone pawn) reach it; it keeps what the search builds on an
// evaluation below the mate scores and inside the transposition table's fields.
constexpr Value EvalLimit = 26000;

// Value of the position from the side to move's point of view. Uses (and fills)
// the pawn and material tables of the position's evaluation tables, so it must run
// on the thread that owns the position. Allocates nothing, takes no lock.
Value evaluate(const Position& pos);

// Colour to move at the root of the current search; king danger against this
// colour's own king is weighted by Cowardice, the opponent's by Aggressiveness.
// Set by the search at the start of every search (and by the eval command).
void set_root_color(Color c);
Color root_color();
