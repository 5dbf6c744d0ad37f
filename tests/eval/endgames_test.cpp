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
    {"1k6/8/8/8/8/8/1b6/R3K3 w - - 0 1", 90},                  // KRKB: the weak king near the edge
    {"8/8/8/3k4/8/8/1b6/R3K3 b - - 0 1", -20},                 // and in the middle, rook side not to move
  };
  // clang-format on
  for (const ValueCase& c : cases) EXPECT_EQ(evaluate(position_of(c.fen), White), c.expected) << c.fen;
}

TEST(Endgames, LoneKingThatCanMoveLosesBig) {
  EXPECT_LT(evaluate(position_of("8/8/8/8/8/7R/8/k1K5 b - - 0 1"), White), -15000);
  EXPECT_GT(evaluate(position_of("8/8/8/8/8/7R/8/k1K5 w - - 0 1"), White), 15000);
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
      {"8/3k4/8/8/8/3P4/7r/1R2K3 w - - 0 1", White, ScaleFactorDraw},   // a pawn still on its third rank
      {"8/3k4/1R6/8/8/3P4/7r/4K3 w - - 0 1", White, ScaleFactor(10)},   // unless the rook holds the sixth
      {"R7/P5k1/2K5/8/8/r7/8/8 w - - 0 1", White, ScaleFactorDraw},     // rook in front of an a7 pawn
      {"R7/P5k1/2K5/8/r7/8/8/8 w - - 0 1", White, ScaleFactorNone},     // the defender too far up
      {"k7/P7/8/8/8/8/8/4K1N1 w - - 0 1", White, ScaleFactorDraw},      // KNPK: a7 pawn, king on a8
      {"8/8/8/8/8/8/p7/K3k1n1 b - - 0 1", Black, ScaleFactorDraw},      // the same with Black strong
      {"1k6/P7/8/8/8/8/8/4K1N1 w - - 0 1", White, ScaleFactorDraw},     // the king beside a8 holds too
      {"2k5/P7/8/8/8/8/8/4K1N1 w - - 0 1", White, ScaleFactorNone},     // one file further it does not
      {"4k3/4b3/8/8/4P3/8/8/3BK3 w - - 0 1", White, ScaleFactorDraw},   // KBPKB, opposite bishops
      // The strong king at the queening square, the rook behind the pawn, the weak king at a distance
      {"8/2KP4/8/6k1/8/8/r7/3R4 w - - 0 1", White, ScaleFactor(126)},  // pawn on the seventh
      {"8/2KP4/5k2/8/8/8/r7/3R4 w - - 0 1", White, ScaleFactorNone},   // the weak king one step nearer
      {"8/2K5/3P4/5k2/8/8/r7/3R4 w - - 0 1", White, ScaleFactorNone},  // pawn on the sixth, king near enough
      // The strong king near the queening square, the rook below the pawn, the weak king next to the
      // rook but far from the pawn: a win only with the strong king nearer both squares ahead
      {"3K4/r7/3P4/8/8/3R4/8/5k2 b - - 0 1", White, ScaleFactor(128 - 16)},
      {"3K4/r7/8/3P4/8/3R4/8/5k2 b - - 0 1", White, ScaleFactorNone},  // as near the square ahead
      {"8/r7/3K4/8/3P4/3R4/8/5k2 b - - 0 1", White, ScaleFactorNone},  // as near the queening square
      // KRPKB: a rook pawn on the fifth against the bishop of its colour, on the sixth with the bishop
      // guarding the square ahead; any other pawn, or the weak king away from the pawn's path, no rule
      {"8/2b5/8/P3k3/8/8/8/4K2R w - - 0 1", White, ScaleFactor(48)},
      {"8/1kb5/8/P7/8/8/8/4K2R w - - 0 1", White, ScaleFactor(24)},
      {"8/8/2b5/3P4/5k2/8/8/4K2R w - - 0 1", White, ScaleFactorNone},
      {"1k6/8/P7/2b5/8/8/8/4K2R w - - 0 1", White, ScaleFactor(8)},
      {"8/8/P7/2b5/8/5k2/8/4K2R w - - 0 1", White, ScaleFactorNone},
      // KBPPKB, pawns on neighbouring files: the weak king in front of the leading pawn, the weak bishop
      // beside it, holds; the king elsewhere does not
      {"8/8/3k4/3Pb3/4P3/8/8/5B1K w - - 0 1", White, ScaleFactorDraw},
      {"8/2k5/8/3Pb3/4P3/8/8/5B1K w - - 0 1", White, ScaleFactorNone},
      // KRPPKRP without a passed pawn, the king in front: the more advanced the pawns, the less drawish
      {"r7/8/6k1/6p1/6P1/5P2/8/R3K3 w - - 0 1", White, ScaleFactor(15)},
      {"r7/6k1/6p1/6P1/5P2/8/8/R3K3 w - - 0 1", White, ScaleFactor(20)},
      {"r7/8/8/6k1/6p1/6P1/5P2/R3K3 w - - 0 1", White, ScaleFactor(10)},
      {"r5k1/6p1/6P1/5P2/8/8/8/R3K3 w - - 0 1", White, ScaleFactor(40)},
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

// Pawnless endgames play the same on the board mirrored left to right, so the
// tables by square they use must be as symmetric as the board: every square of
// the lone king, both sides to move.
TEST(Endgames, PawnlessValuesAreTheSameOnTheBoardMirroredLeftToRight) {
  const char* const setups[] = {
      "8/8/8/8/8/8/1R6/2K5",    // KRK (edge table)
      "8/8/8/8/8/8/1Q6/2K5",    // KQK
      "8/8/8/8/8/2K5/8/2B1N3",  // KBNK, dark-squared bishop (corner table)
      "8/8/8/8/8/2K5/8/3BN3",   // light-squared bishop
      "8/8/8/8/8/2K5/8/2B1B3",  // bishops of one colour
  };
  int checked = 0;
  for (const char* setup : setups) {
    for (std::size_t square = 0; square < 64; ++square) {
      std::string board = expanded(setup);
      if (board[square] != '.') continue;
      board[square] = 'k';
      std::string mirrored;
      for (std::size_t rank = 0; rank < 8; ++rank)
        mirrored += std::string(board.rbegin() + long(56 - 8 * rank), board.rbegin() + long(64 - 8 * rank));
      for (const char* rest : {" w - - 0 1", " b - - 0 1"}) {
        const std::string fen = compressed(board) + rest;
        if (fen_error(fen)) continue;
        EXPECT_EQ(evaluate(position_of(fen), White),
                  evaluate(position_of(compressed(mirrored) + rest), White))
            << fen;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 400);
}

// Rook against knight: the further the knight from its king, the better for
// the rook, at every distance from 1 to 7. The black king on a8 adds 100 (edge).
TEST(Endgames, RookAgainstKnightGainsWithTheKnightsDistanceFromItsKing) {
  const Value remoteness[] = {5, 20, 40, 60, 80, 90, 100};
  for (std::size_t distance = 1; distance <= 7; ++distance) {
    std::string board(64, '.');
    board[0] = 'k', board[distance] = 'n', board[35] = 'K', board[63] = 'R';  // a8, on rank 8, d4, h1
    const std::string fen = compressed(board) + " w - - 0 1";
    EXPECT_EQ(evaluate(position_of(fen), White), 100 + remoteness[distance - 1]) << fen;
  }
}

// The scaling functions attached by rule rather than by material key, each at
// the edge of its fortress.
TEST(Endgames, AttachedScalingFunctions) {
  struct Case {
    const char* fen;
    const ScalingFunction* function;
    ScaleFactor expected;
  } cases[] = {
      // Bishop and knight pawn blocked on the sixth by an unmoved pawn: the defending king holds
      // from two steps away, not from three
      {"4k3/6p1/6P1/8/8/8/8/KB6 w - - 0 1", kbpsk_scaling(White), ScaleFactorDraw},
      {"3k4/6p1/6P1/8/8/8/8/KB6 w - - 0 1", kbpsk_scaling(White), ScaleFactorNone},
      {"kb6/8/8/8/8/6p1/6P1/4K3 b - - 0 1", kbpsk_scaling(Black), ScaleFactorDraw},
      // with a bishop of the blocking pawn's colour, only while the pawn is alone
      {"4k3/6p1/6P1/8/8/8/8/K1B5 w - - 0 1", kbpsk_scaling(White), ScaleFactorDraw},
      {"4k3/6p1/6P1/6P1/8/8/8/K1B5 w - - 0 1", kbpsk_scaling(White), ScaleFactorNone},
      // Rook pawn and the bishop that does not cover the queening square: the king there holds
      {"k7/8/8/8/8/8/P7/K1B5 w - - 0 1", kbpsk_scaling(White), ScaleFactorDraw},
      {"8/8/8/8/5k2/8/P7/K1B5 w - - 0 1", kbpsk_scaling(White), ScaleFactorNone},
      {"k7/8/8/8/8/8/P7/KB6 w - - 0 1", kbpsk_scaling(White), ScaleFactorNone},
      // Queen against rook and pawns: the rook on its third guarded by a pawn beside the king,
      // the strong king on the weak side's fourth rank
      {"6k1/5p2/4r3/1K6/8/8/8/3Q4 w - - 0 1", kqkrps_scaling(White), ScaleFactorDraw},
  };
  for (const Case& c : cases) EXPECT_EQ(c.function->scale(position_of(c.fen)), c.expected) << c.fen;
}

}  // namespace
