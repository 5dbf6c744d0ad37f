#include <gtest/gtest.h>

#include "eval/evaluate.h"
#include "eval_test_support.h"

namespace {

// Evaluating the colour-flipped position with the root colour flipped too must
// give the same value: every term is computed the same way for both colours.
TEST(EvaluationSymmetry, RandomGamesFromBenchPositions) {
  int checked = 0;
  for_each_random_game_position(20261222, 10, [&](const Position& pos) {
    Position mirrored = position_of(pos.to_fen());
    mirrored.mirror();
    for (Color root : {White, Black}) {
      const Value v = evaluate(pos, root);
      ASSERT_EQ(evaluate(mirrored, ~root), v) << pos.to_fen() << " root " << root;
      ++checked;
    }
  });
  EXPECT_GT(checked, 10000);
}

}  // namespace
