// A command that waits for the running search to end (a second "go", "perft",
// "bench") must not leave the engine deaf: "stop", "quit" and the end of input
// still reach that search, and "isready" is answered at once. Lines are sent
// at once, without waiting for replies, as a hurried controller or a pipe does.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/engine_process.h"

namespace {

constexpr int Patience = 120000;  // ms; generous, for sanitizer builds on busy machines

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }
bool is_bestmove(const std::string& line) { return starts_with(line, "bestmove "); }

using Lines = std::vector<std::string>;

std::ptrdiff_t index_of(const Lines& lines, const std::function<bool(const std::string&)>& pred,
                        std::ptrdiff_t from = 0) {
  return std::find_if(lines.begin() + from, lines.end(), pred) - lines.begin();
}

std::ptrdiff_t count_of(const Lines& lines, const std::function<bool(const std::string&)>& pred) {
  return std::count_if(lines.begin(), lines.end(), pred);
}

enum class Ending { Stop, Quit, EndOfInput };

struct WaitingCommand {
  const char* line;
  const char* ran;  // the start of a line it prints once it runs
  int bestmoves;    // its own
  bool on_loop;     // runs on the loop's thread (perft, bench): done before the next line
};

// The engine's whole output after the lines, the identity line left out;
// readyok_at is where the answer to an "isready" sent behind the waiting
// command is. With Stop, an "isready" sent after the stop is answered too.
Lines run_to_exit(const std::string& first, const WaitingCommand& second, Ending ending,
                  std::ptrdiff_t& readyok_at, int& status) {
  EngineProcess engine({}, true);
  engine.read_line();
  for (const std::string& line :
       {std::string("position startpos"), first, std::string(second.line), std::string("isready")})
    engine.write_line(line);
  Lines lines;
  readyok_at = -1;
  if (engine.wait_for_line("readyok", Patience, &lines)) readyok_at = std::ptrdiff_t(lines.size()) - 1;
  if (ending == Ending::Stop) {
    engine.write_line("stop");
    engine.write_line("isready");
    engine.wait_for_line("readyok", Patience, &lines);
    engine.write_line("quit");
  } else if (ending == Ending::Quit) {
    engine.write_line("quit");
  } else {
    engine.close_input();
  }
  // The output ends when the process does; with Quit it must end without the end of input.
  const Lines rest = engine.read_all(Patience);
  lines.insert(lines.end(), rest.begin(), rest.end());
  status = engine.wait_exit(Patience);
  return lines;
}

TEST(DeafLoop, StopQuitAndEndOfInputReachTheSearchTheLoopWaitsFor) {
  // Searches that only a stop ends, or (the clock one) not for a long time.
  const std::pair<const char*, bool> firsts[] = {
      {"go mate 1", true}, {"go depth 60", true}, {"go wtime 600000", false}};
  const WaitingCommand seconds[] = {
      {"go depth 1", "bestmove ", 1, false},
      // A "quit" (or the end of input) already read ends the count too, which
      // then says it was stopped: either way the perft line follows the search.
      {"perft 2", "Perft 2 ", 0, true},
      {"bench 16 1 1", "Position: 30/30", 30, true},
  };
  const std::pair<Ending, const char*> endings[] = {
      {Ending::Stop, "stop"}, {Ending::Quit, "quit"}, {Ending::EndOfInput, "end of input"}};
  for (const auto& [first, endless] : firsts)
    for (const WaitingCommand& second : seconds)
      for (const auto& [ending, ending_name] : endings) {
        SCOPED_TRACE(std::string(first) + " / " + second.line + " / " + ending_name);
        std::ptrdiff_t readyok_at;
        int status;
        const Lines lines = run_to_exit(first, second, ending, readyok_at, status);
        const auto first_bestmove = index_of(lines, is_bestmove);
        ASSERT_LT(first_bestmove, std::ptrdiff_t(lines.size()));
        // The first search ends first; then the waiting command runs.
        const auto ran = index_of(
            lines, [&](const std::string& l) { return starts_with(l, second.ran); }, first_bestmove + 1);
        EXPECT_LT(ran, std::ptrdiff_t(lines.size()));
        EXPECT_EQ(count_of(lines, is_bestmove), 1 + second.bestmoves);
        if (second.on_loop) {
          EXPECT_EQ(
              count_of(lines, [](const std::string& l) { return starts_with(l, "Nodes searched  : "); }), 1);
        }
        // "isready" behind the waiting command is answered at once, while the
        // search that only a stop ends still runs; each is answered once.
        EXPECT_GE(readyok_at, 0);
        if (endless) {
          EXPECT_LT(readyok_at, first_bestmove);
        }
        EXPECT_EQ(count_of(lines, [](const std::string& l) { return l == "readyok"; }),
                  ending == Ending::Stop ? 2 : 1);
        EXPECT_EQ(status, 0);
      }
}

// Written at once, without waiting: the second "go" waits for the first search,
// which runs to its full depth, and then searches the second position.
TEST(DeafLoop, PipedBatchStillGivesTwoFullSearchesInOrder) {
  EngineProcess engine({}, true);
  engine.read_line();
  // White's pieces stand on a5, b5, b4, e2 and g2 only.
  for (const char* line : {"position startpos", "go depth 9",
                           "position fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 11", "go depth 9"})
    engine.write_line(line);
  Lines lines;
  for (int search = 0; search < 2; ++search) ASSERT_TRUE(engine.wait_for(is_bestmove, Patience, &lines));
  const auto first_bestmove = index_of(lines, is_bestmove);
  const auto is_depth_9 = [](const std::string& l) { return starts_with(l, "info depth 9 "); };
  EXPECT_LT(index_of(lines, is_depth_9), first_bestmove);
  EXPECT_LT(index_of(lines, is_depth_9, first_bestmove + 1), std::ptrdiff_t(lines.size()) - 1);
  const std::string from = lines.back().substr(9, 2);
  EXPECT_TRUE(from == "a5" || from == "b5" || from == "b4" || from == "e2" || from == "g2") << lines.back();
  engine.write_line("quit");
  EXPECT_EQ(engine.wait_exit(Patience), 0);
}

}  // namespace
