#pragma once

// Runs the engine executable as a child process over pipes, the way a chess
// interface does, so tests can talk to it line by line. An engine the test has
// not ended is sent "quit" and must exit with status 0 (a sanitizer report
// after the last awaited line fails the test); when the test has failed, the
// engine's standard error and the last lines it wrote are printed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class EngineProcess {
 public:
  // Starts `exe` with the given arguments. Standard error goes to a file of its
  // own (see error_text) unless capture_stderr is set, in which case it is
  // merged into the read stream.
  explicit EngineProcess(const std::vector<std::string>& args = {}, bool capture_stderr = false,
                         const std::string& exe = ORMOLITH_EXE) {
    ::signal(SIGPIPE, SIG_IGN);  // a dead child must fail writes, not kill the test
    if (!capture_stderr) {
      char name[] = "/tmp/ormolith_stderr_XXXXXX";
      err_ = ::mkstemp(name);
      if (err_ >= 0) ::unlink(name);  // gone with the last descriptor
    }
    int to_child[2], from_child[2];
    if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(to_child[0], 0);
      ::dup2(from_child[1], 1);
      ::dup2(capture_stderr ? from_child[1] : err_, 2);
      ::close(to_child[0]), ::close(to_child[1]), ::close(from_child[0]), ::close(from_child[1]);
      std::vector<char*> argv{const_cast<char*>(exe.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(exe.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    in_ = to_child[1];
    out_ = from_child[0];
  }

  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  ~EngineProcess() {
    if (pid_ > 0 && !exit_status_) {
      const int status = quit();
      EXPECT_EQ(status, 0) << "the engine did not end cleanly after quit";
    }
    if (testing::Test::HasFailure()) print_transcript();
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
  }

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Sends "quit" and waits for the exit status (see wait_exit).
  int quit(int timeout_ms = QuitPatience) {
    write_line("quit");
    return wait_exit(timeout_ms);
  }

  // What the engine wrote to standard error so far (empty when it is merged
  // into the read stream).
  std::string error_text() const {
    std::string text;
    if (err_ < 0) return text;
    char chunk[4096];
    for (off_t at = 0;;) {
      ssize_t n = ::pread(err_, chunk, sizeof chunk, at);
      if (n <= 0) break;
      text.append(chunk, std::size_t(n));
      at += n;
    }
    return text;
  }

  // Sends one line (the end of line is added).
  bool write_line(const std::string& line) {
    std::string text = line + "\n";
    return write_raw(text);
  }

  // Sends text as it is (for lines with unusual endings).
  bool write_raw(const std::string& text) {
    std::size_t done = 0;
    while (in_ >= 0 && done < text.size()) {
      ssize_t n = ::write(in_, text.data() + done, text.size() - done);
      if (n <= 0) return false;
      done += std::size_t(n);
    }
    return done == text.size();
  }

  // The next line without its end of line (LF, or the CR LF a Windows build
  // writes), or nullopt on time-out or end of output.
  std::optional<std::string> read_line(int timeout_ms = 10000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      std::size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        recent_.push_back(line);
        if (recent_.size() > RecentLines) recent_.pop_front();
        return line;
      }
      if (!fill(deadline)) return std::nullopt;
    }
  }

  // Reads until a line satisfies pred (returned), or nullopt on time-out or
  // end of output. Every line read, the matching one included, goes to seen.
  std::optional<std::string> wait_for(const std::function<bool(const std::string&)>& pred,
                                      int timeout_ms = 10000, std::vector<std::string>* seen = nullptr) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      auto line = read_line(int(std::max<long long>(left.count(), 0)));
      if (!line) return std::nullopt;
      if (seen) seen->push_back(*line);
      if (pred(*line)) return line;
    }
  }

  std::optional<std::string> wait_for_line(const std::string& exact, int timeout_ms = 10000,
                                           std::vector<std::string>* seen = nullptr) {
    return wait_for([&](const std::string& l) { return l == exact; }, timeout_ms, seen);
  }

  // Every remaining line until the child closes its output (or the time-out).
  std::vector<std::string> read_all(int timeout_ms = 10000) {
    std::vector<std::string> lines;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (auto line = read_line(remaining(deadline))) lines.push_back(std::move(*line));
    if (!buffer_.empty() && eof_) lines.push_back(std::exchange(buffer_, {}));
    return lines;
  }

  void close_input() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
  }

  // Closes standard input and waits for the exit status; -1 on time-out (the
  // child is then killed) or abnormal end.
  int wait_exit(int timeout_ms = 10000) {
    close_input();
    if (exit_status_) return *exit_status_;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    int status = 0;
    for (;;) {
      pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) break;
      if (r < 0 || std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        exit_status_ = -1;
        return -1;
      }
      // Keep draining output so a chatty child never blocks on a full pipe.
      fill(std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
    }
    exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return *exit_status_;
  }

 private:
  // Generous: engines built with ThreadSanitizer on a busy machine end slowly.
  static constexpr int QuitPatience = 120000;
  static constexpr std::size_t RecentLines = 40;

  void print_transcript() const {
    std::cerr << "--- last lines read from the engine:\n";
    for (const std::string& line : recent_) std::cerr << line << "\n";
    if (!buffer_.empty()) std::cerr << buffer_ << "\n";
    if (err_ >= 0) std::cerr << "--- engine standard error:\n" << error_text();
    std::cerr << "--- end of engine output" << std::endl;
  }

  static int remaining(std::chrono::steady_clock::time_point deadline) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return int(std::max<long long>(left.count(), 0));
  }

  // Reads what is available before the deadline; false on time-out or end of output.
  bool fill(std::chrono::steady_clock::time_point deadline) {
    if (out_ < 0 || eof_) return false;
    pollfd p{out_, POLLIN, 0};
    int ready = ::poll(&p, 1, remaining(deadline));
    if (ready <= 0) return false;
    char chunk[4096];
    ssize_t n = ::read(out_, chunk, sizeof chunk);
    if (n <= 0) {
      eof_ = true;
      return false;
    }
    buffer_.append(chunk, std::size_t(n));
    return true;
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  bool eof_ = false;
  std::string buffer_;
  std::deque<std::string> recent_;
  std::optional<int> exit_status_;
};
