#include "base/output_lock.h"

#include <iostream>

std::mutex& OutputLock::mutex() {
  // A function-local static: created once, thread-safely, on first use.
  static std::mutex lock;
  return lock;
}

void write_block(std::ostream& out, std::string_view text) {
  OutputLock lock;
  out << text << std::endl;
}

void write_block(std::string_view text) { write_block(std::cout, text); }
