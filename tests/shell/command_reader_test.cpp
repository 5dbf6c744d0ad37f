#include "shell/command_reader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <istream>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <utility>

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

// Input that tells how much of it has been read, from any thread.
class CountingInput : public std::streambuf {
 public:
  explicit CountingInput(std::string text) : text_(std::move(text)) {}
  std::size_t consumed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return next_;
  }

 protected:
  int_type underflow() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return next_ < text_.size() ? traits_type::to_int_type(text_[next_]) : traits_type::eof();
  }
  int_type uflow() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return next_ < text_.size() ? traits_type::to_int_type(text_[next_++]) : traits_type::eof();
  }

 private:
  std::mutex mutex_;
  const std::string text_;
  std::size_t next_ = 0;
};

// A command takes effect before the next line is read: the reader reads no
// further than the lines asked for (a reader that read ahead would be seen
// doing so on some of these lines, at least).
TEST(CommandReader, ReadsNoLineBeforeItIsAskedFor) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "position startpos\n";
  CountingInput input(text);
  std::istream in(&input);
  CommandReader reader(in);
  const std::size_t line_size = std::string("position startpos\n").size();
  std::size_t read_ahead_at = 0;  // the first line after which more was read
  for (std::size_t i = 1; i <= 200; ++i) {
    EXPECT_EQ(reader.next_line(), "position startpos");
    std::this_thread::yield();
    if (!read_ahead_at && input.consumed() != i * line_size) read_ahead_at = i;
  }
  EXPECT_EQ(read_ahead_at, 0u);
  EXPECT_EQ(reader.next_line(), "quit");  // the reader has ended
}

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
