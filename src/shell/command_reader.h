#pragma once

// Reads command lines on a thread of its own, so that the command loop can
// still hear "stop" and "quit" while it waits for a search to end.
//
// Lines are read when the loop asks for one, so that a command takes effect
// before the next line is read (the debug log relies on that), and ahead of
// the loop while it waits. While it waits, every "stop" and "quit" and the end
// of input, whether already queued or read then, halts the awaited search at
// once. A "stop" that halted a search is used up: it belongs to that search and
// must not end the one the waiting command starts; one that found no search
// still going stays in its place. "quit" stays queued and ends the loop when
// reached, halting every search the loop waits for until then. Given a way to
// answer it, the reader also answers every "isready" met while the loop waits,
// at once (a controller uses it to see that the engine is alive), and drops it.

#include <deque>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <string>

#include "base/threading.h"

class CommandReader {
 public:
  // answer_ready, when given, prints the reply to "isready" (from the reader's
  // thread while the loop waits).
  explicit CommandReader(std::istream& in, std::function<void()> answer_ready = {});
  // The reader stops after "quit" or the end of input, which ends the loop.
  ~CommandReader();
  CommandReader(const CommandReader&) = delete;
  CommandReader& operator=(const CommandReader&) = delete;

  // The next line without its end of line (LF, CR LF or CR alone); "quit"
  // once the input has ended or failed.
  std::string next_line();

  // Runs wait (a wait for the running search to end) while halt is called for
  // every "stop" and "quit" and for the end of input, from the reader's thread.
  // halt tells whether it stopped a search that was still going.
  void hear_stops_during(const std::function<void()>& wait, const std::function<bool()>& halt);

 private:
  enum class LineKind { Command, Stop, Quit, Ready };
  struct Line {
    std::string text;
    LineKind kind;
  };

  void read_lines();
  // Under mutex_: acts on a line read or found while the loop waits; false
  // when the line is used up.
  bool keep_after_hearing(const Line& line);

  std::istream& in_;
  const std::function<void()> answer_ready_;
  std::mutex mutex_;
  ConditionVariable changed_;
  std::deque<Line> queue_;
  bool line_wanted_ = false;
  const std::function<bool()>* halt_ = nullptr;  // set while the loop waits
  Thread thread_;
};
