#include "search/transposition.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "base/large_pages.h"
#include "base/relaxed_access.h"
#include "board/cache_slots.h"

TranspositionTable transposition_table;

uint32_t HashEntry::key32() const { return relaxed_load(key32_); }
Move HashEntry::move() const { return Move(relaxed_load(move_)); }
Bound HashEntry::bound() const { return Bound(relaxed_load(bound_)); }
uint8_t HashEntry::generation() const { return relaxed_load(generation_); }
Value HashEntry::value() const { return relaxed_load(value_); }
Depth HashEntry::depth() const { return relaxed_load(depth_); }
Value HashEntry::static_eval() const { return relaxed_load(static_eval_); }

TranspositionTable::~TranspositionTable() {
  // The prefetch description goes before the memory it points to is freed.
  if (this == &transposition_table) transposition_slots = {};
  free_large_pages(allocation_);
}

void TranspositionTable::resize(uint64_t megabytes) {
  // One megabyte holds 16384 clusters of 64 bytes. A request of 100 gives 1638400, rounded down to
  // 1048576 clusters, which is 64 MB.
  uint64_t clusters = std::bit_floor(megabytes * (1024 * 1024 / 64));
  // A multiple of four, so masking a key lands on the first entry of a cluster: 16384 clusters
  // give 65532.
  uint32_t mask = uint32_t(clusters * ClusterSize - ClusterSize);
  if (mask == entry_mask_) return;

  entry_mask_ = mask;
  // The old table is released before the new one is requested, so the two never take up memory
  // together.
  free_large_pages(allocation_);
  allocation_ = allocate_large_pages(clusters * 64);
  if (!allocation_) {
    std::cerr << "Failed to allocate " << megabytes << "MB for transposition table." << std::endl;
    std::exit(1);
  }
  // Touching every page now keeps page faults out of the search.
  std::memset(allocation_, 0, clusters * 64);
  table_ = static_cast<HashEntry*>(allocation_);
  // Moves made in the search prefetch the clusters of this one table.
  if (this == &transposition_table)
    transposition_slots = {reinterpret_cast<const char*>(table_), entry_mask_, sizeof(HashEntry)};
}

void TranspositionTable::clear() {
  if (table_)
    std::memset(static_cast<void*>(table_), 0, (uint64_t(entry_mask_) + ClusterSize) * sizeof(HashEntry));
}

HashEntry* TranspositionTable::probe(HashKey key) const {
  uint32_t key32 = uint32_t(key >> 32);
  HashEntry* entry = first_entry(key);
  for (int i = 0; i < ClusterSize; ++i)
    if (entry[i].key32() == key32) return &entry[i];
  return nullptr;
}

void TranspositionTable::refresh(HashEntry* entry) const { relaxed_store(entry->generation_, generation_); }

// A search value lies within +-ValueInfinite and moves by at most MaxPly into
// the table's form: it fits the 16-bit field, and so does an evaluation.
static_assert(ValueInfinite + MaxPly <= INT16_MAX && -ValueInfinite - MaxPly >= INT16_MIN);

void TranspositionTable::store(HashKey key, Value value, Bound bound, Depth depth, Move move,
                               Value static_eval) {
  const uint32_t key32 = uint32_t(key >> 32);
  HashEntry* const cluster = first_entry(key);
  HashEntry* replace = cluster;

  for (int i = 0; i < ClusterSize; ++i) {
    HashEntry* entry = &cluster[i];
    uint32_t stored = entry->key32();
    if (stored == 0 || stored == key32) {
      // Same position (or a free slot): keep a known move rather than forget it.
      if (move == NoMove) move = entry->move();
      replace = entry;
      break;
    }
    if (i == 0) continue;
    // Prefer replacing entries of older searches, then inexact ones, then shallow ones.
    int c1 = replace->generation() == generation_ ? 2 : 0;
    int c2 = entry->generation() == generation_ || entry->bound() == BoundExact ? -2 : 0;
    int c3 = entry->depth() < replace->depth() ? 1 : 0;
    // A candidate from this search adds 2, which an entry that is current or exact cancels; being
    // shallower adds 1. A current candidate against an old, inexact, deeper entry gives 2 + 0 + 0,
    // so the entry takes over. A sum of 0 keeps the earlier one.
    if (c1 + c2 + c3 > 0) replace = entry;
  }

  relaxed_store(replace->key32_, key32);
  relaxed_store(replace->move_, uint16_t(move));
  relaxed_store(replace->bound_, uint8_t(bound));
  relaxed_store(replace->generation_, generation_);
  relaxed_store(replace->value_, int16_t(value));
  relaxed_store(replace->depth_, int16_t(depth));
  relaxed_store(replace->static_eval_, int16_t(static_eval));
}
