#include "search/time_budget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "board/position.h"
#include "search/root_search.h"
#include "search/search_options.h"
#include "shell/go_limits.h"
#include "threads/pool.h"
#include "threads/pool_fixture.h"

TEST(TimeBudget, BudgetsUnderDefaultOptions) {
  struct Case {
    int time, inc, movestogo, ply;
    bool ponder;
    int optimum, maximum;
  };
  const Case cases[] = {
      {60000, 0, 0, 0, true, 1220, 6118},
      {60000, 0, 0, 0, false, 976, 6118},
      {60000, 1000, 0, 40, false, 2483, 15052},
      {1000, 0, 1, 0, true, 930, 930},  // the ponder bonus is capped by the maximum
      {300000, 0, 40, 20, false, 6356, 39366},
      {0, 0, 0, 0, true, 0, 0},
      {-50, 0, 0, 0, false, -50, -50},  // an overdrawn clock stops at once
  };
  for (const Case& c : cases) {
    TimeOptions options;
    options.ponder = c.ponder;
    TimeBudget budget;
    budget.init({c.time, c.inc, c.movestogo}, c.ply, options);
    EXPECT_EQ(budget.optimum_time(), c.optimum)
        << c.time << "+" << c.inc << "/" << c.movestogo << " ply " << c.ply;
    EXPECT_EQ(budget.maximum_time(), c.maximum)
        << c.time << "+" << c.inc << "/" << c.movestogo << " ply " << c.ply;
    EXPECT_EQ(budget.unstable_pv_extra_time(), 0);
  }
}

TEST(TimeBudget, ImportanceTableFallsToOneAndLatePliesUseTheLastEntry) {
  EXPECT_EQ(move_importance(0), 7780);
  EXPECT_EQ(move_importance(19), 7780);
  EXPECT_EQ(move_importance(505), 1);
  EXPECT_EQ(move_importance(4000), 1);
  for (int ply = 1; ply < 512; ++ply) ASSERT_LE(move_importance(ply), move_importance(ply - 1)) << ply;

  TimeOptions options;
  TimeBudget at511, at900;
  at511.init({60000, 500, 0}, 511, options);
  at900.init({60000, 500, 0}, 900, options);
  EXPECT_EQ(at511.optimum_time(), at900.optimum_time());
  EXPECT_EQ(at511.maximum_time(), at900.maximum_time());
}

TEST(TimeBudget, InstabilityStretchesTheAvailableTime) {
  TimeOptions options;
  options.ponder = false;
  TimeBudget budget;
  budget.init({60000, 0, 0}, 0, options);  // optimum 976
  budget.pv_instability(1.5);
  EXPECT_EQ(budget.unstable_pv_extra_time(), 1045);  // trunc(1.5 * 976 / 1.4)
  EXPECT_EQ(budget.available_time(), 976 + 1045);
  budget.init({60000, 0, 0}, 0, options);
  EXPECT_EQ(budget.available_time(), 976);
}

TEST(TimeBudget, IterationEndRule) {
  TimeOptions options;
  options.ponder = false;
  struct Case {
    const char* name;
    IterationEndState state;
    IterationVerdict verdict;
    int extra_time;
  };
  // Budget: optimum 976; 62% of it is 605, a fifth is 195.
  const Case cases[] = {
      {"early, stable", {10, 30, 0.0, 1, 20, 500}, IterationVerdict::Continue, 0},
      {"at 62%", {10, 30, 0.0, 1, 20, 605}, IterationVerdict::Continue, 0},
      {"past 62%", {10, 30, 0.0, 1, 20, 606}, IterationVerdict::Stop, 0},
      {"instability buys time", {10, 30, 1.0, 1, 20, 606}, IterationVerdict::Continue, 697},
      {"no instability below depth 5", {4, 30, 1.0, 1, 20, 606}, IterationVerdict::Stop, 0},
      {"instability up to depth 49", {49, 30, 1.0, 1, 20, 606}, IterationVerdict::Continue, 697},
      {"no instability from depth 50", {50, 30, 1.0, 1, 20, 606}, IterationVerdict::Stop, 0},
      {"no instability with MultiPV", {10, 30, 1.0, 2, 20, 606}, IterationVerdict::Stop, 0},
      {"easy move", {12, 30, 0.0, 1, 20, 196}, IterationVerdict::VerifyEasyMove, 0},
      {"easy move too early", {12, 30, 0.0, 1, 20, 195}, IterationVerdict::Continue, 0},
      {"single reply is easy at once", {12, 30, 0.0, 1, 1, 0}, IterationVerdict::VerifyEasyMove, 0},
      {"easy move needs depth 12", {11, 30, 0.0, 1, 1, 0}, IterationVerdict::Continue, 0},
      {"easy move needs no recent change", {12, 30, 1e-9, 1, 1, 0}, IterationVerdict::Continue, 0},
      {"not when being mated", {12, -29900, 0.0, 1, 1, 0}, IterationVerdict::Continue, 0},
      {"mated score limit", {12, -29899, 0.0, 1, 1, 0}, IterationVerdict::VerifyEasyMove, 0},
      {"not with MultiPV", {12, 30, 0.0, 2, 1, 0}, IterationVerdict::Continue, 0},
  };
  for (const Case& c : cases) {
    TimeBudget budget;
    budget.init({60000, 0, 0}, 0, options);
    EXPECT_EQ(iteration_end_verdict(budget, c.state), c.verdict) << c.name;
    EXPECT_EQ(budget.unstable_pv_extra_time(), c.extra_time) << c.name;
  }
  EXPECT_EQ(easy_move_alpha(100), -297);
  EXPECT_EQ(easy_move_beta(100), -296);
  EXPECT_EQ(easy_move_depth(12), 18);
  EXPECT_TRUE(easy_move_confirmed(-297, 100));
  EXPECT_FALSE(easy_move_confirmed(-296, 100));
}

TEST(TimeBudget, TimerStopsPastTheHardLimitOrStuckOnTheFirstMove) {
  TimeOptions options;
  options.ponder = false;
  TimeBudget budget;
  budget.init({60000, 0, 0}, 0, options);  // optimum 976, maximum 6118
  struct Case {
    int64_t elapsed;
    bool first_root_move, failed_low;
    bool stop;
  };
  const Case cases[] = {
      {6108, false, false, false}, {6109, false, false, true}, {977, true, false, true},
      {976, true, false, false},   {977, true, true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(no_more_time(budget, c.elapsed, c.first_root_move, c.failed_low), c.stop) << c.elapsed;
}

// The timer's limit test: a used-up move time or node limit stops the search,
// one with room left does not, and nothing stops a pondering search.
TEST(TimeBudget, TimerStopsOnUsedUpMoveTimeOrNodesButNotWhilePondering) {
  struct Case {
    int movetime, nodes, ponder;
    int64_t elapsed;
    bool stop;
  };
  const Case cases[] = {
      {1000, 0, 0, 5000, true}, {1000000, 0, 0, 0, false}, {0, 500, 0, 0, true},
      {0, 501, 0, 0, false},    {1000, 0, 1, 5000, false}, {0, 500, 1, 0, false},
  };
  for (const Case& c : cases) {
    RootSearch search;
    search.limits.movetime = c.movetime;
    search.limits.nodes = c.nodes;
    search.signals.pondering = c.ponder;
    search.start_time = now_ms() - c.elapsed;
    check_time(search, [] { return uint64_t(500); });
    EXPECT_EQ(bool(search.signals.stop), c.stop) << c.movetime << " " << c.nodes << " " << c.ponder;
  }
}

// Clocks as a GUI may send them, read from a `go` line (which saturates them)
// into the budget: a long clock is never planned shorter than a one-hour one,
// and no clock gives a negative or inverted budget.
TEST(TimeBudget, ExtremeClocksGiveSaneBudgets) {
  init_board();
  Position pos;
  pos.set_fen(StartFen, false, nullptr);
  const char* const values[] = {"0",          "-1",          "-2147483648",          "2147483647",
                                "2147483648", "-2147483649", "100000000000000000000"};
  const std::vector<std::string> incs = {
      "", "1000", "0", "-1", "2147483647", "2147483648", "100000000000000000000"};
  const TimePoint OneHour = 3600000;
  for (const char* time : values)
    for (const std::string& inc : incs)
      for (const char* movestogo : {"", "1", "50"})
        for (bool ponder : {true, false}) {
          std::string line = std::string(*movestogo ? "movestogo " : "") + movestogo + " wtime " + time;
          if (!inc.empty()) line += " winc " + inc;
          SCOPED_TRACE(line + (ponder ? " (Ponder)" : ""));
          std::istringstream tokens(line);
          SearchLimits limits;
          std::vector<Move> searchmoves;
          read_go_limits(tokens, pos, limits, searchmoves);
          TimeOptions options;
          options.ponder = ponder;
          TimeBudget budget, one_hour;
          budget.init({limits.time[White], limits.inc[White], limits.movestogo}, 0, options);
          one_hour.init({OneHour, 0, limits.movestogo}, 0, options);

          EXPECT_GE(budget.optimum_time(), 0);
          EXPECT_LE(budget.optimum_time(), budget.maximum_time());
          EXPECT_LE(budget.maximum_time(), std::max<TimePoint>(limits.time[White], 0));
          if (limits.time[White] >= OneHour) {
            EXPECT_GE(budget.optimum_time(), one_hour.optimum_time());
            EXPECT_GE(budget.maximum_time(), one_hour.maximum_time());
            // A second into the search there is time left for the iteration end and the timer.
            EXPECT_EQ(iteration_end_verdict(budget, {10, 30, 0.0, 1, 20, 1000}), IterationVerdict::Continue);
            EXPECT_FALSE(no_more_time(budget, 1000, true, false));
          }
        }
}

// More moves to go than the planning horizon of 50 plan as 50: the budget is
// the same as for 50 to go, and as for a sudden-death clock.
TEST(TimeBudget, MovesToGoPastTheHorizonPlanLikeTheHorizon) {
  struct Case {
    int time, inc, ply;
  };
  const Case cases[] = {{60000, 0, 0}, {300000, 2000, 30}, {5000, 100, 80}};
  for (const Case& c : cases) {
    TimeOptions options;
    TimeBudget at50, beyond, sudden_death;
    at50.init({c.time, c.inc, 50}, c.ply, options);
    sudden_death.init({c.time, c.inc, 0}, c.ply, options);
    for (const int movestogo : {51, 80, 1000}) {
      beyond.init({c.time, c.inc, movestogo}, c.ply, options);
      EXPECT_EQ(beyond.optimum_time(), at50.optimum_time()) << c.time << "/" << movestogo;
      EXPECT_EQ(beyond.maximum_time(), at50.maximum_time()) << c.time << "/" << movestogo;
      EXPECT_EQ(beyond.optimum_time(), sudden_death.optimum_time()) << c.time << "/" << movestogo;
    }
  }
  TimeBudget budget;
  budget.init({60000, 0, 1000}, 0, TimeOptions{});
  EXPECT_EQ(budget.optimum_time(), 1220);  // as in the default table above
}

namespace {

class RootTimeBudget : public PoolSuite<4> {};

// A search plans with the clock of the side to move: its own time and its own
// increment, whatever the other side's are.
TEST_F(RootTimeBudget, SearchPlansWithTheSideToMovesClock) {
  struct Case {
    const char* fen;
    int time, inc;  // of the side to move; the other side has 20000 + 0
  };
  const Case cases[] = {
      {StartFen, 60000, 3000},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", 45000, 5000},
  };
  for (const Case& c : cases) {
    Position pos;
    pos.set_fen(c.fen, false, worker_pool.main()->eval_tables());
    const Color us = pos.side_to_move();
    SearchLimits limits;
    limits.depth = 1;  // the budget is set even when the clock does not stop the search
    limits.time[us] = c.time, limits.inc[us] = c.inc;
    limits.time[~us] = 20000, limits.inc[~us] = 0;
    testing::internal::CaptureStdout();
    start_search(pos, limits);
    worker_pool.wait_for_search_finished();
    testing::internal::GetCapturedStdout();
    TimeBudget expected;
    expected.init({c.time, c.inc, 0}, pos.game_ply(), SearchOptions{}.time);
    EXPECT_EQ(last_search().time_budget.optimum_time(), expected.optimum_time()) << c.fen;
    EXPECT_EQ(last_search().time_budget.maximum_time(), expected.maximum_time()) << c.fen;
  }
}

}  // namespace

// Every entry of the importance table counts (most show in no budget above): its
// sum and its sum weighted by ply + 1, from the published table.
TEST(TimeBudget, ImportanceTableIsThePublishedOne) {
  long long sum = 0, weighted = 0;
  for (int ply = 0; ply < 512; ++ply) {
    sum += move_importance(ply);
    weighted += (ply + 1LL) * move_importance(ply);
  }
  EXPECT_EQ(sum, 872240);
  EXPECT_EQ(weighted, 61735435);
}
