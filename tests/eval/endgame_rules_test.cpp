#include <gtest/gtest.h>

#include "eval/endgames.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "eval_test_support.h"

namespace {

// The scaling rules attached by material, not by key, hold for either strong
// side: each position is checked as given and colour-flipped, where the rule
// must follow the strong side over.
TEST(EndgameRules, AttachedScalingFollowsTheStrongSideOfEitherColour) {
  struct Case {
    const char* fen;  // White is the strong side
    const ScalingFunction* (*function)(Color);
  } cases[] = {
      {"k7/8/8/8/8/8/P7/K1B5 w - - 0 1", kbpsk_scaling},        // bishop and rook pawn
      {"6k1/5p2/4r3/1K6/8/8/8/3Q4 w - - 0 1", kqkrps_scaling},  // queen against rook and pawn
      {"8/8/4k3/8/8/2P1P3/4K3/8 w - - 0 1", kpsk_scaling},      // pawns against the bare king
  };
  EvalTables& tables = test_tables();
  for (const Case& c : cases) {
    for (Color strong : {White, Black}) {
      Position pos = position_of(c.fen);
      if (strong == Black) pos.mirror();
      const MaterialEntry* e = tables.material.probe(pos, tables.endgames);
      EXPECT_EQ(e->scaling_function[strong], c.function(strong)) << c.fen << " strong " << strong;
      EXPECT_EQ(e->scaling_function[~strong], nullptr) << c.fen << " strong " << strong;
    }
  }
}

// A fortress is a draw whichever colour holds it, and whichever is to move.
TEST(EndgameRules, FortressesEvaluateAsDrawsForEitherColour) {
  for (const char* fen : {"k7/8/8/8/8/8/P7/K1B5 w - - 0 1", "k7/8/8/8/8/8/P7/K1B5 b - - 0 1",
                          "6k1/5p2/4r3/1K6/8/8/8/3Q4 w - - 0 1"}) {
    for (bool flipped : {false, true}) {
      Position pos = position_of(fen);
      if (flipped) pos.mirror();
      EXPECT_EQ(evaluate(pos, pos.side_to_move()), ValueDraw) << fen << (flipped ? " flipped" : "");
    }
  }
}

// Rook against pawn, from the rook's side to move: the rook wins outright when
// its king stands in front of the pawn, or when the weak king is far from both
// the pawn and the rook; a king close to the rook keeps the game in doubt, and
// one beside its pawn near the queening square is close to a draw.
TEST(EndgameRules, RookAgainstPawnWinsOnlyWhereTheRuleSays) {
  struct Case {
    const char* fen;
    Value expected;
  } cases[] = {
      {"7R/8/8/3p4/8/8/3K4/k7 w - - 0 1", 1278 - 3},  // Kd2 in front of d5
      {"k7/8/7R/8/3p4/8/8/7K w - - 0 1", 1278 - 4},   // Ka8 four steps from d4, seven from h6
      // Ka8 two steps from the rook on b6: 200 - 8 x 4 (Kh1-d3) + 8 x 5 (Ka8-d3) + 8 x 3 (d4-d1)
      {"k7/8/1R6/8/3p4/8/8/7K w - - 0 1", 200 - 32 + 40 + 24},
      // The weak king beside its pawn on the pawn's third rank, the strong king four steps
      // away: 80 - 8 x 4; the same king on the pawn's sixth rank does not count as support:
      // 200 - 8 x 4 (Kh8-d4) + 8 x 2 (Kd6-d4) + 8 x 4 (d5-d1).
      {"8/8/7K/8/8/3p4/3k4/R7 w - - 0 1", 80 - 32},
      {"7K/8/3k4/3p4/8/8/8/R7 w - - 0 1", 200 - 32 + 16 + 32},
  };
  for (const Case& c : cases) EXPECT_EQ(evaluate(position_of(c.fen), White), c.expected) << c.fen;
}

// Rook endings with pawns, at the edges of their drawing rules.
TEST(EndgameRules, RookEndingsAtTheEdgesOfTheirRules) {
  struct Case {
    const char* fen;
    ScaleFactor expected;
  } cases[] = {
      // Checks from behind a pawn on the sixth, the weak side to move: the defending rook
      // three files from the pawn holds, two files away it does not.
      {"2k5/8/2P5/8/8/8/5r2/K6R b - - 0 1", ScaleFactorDraw},
      {"2k5/8/2P5/8/8/8/4r3/K6R b - - 0 1", ScaleFactorNone},
      // The weak king in front of a pawn on its fourth rank, on its file: 10.
      {"4r3/8/2k5/8/2P5/8/8/K6R w - - 0 1", 10},
      // Beside the pawn's file, with the strong king more than two steps away: 24 - 2 x 3.
      {"4r3/8/3k4/8/2P5/3K4/8/7R w - - 0 1", 24 - 2 * 3},
      {"4r3/8/3k4/8/2PK4/8/8/7R w - - 0 1", ScaleFactorNone},
      // Two pawns against one, neither passed: the weak king ahead of them within a file of
      // both holds (15 with the pawns on the fourth), two files from one it does not.
      {"r7/6k1/6p1/8/5PP1/8/8/R1K5 w - - 0 1", 15},
      {"r7/8/6pk/8/5PP1/8/8/R1K5 w - - 0 1", ScaleFactorNone},
  };
  for (const Case& c : cases) {
    for (bool flipped : {false, true}) {
      Position pos = position_of(c.fen);
      if (flipped) pos.mirror();
      const ScalingFunction* f = test_tables().endgames.find_scaling(pos.material_signature());
      ASSERT_NE(f, nullptr) << c.fen;
      EXPECT_EQ(f->scale(pos), c.expected) << c.fen << (flipped ? " flipped" : "");
    }
  }
}

}  // namespace
