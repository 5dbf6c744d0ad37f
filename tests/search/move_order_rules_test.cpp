#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "board/notation.h"
#include "board/position.h"
#include "search/move_order.h"

namespace {

std::vector<Move> drained(MoveOrderer& orderer) {
  std::vector<Move> out;
  for (Move m; (m = orderer.next_move()) != NoMove;) out.push_back(m);
  return out;
}

// An en passant capture that a pawn takes back is an even exchange: it comes
// with the good captures, first, not behind the quiet moves.
TEST(MoveOrderRules, EvenExchangeIsAGoodCapture) {
  init_board();
  Position pos;
  pos.set_fen("4k3/2p5/8/3pP3/8/8/8/4K3 w - d6 0 2", false, nullptr);
  const Move ep = uci_to_move(pos, "e5d6");
  ASSERT_EQ(pos.exchange_value(ep), 0);
  const HistoryTable history;
  const Move none[2] = {NoMove, NoMove};
  MoveOrderer orderer(pos, NoMove, 4, history, none, none);
  EXPECT_EQ(drained(orderer).front(), ep);
}

// Quiet moves with a positive history come in the order of their history,
// whichever of them the generator lists first.
TEST(MoveOrderRules, QuietMovesWithHistoryComeBestFirst) {
  init_board();
  Position pos;
  pos.set_fen("4k3/8/8/8/8/8/P7/4K3 w - - 0 1", false, nullptr);
  const std::array<const char*, 3> moves = {"a2a3", "e1d2", "e1f1"};
  std::array<int, 3> values = {10, 20, 30};
  const Move none[2] = {NoMove, NoMove};
  do {
    HistoryTable history;
    std::vector<std::pair<int, Move>> want;
    for (int i = 0; i < 3; ++i) {
      const Move m = uci_to_move(pos, moves[i]);
      history.update(pos.moved_piece(m), to_square(m), values[i]);
      want.emplace_back(values[i], m);
    }
    std::sort(want.rbegin(), want.rend());
    MoveOrderer orderer(pos, NoMove, 4, history, none, none);
    const std::vector<Move> got = drained(orderer);
    ASSERT_GE(got.size(), 3u);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(got[i], want[i].second) << values[0] << " " << values[1] << " " << values[2] << " at " << i;
  } while (std::next_permutation(values.begin(), values.end()));
}

}  // namespace
