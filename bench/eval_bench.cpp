// Speed of the static evaluation with warm and cold pawn/material tables, and
// the start-up cost of the evaluation tables.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "board/movegen.h"
#include "board/position.h"
#include "eval/eval_tables.h"
#include "eval/eval_weights.h"
#include "eval/evaluate.h"
#include "eval/kpk_bitbase.h"
#include "eval/pawns.h"

namespace {

const char* const SeedFens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 10",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 11",
    "4rrk1/pp1n3p/3q2pQ/2p1pb2/2PP4/2P3N1/P2B2PP/4RRK1 b - - 7 19",
    "rq3rk1/ppp2ppp/1bnpb3/3N2B1/3NP3/7P/PPPQ1PP1/2KR3R w - - 7 14",
    "r1bq1r1k/1pp1n1pp/1p1p4/4p2Q/4Pp2/1BNP4/PPP2PPP/3R1RK1 w - - 2 14",
    "2rqkb1r/ppp2p2/2npb1p1/1N1Nn2p/2P1PP2/8/PP2B1PP/R1BQK2R b KQ - 0 11",
    "3q2k1/pb3p1p/4pbp1/2r5/PpN2N2/1P2P2P/5PP1/Q2R2K1 b - - 4 26",
    "6k1/6p1/6Pp/ppp5/3pn2P/1P3K2/1PP2P2/3N4 b - - 0 1",
    "8/6pk/1p6/8/PP3p1p/5P2/4KP1q/3Q4 w - - 0 1",
    "8/pp2r1k1/2p1p3/3pP2p/1P1P1P1P/P5KR/8/8 w - - 0 1",
    "6k1/4pp1p/3p2p1/P1pPb3/R7/1r2P1PP/3B1P2/6K1 w - - 0 1",
};

struct Fixture {
  std::unique_ptr<EvalTables> tables;
  std::vector<std::string> fens;

  Fixture() {
    init_board();
    build_kpk_bitbase();
    init_pawn_bonuses();
    init_eval_weights(EvalWeightOptions{});
    tables = std::make_unique<EvalTables>();
    // The seeds plus positions reached from them by random legal moves.
    std::mt19937 rng(7);
    for (const char* fen : SeedFens) {
      fens.push_back(fen);
      for (int game = 0; game < 4; ++game) {
        Position pos;
        pos.set_fen(fen, false, tables.get());
        std::vector<PositionState> states(60);
        for (int ply = 0; ply < 60; ++ply) {
          const LegalMoveList moves(pos);
          if (moves.size() == 0) break;
          pos.make_move(moves.begin()[rng() % moves.size()].move, states[ply]);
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
  static Fixture f;
  return f;
}

void BM_EvaluateWarm(benchmark::State& state) {
  Fixture& f = fixture();
  const std::vector<Position> positions = f.positions();
  for (const Position& pos : positions) benchmark::DoNotOptimize(evaluate(pos));
  for (auto _ : state)
    for (const Position& pos : positions) benchmark::DoNotOptimize(evaluate(pos));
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
      state.PauseTiming();
      f.tables->pawns.clear();
      f.tables->material.clear();
      state.ResumeTiming();
      benchmark::DoNotOptimize(evaluate(pos));
      ++evaluations;
    }
  }
  state.SetItemsProcessed(evaluations);
}
BENCHMARK(BM_EvaluateCold)->Iterations(20);

// The timer pauses of the cold run alone, to subtract from its time per evaluation.
void BM_ColdOverhead(benchmark::State& state) {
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
  for (auto _ : state) benchmark::DoNotOptimize(std::make_unique<EvalTables>());
}
BENCHMARK(BM_CreateEvalTables)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
