#pragma once

// Material configuration: imbalance, game phase, space weight and endgame
// hooks, cached per thread by material key.

#include <cstdint>

#include "board/cache_slots.h"
#include "board/types.h"
#include "eval/endgames.h"

class Position;

struct MaterialEntry {
  HashKey key;
  int16_t imbalance;                           // applied to both halves
  uint8_t factor[2];                           // default scale factor when that colour is the stronger side
  const EndgameFunction* evaluation_function;  // replaces the evaluation when set
  const ScalingFunction* scaling_function[2];  // asked before factor
  PhaseScore space_weight;
  Phase game_phase;

  PhaseScore material_score() const { return make_score(imbalance, imbalance); }
  bool has_evaluation_function() const { return evaluation_function != nullptr; }
  Value evaluate(const Position& pos) const { return evaluation_function->evaluate(pos); }
  ScaleFactor scale_factor(const Position& pos, Color c) const {
    if (scaling_function[c]) {
      ScaleFactor sf = scaling_function[c]->scale(pos);
      if (sf != ScaleFactorNone) return sf;
    }
    return factor[c];
  }
};

// Per-thread cache. Allocate on the heap.
class MaterialTable {
 public:
  static constexpr int Size = 8192;
  MaterialTable();
  // The entry of the position's material, computed on a miss. Valid until the
  // next probe lands in the same slot.
  MaterialEntry* probe(const Position& pos, const EndgameRegistry& registry);
  // Forgets every entry. The engine never needs it; measurements of cold probes do.
  void clear();
  // Where a key's entry lives, for prefetching.
  HashSlots slots() const {
    return {reinterpret_cast<const char*>(entries), Size - 1, sizeof(MaterialEntry)};
  }

 private:
  MaterialEntry entries[Size];
};

// Phase 0 (endgame) .. 128 (middlegame) from both sides' non-pawn material.
constexpr Phase phase_of_material(Value npm_total) {
  return npm_total >= MidgameLimit ? PhaseMidgame
         : npm_total <= EndgameLimit
             ? PhaseEndgame
             : Phase((npm_total - EndgameLimit) * 128 / (MidgameLimit - EndgameLimit));
}
