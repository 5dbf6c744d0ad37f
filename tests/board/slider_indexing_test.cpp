#include <gtest/gtest.h>

#include <cstdlib>

#include "base/rand64.h"
#include "board/movegen.h"
#include "board_fixture.h"

namespace {

// A ray walk of its own, so that a fault shared by the table builder and the
// lookups cannot hide.
Bitboard walked_attacks(Square s, Bitboard occupied, bool diagonal) {
  static constexpr int Rays[2][4][2] = {{{1, 0}, {-1, 0}, {0, 1}, {0, -1}},
                                        {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}}};
  Bitboard attacks = 0;
  for (const auto& ray : Rays[diagonal]) {
    for (int f = (s & 7) + ray[0], r = (s >> 3) + ray[1]; f >= 0 && f < 8 && r >= 0 && r < 8;
         f += ray[0], r += ray[1]) {
      attacks |= Bitboard(1) << (8 * r + f);
      if (occupied & (Bitboard(1) << (8 * r + f))) break;
    }
  }
  return attacks;
}

// Each test forces one indexing and restores the one chosen at start-up.
class SliderIndexingTest : public testing::TestWithParam<SliderIndexing> {
 protected:
  void SetUp() override {
    init_board();
    chosen_ = slider_indexing;
    select_slider_indexing(GetParam());
    if (GetParam() == SliderIndexing::Pext && !cpu_has_pext()) {
      EXPECT_EQ(slider_indexing, SliderIndexing::Magic) << "no pext here: the magic multiply stays";
      GTEST_SKIP() << "this processor has no pext";
    }
    ASSERT_EQ(slider_indexing, GetParam());
  }
  void TearDown() override { select_slider_indexing(chosen_); }

 private:
  SliderIndexing chosen_ = SliderIndexing::Magic;
};

// Sparse, dense and empty boards on every square: every lookup must equal the walk.
TEST_P(SliderIndexingTest, AttacksEqualTheRayWalkOnEveryOccupancy) {
  Rand64 rng;
  for (int s = 0; s < 64; ++s) {
    for (int i = 0; i < 600; ++i) {
      const Bitboard a = rng.next(), b = rng.next();
      const Bitboard occupied = i == 0 ? 0 : i % 3 == 0 ? a & b : i % 3 == 1 ? a : a | b;
      const Square sq = Square(s);
      ASSERT_EQ(rook_attacks(sq, occupied), walked_attacks(sq, occupied, false)) << s << " " << occupied;
      ASSERT_EQ(bishop_attacks(sq, occupied), walked_attacks(sq, occupied, true)) << s << " " << occupied;
      ASSERT_EQ(queen_attacks(sq, occupied), rook_attacks(sq, occupied) | bishop_attacks(sq, occupied));
    }
  }
  EXPECT_EQ(rook_attacks(SqA1, squares_of({SqA1, SqA4, SqD1})),
            squares_of({SqA2, SqA3, SqA4, SqB1, SqC1, SqD1}));
}

// Move generation sees the same attacks: legal move counts of positions whose
// sliders pin, check and are blocked.
TEST_P(SliderIndexingTest, LegalMoveCountsAgree) {
  EXPECT_EQ(std::string(slider_indexing_name()), GetParam() == SliderIndexing::Pext ? "pext" : "magic");
  const struct {
    const char* fen;
    int moves;
  } cases[] = {{"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 48},
               {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 14},
               {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 6}};
  for (const auto& c : cases) {
    const Position pos = position_from(c.fen);
    const LegalMoveList moves(pos);
    EXPECT_EQ(moves.size(), std::size_t(c.moves)) << c.fen;
  }
}

INSTANTIATE_TEST_SUITE_P(BothIndexings, SliderIndexingTest,
                         testing::Values(SliderIndexing::Magic, SliderIndexing::Pext),
                         [](const testing::TestParamInfo<SliderIndexing>& info) {
                           return info.param == SliderIndexing::Pext ? "Pext" : "Magic";
                         });

}  // namespace
