#pragma once

// Shared set-up for the evaluation tests: start-up tables once, one set of
// per-thread caches, positions from FEN text.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "board/movegen.h"
#include "board/position.h"
#include "diag/bench.h"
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

// The placement field as 64 characters, a8..h8 first ('.' for an empty
// square), and back.
inline std::string expanded(const std::string& placement) {
  std::string board;
  for (const char c : placement)
    if (c >= '1' && c <= '8')
      board.append(std::size_t(c - '0'), '.');
    else if (c != '/')
      board += c;
  return board;
}

inline std::string compressed(const std::string& board) {
  std::string out;
  for (int rank = 0; rank < 8; ++rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      const char c = board[std::size_t(rank * 8 + file)];
      if (c == '.') {
        ++empty;
        continue;
      }
      if (empty) out += char('0' + empty);
      out += c;
      empty = 0;
    }
    if (empty) out += char('0' + empty);
    if (rank < 7) out += '/';
  }
  return out;
}

// Calls visit with every position of random games of 40 plies, games_each from
// each benchmark position: varied middlegames and endings, the same for a seed
// on every platform.
template <typename Visit>
void for_each_random_game_position(unsigned seed, int games_each, Visit visit) {
  std::mt19937 rng(seed);
  for (const char* fen : BenchPositions) {
    for (int game = 0; game < games_each; ++game) {
      Position pos = position_of(fen);
      std::vector<PositionState> states(40);
      for (int ply = 0; ply < 40; ++ply) {
        const LegalMoveList moves(pos);
        if (moves.size() == 0) break;
        pos.make_move(moves.begin()[rng() % moves.size()].move, states[ply]);
        visit(std::as_const(pos));
      }
    }
  }
}
