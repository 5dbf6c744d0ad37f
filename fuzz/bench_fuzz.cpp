// Any text as the benchmark's position file: every line is set up only when
// it is a usable position, then counted and searched one ply deep.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "diag/bench.h"
#include "shell/engine.h"
#include "shell/uci_loop.h"
#include "threads/pool.h"

namespace {

// Searches print to standard output; nobody reads it here.
struct NullBuffer : std::streambuf {
  int overflow(int c) override { return c; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static NullBuffer null_buffer;
  static const bool ready = (std::cout.rdbuf(&null_buffer), start_engine(), true);
  (void)ready;
  // Runs in a scratch working directory (run.sh).
  const std::string file = "bench_fuzz.txt";
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));

  std::ostringstream out, report;
  CommandLoop loop(engine_options(), worker_pool, out, report);
  for (const char* type : {"perft", "depth", "nodes"}) loop.execute("bench 1 1 1 " + file + " " + type);
  return 0;
}
