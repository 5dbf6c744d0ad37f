#include "diag/perft.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/position.h"

namespace {

struct SuiteLine {
  bool chess960;
  std::string fen;
  std::vector<uint64_t> counts;  // depth 1, 2, ...
};

// Lines read "mode ; FEN ; count count ..."; '#' starts a comment.
std::vector<SuiteLine> read_suite() {
  std::ifstream in(std::string(ORMOLITH_TEST_DATA) + "/perft-suite.txt");
  std::vector<SuiteLine> suite;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t a = line.find(';'), b = line.find(';', a + 1);
    if (b == std::string::npos) continue;
    SuiteLine entry;
    entry.chess960 = line.substr(0, a).find("960") != std::string::npos;
    entry.fen = line.substr(a + 1, b - a - 1);
    entry.fen = entry.fen.substr(entry.fen.find_first_not_of(' '));
    entry.fen = entry.fen.substr(0, entry.fen.find_last_not_of(' ') + 1);
    std::istringstream counts(line.substr(b + 1));
    for (uint64_t n; counts >> n;) entry.counts.push_back(n);
    suite.push_back(entry);
  }
  return suite;
}

// Runs every count of the suite up to max_depth plies, skipping counts above max_leaves.
void check_suite(size_t max_depth, uint64_t max_leaves) {
  init_board();
  const auto suite = read_suite();
  ASSERT_GE(suite.size(), 13u);
  for (const SuiteLine& entry : suite) {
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

}  // namespace
