#pragma once

// Win, draw and loss chances of a reported score, from a model fitted to the
// engine's own games (scripts/fit_wdl.py): a logistic win curve of the score and
// its mirror for the loss, both shifted by a midpoint and stretched by a scale
// that depend on the game phase. What lies between the two curves is the draw.

class Position;

// Per mille for the side to move; the three always add up to 1000.
struct WinChances {
  int win;
  int draw;
  int loss;

  bool operator==(const WinChances&) const = default;
};

// The phase variable the model was fitted with: the material on the board
// (pawn 1, knight and bishop 3, rook 5, queen 9; 78 at the start) or the move number.
enum WinPhaseKind { WinPhaseMaterial, WinPhaseMoveNumber };

struct WinModel {
  WinPhaseKind phase;
  // The phase is clamped to low..high and divided by scale, giving p.
  int phase_low;
  int phase_high;
  int phase_scale;
  // Coefficients of p^3, p^2, p and 1, in centipawns.
  double midpoint[4];
  double scale[4];
};

// Material on the board in pawns: pawn 1, knight and bishop 3, rook 5, queen 9.
int board_material(const Position& pos);
// The phase of a position, as the model reads it.
int win_model_phase(const Position& pos);

// Chances of a centipawn score (as reported) at a phase. Win never falls as the
// score rises, and the chances of -score are these with win and loss swapped.
WinChances win_chances(int centipawns, int phase);
