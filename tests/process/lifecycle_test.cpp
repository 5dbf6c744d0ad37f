#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/identity.h"
#include "support/engine_process.h"

namespace {

const std::string IdentityLine =
    "Ormolith " + version_text(VersionLabel, __DATE__) + " 64 SSE4.2 by Velkrand";

TEST(EngineProcess, EndOfInputEndsWithStatusZero) {
  EngineProcess engine;
  ASSERT_TRUE(engine.started());
  EXPECT_EQ(engine.read_line(), IdentityLine);
  EXPECT_EQ(engine.wait_exit(), 0);
}

TEST(EngineProcess, QuitEndsWithStatusZero) {
  EngineProcess engine;
  engine.write_line("isready");
  engine.write_line("quit");
  EXPECT_EQ(engine.read_all(), std::vector<std::string>({IdentityLine, "readyok"}));
  EXPECT_EQ(engine.wait_exit(), 0);
}

TEST(EngineProcess, ArgumentStringRunsOnce) {
  EngineProcess uci({"uci"});
  std::vector<std::string> lines = uci.read_all();
  EXPECT_EQ(uci.wait_exit(), 0);
  ASSERT_EQ(lines.size(), 40u);  // identity, id name, id author, empty line, 35 options, uciok
  EXPECT_EQ(lines[0], IdentityLine);
  EXPECT_EQ(lines[1], "id name Ormolith " + version_text(VersionLabel, __DATE__) + " 64 SSE4.2");
  EXPECT_EQ(lines[2], "id author Velkrand");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "option name Write Debug Log type check default false");
  EXPECT_EQ(lines[35], "option name UCI_AnalyseMode type check default false");
  EXPECT_EQ(lines[36], "option name UCI_LimitStrength type check default false");
  EXPECT_EQ(lines[38], "option name UCI_ShowWDL type check default false");
  EXPECT_EQ(lines[39], "uciok");

  EngineProcess perft({"perft", "4"}, true);
  std::vector<std::string> report = perft.read_all(60000);
  EXPECT_EQ(perft.wait_exit(), 0);
  EXPECT_NE(std::find(report.begin(), report.end(), "Perft 4 leaf nodes: 197281"), report.end());
  EXPECT_NE(std::find(report.begin(), report.end(), "Nodes searched  : 197281"), report.end());
}

TEST(EngineProcess, CrLfLinesReadWithoutTheCr) {
  EngineProcess engine;
  engine.write_raw("isready\r\nposition startpos moves e2e4 e7e5\r\nfoo\r\nd\r\n");
  std::vector<std::string> seen;
  EXPECT_TRUE(engine.wait_for_line("readyok", 10000, &seen));
  EXPECT_TRUE(engine.wait_for_line("Unknown command: foo", 10000, &seen));
  auto fen = engine.wait_for([](const std::string& l) { return l.rfind("Fen: ", 0) == 0; });
  ASSERT_TRUE(fen);
  EXPECT_EQ(*fen, "Fen: rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2");
  EXPECT_EQ(engine.wait_exit(), 0);
}

// Old Mac line ends, as some Windows tools write them. The last CR is followed
// by nothing yet: its line runs without waiting for the next byte.
TEST(EngineProcess, LoneCrEndsALine) {
  EngineProcess engine;
  engine.write_raw("uci\risready\rposition startpos moves e2e4 e7e5\rd\rgo depth 3\r");
  // Each of these starts a line, in this order.
  const char* const replies[] = {"uciok", "readyok",
                                 "Fen: rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2",
                                 "info depth 3 ", "bestmove "};
  for (const std::string reply : replies)
    EXPECT_TRUE(engine.wait_for([&](const std::string& l) { return l.rfind(reply, 0) == 0; }, 60000))
        << reply;
  EXPECT_EQ(engine.wait_exit(), 0);
}

// The sanitizers' shadow memory does not fit under the limit.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// With the search threads and the timer up, a hash table beyond the address
// space still ends the process at once with the message and status 1.
TEST(EngineProcess, FailedHashAllocationEndsWithStatusOne) {
  // 2 GB (ulimit counts KB): room for the engine, not for 8 GB of table.
  EngineProcess engine({"-c", "ulimit -v 2097152 && exec " ORMOLITH_EXE}, true, "/bin/sh");
  engine.write_line("setoption name Threads value 2");
  engine.write_line("setoption name Hash value 8192");
  EXPECT_TRUE(engine.wait_for_line("Failed to allocate 8192MB for transposition table."));
  EXPECT_EQ(engine.wait_exit(), 1);
}
#endif

// The benchmark starts from an empty hash table, so a search before it leaves
// its node count as in a fresh engine.
TEST(EngineProcess, BenchAfterASearchCountsAsInAFreshEngine) {
  const auto nodes_line = [](EngineProcess& engine) {
    return engine.wait_for([](const std::string& l) { return l.rfind("Nodes searched  : ", 0) == 0; },
                           120000);
  };
  EngineProcess fresh({"bench", "32", "1", "7"}, true);
  const auto expected = nodes_line(fresh);
  ASSERT_TRUE(expected);
  EXPECT_EQ(fresh.wait_exit(), 0);

  EngineProcess used({}, true);
  used.write_line("go depth 9");
  ASSERT_TRUE(used.wait_for([](const std::string& l) { return l.rfind("bestmove ", 0) == 0; }, 60000));
  used.write_line("bench 32 1 7");
  EXPECT_EQ(nodes_line(used), expected);
}

}  // namespace
