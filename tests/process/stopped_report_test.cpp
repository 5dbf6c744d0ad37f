// What a controller reads when a search ends early or has little to report:
// stopped MultiPV searches and lines without a move to ponder on.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/engine_process.h"

namespace {

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

bool is_bestmove(const std::string& line) { return starts_with(line, "bestmove "); }

// Sends go and, per the moment asked for, stop; returns the lines up to bestmove.
std::vector<std::string> stopped_search(EngineProcess& engine, const std::string& go, int stop_after_ms) {
  std::vector<std::string> lines;
  engine.write_line(go);
  if (stop_after_ms < 0)  // after the first full iteration
    engine.wait_for([](const std::string& l) { return l.find(" multipv 3 ") != std::string::npos; }, 60000,
                    &lines);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(stop_after_ms));
  engine.write_line("stop");
  engine.wait_for(is_bestmove, 60000, &lines);
  return lines;
}

TEST(StoppedReport, MultiPvStopNeverReportsAnUnsearchedLineAsMated) {
  EngineProcess engine;
  engine.write_line("setoption name MultiPV value 3");
  engine.write_line("position fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
  // Stops land at different points of the iterations and of the three lines.
  for (const int stop_after_ms : {0, 1, 2, 3, 5, 8, 13, 21, 34, 55, -1}) {
    const std::vector<std::string> lines = stopped_search(engine, "go infinite", stop_after_ms);
    ASSERT_FALSE(lines.empty() || !is_bestmove(lines.back())) << "no bestmove, stop after " << stop_after_ms;
    for (const std::string& line : lines) {
      EXPECT_FALSE(line.empty()) << "empty line, stop after " << stop_after_ms;
      EXPECT_EQ(line.find(" score mate 0"), std::string::npos) << line;
      EXPECT_EQ(line.find("(none)"), std::string::npos) << line;
    }
  }
  engine.write_line("quit");
  EXPECT_EQ(engine.wait_exit(), 0);
}

TEST(StoppedReport, BareGoStoppedBeforeAnyScoreReportsNoLine) {
  // A bare go has no time to spend: a fresh engine's timer often stops it before
  // the first move is scored, and then no line is reported, not an empty or
  // unsearched one.
  for (int run = 0; run < 5; ++run) {
    EngineProcess engine;
    engine.write_line("position fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
    engine.write_line("go");
    std::vector<std::string> lines;
    ASSERT_TRUE(engine.wait_for(is_bestmove, 60000, &lines));
    for (const std::string& line : lines) {
      EXPECT_FALSE(line.empty()) << "empty line in a bare go's output";
      EXPECT_EQ(line.find(" score mate 0"), std::string::npos) << line;
    }
    engine.write_line("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
  }
}

TEST(StoppedReport, BestmoveWithoutAPonderMoveEndsAfterTheMove) {
  struct Case {
    const char* position;
    const char* bestmove;
  };
  const Case cases[] = {
      {"fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "bestmove a1a8"},    // mate in one: nothing to ponder on
      {"fen R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", "bestmove (none)"},  // mated
      {"fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "bestmove (none)"},     // stalemate
  };
  EngineProcess engine;
  for (const Case& c : cases) {
    engine.write_line(std::string("position ") + c.position);
    engine.write_line("go depth 6");
    EXPECT_EQ(engine.wait_for(is_bestmove, 60000), c.bestmove) << c.position;
  }
  engine.write_line("quit");
  EXPECT_EQ(engine.wait_exit(), 0);
}

}  // namespace
