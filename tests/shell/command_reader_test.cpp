#include "shell/command_reader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <string>

namespace {

// Stands for a search the loop waits for: it ends when halted, or after a
// minute (so a fault fails the test instead of hanging it). A search that has
// ended already is not there to be halted.
class HaltableSearch {
 public:
  explicit HaltableSearch(bool running = true) : running_(running) {}

  // Waits, hearing stops, until halted once more; true when it was.
  bool wait_through(CommandReader& reader) {
    bool halted = false;
    reader.hear_stops_during(
        [&] {
          std::unique_lock<std::mutex> lock(mutex_);
          const int before = seen_;
          halted = changed_.wait_for(lock, std::chrono::minutes(1), [&] { return halts_ > before; });
          seen_ = halts_;
        },
        [this] {
          std::lock_guard<std::mutex> lock(mutex_);
          ++halts_;
          changed_.notify_all();
          return running_;
        });
    return halted;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  const bool running_;
  int halts_ = 0;
  int seen_ = 0;
};

TEST(CommandReader, StopHeardWhileWaitingIsUsedUpAndQuitHaltsEveryWait) {
  std::istringstream in("go depth 9\nstop\nisready\nquit\nisready\n");
  CommandReader reader(in);
  HaltableSearch search;
  EXPECT_EQ(reader.next_line(), "go depth 9");
  EXPECT_TRUE(search.wait_through(reader));  // the stop
  EXPECT_EQ(reader.next_line(), "isready");  // the stop went to the search, not the queue
  EXPECT_TRUE(search.wait_through(reader));  // quit, read ahead or on this wait
  EXPECT_TRUE(search.wait_through(reader));  // quit again: it is still to be executed
  EXPECT_EQ(reader.next_line(), "quit");
}

TEST(CommandReader, StopThatFoundNoSearchKeepsItsPlace) {
  std::istringstream in("go depth 9\nstop\nisready\n");
  CommandReader reader(in);
  HaltableSearch ended(false);
  EXPECT_EQ(reader.next_line(), "go depth 9");
  EXPECT_TRUE(ended.wait_through(reader));
  EXPECT_EQ(reader.next_line(), "stop");
  EXPECT_EQ(reader.next_line(), "isready");
  EXPECT_EQ(reader.next_line(), "quit");
}

// Given a way to answer, every "isready" met while the loop waits, queued
// before the wait or read during it, is answered at once and used up; the
// other lines keep their places.
TEST(CommandReader, IsreadyIsAnsweredWhileTheLoopWaits) {
  std::istringstream in("isready\ngo depth 9\nisready\nposition startpos\n isready now\nstop\n");
  std::atomic<int> answers = 0;
  CommandReader reader(in, [&] { ++answers; });
  HaltableSearch search;
  EXPECT_EQ(reader.next_line(), "isready");  // not waiting: an ordinary line
  EXPECT_EQ(reader.next_line(), "go depth 9");
  EXPECT_TRUE(search.wait_through(reader));  // the stop
  EXPECT_EQ(answers, 2);
  EXPECT_EQ(reader.next_line(), "position startpos");
  EXPECT_EQ(reader.next_line(), "quit");
}

TEST(CommandReader, LinesAskedForKeepTheirOrderAndEndOfInputIsQuit) {
  std::istringstream in("stop\r\n  stop now\nquit later\n");
  CommandReader reader(in);
  EXPECT_EQ(reader.next_line(), "stop");
  EXPECT_EQ(reader.next_line(), "  stop now");
  EXPECT_EQ(reader.next_line(), "quit later");  // the reader reads nothing after it

  std::istringstream unfinished("isready");
  CommandReader early_end(unfinished);
  HaltableSearch search;
  EXPECT_EQ(early_end.next_line(), "isready");
  EXPECT_TRUE(search.wait_through(early_end));  // the end of input
  EXPECT_EQ(early_end.next_line(), "quit");
}

}  // namespace
