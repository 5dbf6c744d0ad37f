// The command loop's handling of arbitrary lines. Nothing searches here (the
// loop runs without a search behind it); benchmark and perft lines are left
// out because their run time grows without bound with their arguments.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "shell/options.h"
#include "shell/uci_loop.h"

namespace {

bool runs_unbounded(const std::string& line) {
  std::istringstream is(line);
  std::string token;
  is >> token;
  return token == "bench" || token == "perft";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const bool ready = (init_board(), true);
  (void)ready;
  OptionTable options;
  register_options(options);
  std::ostringstream out, report;
  CommandLoop loop(options, {}, out, report);

  std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
  for (std::string line; std::getline(input, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (runs_unbounded(line)) continue;
    if (!loop.execute(line)) break;
  }
  return 0;
}
