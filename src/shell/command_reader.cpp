#include "shell/command_reader.h"

#include <algorithm>
#include <istream>
#include <sstream>
#include <streambuf>
#include <utility>

#include "base/output_lock.h"

namespace {

// The debug log swaps the console's stream buffers under the output lock while
// this thread may be reading: take the buffer under that lock and read from it
// directly, so the stream's buffer pointer is never read during a swap.
std::streambuf* current_buffer(std::istream& in) {
  OutputLock lock;
  return in.rdbuf();
}

// One line without its end of line: LF, CR LF or a lone CR (old Mac line
// ends, some Windows tools). after_cr carries over from the line before, so
// that the LF of a CR LF ends no empty line of its own; the byte after a CR is
// not awaited, which could block on a pipe. False at the end of the input when
// nothing was read. A last line without end of line counts.
bool read_line(std::streambuf& buffer, std::string& line, bool& after_cr) {
  using Traits = std::streambuf::traits_type;
  line.clear();
  for (;;) {
    const Traits::int_type c = buffer.sbumpc();
    if (Traits::eq_int_type(c, Traits::eof())) return !line.empty();
    const char ch = Traits::to_char_type(c);
    if (std::exchange(after_cr, false) && ch == '\n') continue;
    if (ch == '\n') return true;
    if (ch == '\r') {
      after_cr = true;
      return true;
    }
    line += ch;
  }
}

std::string first_token(const std::string& line) {
  std::istringstream is(line);
  std::string token;
  is >> token;
  return token;
}

}  // namespace

CommandReader::CommandReader(std::istream& in, std::function<void()> answer_ready)
    : in_(in), answer_ready_(std::move(answer_ready)), thread_([this] { read_lines(); }) {}

CommandReader::~CommandReader() {
  if (thread_.joinable()) thread_.join();
}

std::string CommandReader::next_line() {
  std::unique_lock<std::mutex> lock(mutex_);
  line_wanted_ = true;
  changed_.notify_all();
  changed_.wait(lock, [this] { return !queue_.empty(); });
  line_wanted_ = false;
  std::string text = std::move(queue_.front().text);
  queue_.pop_front();
  return text;
}

void CommandReader::hear_stops_during(const std::function<void()>& wait, const std::function<bool()>& halt) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    halt_ = &halt;
    std::erase_if(queue_, [this](const Line& line) { return !keep_after_hearing(line); });
  }
  changed_.notify_all();  // read ahead from now on
  wait();
  std::lock_guard<std::mutex> lock(mutex_);
  halt_ = nullptr;
}

bool CommandReader::keep_after_hearing(const Line& line) {
  if (line.kind == LineKind::Ready && answer_ready_) {
    answer_ready_();  // under the output lock: after whatever was printed before
    return false;
  }
  if (line.kind == LineKind::Command || line.kind == LineKind::Ready) return true;
  const bool halted = (*halt_)();
  return line.kind == LineKind::Quit || !halted;
}

void CommandReader::read_lines() {
  bool after_cr = false;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return halt_ || (line_wanted_ && queue_.empty()); });
    }
    Line line{"quit", LineKind::Quit};  // the end of input or a read error acts as "quit"
    if (std::string text; read_line(*current_buffer(in_), text, after_cr)) {
      const std::string token = first_token(text);
      line = {std::move(text), token == "stop"      ? LineKind::Stop
                               : token == "quit"    ? LineKind::Quit
                               : token == "isready" ? LineKind::Ready
                                                    : LineKind::Command};
    }
    // Nothing after "quit" is ever executed, and the loop ends at it.
    const bool last = line.kind == LineKind::Quit;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!halt_ || keep_after_hearing(line)) queue_.push_back(std::move(line));
    changed_.notify_all();
    if (last) return;
  }
}
