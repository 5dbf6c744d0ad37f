// The command loop with the engine behind it: real option handlers, searches,
// `eval`, the benchmark, perft, the opening book and the benchmark's position
// files, each held to tiny limits so that every input ends quickly; a `go` with
// a long clock keeps it and is stopped right after its line. Runs in a scratch
// working directory (run.sh): the logs and the files below land there.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "board/position.h"
#include "book/opening_book.h"
#include "search/search_limits.h"
#include "shell/engine.h"
#include "shell/uci_loop.h"
#include "threads/pool.h"

namespace {

// Searches print to standard output; nobody reads it here.
struct NullBuffer : std::streambuf {
  int overflow(int c) override { return c; }
};

// A `go` clock past this (ms) reaches the search as it is, so that extreme
// clocks meet the time budget, and the search is stopped right after the line.
constexpr int LongClock = 20;

// running_go: the search starting is a `go` line's, not one of the benchmark's
// (which nothing could stop). stop_after_go: it kept its long clock.
bool running_go = false;
bool stop_after_go = false;

bool long_clock(const SearchLimits& limits) {
  for (int c = 0; c < 2; ++c)
    if (limits.time[c] > LongClock || limits.inc[c] > LongClock) return true;
  return false;
}

// Nothing can send "stop" after the last line, and the deep searches, big
// tables and many threads of arbitrary commands would take minutes.
SearchLimits tiny(SearchLimits limits) {
  limits.infinite = limits.ponder = 0;
  if (!limits.depth && !limits.nodes && !limits.movetime && !limits.mate) {
    if (running_go && long_clock(limits)) {
      stop_after_go = true;
      return limits;
    }
    for (int c = 0; c < 2; ++c) {  // a clock search: its budget is at most its time
      limits.time[c] = std::min(limits.time[c], LongClock);
      limits.inc[c] = std::min(limits.inc[c], LongClock);
    }
    return limits;
  }
  limits.depth = std::clamp(limits.depth, 1, 3);
  if (limits.movetime > 0) limits.movetime = std::min(limits.movetime, 10);
  return limits;
}

// The worker pool with every search's limits made tiny; the benchmark's
// searches start through start_thinking too, so they are kept small as well.
struct TinySearches final : SearchControl {
  void start_thinking(SearchRequest request) override {
    request.limits = tiny(request.limits);
    worker_pool.start_thinking(std::move(request));
  }
  void finish_previous_search() override { worker_pool.finish_previous_search(); }
  void wait_for_search_finished() override { worker_pool.wait_for_search_finished(); }
  bool search_running() override { return worker_pool.search_running(); }
  void stop_search() override { worker_pool.stop_search(); }
  bool halt_running_search() override { return worker_pool.halt_running_search(); }
  void ponderhit() override { worker_pool.ponderhit(); }
  void release_waiting_search() override { worker_pool.release_waiting_search(); }
  uint64_t nodes_searched() override { return worker_pool.nodes_searched(); }
  EvalTables* main_thread_tables() override { return worker_pool.main_thread_tables(); }
  ThreadUse thread_use() override { return worker_pool.thread_use(); }
  std::string evaluation_trace(const Position& pos, EvalTables& tables) override {
    return worker_pool.evaluation_trace(pos, tables);
  }
};

// Runs one line; a `go` with a long clock is stopped soon after it started.
bool execute(CommandLoop& loop, const std::string& line) {
  std::istringstream is(line);
  std::string first;
  is >> first;
  running_go = first == "go";
  stop_after_go = false;
  const bool more = loop.execute(line);
  running_go = false;
  if (stop_after_go) loop.execute("stop");
  return more;
}

std::vector<std::string> words(const std::string& line) {
  std::istringstream is(line);
  std::vector<std::string> w;
  for (std::string t; is >> t;) w.push_back(t);
  return w;
}

// Lines left out: perft deeper than 2 plies (its time grows without bound), and
// file names outside the working directory.
bool left_out(const std::string& line) {
  const std::vector<std::string> w = words(line);
  if (w.empty()) return false;
  if (w[0] == "perft") return w.size() > 1 && std::atoi(w[1].c_str()) > 2;
  if (w[0] == "bench") {
    if (line.find('/') != std::string::npos) return true;
    const bool perft = w.size() > 5 && w[5] == "perft";
    return perft && std::atoi(w.size() > 3 ? w[3].c_str() : "13") > 2;
  }
  return w[0] == "setoption" && line.find('/') != std::string::npos;
}

// The registered option names, read from the `uci` listing.
std::vector<std::string> option_names() {
  std::ostringstream listing;
  engine_options().write_listing(listing);
  std::vector<std::string> names;
  const std::string text = listing.str();
  for (std::size_t at = text.find("option name "); at != std::string::npos;
       at = text.find("option name ", at + 1)) {
    const std::size_t start = at + 12;
    names.push_back(text.substr(start, text.find(" type ", start) - start));
  }
  return names;
}

// Files the corpus names: a book for the start position and a position list.
void write_fixtures() {
  Position start;
  start.set_fen(StartFen, false, nullptr);
  const uint64_t key = book_key(start);
  std::ofstream book("book.bin", std::ios::binary);
  // e2e4, d2d4 and e2e4 with the promotion code 5, as (move, weight).
  for (auto [move, weight] : {std::pair{0x031C, 2}, {0x02DB, 3}, {0x531C, 1}}) {
    const uint64_t fields[] = {key, uint64_t(move), uint64_t(weight), 0};
    const int bytes[] = {8, 2, 2, 4};
    for (int f = 0; f < 4; ++f)
      for (int i = bytes[f] - 1; i >= 0; --i) book.put(char(fields[f] >> (8 * i)));
  }
  std::ofstream positions("positions.txt");
  positions << StartFen << "\n\n8/8/8/8/8/8/8/8 w - - 0 1\r\n4k3/8/8/8/8/8/8/R3K3 w Q - 0 1\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static NullBuffer null_buffer;
  static const std::vector<std::string> names = [] {
    std::cout.rdbuf(&null_buffer);
    start_engine();
    OptionTable& options = engine_options();
    options[OptionId::Hash].max_value = 32;
    options[OptionId::Threads].max_value = 4;
    write_fixtures();
    return option_names();
  }();
  // Every input starts from the defaults; only changed options run their handlers.
  OptionTable& options = engine_options();
  for (const std::string& name : names) {
    EngineOption& o = options[name];
    if (o.option_type != "button" && o.current_value != o.default_value) o.assign(o.default_value);
  }

  std::ostringstream out, report;
  static TinySearches tiny_searches;
  CommandLoop loop(options, tiny_searches, out, report);
  std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
  for (std::string line; std::getline(input, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (left_out(line)) continue;
    if (!execute(loop, line)) break;
  }
  loop.execute("stop");
  loop.wait_for_search();
  return 0;
}
