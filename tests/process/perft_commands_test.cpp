// A perft count runs on the command loop's thread, yet the engine stays
// answering: "isready" is answered at once, "stop" ends the count (which says
// it was stopped), "quit" and the end of input end it and the process, and a
// "go" sent meanwhile runs after it. Standard error joins standard output, so
// the count's report appears in order with the other lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/engine_process.h"

namespace {

constexpr int Patience = 120000;  // ms; only a hang guard, for sanitizer builds on busy machines

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

using Lines = std::vector<std::string>;

std::ptrdiff_t index_of(const Lines& lines, const std::function<bool(const std::string&)>& pred) {
  return std::find_if(lines.begin(), lines.end(), pred) - lines.begin();
}

enum class Ending { Stop, Quit, EndOfInput };

// Perft 7 of the start position counts over three billion leaves: far longer
// than any of these runs waits, so every ending meets it while it counts.
TEST(PerftCommands, IsreadyIsAnsweredAndStopQuitOrEndOfInputEndTheCount) {
  for (const Ending ending : {Ending::Stop, Ending::Quit, Ending::EndOfInput}) {
    SCOPED_TRACE(int(ending));
    EngineProcess engine({}, true);
    engine.read_line();
    for (const char* line : {"position startpos", "perft 7", "go depth 1", "isready"})
      engine.write_line(line);
    Lines lines;
    ASSERT_TRUE(engine.wait_for_line("readyok", Patience, &lines));
    EXPECT_EQ(index_of(lines, [](const std::string& l) { return starts_with(l, "Perft "); }),
              std::ptrdiff_t(lines.size()))
        << "answered while counting";

    if (ending == Ending::Stop)
      engine.write_line("stop");
    else if (ending == Ending::Quit)
      engine.write_line("quit");
    else
      engine.close_input();
    const auto stopped = engine.wait_for(
        [](const std::string& l) { return starts_with(l, "Perft 7 stopped after "); }, Patience, &lines);
    ASSERT_TRUE(stopped);
    // The count's report adds what was counted.
    const std::string counted = stopped->substr(22, stopped->find(' ', 22) - 22);
    EXPECT_TRUE(engine.wait_for_line("Nodes searched  : " + counted, Patience, &lines));

    if (ending == Ending::Stop) {
      // The "go" sent during the count runs after it; the stop was the count's.
      const auto best =
          engine.wait_for([](const std::string& l) { return starts_with(l, "bestmove "); }, Patience, &lines);
      EXPECT_TRUE(best);
      engine.write_line("isready");
      EXPECT_TRUE(engine.wait_for_line("readyok", Patience, &lines));
      engine.write_line("quit");
    }
    EXPECT_EQ(engine.wait_exit(Patience), 0);
  }
}

// A perft asked for during an ordinary search waits for it; one asked for
// during an infinite search stops that first. Either way it counts in full.
TEST(PerftCommands, PerftDuringASearchRunsAfterIt) {
  for (const char* go : {"go depth 3", "go infinite"}) {
    SCOPED_TRACE(go);
    EngineProcess engine({}, true);
    engine.read_line();
    for (const char* line : {"position startpos", go, "perft 3"}) engine.write_line(line);
    Lines lines;
    ASSERT_TRUE(engine.wait_for_line("Perft 3 leaf nodes: 8902", Patience, &lines));
    EXPECT_LT(index_of(lines, [](const std::string& l) { return starts_with(l, "bestmove "); }),
              std::ptrdiff_t(lines.size()) - 1);
  }
}

}  // namespace
