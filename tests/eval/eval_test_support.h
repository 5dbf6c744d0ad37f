#pragma once

// Shared set-up for the evaluation tests: start-up tables once, one set of
// per-thread caches, positions from FEN text.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "board/position.h"
#include "eval/eval_tables.h"
#include "eval/eval_weights.h"
#include "eval/kpk_bitbase.h"
#include "eval/pawns.h"

inline EvalTables& test_tables() {
  static const std::unique_ptr<EvalTables> tables = [] {
    init_board();
    build_kpk_bitbase();
    init_pawn_bonuses();
    init_eval_weights(EvalWeightOptions{});
    return std::make_unique<EvalTables>();
  }();
  return *tables;
}

// Case tables read the board and weight tables, so build everything before any test runs.
class EvalTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { test_tables(); }
};
inline ::testing::Environment* const eval_test_environment =
    ::testing::AddGlobalTestEnvironment(new EvalTestEnvironment);

inline Position position_of(const std::string& fen) {
  EvalTables& tables = test_tables();
  Position pos;
  pos.set_fen(fen, false, &tables);
  return pos;
}
