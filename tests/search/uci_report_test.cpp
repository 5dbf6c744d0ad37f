/*
 * Pins the exact text of UCI output lines by calling the formatting functions with fixed values
 * and comparing whole strings, so a change in spacing or word order fails here. No search or board
 * is set up.
 */
#include "search/uci_report.h"

#include <gtest/gtest.h>

namespace {

TEST(ScoreText, CentipawnsMatesAndBounds) {
  struct Case {
    Value value, alpha, beta;
    const char* text;
  };
  // Centipawns fit value * 100 / 198 cut toward zero: 29899 gives 15100.5, so 15100. From 29900 up
  // the score counts moves to mate, (30000 - value + 1) / 2, so 29997 gives 2. A value equal to
  // alpha or beta already counts as a bound.
  const Case cases[] = {
      {0, -ValueInfinite, ValueInfinite, "cp 0"},
      {197, -ValueInfinite, ValueInfinite, "cp 99"},
      {-197, -ValueInfinite, ValueInfinite, "cp -99"},
      {29899, -ValueInfinite, ValueInfinite, "cp 15100"},
      {-29899, -ValueInfinite, ValueInfinite, "cp -15100"},
      {29900, -ValueInfinite, ValueInfinite, "mate 50"},
      {29999, -ValueInfinite, ValueInfinite, "mate 1"},
      {29998, -ValueInfinite, ValueInfinite, "mate 1"},
      {29997, -ValueInfinite, ValueInfinite, "mate 2"},
      {-29998, -ValueInfinite, ValueInfinite, "mate -1"},
      {-30000, -ValueInfinite, ValueInfinite, "mate 0"},
      {50, -10, 50, "cp 25 lowerbound"},
      {-10, -10, 50, "cp -5 upperbound"},
      {20, 20, 20, "cp 10 lowerbound"},  // both bounds hit: lower wins
      {29999, 0, 100, "mate 1 lowerbound"},
      {10, -10, 50, "cp 5"},
  };
  for (const Case& c : cases) EXPECT_EQ(score_text(c.value, c.alpha, c.beta), c.text) << c.value;
  EXPECT_EQ(score_text(ValueInfinite - 2), "mate 1");  // the defaults never give a bound
}

TEST(ReportLines, Formats) {
  const Move e2e4 = encode_move(SqE2, SqE4);
  const Move castle = encode_move(Castling, SqE1, SqH1);
  EXPECT_EQ(current_move_line(7, e2e4, 3, false), "info depth 7 currmove e2e4 currmovenumber 3");
  // A node count too large for 32 bits must print in full.
  EXPECT_EQ(final_count_line(123456789012ULL, 1), "info nodes 123456789012 time 1");
  EXPECT_EQ(best_move_line(e2e4, encode_move(SqE7, SqE5), false), "bestmove e2e4 ponder e7e5");
  // Without a move to ponder on the ponder part is left out.
  EXPECT_EQ(best_move_line(e2e4, NoMove, false), "bestmove e2e4");
  // Castling is encoded as the king moving to its rook's square, h1; the last argument selects
  // whether that square or the king's real destination, g1, is printed.
  EXPECT_EQ(best_move_line(castle, NoMove, false), "bestmove e1g1");
  EXPECT_EQ(best_move_line(castle, NoMove, true), "bestmove e1h1");
  EXPECT_EQ(best_move_line(NoMove, NoMove, false), "bestmove (none)");
  EXPECT_EQ(no_legal_moves_line(true), "info depth 0 score mate 0");
  EXPECT_EQ(no_legal_moves_line(false), "info depth 0 score cp 0");
  // With the chances on, a position without moves shows the game's result.
  EXPECT_EQ(no_legal_moves_line(true, true), "info depth 0 score mate 0 wdl 0 0 1000");
  EXPECT_EQ(no_legal_moves_line(false, true), "info depth 0 score cp 0 wdl 0 1000 0");
}

}  // namespace
