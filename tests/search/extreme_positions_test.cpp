// Lopsided but legal positions (many queens, nearly every move a stalemate)
// searched to every small depth and under a clock, and mate limits from the
// extremes of what a `go` line can carry. Each search must end with a legal
// move, and mate at once where it can.

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/movegen.h"
#include "board/position.h"
#include "search/root_search.h"
#include "shell/go_limits.h"
#include "threads/pool.h"
#include "threads/pool_fixture.h"

namespace {

struct ExtremeCase {
  const char* fen;
  bool mate_in_one;
};

// Each is searched as given and colour-flipped.
const ExtremeCase Cases[] = {
    // Nine queens: the evaluation passes any limit, and most moves stalemate.
    {"R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1", true},
    // Nine queens against the bare king.
    {"7k/8/5K2/8/8/8/QQQQ4/QQQQQ3 w - - 0 1", true},
    // Eight queens and two rooks shut in; the side far behind mates on the back rank.
    {"6k1/1R3ppp/8/8/8/PPPPP3/qqrqN3/qqrqB2K w - - 0 1", true},
    // Seven queens a side.
    {"qqq1k1qq/qqq5/8/8/8/8/QQQ5/QQQ1K1QQ w - - 0 1", false},
    // Six pawns on the seventh: a queen or rook mates, a minor piece or the king stalemates.
    {"k7/2PPPPPP/1K6/8/8/8/8/8 w - - 0 1", true},
};

bool mates(Position& pos, Move m) {
  PositionState st;
  pos.make_move(m, st);
  const bool mate = pos.in_check() && LegalMoveList(pos).size() == 0;
  pos.unmake_move(m);
  return mate;
}

bool has_mate_in_one(Position& pos) {
  for (const ScoredMove& m : LegalMoveList(pos))
    if (mates(pos, m.move)) return true;
  return false;
}

class ExtremePositions : public PoolSuite<8> {
 protected:
  void SetUp() override { testing::internal::CaptureStdout(); }
  void TearDown() override {
    worker_pool.wait_for_search_finished();
    testing::internal::GetCapturedStdout();
  }

  Position position(const std::string& fen, bool flipped) {
    Position pos;
    pos.set_fen(fen, false, worker_pool.main()->eval_tables());
    if (flipped) pos.mirror();
    return pos;
  }

  // Runs the search to its end; one that outlives the guard is stopped and fails.
  Move search(const Position& pos, const SearchLimits& limits) {
    start_search(pos, limits);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (worker_pool.search_running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (worker_pool.search_running()) {
      ADD_FAILURE() << "the search did not end: " << pos.to_fen();
      worker_pool.stop_search();
    }
    worker_pool.wait_for_search_finished();
    return last_search().root_moves[0].pv[0];
  }

  // A legal move, and a mate when there is a mate in one.
  void expect_sound(Position& pos, Move best, bool mate_in_one, const std::string& what) {
    ASSERT_TRUE(LegalMoveList(pos).contains(best)) << what << ": " << pos.to_fen();
    if (!mate_in_one) return;
    EXPECT_TRUE(mates(pos, best)) << what << ": " << pos.to_fen();
    EXPECT_EQ(last_search().root_moves[0].score, mate_in(2)) << what << ": " << pos.to_fen();
  }
};

TEST_F(ExtremePositions, EveryDepthAndAClockEndWithASoundMove) {
  for (const ExtremeCase& c : Cases)
    for (const bool flipped : {false, true}) {
      Position pos = position(c.fen, flipped);
      const Color waiting = ~pos.side_to_move();
      ASSERT_FALSE(pos.attackers_of(pos.king_square(waiting)) & pos.pieces(pos.side_to_move())) << c.fen;
      ASSERT_EQ(has_mate_in_one(pos), c.mate_in_one) << c.fen;
      for (int depth = 1; depth <= 8; ++depth) {
        SearchLimits limits;
        limits.depth = depth;
        expect_sound(pos, search(pos, limits), c.mate_in_one, "depth " + std::to_string(depth));
        if (HasFailure()) return;  // one stuck search is enough to show
      }
      SearchLimits clock;
      clock.movetime = 100;
      expect_sound(pos, search(pos, clock), c.mate_in_one, "movetime 100");
    }
}

// A mate limit is read within 1 to 50 moves; below 1 it is no limit (and the
// search, with no clock given, answers at once). Each is answered, and a mate
// search of the mate in one stops on the mate.
TEST_F(ExtremePositions, MateLimitsFromTheEdgesOfTheNumbers) {
  struct Case {
    const char* go;
    int mate;
  };
  const Case cases[] = {
      {"mate 0", 0},           {"mate -1", 0},          {"mate -2147483649", 0}, {"mate -2147483648", 0},
      {"mate 2147483648", 50}, {"mate 2147483647", 50}, {"mate 51", 50},         {"mate 1", 1}};
  for (const Case& c : cases)
    for (const char* fen : {Cases[0].fen, StartFen}) {
      Position pos = position(fen, false);
      SearchLimits limits;
      std::vector<Move> searchmoves;
      std::istringstream line(c.go);
      read_go_limits(line, pos, limits, searchmoves);
      EXPECT_EQ(limits.mate, c.mate) << c.go;
      const bool mating = fen == Cases[0].fen;
      if (!mating && limits.mate) continue;  // a mate search of the opening runs until stopped
      expect_sound(pos, search(pos, limits), mating && limits.mate, c.go);
      if (HasFailure()) return;
    }
}

}  // namespace
