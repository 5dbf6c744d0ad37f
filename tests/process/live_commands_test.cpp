// Commands that arrive while a search runs, through the engine executable.
// Standard error joins standard output, so benchmark reports appear in order
// with the search's lines (and a sanitizer's report would show up too).

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/engine_process.h"
#include "support/scratch_directory.h"

namespace fs = std::filesystem;

namespace {

constexpr int Patience = 300000;  // ms; generous, for sanitizer builds on busy machines

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }
bool is_bestmove(const std::string& line) { return starts_with(line, "bestmove "); }
bool is_iteration(const std::string& line) { return starts_with(line, "info depth "); }

// Black to move with White's queen before its king: the king-safety row
// depends on which colour the trace takes as root colour.
const std::string AttackedBlackKing = "r1bq1r1k/1pp1n1pp/1p1p4/4p2Q/4Pp2/1BNP4/PPP2PPP/3R1RK1 b - - 2 14";

struct Engine {
  Engine() : p({}, true) { p.read_line(); }  // past the identity line

  void send(const std::string& line) { p.write_line(line); }

  // Lines up to and including the first that satisfies pred (empty on time-out).
  std::vector<std::string> until(const std::function<bool(const std::string&)>& pred) {
    std::vector<std::string> lines;
    if (!p.wait_for(pred, Patience, &lines)) lines.clear();
    return lines;
  }

  // The next evaluation trace, header to total; other lines on the way go to others.
  std::vector<std::string> next_trace(std::vector<std::string>& others) {
    std::vector<std::string> trace;
    for (const std::string& line :
         until([](const std::string& l) { return starts_with(l, "Total evaluation: "); })) {
      if (trace.empty() && line.find("Eval term |") == std::string::npos)
        others.push_back(line);
      else
        trace.push_back(line);
    }
    return trace;
  }

  // Quits and expects a clean end (a sanitizer report makes the status non-zero).
  void quit() {
    send("quit");
    EXPECT_EQ(p.wait_exit(Patience), 0);
  }

  EngineProcess p;
};

std::ptrdiff_t index_of(const std::vector<std::string>& lines,
                        const std::function<bool(const std::string&)>& pred) {
  return std::find_if(lines.begin(), lines.end(), pred) - lines.begin();
}

TEST(LiveCommands, EvalDuringASearchPrintsTheTraceOfTheFrontEndPosition) {
  Engine e;
  e.send("setoption name Cowardice value 200");
  e.send("position fen " + AttackedBlackKing);
  e.send("eval");
  std::vector<std::string> others;
  const std::vector<std::string> reference = e.next_trace(others);
  ASSERT_GT(reference.size(), 15u);

  e.send("position startpos");  // the search's root colour is White
  e.send("go infinite");
  ASSERT_FALSE(e.until(is_iteration).empty());
  e.send("position fen " + AttackedBlackKing);
  for (int i = 0; i < 4; ++i) {
    e.send("eval");
    EXPECT_EQ(e.next_trace(others), reference) << "eval " << i;
  }
  EXPECT_EQ(std::count_if(others.begin(), others.end(), is_bestmove), 0);
  e.send("stop");
  const std::vector<std::string> rest = e.until(is_bestmove);
  ASSERT_FALSE(rest.empty());
  e.quit();
}

TEST(LiveCommands, FrontEndCommandsAnswerAtOnceAndLeaveTheSearchAlone) {
  Engine e;
  e.send("go infinite");
  ASSERT_FALSE(e.until(is_iteration).empty());
  for (const char* command : {"position startpos moves e2e4", "flip", "d", "key", "uci", "ucinewgame",
                              "foo bar", "setoption name MultiPV value 3", "setoption name Space value 0",
                              "setoption name Hash value 64", "setoption name Clear Hash",
                              "setoption name Threads value 2", "setoption name Nonexistent", "isready"})
    e.send(command);
  const std::vector<std::string> lines = e.until([](const std::string& l) { return l == "readyok"; });
  // The replies in order, each found after the one before.
  const std::vector<std::function<bool(const std::string&)>> replies = {
      [](const std::string& l) {
        return l == "Fen: rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
      },
      [](const std::string& l) { return starts_with(l, "position key: "); },
      [](const std::string& l) { return l == "uciok"; },
      [](const std::string& l) { return l == "Unknown command: foo bar"; },
      [](const std::string& l) { return l == "No such option: Nonexistent"; },
      [](const std::string& l) { return l == "readyok"; },
  };
  auto at = lines.begin();
  for (std::size_t i = 0; i < replies.size(); ++i) {
    at = std::find_if(at, lines.end(), replies[i]);
    ASSERT_NE(at, lines.end()) << "reply " << i;
  }
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), is_bestmove), 0);
  e.send("stop");
  ASSERT_FALSE(e.until(is_bestmove).empty());
  e.quit();
}

// The search walks the game's records for repetitions back to the position the
// moves started from; a later "position" or "flip" must not rewrite what it reads
// (ThreadSanitizer reports it otherwise).
TEST(LiveCommands, NewPositionsLeaveTheSearchesGameHistoryAlone) {
  Engine e;
  e.send("position startpos moves g1f3 b8c6 f3g1 c6b8");  // back at the start: a repetition
  e.send("go infinite");
  ASSERT_FALSE(e.until(is_iteration).empty());
  for (int i = 0; i < 20; ++i) {
    e.send(i % 2 ? "flip" : "position fen " + AttackedBlackKing);
    e.send("isready");
    ASSERT_FALSE(e.until([](const std::string& l) { return l == "readyok"; }).empty());
  }
  e.send("stop");
  const std::vector<std::string> lines = e.until(is_bestmove);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back(), "bestmove (none)");
  e.quit();
}

TEST(LiveCommands, BenchAndPerftRunAfterTheSearch) {
  struct Case {
    const char* go;
    const char* command;
    const char* search_ran_to;  // an iteration line the search reaches first, or ""
    const char* report;         // a line of the benchmark report
  };
  const Case cases[] = {
      {"go infinite", "perft 3", "", "Perft 3 leaf nodes: 8902"},
      {"go ponder wtime 100000 btime 100000", "perft 3", "", "Perft 3 leaf nodes: 8902"},
      {"go depth 12", "bench 16 1 3", "info depth 12 ", "Position: 30/30"},
  };
  for (const Case& c : cases) {
    Engine e;
    e.send(c.go);
    e.send(c.command);
    const std::vector<std::string> lines =
        e.until([](const std::string& l) { return starts_with(l, "Nodes searched  : "); });
    ASSERT_FALSE(lines.empty()) << c.go;
    const auto bestmove = index_of(lines, is_bestmove);
    const auto first_position =
        index_of(lines, [](const std::string& l) { return starts_with(l, "Position: 1/"); });
    const auto report = index_of(lines, [&](const std::string& l) { return l == c.report; });
    EXPECT_LT(bestmove, first_position) << c.go << ": the search ends before the benchmark starts";
    EXPECT_LT(first_position, report) << c.go;
    EXPECT_LT(report, std::ptrdiff_t(lines.size())) << c.go;
    if (*c.search_ran_to) {
      const auto deepest =
          index_of(lines, [&](const std::string& l) { return starts_with(l, c.search_ran_to); });
      EXPECT_LT(deepest, bestmove) << c.go << ": an ordinary search is not cut short";
    }
    if (std::string(c.command).starts_with("perft")) {
      EXPECT_EQ(lines.back(), "Nodes searched  : 8902") << c.go;
    }
    e.quit();
  }
}

// The debug log's file has a fixed name in the working directory: run the
// engine in a directory of its own.
class LiveDebugLog : public testing::Test {
 protected:
  ScratchWorkingDirectory scratch_{"ormolith_live_log_"};
};

TEST_F(LiveDebugLog, SwitchedDuringASearchLogsWholeLines) {
  Engine e;
  e.send("go infinite");
  std::vector<std::string> printed = e.until(is_iteration);
  ASSERT_FALSE(printed.empty());
  for (const char* on_off : {"true", "false"}) {
    e.send(std::string("setoption name Write Debug Log value ") + on_off);
    e.send("isready");
    const std::vector<std::string> lines = e.until([](const std::string& l) { return l == "readyok"; });
    ASSERT_FALSE(lines.empty()) << on_off;
    printed.insert(printed.end(), lines.begin(), lines.end());
  }
  e.send("stop");
  const std::vector<std::string> rest = e.until(is_bestmove);
  ASSERT_FALSE(rest.empty());
  e.quit();

  std::ifstream file("io_log.txt");
  std::vector<std::string> log;
  for (std::string line; std::getline(file, line);) log.push_back(line);
  // Lines read and lines written are logged whole, even while both happen at
  // once, and no block goes half to each buffer.
  std::vector<std::string> read;
  const std::set<std::string> whole(printed.begin(), printed.end());
  for (const std::string& line : log) {
    if (starts_with(line, ">> ")) {
      read.push_back(line);
      continue;
    }
    ASSERT_TRUE(starts_with(line, "<< ")) << line;
    EXPECT_TRUE(whole.count(line.substr(3))) << line;
  }
  EXPECT_EQ(read, std::vector<std::string>({">> isready", ">> setoption name Write Debug Log value false"}));
  EXPECT_TRUE(std::count(log.begin(), log.end(), "<< readyok"));
}

}  // namespace
