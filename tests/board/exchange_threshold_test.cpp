#include <gtest/gtest.h>

#include "board/notation.h"
#include "board_fixture.h"

namespace {

// A threshold bars the exchanges that stop on our side below it, never the
// opponent's: after Qxd5 cxd5 the opponent is 1251 up, below the rook's 1270
// asked for, and still the queen is lost.
TEST(ExchangeThreshold, AppliesToOurStopsOnly) {
  // clang-format off
  struct Case { const char* fen; const char* move; Value threshold; Value expected; } cases[] = {
      {"4k3/8/2p5/3r4/8/8/8/3QK3 w - - 0 1", "d1d5", 1270, 1270 - 2521},  // queen takes a defended rook
      {"4k3/8/2p5/3r4/8/8/8/3QK3 w - - 0 1", "d1d5", 0, 1270 - 2521},
      {"4k3/8/8/3r4/8/8/8/3QK3 w - - 0 1", "d1d5", 1270, 1270},          // undefended: the rook is won
  };
  // clang-format on
  for (const Case& c : cases) {
    const Position pos = position_from(c.fen);
    EXPECT_EQ(pos.exchange_value(uci_to_move(pos, c.move), c.threshold), c.expected)
        << c.fen << " " << c.move << " threshold " << c.threshold;
  }
}

}  // namespace
