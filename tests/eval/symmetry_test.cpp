#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "board/movegen.h"
#include "diag/bench.h"
#include "eval/evaluate.h"
#include "eval_test_support.h"

namespace {

// Evaluating the colour-flipped position with the root colour flipped too must
// give the same value: every term is computed the same way for both colours.
TEST(EvaluationSymmetry, RandomGamesFromBenchPositions) {
  std::mt19937 rng(20261222);
  int checked = 0;
  for (const char* fen : BenchPositions) {
    for (int game = 0; game < 10; ++game) {
      Position pos = position_of(fen);
      std::vector<PositionState> states(40);
      for (int ply = 0; ply < 40; ++ply) {
        const LegalMoveList moves(pos);
        if (moves.size() == 0) break;
        pos.make_move(moves.begin()[rng() % moves.size()].move, states[ply]);

        Position mirrored = position_of(pos.to_fen());
        mirrored.mirror();
        for (Color root : {White, Black}) {
          set_root_color(root);
          const Value v = evaluate(pos);
          set_root_color(~root);
          ASSERT_EQ(evaluate(mirrored), v) << pos.to_fen() << " root " << root;
          ++checked;
        }
      }
    }
  }
  EXPECT_GT(checked, 10000);
}

}  // namespace
