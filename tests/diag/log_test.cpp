#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/board_fixture.h"
#include "board/notation.h"
#include "board/position.h"
#include "diag/debug_log.h"
#include "diag/search_log.h"
#include "diag/statistics.h"
#include "support/engine_process.h"
#include "support/scratch_directory.h"

namespace fs = std::filesystem;

namespace {

const std::string StartText = StartFen;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream ss(text);
  for (std::string line; std::getline(ss, line);) lines.push_back(line);
  return lines;
}

// A fresh directory per test, also the working directory while it runs (the
// debug log file has a fixed name in the working directory).
class LogTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { init_board(); }
  ScratchWorkingDirectory scratch_{"ormolith_log_"};
  const fs::path dir_ = scratch_.path();
};

// ------------------------------------------------------------ debug log on plain streams

TEST_F(LogTest, TeeMarksDirectionsAndRestoresStreams) {
  std::ofstream(dir_ / "tee.txt") << "earlier run\n";  // appended to, never truncated
  std::istringstream in("go depth 1\nstop\n");
  std::ostringstream out;
  // The string streams' own rdbuf() always names their string buffer: ask the
  // stream base which buffer it reads and writes through.
  std::ios& in_base = in;
  std::ios& out_base = out;
  std::streambuf* const in_buf = in_base.rdbuf();
  std::streambuf* const out_buf = out_base.rdbuf();
  {
    DebugLog log(in, out, (dir_ / "tee.txt").string());
    log.switch_on(false);  // never on: nothing happens
    EXPECT_EQ(out_base.rdbuf(), out_buf);
    log.switch_on(true);
    log.switch_on(true);  // already on: the same file and tees stay
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "go depth 1");
    out << "info a\ninfo b\n\nbestmove x" << std::endl;  // one block of several lines
    log.switch_on(false);
    EXPECT_EQ(in_base.rdbuf(), in_buf);
    EXPECT_EQ(out_base.rdbuf(), out_buf);
    std::getline(in, line);  // read while off: not logged
    out << "unlogged" << std::endl;
    log.switch_on(true);  // continues the same file
    out << "again" << std::endl;
  }  // destruction switches off
  EXPECT_EQ(out.str(), "info a\ninfo b\n\nbestmove x\nunlogged\nagain\n");
  EXPECT_EQ(read_file(dir_ / "tee.txt"),
            "earlier run\n>> go depth 1\n<< info a\n<< info b\n<< \n<< bestmove x\n<< again\n");
}

// What was read or written of a line not yet ended when the log is switched
// off is logged then, once.
TEST_F(LogTest, UnfinishedLinesAreLoggedOnceAtSwitchOff) {
  std::istringstream in("isready\n");
  std::ostringstream out;
  {
    DebugLog log(in, out, (dir_ / "tee.txt").string());
    log.switch_on(true);
    char c;
    in.get(c);
    in.get(c);
    out << "info st";
    log.switch_on(false);
    log.switch_on(true);
  }
  EXPECT_EQ(read_file(dir_ / "tee.txt"), "<< info st>> is");
}

// A flush of the console stream reaches the log file too (a log read while the
// engine runs is up to date), and a write the console refuses still fails.
TEST_F(LogTest, TeePassesOnFlushesAndFailures) {
  std::istringstream in;
  std::ostringstream out;
  {
    DebugLog log(in, out, (dir_ / "tee.txt").string());
    log.switch_on(true);
    out << "readyok" << std::endl;
    EXPECT_EQ(read_file(dir_ / "tee.txt"), "<< readyok\n");
  }
  std::ofstream closed;  // no file: every write fails
  {
    DebugLog log(in, closed, (dir_ / "tee.txt").string());
    log.switch_on(true);
    closed << "lost" << std::flush;
    EXPECT_TRUE(closed.bad());
  }
}

TEST_F(LogTest, UnopenableDebugLogLeavesStreamsAlone) {
  std::istringstream in("isready\n");
  std::ostringstream out;
  std::streambuf* const out_buf = out.rdbuf();
  DebugLog log(in, out, (dir_ / "no such dir" / "io_log.txt").string());
  EXPECT_EQ(log.switch_on(true), "its folder does not exist");
  EXPECT_FALSE(log.is_on());
  EXPECT_EQ(out.rdbuf(), out_buf);
  out << "readyok" << std::endl;
  EXPECT_EQ(out.str(), "readyok\n");
}

// ------------------------------------------------------------ search log writers

TEST_F(LogTest, SearchLogWritesAppendToNamedFile) {
  const fs::path file = dir_ / "search log with blanks.txt";
  Position pos;
  pos.set_fen(StartFen, false, nullptr);
  pos.set_node_count(1234);
  const Move pv[] = {encode_move(SqE2, SqE4), encode_move(SqE7, SqE5), NoMove};

  search_log_start(file.string(), pos, 0, 1, 1000, 20, 35);
  search_log_iteration(file.string(), pos, 3, 40, 7000, pv);
  search_log_end(file.string(), pos, 1234, 999, pv);

  const std::string expected = "\nSearching: " + StartText +
                               "\ninfinite: 0 ponder: 1 time: 1000 increment: 20 moves to go: 35\n" +
                               format_pv_line(pos, 3, 40, 7000, pv) + "\n" +
                               "Nodes: 1234\nNodes/second: 1234\nBest move: e4\nPonder move: e5\n";
  EXPECT_EQ(read_file(file), expected);
  EXPECT_EQ(pos.to_fen(), StartFen);
  EXPECT_EQ(pos.node_count(), 1234u);

  // A variation of one move has no ponder move.
  const Move short_pv[] = {encode_move(SqG1, SqF3), NoMove};
  search_log_end(file.string(), pos, 0, 0, short_pv);
  const std::string with_short =
      expected + "Nodes: 0\nNodes/second: 0\nBest move: Nf3\nPonder move: (none)\n";
  EXPECT_EQ(read_file(file), with_short);

  // Without a move at all (a mated or stalemated root) neither is known.
  const Move no_pv[] = {NoMove};
  search_log_end(file.string(), pos, 0, 0, no_pv);
  EXPECT_EQ(read_file(file),
            with_short + "Nodes: 0\nNodes/second: 0\nBest move: (none)\nPonder move: (none)\n");

  // A file that cannot be opened drops the write.
  search_log_start((dir_ / "missing" / "log.txt").string(), pos, 0, 0, 0, 0, 0);
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST(Statistics, ReportsOnlyCountersWithData) {
  std::ostringstream out;
  print_statistics(out);
  EXPECT_EQ(out.str(), "");

  stat_hit(true);
  stat_hit_if(true, false);
  stat_hit_if(false, true);  // not counted
  stat_hit(true);
  std::ostringstream hits;
  print_statistics(hits);
  EXPECT_EQ(hits.str(), "Total 3 Hits 2 hit rate (%) 66\n");

  stat_mean(3);
  stat_mean(4);
  std::ostringstream both;
  print_statistics(both);
  EXPECT_EQ(both.str(), "Total 3 Hits 2 hit rate (%) 66\nTotal 2 Mean 3.5\n");

  stat_hit(true);
  std::ostringstream rate;
  print_statistics(rate);
  EXPECT_EQ(rate.str(), "Total 4 Hits 3 hit rate (%) 75\nTotal 2 Mean 3.5\n");
}

// ------------------------------------------------------------ through the engine

// Sends the commands, then quit, and waits for the engine to end.
std::vector<std::string> run_engine(const std::vector<std::string>& commands) {
  EngineProcess engine;
  EXPECT_TRUE(engine.started());
  for (const std::string& c : commands) engine.write_line(c);
  engine.write_line("quit");
  std::vector<std::string> lines = engine.read_all();
  EXPECT_EQ(engine.wait_exit(), 0);
  return lines;
}

// Sends the commands, waits for the best move, quits; returns the lines up to the best move.
std::vector<std::string> run_search(const std::vector<std::string>& commands) {
  EngineProcess engine;
  for (const std::string& c : commands) engine.write_line(c);
  std::vector<std::string> seen;
  EXPECT_TRUE(
      engine.wait_for([](const std::string& l) { return l.rfind("bestmove ", 0) == 0; }, 30000, &seen));
  engine.write_line("quit");
  EXPECT_EQ(engine.wait_exit(), 0);
  return seen;
}

TEST_F(LogTest, DebugLogCopiesConsoleTraffic) {
  std::ofstream("io_log.txt") << "old line\n";
  const std::vector<std::string> out =
      run_engine({"setoption name Write Debug Log value true", "setoption name Write Debug Log value true",
                  "isready", "uci"});
  const std::vector<std::string> log = split_lines(read_file("io_log.txt"));
  ASSERT_GE(log.size(), 5u);
  EXPECT_EQ(log[0], "old line");
  EXPECT_EQ(log[1], ">> setoption name Write Debug Log value true");  // the second one
  EXPECT_EQ(log[2], ">> isready");
  EXPECT_EQ(log[3], "<< readyok");
  EXPECT_EQ(log[4], ">> uci");

  // Every line of the uci reply, the empty one included, is marked.
  std::vector<std::string> reply;
  bool in_reply = false;
  for (const std::string& line : out) {
    if (line.rfind("id name", 0) == 0) in_reply = true;
    if (in_reply) reply.push_back("<< " + line);
    if (line == "uciok") break;
  }
  ASSERT_FALSE(reply.empty());
  ASSERT_EQ(log.size(), 5 + reply.size() + 1);
  EXPECT_EQ(std::vector<std::string>(log.begin() + 5, log.end() - 1), reply);
  EXPECT_EQ(log.back(), ">> quit");
}

// CR LF and CR alone end logged lines as they end commands: each is logged,
// as it came, before the reply to it.
TEST_F(LogTest, DebugLogKeepsTheOrderOfLinesEndedByCr) {
  EngineProcess engine;
  engine.write_raw("setoption name Write Debug Log value true\r\nisready\r\nkey\rquit\r\n");
  engine.read_all();
  EXPECT_EQ(engine.wait_exit(), 0);
  const std::vector<std::string> log = split_lines(read_file("io_log.txt"));
  ASSERT_EQ(log.size(), 7u);
  EXPECT_EQ(log[0], ">> isready\r");
  EXPECT_EQ(log[1], "<< readyok");
  EXPECT_EQ(log[2], ">> key\r");
  EXPECT_EQ(log[3].rfind("<< position key: ", 0), 0u) << log[3];
  EXPECT_EQ(log[6], ">> quit\r");
}

TEST_F(LogTest, DebugLogSwitchedOffStopsLogging) {
  run_engine({"setoption name Write Debug Log value false", "isready"});
  EXPECT_FALSE(fs::exists("io_log.txt"));  // off when never on: nothing

  run_engine({"setoption name Write Debug Log value true", "isready",
              "setoption name Write Debug Log value false", "isready"});
  EXPECT_EQ(read_file("io_log.txt"),
            ">> isready\n<< readyok\n>> setoption name Write Debug Log value false\n");
}

// The search-log header, one line per iteration, and the summary matching the
// engine's own report.
TEST_F(LogTest, SearchLogRecordsASearch) {
  const std::string name = "my search log.txt";
  const std::vector<std::string> seen = run_search({"setoption name Write Search Log value true",
                                                    "setoption name Search Log Filename value " + name,
                                                    "position startpos", "go wtime 1000 btime 1000"});
  ASSERT_FALSE(seen.empty());
  const std::string* best = &seen.back();

  std::string nodes;
  for (const std::string& l : seen)
    if (l.rfind("info nodes ", 0) == 0) nodes = l.substr(11, l.find(" time") - 11);
  std::stringstream best_line(*best);
  std::string word, best_uci, ponder_uci;
  best_line >> word >> best_uci >> word >> ponder_uci;

  const std::vector<std::string> log = split_lines(read_file(name));
  ASSERT_GE(log.size(), 8u);
  EXPECT_EQ(log[0], "");
  EXPECT_EQ(log[1], "Searching: " + StartText);
  EXPECT_EQ(log[2], "infinite: 0 ponder: 0 time: 1000 increment: 0 moves to go: 0");
  const std::size_t end = log.size() - 4;
  int depth = 0;
  for (std::size_t i = 3; i < end; ++i)
    if (log[i][0] != ' ' || log[i][1] != ' ') {  // continuation lines are indented
      EXPECT_EQ(std::stoi(log[i].substr(0, 2)), ++depth) << log[i];
    }
  EXPECT_GE(depth, 1);
  EXPECT_EQ(log[end], "Nodes: " + nodes);
  EXPECT_EQ(log[end + 1].rfind("Nodes/second: ", 0), 0u);

  Position pos;
  pos.set_fen(StartFen, false, nullptr);
  const Move best_move = uci_to_move(pos, best_uci);
  EXPECT_EQ(log[end + 2], "Best move: " + move_to_san(pos, best_move));
  PositionState st;
  pos.make_move(best_move, st);
  EXPECT_EQ(log[end + 3], "Ponder move: " + move_to_san(pos, uci_to_move(pos, ponder_uci)));
}

TEST_F(LogTest, SearchLogSkippedForBookAndUnwritableFiles) {
  // One entry: the start position's key, e2e4.
  {
    std::ofstream book("book.bin", std::ios::binary);
    const unsigned char entry[16] = {0x46, 0x3B, 0x96, 0x18, 0x16, 0x91, 0xFC, 0x9C, 0x03, 0x1C, 0, 1};
    book.write(reinterpret_cast<const char*>(entry), 16);
  }
  const std::vector<std::string> book_run = run_search(
      {"setoption name Write Search Log value true", "setoption name OwnBook value true",
       "setoption name Book File value book.bin", "position startpos", "go wtime 1000 btime 1000"});
  ASSERT_FALSE(book_run.empty());
  EXPECT_EQ(book_run.back().rfind("bestmove e2e4", 0), 0u) << book_run.back();
  EXPECT_FALSE(fs::exists("SearchLog.txt"));

  const std::vector<std::string> unwritable = run_search(
      {"setoption name Write Search Log value true",
       "setoption name Search Log Filename value " + (dir_ / "missing" / "log.txt").string(), "go depth 3"});
  ASSERT_FALSE(unwritable.empty());
  EXPECT_EQ(unwritable.back().rfind("bestmove ", 0), 0u);
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST(SearchLogLine, Header) {
  struct Case {
    Value value;
    int64_t ms;
    uint64_t nodes;
    const char* header;
  } cases[] = {
      {29995, 7000, 999999, " 5      #3   00:07  999999  "},
      {-29996, 3723000, 1000000, " 5     -#2 1:02:03   1000K  "},
      {99, 0, 1500000000, " 5   +0.50   00:00   1500M  "},
      {-238, 61000, 12, " 5   -1.20   01:01      12  "},
      {0, 0, 999999, " 5   +0.00   00:00  999999  "},  // thousands from a million, millions past 999999999
      {0, 0, 999999999, " 5   +0.00   00:00 999999K  "},
      {0, 0, 1000000000, " 5   +0.00   00:00   1000M  "},
      {0, 0, 1999999999, " 5   +0.00   00:00   1999M  "},
      {0, 3599999, 1, " 5   +0.00   59:59       1  "},  // hours only from the first whole one
      {0, 3540000, 1, " 5   +0.00   59:00       1  "},
      {0, 3600000, 1, " 5   +0.00 1:00:00       1  "},
      {0, 7199000, 1, " 5   +0.00 1:59:59       1  "},
      {0, 7200000, 1, " 5   +0.00 2:00:00       1  "},
      // Mate scores from the threshold on, either side.
      {MateThreshold, 0, 1, " 5     #50   00:00       1  "},
      {MateThreshold - 1, 0, 1, " 5 +151.01   00:00       1  "},
      {-MateThreshold, 0, 1, " 5    -#50   00:00       1  "},
      {-MateThreshold + 1, 0, 1, " 5 -151.01   00:00       1  "},
  };
  for (const Case& c : cases) {
    Position pos = position_from(StartFen);
    pos.set_node_count(c.nodes);
    const Move pv[] = {NoMove};
    EXPECT_EQ(format_pv_line(pos, 5, c.value, c.ms, pv), c.header);
    EXPECT_EQ(pos.node_count(), c.nodes);
  }
}

// The moves of texts played from pos, ended by NoMove.
std::vector<Move> pv_of(const Position& pos, const std::vector<const char*>& texts) {
  std::vector<Move> pv;
  Position walk = pos;
  std::deque<PositionState> states;
  for (const char* text : texts) {
    pv.push_back(uci_to_move(walk, text));
    walk.make_move(pv.back(), states.emplace_back());
  }
  pv.push_back(NoMove);
  return pv;
}

TEST(SearchLogLine, WrapsAt80Columns) {
  Position pos = position_from(StartFen);
  const std::vector<Move> pv = pv_of(pos, {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8",
                                           "g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "b1c3", "b8c6"});
  const std::string line = format_pv_line(pos, 12, 35, 1000, pv.data());
  const std::string header = "12   +0.18   00:01       0  ";
  ASSERT_EQ(line.substr(0, header.size()), header);
  const size_t newline = line.find('\n');
  ASSERT_NE(newline, std::string::npos);
  EXPECT_EQ(newline, 80u);  // thirteen moves of three letters and a blank fill the line
  EXPECT_EQ(line, header + "Nf3 Nf6 Ng1 Ng8 Nf3 Nf6 Ng1 Ng8 Nf3 Nf6 Ng1 Ng8 Nf3 \n" +
                      std::string(header.size(), ' ') + "Nf6 Nc3 Nc6 ");
  EXPECT_EQ(pos.to_fen(), StartFen);

  // A move whose last letter stands in column 80 still fits, its blank after it.
  const std::vector<Move> capture = pv_of(pos, {"b1c3", "b8c6", "c3d5", "g8f6", "d5e7", "c6b4", "g1f3",
                                                "f6g8", "f3g1", "g8f6", "g1f3", "f6g8", "f3g1", "g8f6"});
  const std::string full = format_pv_line(pos, 12, 35, 1000, capture.data());
  EXPECT_EQ(full.find('\n'), 81u) << full;
  // One that would end in column 81 starts the next line.
  const std::vector<Move> past = pv_of(pos, {"b1c3", "b8c6", "c3d5", "g8f6", "d5e7", "c6b4", "g1f3", "f6g8",
                                             "f3g1", "g8f6", "g1f3", "f6g8", "e7c8"});
  const std::string wrapped = format_pv_line(pos, 12, 35, 1000, past.data());
  EXPECT_EQ(wrapped.find('\n'), 77u) << wrapped;
}

}  // namespace
