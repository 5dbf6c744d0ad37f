// Random command sequences through the engine executable: whatever a sequence
// leaves running, "stop" and "isready" are then answered, and "quit" ends the
// process with status 0. Sequences come from fixed seeds; a failing one is
// printed whole. Replay one with ORMOLITH_COMMAND_SEED=<seed> and
// --gtest_filter='*RandomCommands*', or pipe its lines into the engine.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/engine_process.h"
#include "support/scratch_directory.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitized engines start and search many times slower.
constexpr int SequencesPerChunk = 6;
constexpr int Patience = 60000;  // ms
#else
constexpr int SequencesPerChunk = 50;
constexpr int Patience = 10000;  // ms
#endif
constexpr int Chunks = 6;  // separate tests, so that ctest runs them side by side

template <std::size_t N>
using Choices = const char* const (&)[N];

// Lines of one sequence. Every search ends by itself, or is ended by the next
// "go", "bench", "perft" or "stop" (infinite, ponder), except at most one that
// only a stop ends. That one comes before any other search: a stop read ahead
// while the loop waits for a search goes to that search, so a stop meant for a
// later one could be taken by an earlier one that would have ended anyway.
class SequenceMaker {
 public:
  explicit SequenceMaker(uint32_t seed) : rng_(seed) {}

  std::vector<std::string> make() {
    std::vector<std::string> lines;
    for (int n = 2 + below(7); n > 0; --n) lines.push_back(command());
    if (below(3) == 0) {
      const auto first_search = std::find_if(lines.begin(), lines.end(), starts_search);
      lines.insert(lines.begin() + below(int(first_search - lines.begin()) + 1), unbounded_search());
    }
    return lines;
  }

 private:
  int below(int n) { return int(rng_() % uint32_t(n)); }
  int between(int low, int high) { return low + below(high - low + 1); }
  template <std::size_t N>
  std::string pick(Choices<N> choices) {
    return choices[below(int(N))];
  }
  std::string number(int low, int high) { return std::to_string(between(low, high)); }

  std::string command() {
    const int roll = below(100);
    if (roll < 25) return go();
    if (roll < 37) return position();
    if (roll < 49) return option();
    if (roll < 59) return pick({"stop", "stop now", "  stop", "stopper"});
    if (roll < 65) return "ponderhit";
    if (roll < 71) return pick({"isready", " isready extra"});
    if (roll < 79) return diagnostic();
    if (roll < 91) return pick({"d", "flip", "key", "eval", "uci", "ucinewgame"});
    return pick(
        {"", "   ", "foo bar", "quitting", "go\tdepth 2", "Stop", "position startpos moves e2e4 e7e5 e1e2"});
  }

  std::string go() {
    const int roll = below(100);
    if (roll < 10) return "go infinite" + std::string(below(2) ? "" : " depth 3");
    if (roll < 18) return "go ponder wtime " + number(100, 800) + " btime " + number(100, 800);
    if (roll < 28) return pick({"go", "go depth x", "go wtime", "go foo 3", "go searchmoves zz9 e2e4"});
    std::string line = "go";
    for (int n = 1 + below(2); n > 0; --n) line += " " + limit();
    if (!below(6)) line += " searchmoves e2e4 d2d4 g8f6";
    return line;
  }

  std::string limit() {
    switch (below(6)) {
      case 0:
        return "depth " + number(1, 5);
      case 1:
        return "nodes " + number(1, 20000);
      case 2:
        return "movetime " + number(1, 40);
      case 3:
        return "mate " + number(1, 3) + " depth 3";
      case 4:
        return "wtime " + number(50, 1500) + " btime " + number(50, 1500) + " winc 10 binc 10";
      default:
        return "wtime " + number(50, 1500) + " btime " + number(50, 1500) + " movestogo " + number(1, 10);
    }
  }

  std::string position() {
    return pick({
        "position startpos",
        "position startpos moves e2e4 e7e5 g1f3",
        "position startpos moves e2e4 zz g1f3",
        "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 10 moves e1g1",
        "position fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 11",
        "position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",  // mate in one
        "position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",         // stalemate: no root moves
        "position fen 8/8/8/8/8/8/8/8 w - - 0 1",              // rejected
        "position fen",
        "position",
        "position foo",
    });
  }

  std::string option() {
    switch (below(15)) {
      case 0:
        return "setoption name Hash value " + number(1, 16);
      case 1:
        return "setoption name Threads value " + number(1, 3);
      case 2:
        return "setoption name MultiPV value " + number(1, 3);
      case 3:
        return "setoption name Skill Level value " + number(0, 20);
      case 4:
        return "setoption name Min Split Depth value " + number(0, 8);
      case 5:
        return "setoption name Space value " + number(0, 200);
      case 6:
        return "setoption name Contempt Factor value " + number(-50, 50);
      case 7:
        return "setoption name UCI_Chess960 value " + pick({"true", "false"});
      default:
        return pick({"setoption name Clear Hash", "setoption name Ponder value true",
                     "setoption name Write Debug Log value true",
                     "setoption name Write Debug Log value false",
                     "setoption name Idle Threads Sleep value false", "setoption name OwnBook value true",
                     "setoption name Write Search Log value true", "setoption name Hash value abc",
                     "setoption name Threads value 999", "setoption name Nonexistent value 1", "setoption"});
    }
  }

  std::string unbounded_search() {
    return pick(
        {"go mate 1", "go depth 60", "go nodes 2000000000", "go wtime 600000", "bench 1 1 1 current mate"});
  }

  static bool starts_search(const std::string& line) {
    std::istringstream is(line);
    std::string token, argument;
    is >> token;
    return token == "go" || token == "bench" || (token == "perft" && is >> argument);
  }

  std::string diagnostic() {
    return pick({"perft 1", "perft 2", "perft 3", "perft", "bench 1 1 1", "bench 1 1 2 current",
                 "bench 4 2 2 current depth", "bench 1 1 500 current nodes", "bench 1 1 2 current perft",
                 "bench 1 1 0 current time", "bench 1 1 1 no_such_file"});
  }

  std::mt19937 rng_;
};

int count_token(const std::vector<std::string>& lines, const std::string& token) {
  int count = 0;
  for (const std::string& line : lines) {
    std::istringstream is(line);
    std::string first;
    count += (is >> first) && first == token;
  }
  return count;
}

// Runs one sequence in a new engine; empty when all went well, else what failed.
std::string failure_of(const std::vector<std::string>& sequence) {
  EngineProcess engine({}, true);
  std::vector<std::string> seen;
  for (const std::string& line : sequence) engine.write_line(line);
  engine.write_line("stop");
  engine.write_line("isready");
  int answers = 0;
  const int expected = count_token(sequence, "isready") + 1;
  while (answers < expected && engine.wait_for_line("readyok", Patience, &seen)) ++answers;
  std::string failure;
  if (answers < expected) failure = "isready after the sequence not answered";
  engine.write_line("quit");
  const int status = engine.wait_exit(Patience);
  if (failure.empty() && status != 0) failure = "exit status " + std::to_string(status) + " after quit";
  if (failure.empty()) return failure;
  std::string report = failure + "\nlast output:";
  for (std::size_t i = seen.size() > 12 ? seen.size() - 12 : 0; i < seen.size(); ++i)
    report += "\n  " + seen[i];
  return report;
}

std::string sequence_text(uint32_t seed, const std::vector<std::string>& sequence) {
  std::string text = "seed " + std::to_string(seed) + ":";
  for (const std::string& line : sequence) text += "\n  " + line;
  return text;
}

class RandomCommands : public testing::TestWithParam<int> {
 protected:
  // The engine writes its logs under fixed names into the working directory.
  ScratchWorkingDirectory scratch_{"ormolith_random_commands_"};
};

TEST_P(RandomCommands, LeaveTheEngineAnsweringAndQuitting) {
  std::vector<uint32_t> seeds;
  if (const char* replay = std::getenv("ORMOLITH_COMMAND_SEED")) {
    if (GetParam() == 0) seeds.push_back(uint32_t(std::strtoul(replay, nullptr, 10)));
  } else {
    for (int i = 0; i < SequencesPerChunk; ++i) seeds.push_back(uint32_t(GetParam() * 1000 + i));
  }
  for (uint32_t seed : seeds) {
    const std::vector<std::string> sequence = SequenceMaker(seed).make();
    const std::string failure = failure_of(sequence);
    EXPECT_EQ(failure, "") << sequence_text(seed, sequence);
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomCommands, testing::Range(0, Chunks));

}  // namespace
