/*
 * Runs a list of chess positions under one limit and totals nodes and time. The words of the
 * command are read first, then the hash and thread settings are applied and the transposition
 * table is emptied, and then the position texts are taken from the built-in list, the current
 * board or a file. Each usable text becomes a fresh position that is searched or perft-counted
 * through the caller's callbacks. The sums gathered on the way feed the closing summary.
 */
#include "diag/bench.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <istream>
#include <ostream>
#include <vector>

#include "base/clock.h"
#include "base/regular_file.h"
#include "board/bitboard.h"
#include "board/position.h"
#include "diag/perft.h"

// The size must match the texts: with fewer than 30, the remaining entries would be null pointers,
// and read_positions would build std::string objects from them.
const char* const BenchPositions[30] = {
    StartFen,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 10",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 11",
    "4rrk1/pp1n3p/3q2pQ/2p1pb2/2PP4/2P3N1/P2B2PP/4RRK1 b - - 7 19",
    "rq3rk1/ppp2ppp/1bnpb3/3N2B1/3NP3/7P/PPPQ1PP1/2KR3R w - - 7 14",
    "r1bq1r1k/1pp1n1pp/1p1p4/4p2Q/4Pp2/1BNP4/PPP2PPP/3R1RK1 w - - 2 14",
    "r3r1k1/2p2ppp/p1p1bn2/8/1q2P3/2NPQN2/PPP3PP/R4RK1 b - - 2 15",
    "r1bbk1nr/pp3p1p/2n5/1N4p1/2Np1B2/8/PPP2PPP/2KR1B1R w kq - 0 13",
    "r1bq1rk1/ppp1nppp/4n3/3p3Q/3P4/1BP1B3/PP1N2PP/R4RK1 w - - 1 16",
    "4r1k1/r1q2ppp/ppp2n2/4P3/5Rb1/1N1BQ3/PPP3PP/R5K1 w - - 1 17",
    "2rqkb1r/ppp2p2/2npb1p1/1N1Nn2p/2P1PP2/8/PP2B1PP/R1BQK2R b KQ - 0 11",
    "r1bq1r1k/b1p1npp1/p2p3p/1p6/3PP3/1B2NN2/PP3PPP/R2Q1RK1 w - - 1 16",
    "3r1rk1/p5pp/bpp1pp2/8/q1PP1P2/b3P3/P2NQRPP/1R2B1K1 b - - 6 22",
    "r1q2rk1/2p1bppp/2Pp4/p6b/Q1PNp3/4B3/PP1R1PPP/2K4R w - - 2 18",
    "4k2r/1pb2ppp/1p2p3/1R1p4/3P4/2r1PN2/P4PPP/1R4K1 b - - 3 22",
    "3q2k1/pb3p1p/4pbp1/2r5/PpN2N2/1P2P2P/5PP1/Q2R2K1 b - - 4 26",
    "6k1/6p1/6Pp/ppp5/3pn2P/1P3K2/1PP2P2/3N4 b - - 0 1",
    "3b4/5kp1/1p1p1p1p/pP1PpP1P/P1P1P3/3KN3/8/8 w - - 0 1",
    "2K5/p7/7P/5pR1/8/5k2/r7/8 w - - 0 1",
    "8/6pk/1p6/8/PP3p1p/5P2/4KP1q/3Q4 w - - 0 1",
    "7k/3p2pp/4q3/8/4Q3/5Kp1/P6b/8 w - - 0 1",
    "8/2p5/8/2kPKp1p/2p4P/2P5/3P4/8 w - - 0 1",
    "8/1p3pp1/7p/5P1P/2k3P1/8/2K2P2/8 w - - 0 1",
    "8/pp2r1k1/2p1p3/3pP2p/1P1P1P1P/P5KR/8/8 w - - 0 1",
    "8/3p4/p1bk3p/Pp6/1Kp1PpPp/2P2P1P/2P5/5B2 b - - 0 1",
    "5k2/7R/4P2p/5K2/p1r2P1p/8/8/8 b - - 0 1",
    "6k1/6p1/P6p/r1N5/5p2/7P/1b3PP1/4R1K1 w - - 0 1",
    "1r3k2/4q3/2Pp3b/3Bp3/2Q2p2/1p1P2P1/1P2KP2/3N4 w - - 0 1",
    "6k1/4pp1p/3p2p1/P1pPb3/R7/1r2P1PP/3B1P2/6K1 w - - 0 1",
    "8/3p3B/5p2/5P2/p7/PP5b/k7/6K1 w - - 0 1",
};

namespace {

struct BenchArguments {
  std::string hash = "32";
  std::string threads = "1";
  std::string limit = "13";
  std::string source = "default";
  std::string type = "depth";
};

// The order of the field list is the order of the words: "64 2 10" sets hash, threads and limit,
// and leaves source at "default" and type at "depth".
BenchArguments read_arguments(std::istream& args) {
  BenchArguments a;
  // Once one is missing the stream is exhausted, so the rest keep their defaults.
  for (std::string* field : {&a.hash, &a.threads, &a.limit, &a.source, &a.type}) {
    std::string token;
    if (!(args >> token)) break;
    *field = token;
  }
  return a;
}

// Sets one field and leaves the others 0. An unknown word counts as a depth, and so does "perft",
// whose ply count bench() reads back from limit.depth. For "time", 5 becomes 5000 ms; the product
// is formed in long long, so 3000000 seconds is clamped to INT_MAX instead of overflowing.
BenchLimit limit_for(const std::string& type, int n) {
  BenchLimit limit;
  if (type == "time")
    limit.movetime = int(std::clamp<long long>(1000LL * n, INT_MIN, INT_MAX));  // seconds given
  else if (type == "nodes")
    limit.nodes = n;
  else if (type == "mate")
    limit.mate = n;
  else
    limit.depth = n;
  return limit;
}

// The FEN texts to run; when the position file cannot be used, why (and no texts).
std::string read_positions(const std::string& source, const Position& current,
                           std::vector<std::string>& fens) {
  if (source == "default") {
    fens.assign(std::begin(BenchPositions), std::end(BenchPositions));
    return {};
  }
  if (source == "current") {
    fens.push_back(current.to_fen());
    return {};
  }
  // The stream below only borrows the buffer, so file has to stay alive until the last line is
  // read.
  const OpenedFile file = open_regular_file(source, FileAccess::ReadText);
  if (!file.buffer) return file.refusal;
  std::istream in(file.buffer.get());
  for (std::string line; std::getline(in, line);) {
    // getline removes the LF but not the CR of a CR LF ending. A line holding nothing but a CR
    // becomes empty here and is skipped by the next test.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) fens.push_back(line);
  }
  return {};
}

}  // namespace

void bench(const Position& current, std::istream& args, const BenchContext& context, std::ostream& report) {
  BenchArguments a = read_arguments(args);
  // Calling an empty std::function throws, hence the tests. The table is emptied after the resize
  // and once per run, not between positions.
  if (context.set_hash_and_threads) context.set_hash_and_threads(a.hash, a.threads);
  if (context.clear_hash) context.clear_hash();

  const BenchLimit limit = limit_for(a.type, std::atoi(a.limit.c_str()));
  std::vector<std::string> fens;
  if (const std::string refusal = read_positions(a.source, current, fens); !refusal.empty()) {
    report << "Unable to open file " << a.source << ": " << refusal << std::endl;
    return;
  }

  // The clock starts after the hash setup and the file reading, so neither counts toward the
  // speed.
  TimePoint start = now_ms();
  uint64_t nodes = 0;
  BenchSearch threads;  // the most threads, and the busy share over all searches
  for (std::size_t i = 0; i < fens.size(); ++i) {
    report << "\nPosition: " << i + 1 << "/" << fens.size() << std::endl;
    // Only a usable position may be searched or counted; a bad line is skipped.
    if (auto error = fen_error(fens[i])) {
      report << "Invalid FEN: " << *error << std::endl;
      continue;
    }
    Position pos;
    pos.set_fen(fens[i], context.chess960, context.owner);
    if (a.type == "perft") {
      // Deeper than MaxPly could never finish and would only exhaust the stack.
      int plies = std::min(limit.depth, MaxPly);
      // Without a callback the plain count fills leaves, and stopped keeps its default of false.
      const PerftCount count =
          context.perft ? context.perft(pos, plies * OnePly) : PerftCount{perft(pos, plies * OnePly)};
      // A stopped count is not the tree's leaf count: a line of another form
      // says so, and no reader of leaf counts takes it for one.
      if (count.stopped)
        report << "\nPerft " << plies << " stopped after " << count.leaves << " leaf nodes" << std::endl;
      else
        report << "\nPerft " << plies << " leaf nodes: " << count.leaves << std::endl;
      nodes += count.leaves;
    } else if (context.search) {
      const BenchSearch searched = context.search(pos, limit);
      nodes += searched.nodes;
      threads.threads = std::max(threads.threads, searched.threads);
      threads.busy_us += searched.busy_us;
      threads.thread_us += searched.thread_us;
    }
  }
  // The extra millisecond keeps the division below from dividing by zero when a run ends within
  // the clock's resolution.
  TimePoint elapsed = now_ms() - start + 1;
  report << "\n==========================="
         << "\nTotal time (ms) : " << elapsed << "\nNodes searched  : " << nodes
         << "\nNodes/second    : " << nodes * 1000 / uint64_t(elapsed)
         << "\nSlider attacks  : " << slider_indexing_name() << std::endl;
  // Adding half the divisor rounds to the nearest percent: 1990000 busy of 2000000 microseconds
  // gives 200000000 / 2000000 = 100. The max guards against a zero thread time.
  if (threads.threads > 1)
    report << "Threads busy    : "
           << (threads.busy_us * 100 + threads.thread_us / 2) / std::max<int64_t>(threads.thread_us, 1) << "%"
           << std::endl;
}
