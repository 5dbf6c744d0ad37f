#pragma once

// Base of the test suites that search in-process with the worker pool: one
// pool for the whole suite, as in the engine, over the engine's tables and a
// small hash table.

#include <gtest/gtest.h>

#include "engine_tables.h"
#include "search/transposition.h"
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
