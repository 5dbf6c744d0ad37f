/*
 * Lets four threads write two-line blocks to one stream through write_block, then reads the stream
 * back in pairs of lines to show that no block was split.
 */
#include "base/output_lock.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(OutputLock, BlocksFromManyThreadsStayWhole) {
  std::ostringstream out;
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([&out, t] {
      for (int i = 0; i < 200; ++i)
        write_block(out, "line " + std::to_string(t) + "\nsecond " + std::to_string(t));
    });
  for (std::thread& w : writers) w.join();
  std::istringstream in(out.str());
  int blocks = 0;
  for (std::string first, second; std::getline(in, first) && std::getline(in, second); ++blocks)
    ASSERT_EQ(second, "second " + first.substr(5)) << "interleaved after " << first;
  // 4 writers times 200 blocks each.
  EXPECT_EQ(blocks, 800);
}

}  // namespace
