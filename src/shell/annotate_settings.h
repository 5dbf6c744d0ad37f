#pragma once

// The command line of `ormolith annotate`: its options, their checks and its usage text.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "search/search_limits.h"

// Searched with this many nodes unless told otherwise: about 0.1 s a position
// on one thread of the machine it was measured on. The search ends with the
// first iteration that reaches the count, so runs give the same output.
inline constexpr int DefaultAnnotateNodes = 160000;

struct AnnotateSettings {
  std::string input;   // a file, or "-" for standard input
  std::string output;  // empty: standard output
  SearchLimits limits;
  int threads = 1;
  int hash = 16;
  int jobs = 0;  // 0: one per core
  int first_game = 1;
  int last_game = 0;  // 0: to the end
  std::string report;
  bool report_only = false;  // the report of games annotated before, without a search
  bool quiet = false;
  bool help = false;
  bool worker = false;                                       // a worker process of another annotate run
  std::vector<std::pair<std::string, std::string>> options;  // --option Name=Value

  // "depth 12", "nodes 20000" or "movetime 100": the setting the Annotator tag names.
  std::string limit_text() const;
};

// Reads the arguments after "annotate"; the error's text otherwise.
std::optional<std::string> read_annotate_arguments(const std::vector<std::string>& args, AnnotateSettings& s);

// The arguments a worker process is started with: the search settings and --worker.
std::vector<std::string> worker_arguments(const AnnotateSettings& s);

// What `ormolith annotate --help` prints.
std::string annotate_usage();
