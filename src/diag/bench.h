#pragma once

// The benchmark: searches (or perft-counts) a list of positions under one fixed
// limit and reports total time, nodes and speed on the report stream (and,
// with several threads, how busy they were).

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

#include "diag/perft.h"

class Position;
struct EvalCacheSlots;

// The one fixed limit of every search of a benchmark run; the others are 0.
struct BenchLimit {
  int depth = 0;  // plies
  int nodes = 0;
  int movetime = 0;  // ms
  int mate = 0;      // moves
};

// What one search of the benchmark tells it.
struct BenchSearch {
  uint64_t nodes = 0;
  // The search threads, the time they had work and their time in all (the
  // search's duration times the threads), in microseconds.
  int threads = 1;
  int64_t busy_us = 0, thread_us = 0;
};

// What the benchmark needs from the rest of the engine, passed in by the caller.
struct BenchContext {
  // Sets the hash size in MB and the thread count, in that order, as their options
  // do (rejected values are ignored, handlers run).
  std::function<void(const std::string& hash, const std::string& threads)> set_hash_and_threads;
  // Positions are set up with Chess960 castling.
  bool chess960 = false;
  // Empties the transposition table.
  std::function<void()> clear_hash;
  // Searches the position under the limit, waits for the end and returns what
  // was searched. Empty while no search is available: searches are skipped.
  std::function<BenchSearch(const Position& pos, const BenchLimit& limit)> search;
  // Counts the perft leaves of pos to depth (half plies), as the caller lets it
  // be stopped. Empty: each count runs to its end.
  std::function<PerftCount(Position& pos, Depth depth)> perft;
  EvalCacheSlots* owner = nullptr;  // the evaluation caches of the positions set up
};

// Arguments, blank-separated, each optional: hash size, threads, limit value,
// position source ("default", "current" or a file name) and limit type
// ("depth", "time", "nodes", "mate" or "perft").
void bench(const Position& current, std::istream& args, const BenchContext& context, std::ostream& report);

// The built-in position list.
extern const char* const BenchPositions[30];
