#include "eval/kpk_bitbase.h"

#include <gtest/gtest.h>

#include "board/bitboard.h"
#include "eval_test_support.h"

namespace {

struct KpkCase {
  Square white_king, pawn, black_king;
  Color side_to_move;
  bool win;
};

TEST(KpkBitbase, KnownPositions) {
  test_tables();
  // clang-format off
  const KpkCase cases[] = {
    {SqD6, SqD5, SqD8, White, true},   // king in front on the sixth: wins with either side to move
    {SqD6, SqD5, SqD8, Black, true},
    {SqA1, SqD7, SqA8, White, true},   // promotes at once, the black king is too far
    {SqA1, SqD7, SqE7, White, false},  // promotes, but the black king takes the queen
    {SqB6, SqA7, SqA8, Black, false},  // stalemate
    {SqH1, SqE2, SqE4, White, false},  // the black king holds the pawn
    {SqE1, SqA4, SqA6, Black, false},
  };
  // clang-format on
  for (const KpkCase& c : cases)
    EXPECT_EQ(kpk_is_win(c.white_king, c.pawn, c.black_king, c.side_to_move), c.win)
        << c.white_king << " " << c.pawn << " " << c.black_king << " " << c.side_to_move;
}

TEST(KpkBitbase, PawnDoubleStepsFromTheSecondRankButNotPastAKing) {
  test_tables();
  // clang-format off
  const KpkCase cases[] = {
    {SqA1, SqA2, SqG5, White, true},   // a2-a4 outruns the king; a single step would not
    {SqA1, SqA2, SqD2, White, true},
    {SqH2, SqA2, SqC1, Black, true},   // Kb2 attacks it, a2-a4 escapes
    {SqB5, SqB2, SqB3, White, false},  // the king in front: no jump past it to b4
    {SqC5, SqB2, SqB3, White, false},
    {SqA5, SqA2, SqA3, White, false},
  };
  // clang-format on
  for (const KpkCase& c : cases)
    EXPECT_EQ(kpk_is_win(c.white_king, c.pawn, c.black_king, c.side_to_move), c.win)
        << c.white_king << " " << c.pawn << " " << c.black_king << " " << c.side_to_move;
}

TEST(KpkBitbase, RookPawnWithKingOnQueeningSquareNeverWins) {
  test_tables();
  for (Square pawn = SqA2; pawn <= SqA7; pawn += 8)
    for (Square wk = SqA1; wk <= SqH8; ++wk)
      for (Color stm : {White, Black})
        EXPECT_FALSE(kpk_is_win(wk, pawn, SqA8, stm)) << wk << " " << pawn << " " << stm;
}

TEST(KpkBitbase, AdjacentKingsAreNeverWins) {
  test_tables();
  for (Square wk = SqA1; wk <= SqH8; ++wk)
    for (Square bk = SqA1; bk <= SqH8; ++bk) {
      if (square_distance[wk][bk] > 1) continue;
      for (File f = FileA; f <= FileD; ++f)
        for (Rank r = Rank2; r <= Rank7; ++r)
          for (Color stm : {White, Black}) EXPECT_FALSE(kpk_is_win(wk, make_square(f, r), bk, stm));
    }
}

}  // namespace
