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
      set_root_color(pos.side_to_move());
      EXPECT_EQ(evaluate(pos), ValueDraw) << fen << (flipped ? " flipped" : "");
    }
  }
}

}  // namespace
