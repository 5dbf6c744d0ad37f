#include "eval/endgames.h"

#include <gtest/gtest.h>

#include "eval/evaluate.h"
#include "eval_test_support.h"

namespace {

struct ValueCase {
  const char* fen;
  Value expected;
};

// Values of the specialised evaluation functions, from the side to move's view.
TEST(Endgames, EvaluationFunctionValues) {
  // clang-format off
  const ValueCase cases[] = {
    {"8/8/8/8/8/8/7R/k1K5 b - - 0 1", 0},                     // KRK, weak king stalemated
    {"4k3/8/8/8/8/8/8/K1B1B3 w - - 0 1", 836 * 2 + 70 + 10},   // bishops of one colour: no win bonus
    {"4k3/8/8/8/8/8/8/K1BB4 w - - 0 1", 15000 + 836 * 2 + 70 + 10},
    {"4k3/8/8/8/8/8/8/K1BB4 b - - 0 1", -(15000 + 836 * 2 + 70 + 10)},
    {"8/8/8/8/8/2K5/8/k1B1N3 w - - 0 1", 15000 + 100 + 200},   // KBNK, dark bishop, right corner
    {"k7/8/2K5/8/8/8/8/2B1N3 w - - 0 1", 15000 + 100 + 130},   // wrong corner
    {"8/8/8/8/8/2K5/8/k2BN3 w - - 0 1", 15000 + 100 + 130},    // light bishop: a1 is the wrong corner
    {"k7/8/2K5/8/8/8/8/3BN3 w - - 0 1", 15000 + 100 + 200},
    {"7K/7Q/8/8/8/8/2p5/3k4 w - - 0 1", 10},                   // KQKP, c-pawn on the seventh: drawish
    {"7K/7Q/8/8/8/8/1p6/2k5 w - - 0 1", 10 + 2300},            // b-pawn: a plain win
    {"3k4/8/3K4/3P4/8/8/8/8 w - - 0 1", 15000 + 258 + 4},      // KPK won
    {"3k4/8/3K4/3P4/8/8/8/8 b - - 0 1", -(15000 + 258 + 4)},
    {"k7/8/8/P7/8/8/8/7K w - - 0 1", 0},                       // KPK drawn: exactly zero
    {"3k4/8/8/8/8/8/8/2BNK3 w - - 0 1", 15000 + 10 + 160},     // KBNK, kings far apart
    {"8/8/8/8/8/8/8/KN1N3k w - - 0 1", 0},                     // KNNK
  };
  // clang-format on
  for (const ValueCase& c : cases) EXPECT_EQ(evaluate(position_of(c.fen)), c.expected) << c.fen;
}

TEST(Endgames, LoneKingThatCanMoveLosesBig) {
  EXPECT_LT(evaluate(position_of("8/8/8/8/8/7R/8/k1K5 b - - 0 1")), -15000);
  EXPECT_GT(evaluate(position_of("8/8/8/8/8/7R/8/k1K5 w - - 0 1")), 15000);
}

ScaleFactor registry_scale(const Position& pos, Color strong) {
  const ScalingFunction* f = test_tables().endgames.find_scaling(pos.material_signature());
  EXPECT_NE(f, nullptr);
  EXPECT_EQ(f->strong_side(), strong);
  return f ? f->scale(pos) : ScaleFactorNone;
}

TEST(Endgames, ScalingFunctions) {
  struct Case {
    const char* fen;
    Color strong;
    ScaleFactor expected;
  } cases[] = {
      {"r5k1/8/8/7p/PP6/8/8/1R4K1 w - - 0 1", White, ScaleFactorNone},  // KRPPKRP: a passed pawn
      {"6k1/r7/8/8/8/8/4P3/4K2R w - - 0 1", White, ScaleFactorNone},    // KRPKR with nothing special
      {"4k3/8/r7/4P3/8/8/8/4K2R w - - 0 1", White, ScaleFactorDraw},    // third-rank defence
      {"k7/P7/8/8/8/8/8/4K1N1 w - - 0 1", White, ScaleFactorDraw},      // KNPK: a7 pawn, king on a8
      {"8/8/8/8/8/8/p7/K3k1n1 b - - 0 1", Black, ScaleFactorDraw},      // the same with Black strong
      {"4k3/4b3/8/8/4P3/8/8/3BK3 w - - 0 1", White, ScaleFactorDraw},   // KBPKB, opposite bishops
  };
  for (const auto& c : cases) EXPECT_EQ(registry_scale(position_of(c.fen), c.strong), c.expected) << c.fen;
}

TEST(Endgames, MaterialKeyOfCode) {
  EXPECT_EQ(material_key_of_code("KRKP", Black),
            position_of("r3k3/8/8/8/8/8/4P3/4K3 w - - 0 1").material_signature());
  EXPECT_EQ(material_key_of_code("KBPKN", White),
            position_of("1n2k3/8/8/8/8/8/4P3/2B1K3 b - - 0 1").material_signature());
  EXPECT_NE(material_key_of_code("KBPKN", White), material_key_of_code("KBPKN", Black));
}

}  // namespace
