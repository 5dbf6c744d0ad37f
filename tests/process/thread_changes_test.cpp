// The parallel search driven through the executable: thread options changed
// between searches, and "quit" while all threads are searching.

#include <gtest/gtest.h>

#include <string>

#include "support/engine_process.h"

namespace {

bool is_bestmove(const std::string& line) { return line.rfind("bestmove ", 0) == 0; }

TEST(ParallelEngine, ThreadChangesBetweenSearchesAndQuitDuringOne) {
  EngineProcess p;
  ASSERT_TRUE(p.read_line());  // identity
  p.write_line("setoption name Min Split Depth value 4");
  p.write_line("position startpos moves e2e4 c7c5");
  for (const char* threads : {"8", "3", "6"}) {
    p.write_line(std::string("setoption name Threads value ") + threads);
    p.write_line("go depth 8");
    ASSERT_TRUE(p.wait_for(is_bestmove, 120000)) << threads;
  }
  p.write_line("setoption name Threads value 8");
  p.write_line("go infinite");
  p.write_line("quit");
  EXPECT_TRUE(p.wait_for(is_bestmove, 60000));
  EXPECT_EQ(p.wait_exit(60000), 0);  // also fails on a ThreadSanitizer report
}

}  // namespace
