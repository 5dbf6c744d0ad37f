#pragma once

// User-scaled evaluation weights and the king-danger penalty curve built from them.

#include "board/types.h"

// The option values the weights come from; the shell's option change handlers
// fill this and call init_eval_weights. Every spin value is 0..200, 100 neutral.
struct EvalWeightOptions {
  int mobility_mg = 100;
  int mobility_eg = 100;
  int pawn_structure_mg = 100;
  int pawn_structure_eg = 100;
  int passed_pawns_mg = 100;
  int passed_pawns_eg = 100;
  int space = 100;
  int aggressiveness = 100;
  int cowardice = 100;
  bool analyse_mode = false;  // triggers a rebuild like the others; not read
};

struct EvalWeights {
  PhaseScore mobility;
  PhaseScore pawn_structure;
  PhaseScore passed_pawns;
  PhaseScore space;
  PhaseScore cowardice;       // danger to the root side's own king
  PhaseScore aggressiveness;  // danger to the opponent's king
};

// Program-wide; written only by init_eval_weights, read without locking.
extern EvalWeights Weights;
// [1 when the defending king belongs to the root colour, else 0][attack units].
extern PhaseScore KingAttackPenalty[2][128];

// Rebuilds Weights and KingAttackPenalty from the option values.
void init_eval_weights(const EvalWeightOptions& options);

// Each half of score times the same half of weight, / 256 (truncating).
constexpr PhaseScore scale_by_weight(PhaseScore score, PhaseScore weight) {
  return make_score(mg_part(score) * mg_part(weight) / 256, eg_part(score) * eg_part(weight) / 256);
}
