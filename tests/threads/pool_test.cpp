#include "threads/pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "eval/eval_tables.h"
#include "pool_fixture.h"
#include "search/root.h"
#include "search/search.h"
#include "search/search_reporter.h"
#include "search/transposition.h"

namespace {

// Bounds the waits for the search thread, so that a fault fails the test
// instead of hanging it.
constexpr int WaitLimitMs = 5000;

// Tells the test when the search has ended its iterations (final_count, where
// it can be held) and when it has answered.
class GatedReporter final : public SearchReporter {
 public:
  void current_move(int, Move, int, bool) override {}
  void iteration(const IterationReport&) override { idle_sleep_in_iterations = worker_pool.idle_sleep; }
  void no_legal_moves(bool, bool) override {}
  void final_count(uint64_t, int64_t) override {
    counted.signal();
    if (hold) release.wait();
  }
  void best_move(Move, Move, bool) override {
    answered.signal();
    if (hold_answer) release.wait();
  }

  bool hold = false, hold_answer = false;
  bool idle_sleep_in_iterations = true;
  AutoResetEvent counted, release, answered;
};

// One pool for the whole program, as in the engine.
class PoolTest : public PoolSuite<4> {
 protected:
  void SetUp() override { worker_pool.read_thread_options(ThreadOptions{}); }

  void start(const std::string& fen, const SearchLimits& limits, const std::vector<Move>& searchmoves = {}) {
    pos_.set_fen(fen, false, worker_pool.main()->eval_tables());
    start_search(pos_, limits, searchmoves);
  }

  void start_gated(GatedReporter& reporter, const SearchLimits& limits, const SearchOptions& options = {}) {
    SearchRequest request;
    request.position.set_fen(StartFen, false, worker_pool.main()->eval_tables());
    request.limits = limits;
    request.options = options;
    request.reporter = &reporter;
    worker_pool.start_thinking(std::move(request));
  }

  // Runs a search of pos to its end; returns what it printed.
  static std::string search_to_end(const Position& pos, const SearchLimits& limits) {
    testing::internal::CaptureStdout();
    start_search(pos, limits);
    worker_pool.wait_for_search_finished();
    return testing::internal::GetCapturedStdout();
  }

  Position pos_;
};

SearchLimits depth_limit(int depth) {
  SearchLimits limits;
  limits.depth = depth;
  return limits;
}

TEST_F(PoolTest, SearchAnswersWithALegalMoveAndTheFinalLines) {
  testing::internal::CaptureStdout();
  start(StartFen, depth_limit(5));
  worker_pool.wait_for_search_finished();
  const std::string out = testing::internal::GetCapturedStdout();
  const size_t line = out.find("info depth 5 seldepth ");
  ASSERT_NE(line, std::string::npos) << out;
  EXPECT_GE(std::stoi(out.substr(line + 22)), 1) << out;  // the deepest ply reached: the root at least
  EXPECT_NE(out.find("\ninfo nodes "), std::string::npos) << out;
  const std::string best = "bestmove " + move_to_uci(last_search().root_moves[0].pv[0], false) + " ponder ";
  EXPECT_NE(out.find(best), std::string::npos) << out;
  EXPECT_TRUE(LegalMoveList(pos_).contains(last_search().root_moves[0].pv[0]));
}

TEST_F(PoolTest, SearchmovesRestrictTheRootMoves) {
  testing::internal::CaptureStdout();
  pos_.set_fen(StartFen, false, worker_pool.main()->eval_tables());
  const std::vector<Move> only{uci_to_move(pos_, std::string("a2a3")),
                               uci_to_move(pos_, std::string("h2h3"))};
  start(StartFen, depth_limit(4), only);
  worker_pool.wait_for_search_finished();
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(last_search().root_moves.size(), 2u);
  EXPECT_TRUE(last_search().root_moves[0].pv[0] == only[0] || last_search().root_moves[0].pv[0] == only[1]);
}

TEST_F(PoolTest, OptionActionsWaitForTheRunningSearch) {
  testing::internal::CaptureStdout();
  SearchLimits infinite;
  infinite.infinite = 1;
  start(StartFen, infinite);
  std::atomic<bool> ran = false;
  worker_pool.run_when_idle(WorkerPool::IdleAction::HashClear, [&] { ran = true; });
  EXPECT_FALSE(ran);  // the search waits for "stop" and nothing stopped it
  EXPECT_TRUE(worker_pool.search_running());
  // Finishing it before a new search stops the infinite one (it reports), then
  // runs the action.
  worker_pool.finish_previous_search();
  EXPECT_TRUE(ran);
  start(StartFen, depth_limit(2));
  worker_pool.wait_for_search_finished();
  const std::string out = testing::internal::GetCapturedStdout();
  size_t first = out.find("bestmove"), second = out.find("bestmove", first + 1);
  EXPECT_NE(first, std::string::npos);
  EXPECT_NE(second, std::string::npos);

  // Without a running search the action runs at once.
  ran = false;
  worker_pool.run_when_idle(WorkerPool::IdleAction::HashClear, [&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST_F(PoolTest, ThreadOptionsResizeThePoolAndSetTheSplitDepth) {
  EXPECT_EQ(worker_pool.size(), 1);  // the default options: one thread
  worker_pool.read_thread_options(ThreadOptions{4, 0, 5});
  ASSERT_EQ(worker_pool.size(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(worker_pool.threads[i]->thread_index, i);
  SearchThread* kept = worker_pool.threads[1].get();
  worker_pool.read_thread_options(ThreadOptions{2, 0, 5});
  ASSERT_EQ(worker_pool.size(), 2);
  EXPECT_EQ(worker_pool.threads[1].get(), kept);

  struct Case {
    int threads, option, expected;
  };
  for (const Case c :
       {Case{2, 0, 8}, Case{7, 0, 8}, Case{8, 0, 14}, Case{1, 3, 8}, Case{1, 6, 12}, Case{1, 12, 24}}) {
    worker_pool.read_thread_options(ThreadOptions{c.threads, c.option, 4});
    EXPECT_EQ(worker_pool.min_split_depth(), c.expected) << c.threads << " " << c.option;
  }
  EXPECT_EQ(worker_pool.max_threads_per_split_point, 4);
  // Left out, the split depth is automatic and a split point takes five threads.
  ThreadOptions eight;
  eight.threads = 8;
  worker_pool.read_thread_options(eight);
  EXPECT_EQ(worker_pool.min_split_depth(), 14);
  EXPECT_EQ(worker_pool.max_threads_per_split_point, 5);

  // With several threads the search still answers.
  pos_.set_fen(StartFen, false, worker_pool.main()->eval_tables());
  EXPECT_NE(search_to_end(pos_, depth_limit(4)).find("bestmove "), std::string::npos);
}

// An action held back by a search runs before one asked for after that search
// has ended, even when nobody has waited for its end in between.
TEST_F(PoolTest, OptionActionsKeepTheirOrderAfterTheSearchEnds) {
  GatedReporter reporter;
  reporter.hold = true;
  start_gated(reporter, depth_limit(1));
  EXPECT_TRUE(reporter.counted.wait_for(WaitLimitMs));
  std::vector<int> order;
  worker_pool.run_when_idle(WorkerPool::IdleAction::HashResize, [&] { order.push_back(1); });
  reporter.release.signal();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitLimitMs);
  while (worker_pool.search_running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  worker_pool.run_when_idle(WorkerPool::IdleAction::ThreadOptions, [&] { order.push_back(2); });
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  worker_pool.wait_for_search_finished();
}

// "stop" while a command waits: halting a search that is still going says so;
// one that has stopped and is ending leaves the stop to what runs next.
TEST_F(PoolTest, HaltStopsOnlyASearchStillGoing) {
  GatedReporter reporter;
  reporter.hold = true;
  SearchLimits infinite;
  infinite.infinite = 1;
  start_gated(reporter, infinite);
  EXPECT_TRUE(worker_pool.halt_running_search());
  EXPECT_TRUE(reporter.counted.wait_for(WaitLimitMs));
  EXPECT_TRUE(worker_pool.search_running());
  EXPECT_FALSE(worker_pool.halt_running_search());
  reporter.release.signal();
  EXPECT_TRUE(reporter.answered.wait_for(WaitLimitMs));
  worker_pool.wait_for_search_finished();
  EXPECT_FALSE(worker_pool.halt_running_search());
}

// A search that ended by its own limit and is giving its answer is past
// halting: a "stop" read ahead then is meant for the search that comes next
// (a GUI's "go infinite" right after), not used up on this one.
TEST_F(PoolTest, HaltLeavesAStopToTheNextSearchOnceTheAnswerIsGiven) {
  GatedReporter reporter;
  reporter.hold_answer = true;
  start_gated(reporter, depth_limit(1));
  EXPECT_TRUE(reporter.answered.wait_for(WaitLimitMs));
  EXPECT_TRUE(worker_pool.search_running());
  EXPECT_FALSE(worker_pool.halt_running_search());
  reporter.release.signal();
  worker_pool.wait_for_search_finished();
}

// A pondering search that has reached its depth waits for the ponderhit, which
// then ends it at once.
TEST_F(PoolTest, PonderhitEndsAPonderSearchWaitingForIt) {
  GatedReporter reporter;
  SearchLimits ponder;
  ponder.ponder = 1;
  ponder.depth = 1;
  start_gated(reporter, ponder);
  EXPECT_TRUE(reporter.counted.wait_for(WaitLimitMs));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitLimitMs);
  while (!last_search().signals.stop_on_ponderhit && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  worker_pool.ponderhit();
  EXPECT_TRUE(reporter.answered.wait_for(WaitLimitMs));
  worker_pool.stop_search();  // ends it in any case
  worker_pool.wait_for_search_finished();
}

// Shut down, the pool holds no thread and no search; started again, it takes
// the options it is given.
TEST_F(PoolTest, RestartsWithItsOptionsAfterEndingEveryThread) {
  worker_pool.exit_pool();
  EXPECT_EQ(worker_pool.size(), 0);
  EXPECT_EQ(worker_pool.main(), nullptr);
  EXPECT_EQ(worker_pool.current_search(), nullptr);
  EXPECT_EQ(worker_pool.timer, nullptr);
  worker_pool.init_pool(ThreadOptions{3, 6, 4});
  EXPECT_EQ(worker_pool.size(), 3);
  EXPECT_EQ(worker_pool.main(), worker_pool.threads[0].get());
  EXPECT_EQ(worker_pool.min_split_depth(), 12);
  EXPECT_EQ(worker_pool.max_threads_per_split_point, 4);
  EXPECT_EQ(worker_pool.nodes_searched(), 0u);  // no search yet
  pos_.set_fen(StartFen, false, worker_pool.main()->eval_tables());
  EXPECT_NE(search_to_end(pos_, depth_limit(3)).find("bestmove "), std::string::npos);
  EXPECT_EQ(worker_pool.nodes_searched(), last_search().position.node_count());
}

// Idle helpers poll during a search that asks them not to sleep, and sleep on
// their event again once it has ended: a signal given to a sleeper is taken by
// the thread itself (a poller would leave it pending).
TEST_F(PoolTest, IdleHelpersSleepOnTheirEventBetweenSearches) {
  worker_pool.read_thread_options(ThreadOptions{2, 0, 5});
  for (const bool sleep : {true, false}) {
    GatedReporter reporter;
    SearchOptions options;
    options.idle_threads_sleep = sleep;
    start_gated(reporter, depth_limit(2), options);
    EXPECT_TRUE(reporter.answered.wait_for(WaitLimitMs));
    worker_pool.wait_for_search_finished();
    EXPECT_EQ(reporter.idle_sleep_in_iterations, sleep);
  }
  // Twice: the first signal may only wake a helper that slept through the
  // search; the second shows whether it went back to sleep.
  AutoResetEvent& wakeup = worker_pool.threads[1]->wakeup;
  for (int round = 0; round < 2; ++round) {
    wakeup.signal();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitLimitMs);
    bool taken = false;
    while (!taken && std::chrono::steady_clock::now() < deadline) {
      taken = !wakeup.wait_for(0);
      if (!taken) {
        wakeup.signal();  // the test took it back: give it again
        std::this_thread::yield();
      }
    }
    ASSERT_TRUE(taken) << round;
  }
}

// The search evaluates on the main thread's tables, whatever tables the
// caller's position uses: the caller may go on using its own meanwhile.
// The busy share: a lone main thread never waits for work; with helpers the
// time with work is some part of every thread's time.
TEST_F(PoolTest, ThreadUseCoversEverySearchThread) {
  pos_.set_fen(StartFen, false, worker_pool.main()->eval_tables());
  for (const int threads : {1, 4}) {
    worker_pool.read_thread_options(ThreadOptions{threads, 4, 5});
    search_to_end(pos_, depth_limit(9));
    const ThreadUse use = worker_pool.thread_use();
    EXPECT_EQ(use.threads, threads);
    EXPECT_GT(use.thread_us, 0);
    EXPECT_GE(use.busy_us, 0);
    if (threads == 1)
      EXPECT_EQ(use.busy_us, use.thread_us);
    else
      EXPECT_LE(use.busy_us, use.thread_us);
  }
}

// At depth 1 nothing is deep enough to share: the helpers wait the whole
// search, so the threads were busy exactly the main thread's share.
TEST_F(PoolTest, HelpersWaitingTheWholeSearchCountAsIdle) {
  worker_pool.read_thread_options(ThreadOptions{4, 0, 5});
  pos_.set_fen(StartFen, false, worker_pool.main()->eval_tables());
  search_to_end(pos_, depth_limit(1));
  const ThreadUse use = worker_pool.thread_use();
  EXPECT_EQ(use.busy_us * 4, use.thread_us);
}

// Late join through the pool: an idle (here sleeping) thread takes an open
// split point only while a search iterates, when the thread list is fixed.
TEST_F(PoolTest, AnIdleThreadJoinsLateOnlyWhileASearchIterates) {
  worker_pool.read_thread_options(ThreadOptions{3, 0, 5});
  pos_.set_fen(StartFen, false, worker_pool.main()->eval_tables());
  search_to_end(pos_, depth_limit(1));
  SearchThread& owner = *worker_pool.threads[1];
  SearchThread& idle = *worker_pool.threads[2];
  RootSearch search;
  RootSearch* const searched_for = owner.root_search;
  owner.root_search = &search;
  SplitPoint& sp = owner.split_points[0];
  sp.owner = &owner;
  sp.parent = nullptr;
  sp.cutoff = false;
  sp.open_depth = 8;
  sp.worker_mask = thread_bit(owner.thread_index);
  owner.split_point_count = 1;
  EXPECT_FALSE(worker_pool.join_late(idle));
  worker_pool.start_iterations(true);
  const bool joined = worker_pool.join_late(idle);
  worker_pool.end_iterations();
  EXPECT_TRUE(joined);
  EXPECT_EQ(idle.active_split_point, &sp);
  EXPECT_EQ(sp.worker_mask, thread_bit(owner.thread_index) | thread_bit(idle.thread_index));
  // Undone before the sleeping thread could ever be woken to search it.
  idle.searching = false;
  idle.active_split_point = nullptr;
  sp.worker_mask = 0;
  sp.open_depth = 0;
  owner.split_point_count = 0;
  owner.root_search = searched_for;
}

TEST_F(PoolTest, SearchUsesTheMainThreadsTablesNotTheCallers) {
  const auto own = std::make_unique<EvalTables>();
  pos_.set_fen(StartFen, false, own.get());
  search_to_end(pos_, depth_limit(2));
  EXPECT_EQ(last_search().position.eval_tables(), worker_pool.main()->eval_tables());
}

// The timer's running count: the main thread's nodes, those finished at every
// split point, and those of each worker whose position is published at it.
TEST_F(PoolTest, RunningNodeCountAddsEverySplitPoint) {
  worker_pool.read_thread_options(ThreadOptions{3, 0, 5});
  pos_.set_fen(StartFen, false, worker_pool.main()->eval_tables());
  search_to_end(pos_, depth_limit(1));
  SearchThread& owner = *worker_pool.threads[1];
  SearchThread& worker = *worker_pool.threads[2];
  Position elsewhere;
  elsewhere.set_fen(StartFen, false, worker.eval_tables());
  elsewhere.set_node_count(5);
  owner.split_point_count = 2;
  owner.split_points[0].node_count = 1000;
  owner.split_points[1].node_count = 20;
  owner.split_points[1].worker_mask = thread_bit(worker.thread_index);
  worker.active_position = &elsewhere;
  const uint64_t base = last_search().position.node_count();
  worker.active_split_point = &owner.split_points[1];
  EXPECT_EQ(worker_pool.searched_nodes(), base + 1025);
  worker.active_split_point = &owner.split_points[0];  // moved on: counted where it is
  EXPECT_EQ(worker_pool.searched_nodes(), base + 1020);
  worker.active_position = nullptr;
  worker.active_split_point = nullptr;
  owner.split_points[1].worker_mask = 0;
  owner.split_point_count = 0;
}

// An idle thread polls its mailbox (work for it, its split point finished):
// nothing the thread or others write while searching may share that line.
TEST_F(PoolTest, MailboxIsALineOfItsOwn) {
  const SearchThread& t = *worker_pool.threads[0];
  const auto line = [](const void* field) { return reinterpret_cast<std::uintptr_t>(field) / 64; };
  const std::uintptr_t mailbox = line(&t.searching);
  for (const void* field :
       {static_cast<const void*>(&t.top_split_point_finished),
        static_cast<const void*>(&t.active_split_point), static_cast<const void*>(&t.split_point_count)})
    EXPECT_EQ(line(field), mailbox);
  EXPECT_NE(line(&t.max_ply), mailbox);
  EXPECT_NE(line(&t.active_position), mailbox);
  EXPECT_NE(line(&t.split_points[MaxSplitPointsPerThread]) - 1, mailbox) << "the last split point's lock";
}

}  // namespace
