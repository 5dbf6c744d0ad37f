#pragma once

// The per-term record of one evaluation, shared by the evaluation and its trace.

#include "board/types.h"

class Position;

enum EvalTermSlot : int {
  TermPawns = 1,
  TermKnights = 2,
  TermBishops = 3,
  TermRooks = 4,
  TermQueens = 5,
  TermKingSafety = 6,
  TermPlacement = 8,
  TermImbalance = 9,
  TermMobility = 10,
  TermThreats = 11,
  TermPassedPawns = 12,
  TermSpace = 13,
  TermTotal = 14,
  TermSlotCount = 15
};

struct EvalTrace {
  PhaseScore terms[2][TermSlotCount];  // [colour][slot]; Total saturated to what a PhaseScore holds
  Value total[2];                      // [GamePhase]: the Total's halves in full
  bool specialised;                    // an endgame function decided the value
  Phase phase;
  ScaleFactor scale_factor;
  Value blended;  // White's view, before the turn to the side to move
};

// Endgame half scaled by sf/64, blended with the middlegame half by phase/128,
// then rounded toward zero to a multiple of the grain.
constexpr Value blend_phases(int mg, int eg, Phase phase, ScaleFactor sf) {
  const int scaled_eg = eg * sf / ScaleFactorNormal;
  const Value v = (mg * phase + scaled_eg * (PhaseMidgame - phase)) / PhaseMidgame;
  constexpr int GrainSize = 4;
  return v / GrainSize * GrainSize;
}
constexpr Value blend_phases(PhaseScore score, Phase phase, ScaleFactor sf) {
  return blend_phases(mg_part(score), eg_part(score), phase, sf);
}

// evaluate() that also fills the record (zeroed by the caller).
Value evaluate_traced(const Position& pos, EvalTrace& trace, Color root);
