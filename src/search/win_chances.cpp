#include "search/win_chances.h"

#include <algorithm>
#include <cmath>

#include "board/position.h"

namespace {

// Fitted by scripts/fit_wdl.py to 3200 games (416158 positions) at 2 s + 0.02 s
// per move.
// clang-format off
constexpr WinModel WinModelTable = {
    WinPhaseMoveNumber, 1, 120, 120,
    //                    p^3        p^2          p          1
    /* midpoint */ { -592.199,  1302.318,  -404.951,   142.962},
    /* scale    */ { -328.216,   679.614,  -383.954,   127.697},
};
// clang-format on

// Beyond this the chances are certain; it also keeps exp() finite.
constexpr int ScoreLimit = 4000;

constexpr int PieceWorth[] = {0, 1, 3, 3, 5, 9, 0};  // by PieceType, king 0

constexpr double cubic(const double (&c)[4], double p) { return ((c[0] * p + c[1]) * p + c[2]) * p + c[3]; }

// Between the curves there must be room for a draw at every phase, and the curves
// must rise with the score: a positive midpoint and scale over the whole range.
constexpr bool curves_are_sound() {
  for (int phase = WinModelTable.phase_low; phase <= WinModelTable.phase_high; ++phase) {
    const double p = double(phase) / WinModelTable.phase_scale;
    if (cubic(WinModelTable.midpoint, p) <= 0 || cubic(WinModelTable.scale, p) <= 0) return false;
  }
  return true;
}
static_assert(curves_are_sound());

double logistic(double x) { return 1 / (1 + std::exp(-x)); }

}  // namespace

int board_material(const Position& pos) {
  int material = 0;
  for (const Color c : {White, Black})
    for (int pt = Pawn; pt <= Queen; ++pt) material += PieceWorth[pt] * pos.count(c, PieceType(pt));
  return material;
}

int win_model_phase(const Position& pos) {
  return WinModelTable.phase == WinPhaseMoveNumber ? pos.game_ply() / 2 + 1 : board_material(pos);
}

WinChances win_chances(int centipawns, int phase) {
  const double p = double(std::clamp(phase, WinModelTable.phase_low, WinModelTable.phase_high)) /
                   WinModelTable.phase_scale;
  const double a = cubic(WinModelTable.midpoint, p);
  const double b = cubic(WinModelTable.scale, p);
  const double s = std::clamp(centipawns, -ScoreLimit, ScoreLimit);
  // Win and loss come from the same curve at s and -s, so swapping sides swaps them exactly.
  const int win = int(std::lround(1000 * logistic((s - a) / b)));
  const int loss = std::min(int(std::lround(1000 * logistic((-s - a) / b))), 1000 - win);
  return {win, 1000 - win - loss, loss};
}
