#include "base/platform.h"

#include <csignal>

#if defined(__EMSCRIPTEN__)

#include <emscripten/emscripten.h>

#include <algorithm>
#include <deque>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <string>

#include "base/output_lock.h"
#include "base/threading.h"

namespace {

// Standard input made of the bytes a JavaScript host pushes. The bytes go on
// to the reader a whole line at a time (up to its LF or CR, which the reader
// splits on as on a console), so a line too long to hold can be refused before
// any of it is read. A read waits for the next line, so the engine's reader
// thread blocks here as on a console.
class HostInput : public std::streambuf {
 public:
  void push(const char* bytes, std::size_t size) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (ended_) return;
      for (const char* end = bytes + size; bytes != end;) {
        const char* stop = std::find_if(bytes, end, [](char c) { return c == '\n' || c == '\r'; });
        const bool complete = stop != end;
        take(bytes, stop + complete);
        bytes = stop + complete;
        if (complete) end_line();
      }
    }
    changed_.notify_all();
  }

  void end() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // A last line without an end of line counts.
      if (!partial_.empty() || refused_) end_line();
      ended_ = true;
    }
    changed_.notify_all();
  }

 protected:
  int_type underflow() override {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return !lines_.empty() || ended_; });
      if (lines_.empty()) return traits_type::eof();
      current_ = std::move(lines_.front());
      lines_.pop_front();
      if (!current_.empty()) break;
      // A refused line, told where it would have been read.
      OutputLock output;
      std::cout << "info string Input line refused: longer than " << MaxHostLineBytes << " bytes"
                << std::endl;
    }
    setg(current_.data(), current_.data(), current_.data() + current_.size());
    return traits_type::to_int_type(*gptr());
  }

 private:
  // Under mutex_: adds a piece of the line being received.
  void take(const char* begin, const char* end) {
    if (refused_ || partial_.size() + std::size_t(end - begin) <= MaxHostLineBytes) {
      if (!refused_) partial_.append(begin, end);
      return;
    }
    refused_ = true;
    std::string().swap(partial_);
  }

  // Under mutex_: the line being received is complete. A refused line is
  // queued empty (a line received always holds at least one byte).
  void end_line() {
    refused_ = false;
    lines_.push_back(std::move(partial_));
    partial_.clear();
  }

  std::mutex mutex_;
  ConditionVariable changed_;
  std::deque<std::string> lines_;  // whole lines, each with its end of line
  std::string partial_;            // the line being received
  bool refused_ = false;           // the line being received is too long: dropped up to its end
  std::string current_;            // the line being read
  bool ended_ = false;
};

HostInput& host_input() {
  static HostInput buffer;
  return buffer;
}

}  // namespace

// Called by the host with the bytes of its input, in order, from its own
// thread; the engine copies them.
extern "C" EMSCRIPTEN_KEEPALIVE void ormolith_push_input(const char* bytes, int size) {
  host_input().push(bytes, std::size_t(std::max(size, 0)));
}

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

#if defined(ORMOLITH_COOPERATIVE_THREADS)

// The runtime stays alive while a fiber has ever waited for the host.
int leave_process(int status) {
  emscripten_force_exit(status);
  return status;
}

#else

int leave_process(int status) { return status; }

#endif
