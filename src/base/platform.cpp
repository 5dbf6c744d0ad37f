#include "base/platform.h"

#include <csignal>

#if defined(__EMSCRIPTEN__)

#include <emscripten/emscripten.h>

#include <condition_variable>
#include <deque>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <string>

namespace {

// Standard input made of the lines a JavaScript host pushes. A read waits for
// the next line, so the engine's reader thread blocks here as on a console.
class HostLineBuffer : public std::streambuf {
 public:
  void push(const char* line) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (ended_) return;
      lines_.emplace_back(line);
      lines_.back() += '\n';
    }
    changed_.notify_all();
  }

  void end() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
    }
    changed_.notify_all();
  }

 protected:
  int_type underflow() override {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !lines_.empty() || ended_; });
    if (lines_.empty()) return traits_type::eof();
    current_ = std::move(lines_.front());
    lines_.pop_front();
    setg(current_.data(), current_.data(), current_.data() + current_.size());
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> lines_;
  std::string current_;  // the line being read
  bool ended_ = false;
};

HostLineBuffer& host_input() {
  static HostLineBuffer buffer;
  return buffer;
}

}  // namespace

// Called by the host for each command line, in order, from its own thread.
extern "C" EMSCRIPTEN_KEEPALIVE void ormolith_push_line(const char* line) { host_input().push(line); }

// Called by the host when no more input will come: the engine reads it as
// the end of standard input, which acts as "quit".
extern "C" EMSCRIPTEN_KEEPALIVE void ormolith_end_input() { host_input().end(); }

void prepare_console_input() { std::cin.rdbuf(&host_input()); }

#else

void prepare_console_input() {}

#endif

#if defined(__EMSCRIPTEN__) || defined(_WIN32)

// The host takes every line; on Windows a write to a closed pipe fails already.
void prepare_console_output() {}

#else

void prepare_console_output() { std::signal(SIGPIPE, SIG_IGN); }

#endif
