// Move generation and perft speed of the board model.

#include <benchmark/benchmark.h>

#include "board/movegen.h"
#include "board/position.h"
#include "diag/perft.h"

namespace {

// Walks perft trees to a fixed depth and builds legal move lists, each from a fixed position.
// Every benchmark sets up its own board before its timed loop, so that cost stays out of the
// figures.
const char* const MiddlegameFen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

Position position_of(const char* fen) {
  // Repeated for each benchmark, since a filter may select just one of them.
  init_board();
  Position pos;
  pos.set_fen(fen, false, nullptr);
  return pos;
}

void run_perft(benchmark::State& state, const char* fen, int plies) {
  Position pos = position_of(fen);
  uint64_t leaves = 0;
  // Leaves add up over all iterations because the rate counter divides the total by the whole
  // measured time.
  for (auto _ : state) leaves += perft(pos, plies * OnePly);
  state.counters["leaves/s"] = benchmark::Counter(double(leaves), benchmark::Counter::kIsRate);
}

void BM_PerftStartDepth6(benchmark::State& state) { run_perft(state, StartFen, 6); }
void BM_PerftMiddlegameDepth5(benchmark::State& state) { run_perft(state, MiddlegameFen, 5); }

void BM_LegalMoves(benchmark::State& state, const char* fen) {
  const Position pos = position_of(fen);
  for (auto _ : state) {
    LegalMoveList list(pos);
    // Keeps the compiler from dropping a list that nothing reads.
    benchmark::DoNotOptimize(list.last);
  }
  state.counters["positions/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_PerftStartDepth6)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PerftMiddlegameDepth5)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_LegalMoves, start, StartFen);
BENCHMARK_CAPTURE(BM_LegalMoves, middlegame, MiddlegameFen);

BENCHMARK_MAIN();
