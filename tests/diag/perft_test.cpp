#include "diag/perft.h"

#include <gtest/gtest.h>

#include "board/position.h"
#include "support/perft_suite.h"

namespace {

// Runs every count of the suite up to max_depth plies, skipping counts above max_leaves.
void check_suite(size_t max_depth, uint64_t max_leaves) {
  init_board();
  const auto suite = read_perft_suite();
  ASSERT_GE(suite.size(), 13u);
  for (const PerftSuiteLine& entry : suite) {
    Position pos;
    pos.set_fen(entry.fen, entry.chess960, nullptr);
    ASSERT_EQ(pos.to_fen(), entry.fen);
    for (size_t depth = 1; depth <= entry.counts.size() && depth <= max_depth; ++depth) {
      if (entry.counts[depth - 1] > max_leaves) break;
      EXPECT_EQ(perft(pos, Depth(depth) * OnePly), entry.counts[depth - 1])
          << entry.fen << " depth " << depth;
    }
    EXPECT_EQ(pos.to_fen(), entry.fen);
  }
}

TEST(Perft, SuiteToDepthFour) { check_suite(4, UINT64_MAX); }

// Depth 5 of the start position and of every suite line that stays small.
TEST(Perft, SuiteDepthFiveSmallCounts) { check_suite(5, 20000000); }

// The full suite (several hundred million leaves); run with --gtest_also_run_disabled_tests.
TEST(Perft, DISABLED_SuiteFullDepth) { check_suite(99, UINT64_MAX); }

TEST(Perft, MateStalemateAndDepthZero) {
  init_board();
  Position mated, stalemate, start;
  mated.set_fen("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", false, nullptr);
  stalemate.set_fen("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", false, nullptr);
  start.set_fen(StartFen, false, nullptr);
  for (Depth d : {0, 2, 4, 6}) {
    EXPECT_EQ(perft(mated, d), 0u);
    EXPECT_EQ(perft(stalemate, d), 0u);
  }
  EXPECT_EQ(perft(start, 0), 20u);
  EXPECT_EQ(perft(start, OnePly), 20u);
  EXPECT_EQ(perft(start, 3), 400u);  // odd half plies round up to whole plies
}

// A stop already set ends a count of two plies or more before its first move
// (and leaves the position as it was); an unset one changes nothing. One ply is
// generated, never walked, so it always completes.
TEST(Perft, StopEndsTheCountAndSaysSo) {
  init_board();
  struct Case {
    Depth depth;
    bool stop;
    uint64_t leaves;
    bool stopped;
  };
  const Case cases[] = {
      {4 * OnePly, false, 197281, false}, {4 * OnePly, true, 0, true},      {2 * OnePly, true, 0, true},
      {OnePly, true, 20, false},          {3 * OnePly, false, 8902, false},
  };
  for (const Case& c : cases) {
    Position start;
    start.set_fen(StartFen, false, nullptr);
    const SharedValue<bool> stop = c.stop;
    const PerftCount count = perft(start, c.depth, stop);
    EXPECT_EQ(count.leaves, c.leaves) << c.depth << " " << c.stop;
    EXPECT_EQ(count.stopped, c.stopped) << c.depth << " " << c.stop;
    EXPECT_EQ(start.to_fen(), StartFen);
  }
}

}  // namespace
