#include "base/output_lock.h"

#include <cstdlib>
#include <iostream>

std::mutex& OutputLock::mutex() {
  // A function-local static: created once, thread-safely, on first use.
  static std::mutex lock;
  return lock;
}

void write_block(std::ostream& out, std::string_view text) {
  OutputLock lock;
  out << text << std::endl;
  // The controller has gone (or closed its end): as at the end of input there
  // is nobody left to answer, and a search could not even report. End now,
  // from whichever thread wrote: the reader may be blocked on an input that
  // never ends, and the debug log has been flushed with every block.
  if (&out == &std::cout && !out) std::_Exit(0);
}

void write_block(std::string_view text) { write_block(std::cout, text); }
