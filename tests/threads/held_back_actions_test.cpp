// Option actions asked for during a search wait for its end; a later one of
// the same kind replaces an earlier one, so toggling an option many times
// during a search costs one action, not one per toggle.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "board/position.h"
#include "pool_fixture.h"

namespace {

using Kind = WorkerPool::IdleAction;

class HeldBackActions : public PoolSuite<1> {};

TEST_F(HeldBackActions, CollapseToTheLastOfEachKindInTheOrderLastAskedFor) {
  testing::internal::CaptureStdout();
  Position pos;
  pos.set_fen(StartFen, false, worker_pool.main()->eval_tables());
  SearchLimits infinite;
  infinite.infinite = 1;
  start_search(pos, infinite);  // runs until stopped: every action below is held back

  std::vector<std::string> ran;
  const auto ask = [&](Kind kind, const std::string& what) {
    worker_pool.run_when_idle(kind, [&ran, what] { ran.push_back(what); });
  };
  ask(Kind::ThreadOptions, "threads 4");
  for (int toggle = 0; toggle < 20; ++toggle) ask(Kind::HashResize, toggle % 2 ? "hash 1" : "hash 8192");
  EXPECT_EQ(worker_pool.held_back_actions(), 2);
  ask(Kind::HashClear, "clear");
  ask(Kind::EvalWeights, "weights");
  ask(Kind::ThreadOptions, "threads 2");
  ask(Kind::HashClear, "clear");
  EXPECT_EQ(worker_pool.held_back_actions(), 4);
  EXPECT_TRUE(ran.empty());

  worker_pool.stop_search();
  worker_pool.wait_for_search_finished();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(ran, (std::vector<std::string>{"hash 1", "weights", "threads 2", "clear"}));
  EXPECT_EQ(worker_pool.held_back_actions(), 0);
}

}  // namespace
