/*
 * Runs the benchmark command in-process and checks its calls and printed report. A BenchRun feeds
 * an argument string to bench() with callbacks that record hash, thread and search requests and
 * return canned results, so expected totals follow from simple arithmetic. The whole run happens
 * in its constructor, after which the tests only read the recorded events, positions, limits and
 * report text. The test of caller-supplied perft counts builds its own BenchContext, because
 * BenchRun never sets that callback.
 */
#include "diag/bench.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/bitboard.h"
#include "board/position.h"

namespace {

// A benchmark run against a recording context instead of the real engine.
struct BenchRun {
  // An empty current_fen stands for the first built-in position. The default answer reports 1000
  // nodes per search, so a run over the 30 built-in positions totals 30000.
  explicit BenchRun(const std::string& args, bool with_search = true, const std::string& current_fen = "",
                    int search_ms = 0, BenchSearch answer = {1000}) {
    init_board();
    Position current;
    current.set_fen(current_fen.empty() ? BenchPositions[0] : current_fen, false, nullptr);
    BenchContext context;
    // Both settings go into the same list as the clear, so comparing events with a literal vector
    // checks the order of the calls as well as their number.
    context.set_hash_and_threads = [this](const std::string& hash, const std::string& threads) {
      events.push_back("Hash=" + hash);
      events.push_back("Threads=" + threads);
    };
    context.clear_hash = [this] { events.push_back("clear"); };
    // Without a search the callback stays unset, the case WithoutASearchOnlyReports relies on.
    if (with_search)
      context.search = [this, search_ms, answer](const Position& pos, const BenchLimit& limits) {
        std::this_thread::sleep_for(std::chrono::milliseconds(search_ms));
        searched.push_back(pos.to_fen());
        // Overwritten by each search: after a run over several positions only the limits of the
        // last one remain.
        last_limits = limits;
        return answer;
      };
    std::istringstream in(args);
    std::ostringstream out;
    bench(current, in, context, out);
    report = out.str();
  }

  int count(const std::string& text) const { return occurrences(report, text); }
  static int occurrences(const std::string& report, const std::string& text) {
    int n = 0;
    for (auto at = report.find(text); at != std::string::npos; at = report.find(text, at + 1)) ++n;
    return n;
  }

  std::vector<std::string> events;
  std::vector<std::string> searched;
  BenchLimit last_limits;
  std::string report;
};

TEST(Bench, DefaultsSearchTheBuiltInPositionsToDepth13) {
  BenchRun run("");
  // Exact equality also shows that the hash is cleared once for the whole run, not again between
  // positions.
  EXPECT_EQ(run.events, std::vector<std::string>({"Hash=32", "Threads=1", "clear"}));
  ASSERT_EQ(run.searched.size(), 30u);
  for (int i = 0; i < 30; ++i)
    EXPECT_EQ(run.searched[i], BenchPositions[i]) << "positions print back unchanged";
  EXPECT_EQ(run.last_limits.depth, 13);
  EXPECT_TRUE(run.report.find("\nPosition: 1/30\n") == 0) << run.report;
  EXPECT_EQ(run.count("\nPosition: "), 30);
  EXPECT_EQ(run.count("\nPosition: 30/30\n"), 1);
  EXPECT_NE(run.report.find("\n===========================\nTotal time (ms) : "), std::string::npos);
  EXPECT_NE(run.report.find("\nNodes searched  : 30000\nNodes/second    : "), std::string::npos)
      << run.report;
}

// The speed is the nodes per elapsed millisecond times 1000, from the report's own figures.
TEST(Bench, SpeedIsNodesPerSecond) {
  BenchRun run("16 1 5", true, "", 2);
  // Finds a label at the start of a line and reads the number after it: the 1 skips the newline,
  // and stoull stops at the first character that is not a digit.
  auto figure = [&](const std::string& label) {
    const std::size_t at = run.report.find("\n" + label);
    EXPECT_NE(at, std::string::npos) << label << " in " << run.report;
    return at == std::string::npos ? 0ULL : std::stoull(run.report.substr(at + 1 + label.size()));
  };
  const unsigned long long time = figure("Total time (ms) : "), nodes = figure("Nodes searched  : ");
  EXPECT_EQ(nodes, 30000u);
  // Being an assertion, this also ends the test before a time of 0 could reach the division below.
  ASSERT_GE(time, 60u);  // each of the 30 searches took at least 2 ms
  // Multiplying before the integer division keeps the precision: 30000 nodes in 75 ms give
  // 30000000 / 75 = 400000.
  EXPECT_EQ(figure("Nodes/second    : "), nodes * 1000 / time);
}

// The busy share is over all searches together, shown only when threads helped.
TEST(Bench, ThreadsBusyShareFollowsTheSliderLineWithSeveralThreads) {
  const BenchRun one("16 1 5 default depth");
  EXPECT_EQ(one.count("Threads busy"), 0);
  // Every search busy for 2 of its 3 thread-microseconds: 67%, rounded.
  const BenchRun four("16 4 5 default depth", true, "", 0, BenchSearch{1000, 4, 2, 3});
  // Label and neighbouring line are searched as one string, so the busy share must come directly
  // after the slider line. 2 of 3 is 66.7%, which truncation would show as 66%.
  EXPECT_NE(four.report.find("\nSlider attacks  : " + std::string(slider_indexing_name()) +
                             "\nThreads busy    : 67%\n"),
            std::string::npos)
      << four.report;
}

TEST(Bench, LimitTypes) {
  struct Case {
    const char* args;
    int BenchLimit::*field;
    int value;
  };
  // A movetime argument is in seconds and arrives in milliseconds (2 becomes 2000), an unknown
  // limit type falls back to depth, and a value that is not a number becomes 0.
  const Case cases[] = {
      {"16 2 2 current time", &BenchLimit::movetime, 2000},
      {"16 2 5000 current nodes", &BenchLimit::nodes, 5000},
      {"16 2 3 current mate", &BenchLimit::mate, 3},
      {"16 2 7 current depth", &BenchLimit::depth, 7},
      {"16 2 7 current anything", &BenchLimit::depth, 7},
      {"16 2 abc current nodes", &BenchLimit::nodes, 0},
  };
  for (const Case& c : cases) {
    BenchRun run(c.args);
    EXPECT_EQ(run.events, std::vector<std::string>({"Hash=16", "Threads=2", "clear"})) << c.args;
    ASSERT_EQ(run.searched.size(), 1u) << c.args;
    EXPECT_EQ(run.last_limits.*c.field, c.value) << c.args;
    // Zeroing the expected field in a copy leaves a limit standing only if bench() set a second
    // one.
    BenchLimit other = run.last_limits;
    other.*c.field = 0;
    EXPECT_TRUE(!other.depth && !other.nodes && !other.movetime && !other.mate)
        << "only one limit set: " << c.args;
  }
}

TEST(Bench, PerftCountsTheCurrentPosition) {
  BenchRun run("16 1 4 current perft", true,
               "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  // A search callback was supplied, yet perft must not call it.
  EXPECT_TRUE(run.searched.empty());
  EXPECT_EQ(run.report.rfind("\nPosition: 1/1\n\nPerft 4 leaf nodes: 4085603\n", 0), 0u) << run.report;
  EXPECT_NE(run.report.find("\nNodes searched  : 4085603\n"), std::string::npos);

  BenchRun shallow("16 1 0 current perft");  // depth 0 counts the legal moves
  EXPECT_NE(shallow.report.find("\nPerft 0 leaf nodes: 20\n"), std::string::npos) << shallow.report;
}

// The caller's count runs each position (it may stop one); a stopped count is
// reported as such, adds what it counted, and the positions after it still run.
TEST(Bench, PerftCountsThroughTheCallerAndMarksAStoppedOne) {
  init_board();
  Position current;
  current.set_fen(StartFen, false, nullptr);
  BenchContext context;
  std::vector<Depth> depths;
  context.perft = [&](Position&, Depth depth) {
    depths.push_back(depth);
    // The depth is pushed before the size is compared, so the second call, for position 2, is the
    // one marked as stopped.
    return PerftCount{5, depths.size() == 2};
  };
  std::istringstream args("16 1 3 default perft");
  std::ostringstream out;
  bench(current, args, context, out);
  const std::string report = out.str();
  // The typed depth 3 reaches the callback scaled by OnePly, once for each of the 30 positions.
  EXPECT_EQ(depths, std::vector<Depth>(30, 3 * OnePly));
  EXPECT_NE(report.find("\nPosition: 2/30\n\nPerft 3 stopped after 5 leaf nodes\n\nPosition: 3/30\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(BenchRun::occurrences(report, "\nPerft 3 leaf nodes: 5\n"), 29);
  // 30 counts of 5 leaf nodes: the stopped one adds its 5 like the 29 others.
  EXPECT_NE(report.find("\nNodes searched  : 150\n"), std::string::npos);
}

TEST(Bench, PositionFiles) {
  // Named for the process: the suite's shuffled run may write it at the same time.
  const std::string path = ::testing::TempDir() + "bench_positions_" + std::to_string(::getpid()) + ".txt";
  {
    // The inner block closes the stream, so the text is on disk before bench() opens the file.
    std::ofstream file(path);
    // The first line, of two fields ended by LF alone, keeps its last character.
    file << "k7/8/8/8/8/8/8/4K3 b\n\n\n8/8/8/8/8/8/8/8 w - - 0 1\r\n"
         << "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\r\n\r\n";
  }
  BenchRun run("32 1 1 " + path + " perft");
  // Blank lines are not positions, but the invalid board still takes a number and counts in the
  // total of 3.
  EXPECT_EQ(run.count("\nPosition: "), 3) << run.report;
  EXPECT_EQ(run.count("/3\n"), 3);
  EXPECT_NE(run.report.find("\nPosition: 2/3\nInvalid FEN: "), std::string::npos)
      << "the board without kings is skipped";
  EXPECT_EQ(run.count(" leaf nodes: "), 2) << run.report;
  EXPECT_NE(run.report.find("\nNodes searched  : 9\n"), std::string::npos)
      << run.report;  // 3 black king moves + 6 white king and pawn moves
  std::remove(path.c_str());

  BenchRun missing("64 3 13 /nonexistent/positions.txt");
  // Hash and threads are set and the hash cleared even though the file then fails to open.
  EXPECT_EQ(missing.events, std::vector<std::string>({"Hash=64", "Threads=3", "clear"}));
  // Comparing the whole report shows that no totals follow the error.
  EXPECT_EQ(missing.report, "Unable to open file /nonexistent/positions.txt: it does not exist\n");
  EXPECT_TRUE(missing.searched.empty());
}

TEST(Bench, WithoutASearchOnlyReports) {
  BenchRun run("1 1 1", false);
  EXPECT_EQ(run.count("\nPosition: "), 30);
  EXPECT_NE(run.report.find("\nNodes searched  : 0\n"), std::string::npos);
}

}  // namespace
