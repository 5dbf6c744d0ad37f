/*
 * Converts search values for reporting; score_chances settles mate scores before consulting the
 * win model.
 */
#include "search/score.h"

bool is_mate_score(Value value) { return value <= -MateThreshold || value >= MateThreshold; }
int centipawns(Value value) { return value * 100 / PawnValueMg; }
// Meaningful only when is_mate_score holds: any other value, even zero, still yields a number.
int mate_moves(Value value) { return value > 0 ? (ValueInfinite - value) / 2 : (-ValueMate - value) / 2; }

WinChances score_chances(Value value, const Position& pos) {
  if (is_mate_score(value)) return value > 0 ? WinChances{1000, 0, 0} : WinChances{0, 0, 1000};
  return win_chances(centipawns(value), win_model_phase(pos));
}
