#include <gtest/gtest.h>

#include "eval/pawns.h"
#include "eval_test_support.h"

namespace {

// The shelter counts up to the king's own fourth rank and stops there. Without
// pawns near it the king pays for three bare files (263 - 3 x 100); the eg part
// is the king's distance to its nearest pawn (a2, six steps from g4 and g5).
TEST(KingShelterEdge, CountsOnTheFourthRankAndNotTheFifthForEitherColour) {
  struct Case {
    const char* fen;
    PhaseScore expected;
  } cases[] = {
      {"4k3/8/8/8/6K1/8/P7/8 w - - 0 1", make_score(263 - 300, -16 * 6)},
      {"4k3/8/8/6K1/8/8/P7/8 w - - 0 1", make_score(0, -16 * 6)},
  };
  for (const Case& c : cases) {
    for (Color side : {White, Black}) {
      Position pos = position_of(c.fen);
      if (side == Black) pos.mirror();
      PawnEntry* e = test_tables().pawns.probe(pos);
      EXPECT_EQ(e->king_safety(pos, side, pos.king_square(side)), c.expected) << c.fen << " side " << side;
    }
  }
}

}  // namespace
