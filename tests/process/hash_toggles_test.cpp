// "Hash" toggled between its largest and smallest size during a search: the
// resizes wait for the search to end and collapse into the last one, so the
// next search starts at once instead of after a pile of huge allocations.

#include <gtest/gtest.h>

#include <string>

#include "support/engine_process.h"

namespace {

constexpr int Patience = 120000;  // ms; only a hang guard, for sanitizer builds on busy machines

bool is_bestmove(const std::string& line) { return line.rfind("bestmove ", 0) == 0; }

TEST(HashToggles, DuringASearchLeaveTheNextSearchAnswered) {
  EngineProcess engine;
  engine.read_line();
  engine.write_line("go infinite");
  for (int toggle = 0; toggle < 20; ++toggle)
    engine.write_line(std::string("setoption name Hash value ") + (toggle % 2 ? "1" : "8192"));
  engine.write_line("isready");
  EXPECT_TRUE(engine.wait_for_line("readyok", Patience));
  engine.write_line("stop");
  EXPECT_TRUE(engine.wait_for(is_bestmove, Patience));
  engine.write_line("go depth 1");
  EXPECT_TRUE(engine.wait_for(is_bestmove, Patience));
}

}  // namespace
