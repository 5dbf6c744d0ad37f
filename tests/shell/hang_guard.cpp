// Ends the test program when one test runs far past what any of these tests
// needs: a command reader that never hands over a line, or a loop that never
// ends, would otherwise hang the run, and the stuck thread cannot be abandoned.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr std::chrono::seconds HangLimit{10};

class HangGuard final : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo& test) override {
    std::lock_guard<std::mutex> lock(mutex_);
    name_ = std::string(test.test_suite_name()) + "." + test.name();
    running_ = true;
    ++started_;
    if (!watcher_.joinable()) watcher_ = std::thread([this] { watch(); });
    changed_.notify_all();
  }
  void OnTestEnd(const testing::TestInfo&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
    changed_.notify_all();
  }
  void OnTestProgramEnd(const testing::UnitTest&) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
      changed_.notify_all();
    }
    if (watcher_.joinable()) watcher_.join();
  }

 private:
  void watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!ended_) {
      if (!running_) {
        changed_.wait(lock, [this] { return running_ || ended_; });
        continue;
      }
      const int test = started_;
      if (changed_.wait_for(lock, HangLimit, [&] { return !running_ || started_ != test || ended_; }))
        continue;
      std::fprintf(stderr, "%s still runs after %d s: it hangs\n", name_.c_str(), int(HangLimit.count()));
      std::fflush(stderr);
      std::_Exit(1);
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::string name_;
  bool running_ = false;
  bool ended_ = false;
  int started_ = 0;
  std::thread watcher_;
};

// gtest owns the listener from here on.
const bool installed = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new HangGuard);
  return true;
}();

}  // namespace
