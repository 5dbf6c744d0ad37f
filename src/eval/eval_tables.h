#pragma once

// The evaluation caches each search thread owns; a Position's eval_tables
// points to one of these. About 2.5 MB (4 MB in huge pages): allocate on the heap, after the board
// tables are initialised (the registry sets up positions to find its keys).

#include <cstddef>

#include "board/cache_slots.h"
#include "eval/endgames.h"
#include "eval/material.h"
#include "eval/pawns.h"

struct EvalTables : EvalCacheSlots {
  EvalTables() {
    pawn_entries = pawns.slots();
    material_entries = material.slots();
  }
  // A copy would lend positions the slots of the original.
  EvalTables(const EvalTables&) = delete;
  EvalTables& operator=(const EvalTables&) = delete;

  PawnTable pawns;
  MaterialTable material;
  EndgameRegistry endgames;

  // Backed by huge pages where the system allows: the caches are probed at
  // random, and with small pages nearly every probe would also miss the TLB.
  static void* operator new(std::size_t size);
  static void operator delete(void* memory) noexcept;
};
