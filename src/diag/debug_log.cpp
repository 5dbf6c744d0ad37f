#include "diag/debug_log.h"

#include <iostream>
#include <streambuf>
#include <utility>

#include "base/output_lock.h"
#include "base/regular_file.h"

// A buffer-less stream buffer: every character passes through to the wrapped
// buffer at once. Its copy for the log is collected up to the end of the line,
// so that lines read and lines written on two threads never mix in the file.
// On input a CR ends a line too, as for the command reader, which reads the LF
// of a CR LF only with the next line: the line is logged at once, with an LF
// added, and that LF is left out.
class StreamTee : public std::streambuf {
 public:
  StreamTee(std::streambuf* wrapped, DebugLog& log, const char* prefix, bool cr_ends_line)
      : wrapped_(wrapped), log_(log), prefix_(prefix), cr_ends_line_(cr_ends_line) {}
  std::streambuf* wrapped() const { return wrapped_; }

  // The log starts at a line end: an LF read first is taken for the rest of a
  // CR LF that ended the line switching the log on (so an empty line right
  // after an LF-ended one goes unlogged). The caller holds the log's file lock.
  void start_at_line_end() { after_cr_ = cr_ends_line_; }

  // Logs what is left of an unfinished line (when the log is switched off).
  // The caller holds the log's file lock.
  void flush_line() {
    if (!line_.empty()) log_.file_ << prefix_ << line_;
    line_.clear();
  }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const int_type result = wrapped_->sputc(traits_type::to_char_type(c));
    collect(traits_type::to_char_type(c));
    return result;
  }

  int_type underflow() override { return wrapped_->sgetc(); }

  int_type uflow() override {
    const int_type c = wrapped_->sbumpc();
    if (!traits_type::eq_int_type(c, traits_type::eof())) collect(traits_type::to_char_type(c));
    return c;
  }

  int sync() override {
    log_.flush_file();
    return wrapped_->pubsync();
  }

 private:
  // Under the file lock: the line reader may still be reading through the
  // input tee while the command loop switches the log off.
  void collect(char c) {
    std::lock_guard<std::mutex> guard(log_.file_lock_);
    if (std::exchange(after_cr_, false) && c == '\n') return;  // logged with its CR
    line_ += c;
    if (cr_ends_line_ && c == '\r') {
      line_ += '\n';
      after_cr_ = true;
    }
    if (line_.back() == '\n') {
      log_.file_ << prefix_ << line_;
      line_.clear();
    }
  }

  std::streambuf* wrapped_;
  DebugLog& log_;
  const char* prefix_;
  const bool cr_ends_line_;
  bool after_cr_ = false;
  std::string line_;
};

DebugLog::DebugLog(std::istream& in, std::ostream& out, std::string file_name)
    : in_(in),
      out_(out),
      file_name_(std::move(file_name)),
      in_tee_(std::make_unique<StreamTee>(in.rdbuf(), *this, ">> ", true)),
      out_tee_(std::make_unique<StreamTee>(out.rdbuf(), *this, "<< ", false)) {}

DebugLog::~DebugLog() { switch_on(false); }

std::string DebugLog::switch_on(bool on) {
  std::lock_guard<std::mutex> guard(file_lock_);
  if (on && !file_buffer_) {
    OpenedFile file = open_regular_file(file_name_, FileAccess::AppendText);
    // Without a file there is nothing to log into: leave the streams alone.
    if (!file.buffer) return file.refusal;
    file_buffer_ = std::move(file.buffer);
    file_.rdbuf(file_buffer_.get());
    in_tee_->start_at_line_end();
    in_.rdbuf(in_tee_.get());
    out_.rdbuf(out_tee_.get());
  } else if (!on && file_buffer_) {
    out_.rdbuf(out_tee_->wrapped());
    in_.rdbuf(in_tee_->wrapped());
    out_tee_->flush_line();
    in_tee_->flush_line();
    file_.rdbuf(nullptr);
    file_buffer_.reset();  // writes what is left and closes the file
  }
  return {};
}

void DebugLog::flush_file() {
  std::lock_guard<std::mutex> guard(file_lock_);
  file_.flush();
}

void start_debug_log(bool on) {
  // Created on first use; its destruction at exit switches the log off.
  static constexpr const char* FileName = "io_log.txt";
  static DebugLog console(std::cin, std::cout, FileName);
  std::string refusal;
  {
    OutputLock lock;
    refusal = console.switch_on(on);
  }
  // Told once the lock is free: writing takes it.
  if (!refusal.empty())
    write_block(std::string("info string Debug log ") + FileName + " not used: " + refusal);
}
