#pragma once

// The evaluation caches each search thread owns; a Position's owner_thread
// points to one of these. About 2.4 MB: allocate on the heap, after the board
// tables are initialised (the registry sets up positions to find its keys).

#include "eval/endgames.h"
#include "eval/material.h"
#include "eval/pawns.h"

struct EvalTables {
  PawnTable pawns;
  MaterialTable material;
  EndgameRegistry endgames;
};
