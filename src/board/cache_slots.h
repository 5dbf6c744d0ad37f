#pragma once

// Where the hash tables probed after a move keep the entry of a key, so that
// make_move can prefetch those lines as soon as the new keys are known. The
// board only computes addresses; the tables' owners fill these in.

#include <cstddef>
#include <cstdint>

#include "base/cpu.h"
#include "board/types.h"

// The entry of key k lives at base + (k & mask) * stride.
struct HashSlots {
  const char* base = nullptr;
  uint64_t mask = 0;
  std::size_t stride = 0;

  const void* slot(HashKey key) const { return base + (key & mask) * stride; }
  // A hint only: nothing is read, so an unset table prefetches address 0 harmlessly.
  void prefetch(HashKey key) const { ::prefetch(slot(key)); }
};

// A search thread's evaluation caches as the board sees them (a position's
// eval_tables). The evaluation's own tables extend this.
struct EvalCacheSlots {
  HashSlots pawn_entries;
  HashSlots material_entries;
};

// The clusters of the process-wide transposition table, set whenever it is sized.
extern HashSlots transposition_slots;
