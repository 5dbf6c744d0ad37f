/*
 * Turns option percentages into the program-wide weights, then derives both king-danger curves
 * from the new cowardice and aggressiveness weights.
 */
#include "eval/eval_weights.h"

#include <algorithm>

EvalWeights Weights;
PhaseScore KingAttackPenalty[2][128];

namespace {

constexpr PhaseScore S(int mg, int eg) { return make_score(mg, eg); }

// Same order as EvalWeights.
constexpr PhaseScore BaseWeights[6] = {S(289, 344), S(233, 201), S(221, 273), S(46, 0), S(271, 0), S(307, 0)};

// Option values are percentages; 100 gives back the base weight.
PhaseScore weight_from_options(int mg_option, int eg_option, PhaseScore base) {
  // At 150 the factor is 150 * 256 / 100 = 384, so a base half of 289 becomes 433.
  return scale_by_weight(make_score(mg_option * 256 / 100, eg_option * 256 / 100), base);
}

}  // namespace

void init_eval_weights(const EvalWeightOptions& o) {
  Weights.mobility = weight_from_options(o.mobility_mg, o.mobility_eg, BaseWeights[0]);
  Weights.pawn_structure = weight_from_options(o.pawn_structure_mg, o.pawn_structure_eg, BaseWeights[1]);
  Weights.passed_pawns = weight_from_options(o.passed_pawns_mg, o.passed_pawns_eg, BaseWeights[2]);
  Weights.space = weight_from_options(o.space, o.space, BaseWeights[3]);
  Weights.cowardice = weight_from_options(o.cowardice, o.cowardice, BaseWeights[4]);
  Weights.aggressiveness = weight_from_options(o.aggressiveness, o.aggressiveness, BaseWeights[5]);

  // Quadratic in the attack units at first, then linear, then flat.
  int t = 0;
  // Growth is capped at 30 per step from i = 39 (577 at 38, then 607), and 1280 is reached at 62.
  // Entry 0 stays zero.
  for (int i = 1; i < 100; ++i) {
    t = std::min(1280, std::min(int(0.4 * i * i), t + 30));
    KingAttackPenalty[1][i] = scale_by_weight(make_score(t, 0), Weights.cowardice);
    KingAttackPenalty[0][i] = scale_by_weight(make_score(t, 0), Weights.aggressiveness);
  }
}
