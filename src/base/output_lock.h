#pragma once

// The lock that keeps blocks written to standard output by different threads
// from mixing.

#include <iosfwd>
#include <mutex>
#include <string_view>

// Holds the process-wide output lock for its lifetime. The lock is created the
// first time any thread takes it. A block written under it must end with an
// end of line and a flush before the guard goes away:
//   { OutputLock lock; std::cout << text << std::endl; }
class OutputLock {
 public:
  OutputLock() : guard_(mutex()) {}
  OutputLock(const OutputLock&) = delete;
  OutputLock& operator=(const OutputLock&) = delete;

  static std::mutex& mutex();

 private:
  std::lock_guard<std::mutex> guard_;
};

// Writes text, an end of line and a flush to out as one block under the lock.
// When the block cannot be written to standard output because nobody reads it
// any more, the process ends at once with status 0.
void write_block(std::ostream& out, std::string_view text);
// The same on standard output.
void write_block(std::string_view text);
