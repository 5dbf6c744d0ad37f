// Whole searches with several threads sharing nodes at split points. Run under
// ThreadSanitizer these are the race and deadlock checks of the parallel search;
// each test passes whatever the machine's speed or core count.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "board/movegen.h"
#include "board/position.h"
#include "pool_fixture.h"
#include "search/root.h"
#include "search/search.h"
#include "search/transposition.h"
#include "threads/pool.h"

namespace {

const char* const Fens[] = {
    StartFen,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 10",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 11",
};

class ParallelSearchTest : public PoolSuite<8> {
 protected:
  void SetUp() override { testing::internal::CaptureStdout(); }
  void TearDown() override {
    worker_pool.wait_for_search_finished();
    output_ = testing::internal::GetCapturedStdout();
  }

  // Threads at a Min Split Depth of 4 plies (the smallest), so even short
  // searches split often.
  static void use_threads(int threads) { worker_pool.read_thread_options(ThreadOptions{threads, 4, 5}); }

  void start(const char* fen, const SearchLimits& limits, bool idle_sleep = false) {
    pos_.set_fen(fen, false, worker_pool.main()->eval_tables());
    SearchOptions options;
    options.idle_threads_sleep = idle_sleep;
    start_search(pos_, limits, {}, options);
  }

  // Runs to the end and checks the answer is one of the position's moves.
  void finish_with_legal_move() {
    worker_pool.wait_for_search_finished();
    EXPECT_TRUE(LegalMoveList(pos_).contains(last_search().root_moves[0].pv[0])) << pos_.to_fen();
  }

  Position pos_;
  std::string output_;
};

SearchLimits limit(int SearchLimits::*field, int value) {
  SearchLimits limits;
  limits.*field = value;
  return limits;
}

TEST_F(ParallelSearchTest, ShortSearchesUnderEveryLimitAndThreadCount) {
  int round = 0;
  for (int threads : {4, 8, 2, 8}) {  // the pool grows and shrinks between searches
    use_threads(threads);
    for (const char* fen : Fens) {
      const bool sleep = ++round % 2 == 0;
      start(fen, limit(&SearchLimits::depth, 7), sleep);
      finish_with_legal_move();
      start(fen, limit(&SearchLimits::nodes, 20000), sleep);
      finish_with_legal_move();
      start(fen, limit(&SearchLimits::movetime, 20), sleep);
      finish_with_legal_move();
    }
  }
}

TEST_F(ParallelSearchTest, StopAndPonderhitAtAnyMoment) {
  // The moments vary from before the first iteration to deep in the search.
  use_threads(8);
  int delay_ms = 0;
  for (const char* fen : Fens)
    for (int i = 0; i < 4; ++i, delay_ms = (delay_ms * 7 + 3) % 40) {
      start(fen, limit(&SearchLimits::infinite, 1), i % 2);
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      worker_pool.stop_search();
      finish_with_legal_move();

      SearchLimits ponder;
      ponder.ponder = 1;
      ponder.movetime = 30;  // applies once the ponder move is played
      start(fen, ponder, i % 2);
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      worker_pool.ponderhit();
      finish_with_legal_move();
    }
}

TEST_F(ParallelSearchTest, FinalNodeCountIncludesTheHelpersNodes) {
  // The node limit counts every thread's nodes. The timer's running count may
  // count a thread twice while it helps below a split point of its own, so with
  // helpers the search can stop somewhat before the limit; had the helpers' nodes
  // been lost from the final count, it would hold only about one thread's share.
  for (int threads : {1, 4, 8}) {
    use_threads(threads);
    start(Fens[1], limit(&SearchLimits::nodes, 100000));
    finish_with_legal_move();
    EXPECT_GE(last_search().position.node_count(), threads == 1 ? 100000u : 50000u) << threads;
  }
}

// Idle threads join running split points throughout a search: a stop at any
// moment still ends every thread's work, and the search answers once.
TEST_F(ParallelSearchTest, StopDuringLateJoinsLeavesNoThreadSearching) {
  use_threads(8);
  const std::string earlier = testing::internal::GetCapturedStdout();
  testing::internal::CaptureStdout();
  int searches = 0;
  for (const char* fen : Fens)
    for (int delay_ms : {0, 3, 15}) {
      start(fen, limit(&SearchLimits::infinite, 1));
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      worker_pool.stop_search();
      finish_with_legal_move();
      ++searches;
      for (const auto& t : worker_pool.threads) {
        EXPECT_FALSE(t->searching) << t->thread_index;
        EXPECT_EQ(t->split_point_count, 0) << t->thread_index;
      }
    }
  const std::string out = testing::internal::GetCapturedStdout();
  testing::internal::CaptureStdout();
  int answers = 0;
  for (auto at = out.find("bestmove "); at != std::string::npos; at = out.find("bestmove ", at + 1))
    ++answers;
  EXPECT_EQ(answers, searches);
}

TEST_F(ParallelSearchTest, EightThreadsFindTheMate) {
  // 1. Rd8+ Rxd8 2. Rxd8#: mate values must travel through the split points.
  use_threads(8);
  transposition_table.clear();
  start("2r3k1/5ppp/8/8/8/8/3R1PPP/3R2K1 w - - 0 1", limit(&SearchLimits::depth, 8));
  finish_with_legal_move();
  EXPECT_EQ(last_search().root_moves[0].score, mate_in(4));  // the mated node is ply 4, the root ply 1
}

}  // namespace
