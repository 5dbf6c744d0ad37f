#pragma once

// The transposition table: one process-wide hash table of search results,
// shared by all search threads without locks.

#include <cstdint>

#include "board/types.h"

enum Bound : uint8_t {
  BoundNone = 0,   // no search value
  BoundUpper = 1,  // failed low: the true value is at most `value`
  BoundLower = 2,  // failed high: the true value is at least `value`
  BoundExact = BoundUpper | BoundLower
};

// One stored result, 16 bytes so that four fill a cache line. Other threads may
// rewrite an entry at any time, field by field: read each field once, test the
// value against ValueNone and the move for pseudo-legality before use.
class HashEntry {
 public:
  uint32_t key32() const;  // upper 32 key bits; 0 = empty
  Move move() const;
  Bound bound() const;
  uint8_t generation() const;
  Value value() const;        // table form (see value_from_tt) or ValueNone
  Depth depth() const;        // DepthNone when it only caches a static evaluation
  Value static_eval() const;  // ValueNone when not known

 private:
  friend class TranspositionTable;

  uint32_t key32_;
  uint16_t move_;
  uint8_t bound_;
  uint8_t generation_;
  int16_t value_;
  int16_t depth_;
  int16_t static_eval_;
  uint16_t padding_;
};

static_assert(sizeof(HashEntry) == 16);

constexpr int ClusterSize = 4;  // entries per 64-byte cluster

class TranspositionTable {
 public:
  TranspositionTable() = default;
  TranspositionTable(const TranspositionTable&) = delete;
  TranspositionTable& operator=(const TranspositionTable&) = delete;
  ~TranspositionTable();

  // Sizes the table to the largest power-of-two cluster count that fits in
  // `megabytes` (>= 1). An unchanged size keeps every entry; a new size starts
  // empty. On allocation failure prints a message and exits with status 1.
  void resize(uint64_t megabytes);
  // Empties every entry; the generation is kept.
  void clear();
  // Advances the generation (mod 256) at the start of every search.
  void new_search() { generation_ = uint8_t(generation_ + 1); }
  uint8_t generation() const { return generation_; }

  // First entry of the key's cluster.
  HashEntry* first_entry(HashKey key) const { return table_ + (uint32_t(key) & entry_mask_); }

  // The first entry of the cluster holding this key, or nullptr.
  HashEntry* probe(HashKey key) const;
  // Marks the entry as used by the current search.
  void refresh(HashEntry* entry) const;
  // `value` already in table form; `move` NoMove keeps the move of an entry
  // that already holds this position.
  void store(HashKey key, Value value, Bound bound, Depth depth, Move move, Value static_eval);

  uint64_t cluster_count() const {
    return entry_mask_ ? (uint64_t(entry_mask_) + ClusterSize) / ClusterSize : 0;
  }

 private:
  uint32_t entry_mask_ = 0;  // 4 * clusters - 4
  HashEntry* table_ = nullptr;
  void* allocation_ = nullptr;
  uint8_t generation_ = 0;
};

// The one table of the process.
extern TranspositionTable transposition_table;

// Mate scores are stored relative to the node, so that they count the moves to
// mate correctly wherever the entry is read.
constexpr Value value_to_tt(Value v, int ply) {
  return v >= MateThreshold ? v + ply : v <= -MateThreshold ? v - ply : v;
}

constexpr Value value_from_tt(Value v, int ply) {
  return v == ValueNone ? ValueNone : v >= MateThreshold ? v - ply : v <= -MateThreshold ? v + ply : v;
}
