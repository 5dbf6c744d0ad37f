#pragma once

// Copies every character read from an input stream and written to an output
// stream into a log file, each line marked with its direction (">> " read,
// "<< " written). It works by replacing the streams' buffers with tees, so the
// protocol code needs to know nothing about it. Reading and writing happen on
// different threads at once (the command loop reads while a search prints), so
// each tee collects its line and the file receives whole lines only.

#include <iosfwd>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

class StreamTee;

class DebugLog {
 public:
  // The tees wrap the buffers the streams have now; switching off always
  // gives these back.
  DebugLog(std::istream& in, std::ostream& out, std::string file_name);
  ~DebugLog();  // switches off
  DebugLog(const DebugLog&) = delete;
  DebugLog& operator=(const DebugLog&) = delete;

  // On: opens the file for appending and installs the tees, unless already on;
  // if the file cannot be used (only a regular file is, see
  // base/regular_file.h) nothing changes and the answer says why. Off: restores
  // the buffers and closes the file, unless already off. The caller keeps other
  // threads from using the streams' buffer pointers while this runs; a thread
  // still reading through a tee it took before is safe (its characters are
  // logged while on). Empty unless the file was refused.
  std::string switch_on(bool on);
  bool is_on() const { return file_buffer_ != nullptr; }

 private:
  friend class StreamTee;
  void flush_file();

  std::istream& in_;
  std::ostream& out_;
  std::string file_name_;
  std::unique_ptr<std::streambuf> file_buffer_;  // nullptr while off
  std::ostream file_{nullptr};                   // writes nothing while off
  // Reads and writes may happen on two threads at once; both log into one
  // file. Guards the file and the tees' unfinished lines.
  std::mutex file_lock_;
  std::unique_ptr<StreamTee> in_tee_;
  std::unique_ptr<StreamTee> out_tee_;
};

// The change handler of option "Write Debug Log": logs the console (std::cin,
// std::cout) into "io_log.txt". Takes the output lock around the buffer swap;
// a file that cannot be used is named in an "info string" with the reason.
void start_debug_log(bool on);
