#pragma once

// Base of the test suites that search in-process with the worker pool: one
// pool for the whole suite, as in the engine, over the engine's tables and a
// small hash table.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "search/transposition.h"
#include "shell/uci_report.h"
#include "support/engine_tables.h"
#include "threads/pool.h"

template <int HashMegabytes>
class PoolSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    init_engine_tables();
    worker_pool.init_pool(ThreadOptions{});
    transposition_table.resize(HashMegabytes);
  }
  static void TearDownTestSuite() { worker_pool.exit_pool(); }
};

// Starts a search of pos (without earlier moves) through the pool, reporting
// in protocol text on standard output.
inline void start_search(const Position& pos, const SearchLimits& limits,
                         const std::vector<Move>& searchmoves = {}, const SearchOptions& options = {}) {
  SearchRequest request;
  request.position = pos;
  request.limits = limits;
  request.searchmoves = searchmoves;
  request.options = options;
  request.reporter = &uci_reporter();
  worker_pool.start_thinking(std::move(request));
}

// The pool's last search; valid until the next one starts.
inline RootSearch& last_search() {
  RootSearch* search = worker_pool.current_search();
  if (!search) std::abort();  // no search has started: the test itself is wrong
  return *search;
}
