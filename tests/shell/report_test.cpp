/*
 * Checks the exact text the engine reports to a chess interface: scores, search progress, best
 * moves, and its name and version. Most tests pass fixed values to a formatter and compare whole
 * strings, so even a changed space fails. One test instead has several threads write to one
 * stream, then reads it back to see whether any block was split. The tests share no fixture and
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/output_lock.h"
#include "search/uci_report.h"
#include "shell/identity.h"

namespace {

TEST(ScoreText, CentipawnsMatesAndBounds) {
  struct Case {
    // A value at or above beta is reported as a lowerbound, one at or below alpha as an
    // upperbound; the infinite window gives neither.
    Value value, alpha, beta;
    const char* text;
  };
  // Centipawn rows fit value * 100 / 198 cut toward zero: 197 gives 99.49, so 99. Mates count
  // moves, not plies: 29997 is 3 plies from 30000, so mate 2.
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
  // Castling is encoded as the king moving to its rook's square; the last argument of
  // best_move_line decides whether h1 or g1 is printed.
  const Move castle = encode_move(Castling, SqE1, SqH1);
  EXPECT_EQ(current_move_line(7, e2e4, 3, false), "info depth 7 currmove e2e4 currmovenumber 3");
  // This count does not fit in 32 bits, so a narrowed node counter would fail here.
  EXPECT_EQ(final_count_line(123456789012ULL, 1), "info nodes 123456789012 time 1");
  EXPECT_EQ(best_move_line(e2e4, encode_move(SqE7, SqE5), false), "bestmove e2e4 ponder e7e5");
  // Without a move to ponder on the ponder part is left out.
  EXPECT_EQ(best_move_line(e2e4, NoMove, false), "bestmove e2e4");
  EXPECT_EQ(best_move_line(castle, NoMove, false), "bestmove e1g1");
  EXPECT_EQ(best_move_line(castle, NoMove, true), "bestmove e1h1");
  EXPECT_EQ(best_move_line(NoMove, NoMove, false), "bestmove (none)");
  EXPECT_EQ(no_legal_moves_line(true), "info depth 0 score mate 0");
  EXPECT_EQ(no_legal_moves_line(false), "info depth 0 score cp 0");
  // With the chances on, a position without moves shows the game's result.
  EXPECT_EQ(no_legal_moves_line(true, true), "info depth 0 score mate 0 wdl 0 0 1000");
  EXPECT_EQ(no_legal_moves_line(false, true), "info depth 0 score cp 0 wdl 0 1000 0");
}

TEST(ReportLines, BlocksFromManyThreadsStayWhole) {
  std::ostringstream out;
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([&out, t] {
      for (int i = 0; i < 200; ++i)
        write_block(out, "line " + std::to_string(t) + "\nsecond " + std::to_string(t));
    });
  // All writers must be joined before the stream is read.
  for (std::thread& w : writers) w.join();
  std::istringstream in(out.str());
  int blocks = 0;
  for (std::string first, second; std::getline(in, first) && std::getline(in, second); ++blocks)
    ASSERT_EQ(second, "second " + first.substr(5)) << "interleaved after " << first;
  // 4 threads times 200 blocks; a lost block shows up here.
  EXPECT_EQ(blocks, 800);
}

TEST(Identity, LabelAndForms) {
  // The date becomes day, month and two-digit year, with the padding space of a one-digit day
  // turned into 0.
  EXPECT_EQ(version_text("", "Mar  5 2014"), "050314");
  EXPECT_EQ(version_text("", "Dec 31 2026"), "311226");
  EXPECT_EQ(version_text("", "Jan 10 2000"), "100100");
  EXPECT_EQ(version_text("2.1", "Jan 10 2000"), "2.1");

  // Computed, not spelled out, because __DATE__ changes with the day of the build.
  std::string label = version_text(VersionLabel, __DATE__);
  EXPECT_EQ(engine_identity(false), "Ormolith " + label + " 64 SSE4.2 by Velkrand");
  EXPECT_EQ(engine_identity(true), "Ormolith " + label + " 64 SSE4.2\nid author Velkrand");
}

}  // namespace
