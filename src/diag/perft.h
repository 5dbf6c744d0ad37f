#pragma once

// Leaf count of the legal move tree, with bulk counting at the last ply.

#include <cstdint>

#include "board/position.h"
#include "board/types.h"

// depth is in half plies (2 per ply); depth <= OnePly counts the legal moves.
uint64_t perft(Position& pos, Depth depth);
