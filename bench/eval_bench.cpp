// Speed of the static evaluation with warm and cold pawn/material tables, and
// the start-up cost of the evaluation tables.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "board/movegen.h"
#include "board/position.h"
#include "diag/bench.h"
#include "eval/eval_tables.h"
#include "eval/eval_weights.h"
#include "eval/evaluate.h"
#include "eval/kpk_bitbase.h"
#include "eval/pawns.h"

namespace {

// Holds one set of evaluation tables and the position texts; every position made from it gets a
// raw pointer to these tables, so the fixture must outlive those positions.
struct Fixture {
  std::unique_ptr<EvalTables> tables;
  std::vector<std::string> fens;

  Fixture() {
    init_board();
    build_kpk_bitbase();
    init_pawn_bonuses();
    init_eval_weights(EvalWeightOptions{});
    tables = std::make_unique<EvalTables>();
    // The benchmark positions plus positions reached from them by random legal moves.
    std::mt19937 rng(7);
    for (const char* fen : BenchPositions) {
      fens.push_back(fen);
      for (int game = 0; game < 4; ++game) {
        Position pos;
        pos.set_fen(fen, false, tables.get());
        // One state per ply, sized in full up front, so that no element moves while the game uses
        // it.
        std::vector<PositionState> states(60);
        for (int ply = 0; ply < 60; ++ply) {
          const LegalMoveList moves(pos);
          // Mate or stalemate ends the game early, and leaving here also keeps the modulo below
          // from dividing by zero.
          if (moves.size() == 0) break;
          pos.make_move(moves.begin()[rng() % moves.size()].move, states[ply]);
          // Keeps the positions after plies 12, 24, 36, 48 and 60, so four full games add 20 texts
          // to each benchmark position.
          if (ply % 12 == 11) fens.push_back(pos.to_fen());
        }
      }
    }
  }

  std::vector<Position> positions() const {
    std::vector<Position> result(fens.size());
    for (std::size_t i = 0; i < fens.size(); ++i) result[i].set_fen(fens[i], false, tables.get());
    return result;
  }
};

Fixture& fixture() {
  // Built on the first call, which the benchmarks make before their timed loops, so the set-up is
  // not measured.
  static Fixture f;
  return f;
}

void BM_EvaluateWarm(benchmark::State& state) {
  Fixture& f = fixture();
  const std::vector<Position> positions = f.positions();
  for (const Position& pos : positions) benchmark::DoNotOptimize(evaluate(pos, White));
  for (auto _ : state)
    for (const Position& pos : positions) benchmark::DoNotOptimize(evaluate(pos, White));
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(positions.size()));
  state.counters["positions"] = double(positions.size());
}
BENCHMARK(BM_EvaluateWarm);

// Every probe misses: both tables are forgotten before each evaluation.
void BM_EvaluateCold(benchmark::State& state) {
  Fixture& f = fixture();
  const std::vector<Position> positions = f.positions();
  int64_t evaluations = 0;
  for (auto _ : state) {
    for (const Position& pos : positions) {
      // Cleared for each position and not once per round, since an earlier position with the same
      // pawns or material would otherwise leave an entry to hit.
      state.PauseTiming();
      f.tables->pawns.clear();
      f.tables->material.clear();
      state.ResumeTiming();
      benchmark::DoNotOptimize(evaluate(pos, White));
      ++evaluations;
    }
  }
  state.SetItemsProcessed(evaluations);
}
// A fixed count, because the library would otherwise choose it from the measured time, which
// leaves out the paused clearing.
BENCHMARK(BM_EvaluateCold)->Iterations(20);

// The timer pauses of the cold run alone, to subtract from its time per evaluation.
void BM_ColdOverhead(benchmark::State& state) {
  // The same number of pauses per round as the cold run, so the two times per item can be
  // subtracted directly.
  const std::size_t count = fixture().fens.size();
  int64_t evaluations = 0;
  for (auto _ : state)
    for (std::size_t i = 0; i < count; ++i) {
      state.PauseTiming();
      state.ResumeTiming();
      ++evaluations;
    }
  state.SetItemsProcessed(evaluations);
}
BENCHMARK(BM_ColdOverhead)->Iterations(20);

void BM_BuildKpkBitbase(benchmark::State& state) {
  // Called here because this benchmark does not go through the fixture and may be run alone with a
  // filter.
  init_board();
  for (auto _ : state) build_kpk_bitbase();
}
BENCHMARK(BM_BuildKpkBitbase)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_InitPawnBonusesAndWeights(benchmark::State& state) {
  for (auto _ : state) {
    init_pawn_bonuses();
    init_eval_weights(EvalWeightOptions{});
  }
}
BENCHMARK(BM_InitPawnBonusesAndWeights)->Unit(benchmark::kMicrosecond);

// Per thread: the zero-filled caches and the endgame registry.
void BM_CreateEvalTables(benchmark::State& state) {
  init_board();
  // The temporary is destroyed within the iteration, so the time includes freeing the tables.
  for (auto _ : state) benchmark::DoNotOptimize(std::make_unique<EvalTables>());
}
BENCHMARK(BM_CreateEvalTables)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
