// The engine behind the PolyGlot adapter in xboard mode, as XBoard drives it:
// a short game at a fast level where every reply must be a legal move and the
// adapter turns the engine's info lines into thinking output, with the
// engine's options as they are and with its win/draw/loss chances on.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "support/engine_process.h"

namespace fs = std::filesystem;

namespace {

const char* const AdapterPaths[] = {"/usr/games/polyglot", "/usr/bin/polyglot"};

std::string adapter_path() {
  for (const char* candidate : AdapterPaths)
    if (fs::exists(candidate)) return candidate;
  return "";
}

// The adapter reads the engine to start and its options from a settings file;
// it lives in the build folder while the test runs.
class AdapterSettings {
 public:
  explicit AdapterSettings(const std::string& engine_options)
      : dir_(fs::current_path() / ("xboard_adapter_" + std::to_string(::getpid()))) {
    fs::create_directories(dir_);
    std::ofstream(file()) << "[PolyGlot]\nEngineCommand = " << ORMOLITH_EXE
                          << "\nEngineDir = " << dir_.string() << "\nLog = false\nBook = false\n[Engine]\n"
                          << engine_options;
  }
  ~AdapterSettings() { fs::remove_all(dir_); }
  AdapterSettings(const AdapterSettings&) = delete;
  AdapterSettings& operator=(const AdapterSettings&) = delete;

  std::string file() const { return (dir_ / "ormolith.ini").string(); }

 private:
  fs::path dir_;
};

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// Our side's move: the first of a few developing moves that is legal, else the first legal move.
Move our_move(const Position& pos) {
  for (const char* text : {"e2e4", "g1f3", "f1c4", "b1c3", "d2d3", "e1g1", "c1g5", "a2a3"})
    if (const Move m = uci_to_move(pos, std::string(text))) return m;
  return LegalMoveList(pos).begin()->move;
}

void play_short_game(const std::string& adapter, const std::string& engine_options) {
  AdapterSettings settings(engine_options);
  EngineProcess xboard({settings.file()}, false, adapter);
  ASSERT_TRUE(xboard.started());
  xboard.write_line("xboard");
  xboard.write_line("protover 2");
  ASSERT_TRUE(xboard.wait_for_line("feature done=1", 30000)) << "no feature list from the adapter";
  xboard.write_line("new");
  xboard.write_line("post");
  xboard.write_line("level 0 0:05 0");

  init_board();
  Position pos;
  pos.set_fen(StartFen, false, nullptr);
  SetupStateList states;
  for (int turn = 0; turn < 6; ++turn) {
    const Move ours = our_move(pos);
    // Clocks in centiseconds, as XBoard sends them before each move.
    xboard.write_line("time 50");
    xboard.write_line("otim 50");
    xboard.write_line("usermove " + move_to_uci(ours, false));
    pos.make_move(ours, states.emplace_back());
    std::vector<std::string> seen;
    const std::optional<std::string> reply = xboard.wait_for(
        [](const std::string& l) { return starts_with(l, "move ") || starts_with(l, "Illegal"); }, 30000,
        &seen);
    ASSERT_TRUE(reply) << "no reply to move " << turn + 1;
    ASSERT_TRUE(starts_with(*reply, "move ")) << *reply;
    // Thinking output, which the adapter writes only for info lines it could read:
    // depth, score, time, nodes, moves.
    const std::regex thinking(R"(\d+ [+-]?\d+ \d+ \d+ .+)");
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(),
                            [&](const std::string& l) { return std::regex_match(l, thinking); }))
        << "no thinking line before " << *reply << " with " << engine_options;
    const Move theirs = uci_to_move(pos, reply->substr(5));
    ASSERT_NE(theirs, NoMove) << "illegal reply " << *reply << " in " << pos.to_fen();
    pos.make_move(theirs, states.emplace_back());
  }
  xboard.write_line("quit");
  EXPECT_EQ(xboard.wait_exit(30000), 0);
}

TEST(XboardAdapter, ShortGameRepliesAreLegalMoves) {
  const std::string adapter = adapter_path();
  if (adapter.empty()) GTEST_SKIP() << "polyglot is not installed (apt-get install polyglot)";
  for (const char* engine_options : {"", "UCI_ShowWDL = true\n"}) {
    SCOPED_TRACE(engine_options);
    play_short_game(adapter, engine_options);
  }
}

}  // namespace
