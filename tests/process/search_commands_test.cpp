// Searches driven through the engine executable, as a chess interface drives it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/cpu_features.h"
#include "search/strength.h"
#include "support/engine_process.h"

namespace {

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

bool is_bestmove(const std::string& line) { return starts_with(line, "bestmove "); }

// The move named by a "bestmove" line.
std::string best_of(const std::string& line) {
  std::istringstream is(line);
  std::string word, move;
  is >> word >> move;
  return move;
}

// The number after "word " in a line, or -1.
long long field(const std::string& line, const std::string& word) {
  const std::size_t at = line.find(" " + word + " ");
  return at == std::string::npos ? -1 : std::stoll(line.substr(at + word.size() + 2));
}

// The engine's own time for a search: the "time" of its final "info nodes" line.
long long reported_time(const std::vector<std::string>& lines) {
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    if (starts_with(*it, "info nodes ")) return field(*it, "time");
  ADD_FAILURE() << "no final count line";
  return -1;
}

// How long after its limit a search may go on stopping: the timer looks every
// 5 ms, and a busy machine running a sanitized build delays every thread.
constexpr long long StopMargin = 500;

// An engine past its identity line.
class Engine {
 public:
  explicit Engine(std::vector<std::string> args = {}, bool capture_stderr = false) : p(args, capture_stderr) {
    if (args.empty()) p.read_line();
  }

  void send(const std::string& line) { p.write_line(line); }

  // Sends a go command and collects its lines up to and including "bestmove".
  std::vector<std::string> search(const std::string& go, int timeout_ms = 60000) {
    send(go);
    return until_bestmove(timeout_ms);
  }

  std::vector<std::string> until_bestmove(int timeout_ms = 60000) {
    std::vector<std::string> lines;
    p.wait_for(is_bestmove, timeout_ms, &lines);
    return lines;
  }

  EngineProcess p;
};

const std::set<std::string> StartMoves = {"a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3",
                                          "d2d4", "e2e3", "e2e4", "f2f3", "f2f4", "g2g3", "g2g4",
                                          "h2h3", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3"};

TEST(EngineSearch, GoDepthPrintsIterationsFinalCountAndBestmove) {
  Engine e;
  e.send("position startpos moves e2e4");
  const auto lines = e.search("go depth 4");
  ASSERT_GE(lines.size(), 6u);
  const std::regex info(
      R"(info depth (\d+) seldepth (\d+) score (cp|mate) -?\d+ nodes \d+ nps \d+ time \d+ multipv 1 pv( [a-h][1-8][a-h][1-8][qrbn]?)+)");
  for (int d = 1; d <= 4; ++d) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[d - 1], m, info)) << lines[d - 1];
    EXPECT_EQ(m[1], std::to_string(d));
    EXPECT_GE(std::stoi(m[2]), d) << lines[d - 1];  // a fresh table: the variation reaches the depth
  }
  EXPECT_TRUE(std::regex_match(lines[lines.size() - 2], std::regex(R"(info nodes \d+ time \d+)")))
      << lines[lines.size() - 2];
  EXPECT_TRUE(std::regex_match(lines.back(),
                               std::regex(R"(bestmove [a-h][1-8][a-h][1-8] ponder [a-h][1-8][a-h][1-8])")))
      << lines.back();
  // The best move opens the last principal variation.
  EXPECT_NE(lines[3].find(" pv " + best_of(lines.back())), std::string::npos);
  e.send("quit");
  EXPECT_EQ(e.p.wait_exit(), 0);
}

TEST(EngineSearch, InfiniteSearchAnswersIsreadyAndEndsOnStop) {
  Engine e;
  e.send("position startpos");
  e.send("go infinite");
  // Options whose handlers must wait for the search neither block the loop nor disturb the search.
  e.send("setoption name Hash value 64");
  e.send("setoption name Clear Hash");
  e.send("setoption name Threads value 2");
  e.send("isready");
  std::vector<std::string> seen;
  ASSERT_TRUE(e.p.wait_for_line("readyok", 60000, &seen));
  // No bestmove comes by itself: the search is still reporting well after it
  // would have stopped under the (empty) clock.
  ASSERT_TRUE(e.p.wait_for([](const std::string& l) { return field(l, "time") >= 300; }, 120000, &seen));
  for (const auto& l : seen) EXPECT_FALSE(is_bestmove(l));
  e.send("stop");
  const auto lines = e.until_bestmove(10000);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(StartMoves.count(best_of(lines.back()))) << lines.back();
}

TEST(EngineSearch, QuitDuringSearchEndsWithStatusZero) {
  Engine e;
  e.send("go infinite");
  e.send("isready");
  ASSERT_TRUE(e.p.wait_for_line("readyok"));
  e.send("quit");
  EXPECT_TRUE(e.p.wait_for(is_bestmove, 10000));
  EXPECT_EQ(e.p.wait_exit(), 0);
}

TEST(EngineSearch, ArgumentStringSearchesEndByThemselves) {
  // No command can follow the argument string, so nothing would ever stop these.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"go", "infinite"},
        std::vector<std::string>{"go", "ponder", "wtime", "300", "btime", "300"}}) {
    EngineProcess p(args);
    EXPECT_TRUE(p.wait_for(is_bestmove, 20000)) << args[1];
    EXPECT_EQ(p.wait_exit(), 0);
  }
}

// While pondering nothing stops the search, however small the clock: it goes
// on reporting (lines with "time") until "ponderhit" or "stop".
bool reports_after(const std::string& line, long long ms) { return field(line, "time") > ms; }

TEST(EngineSearch, PonderContinuesAfterPonderhitAndAnswersStop) {
  {
    Engine e;
    e.send("position startpos moves e2e4 e7e5");
    // The budget for 200 ms with one move to go is at most 130 ms.
    e.send("go ponder wtime 200 btime 200 movestogo 1");
    std::vector<std::string> seen;
    ASSERT_TRUE(e.p.wait_for([](const std::string& l) { return reports_after(l, 400); }, 120000, &seen));
    for (const auto& l : seen) EXPECT_FALSE(is_bestmove(l)) << l;
    e.send("ponderhit");  // now a normal search, long past its budget: it stops at once
    const auto lines = e.until_bestmove(20000);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(is_bestmove(lines.back()));
  }
  {
    Engine e;
    e.send("go ponder wtime 100000 btime 100000");
    e.send("isready");
    std::vector<std::string> seen;
    ASSERT_TRUE(e.p.wait_for_line("readyok", 60000, &seen));
    for (const auto& l : seen) EXPECT_FALSE(is_bestmove(l)) << l;
    e.send("stop");
    const auto lines = e.until_bestmove(10000);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(StartMoves.count(best_of(lines.back())));
  }
}

TEST(EngineSearch, SearchmovesRestrictTheAnswer) {
  Engine e;
  const auto lines = e.search("go depth 5 searchmoves a2a3 h2h3");
  ASSERT_FALSE(lines.empty());
  const std::string best = best_of(lines.back());
  EXPECT_TRUE(best == "a2a3" || best == "h2h3") << best;
}

TEST(EngineSearch, GoMateFindsTheMateInTwo) {
  Engine e;
  e.send("position fen 2r3k1/5ppp/8/8/8/8/3R1PPP/3R2K1 w - - 0 1");
  const auto lines = e.search("go mate 2");
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(best_of(lines.back()), "d2d8");
  EXPECT_NE(lines[lines.size() - 3].find(" score mate 2 "), std::string::npos) << lines[lines.size() - 3];
}

// The mate in three found at depth 4 ends "go mate 3" there, but not "go mate 2":
// that one goes on to its depth limit.
TEST(EngineSearch, GoMateStopsOnlyForAMateWithinItsMoves) {
  for (auto [go, last_depth] :
       {std::pair{"go mate 3 depth 9", "info depth 4 "}, {"go mate 2 depth 9", "info depth 9 "}}) {
    Engine e;
    e.send("position fen 1k6/8/8/2K5/8/8/8/7R w - - 0 1");
    const auto lines = e.search(go);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_TRUE(starts_with(lines[lines.size() - 3], last_depth)) << go << ": " << lines[lines.size() - 3];
  }
}

TEST(EngineSearch, MultiPvPrintsOneLinePerVariation) {
  Engine e;
  e.send("setoption name MultiPV value 3");
  const auto lines = e.search("go depth 4");
  for (int depth = 1; depth <= 4; ++depth) {
    std::set<std::string> seen;
    for (const auto& l : lines)
      if (starts_with(l, "info depth " + std::to_string(depth) + " "))
        seen.insert(l.substr(l.find(" multipv ")));
    EXPECT_EQ(seen.size(), 3u) << "depth " << depth;
  }
}

// With UCI_ShowWDL every score is followed by its chances (adding up to 1000);
// without it no line changes.
TEST(EngineSearch, ShowWdlFollowsEveryScore) {
  const std::regex with_wdl(
      R"(.* score (cp|mate) -?\d+( lowerbound| upperbound)? wdl (\d+) (\d+) (\d+) nodes .*)");
  for (const bool on : {false, true}) {
    Engine e;
    e.send(std::string("setoption name UCI_ShowWDL value ") + (on ? "true" : "false"));
    e.send("setoption name MultiPV value 2");
    e.send("position startpos moves e2e4");
    int scores = 0;
    for (const auto& l : e.search("go depth 5")) {
      if (l.find(" score ") == std::string::npos) continue;
      ++scores;
      EXPECT_EQ(l.find(" wdl ") != std::string::npos, on) << l;
      std::smatch m;
      if (on && std::regex_match(l, m, with_wdl))
        EXPECT_EQ(std::stoi(m[3]) + std::stoi(m[4]) + std::stoi(m[5]), 1000) << l;
      else if (on)
        ADD_FAILURE() << "chances not right after the score: " << l;
    }
    EXPECT_GE(scores, 9) << "five depths, two variations from depth 2";
    e.send("setoption name MultiPV value 1");
    e.send("position fen 2r3k1/5ppp/8/8/8/8/3R1PPP/3R2K1 w - - 0 1");
    const auto mate = e.search("go mate 2");
    ASSERT_GE(mate.size(), 3u);
    EXPECT_EQ(mate[mate.size() - 3].find(" score mate 2 wdl 1000 0 0 ") != std::string::npos, on)
        << mate[mate.size() - 3];
  }
}

TEST(EngineSearch, RootWithoutMovesReportsDepthZero) {
  struct Case {
    const char* fen;
    const char* score;
  };
  for (const Case c : {Case{"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", "info depth 0 score mate 0"},
                       Case{"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "info depth 0 score cp 0"}}) {
    Engine e;
    e.send(std::string("position fen ") + c.fen);
    const auto lines = e.search("go depth 5");
    ASSERT_EQ(lines.size(), 3u) << c.fen;
    EXPECT_EQ(lines[0], c.score);
    EXPECT_TRUE(starts_with(lines[1], "info nodes 0 time ")) << lines[1];
    EXPECT_EQ(lines[2], "bestmove (none)");
  }
}

// Searches under a time limit end inside their window, by the engine's own
// clock. All run at once: their limits are wall-clock times.
TEST(EngineSearch, TimeLimitsAreKept) {
  struct Case {
    const char* position;
    const char* go;
    long long at_least, at_most;  // ms
  };
  const Case cases[] = {
      {"position startpos moves d2d4", "go movetime 1000", 1000, 1000 + StopMargin},
      // One move to go: the whole time less 60 + 30 for emergencies, plus the minimum of 20.
      {"position startpos", "go wtime 1000 btime 1000 movestogo 1", 1, 930 + StopMargin},
      // Black's clock counts, not White's.
      {"position startpos moves e2e4", "go wtime 100000 btime 1000 movestogo 1", 1, 930 + StopMargin},
      // Long enough that the iteration under way at the timer's limit would run well past it.
      {"position startpos moves d2d4", "go wtime 5000 btime 5000 movestogo 1", 1, 4930 + StopMargin},
      // Without "Ponder" a full minute allows 6118 ms at most.
      {"position startpos", "go wtime 60000 btime 60000", 1, 6118 + StopMargin},
  };
  std::vector<std::unique_ptr<Engine>> engines;
  for (const Case& c : cases) {
    engines.push_back(std::make_unique<Engine>());
    engines.back()->send("setoption name Ponder value false");
    engines.back()->send(c.position);
    engines.back()->send(c.go);
  }
  for (std::size_t i = 0; i < engines.size(); ++i) {
    const Case& c = cases[i];
    const auto lines = engines[i]->until_bestmove(60000);
    ASSERT_FALSE(lines.empty()) << c.go;
    ASSERT_TRUE(is_bestmove(lines.back())) << c.go;
    const long long time = reported_time(lines);
    EXPECT_GE(time, c.at_least) << c.go;
    EXPECT_LE(time, c.at_most) << c.go;
  }
}

// A correspondence clock of 2^31 - 1 ms (about 25 days) plans a long think, not
// a wrapped one of a few milliseconds: the search goes deep and waits for "stop".
TEST(EngineSearch, LongestClockSearchesDeepUntilStopped) {
  Engine e;
  e.send("position startpos");
  e.send("go wtime 2147483647 btime 2147483647 winc 99999999 binc 99999999");
  const auto deep_or_done = [](const std::string& l) {
    return starts_with(l, "info depth 11 ") || is_bestmove(l);
  };
  const auto line = e.p.wait_for(deep_or_done, 600000);
  ASSERT_TRUE(line);
  EXPECT_FALSE(is_bestmove(*line)) << *line;
  e.send("stop");
  const auto lines = e.until_bestmove();
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(StartMoves.count(best_of(lines.back()))) << lines.back();
}

// A weak Skill Level picks among the best few moves at random: at the depth of
// its level (Skill Level 0 at depth 1), or at the end of a search that stops
// before it (Skill Level 5 at depth 2). Each search runs in a fresh engine, as
// tables a search leaves behind vary the next one's move by themselves.
TEST(EngineSearch, WeakSkillLevelVariesTheMove) {
#if defined(__SANITIZE_THREAD__)
  // Two dozen engine starts under the thread checker test no threading.
  GTEST_SKIP() << "skill choices are random draws, not thread interplay";
#endif
  for (auto [level, go] : {std::pair{"0", "go depth 3"}, {"5", "go depth 2"}}) {
    std::set<std::string> moves;
    for (int i = 0; i < 12; ++i) {
      Engine e;
      e.send(std::string("setoption name Skill Level value ") + level);
      const auto lines = e.search(go);
      ASSERT_FALSE(lines.empty());
      const std::string best = best_of(lines.back());
      EXPECT_TRUE(StartMoves.count(best)) << best;
      moves.insert(best);
    }
    EXPECT_GE(moves.size(), 2u) << level;
  }
}

// Any Skill Level below 20 weakens the play, and for that searches four lines
// however many are shown: as many nodes as MultiPV 4, more than full strength.
TEST(EngineSearch, SkillLevelsBelowTwentySearchFourLines) {
  const std::vector<std::vector<std::string>> settings = {
      {"Skill Level value 19"}, {"Skill Level value 20"}, {"Skill Level value 20", "MultiPV value 4"}};
  std::vector<long long> nodes;
  for (const auto& options : settings) {
    Engine e;
    for (const std::string& o : options) e.send("setoption name " + o);
    const auto lines = e.search("go depth 3");
    ASSERT_GE(lines.size(), 3u);
    nodes.push_back(field(lines[lines.size() - 2], "nodes"));
  }
  EXPECT_GT(nodes[0], nodes[1]);
  EXPECT_EQ(nodes[0], nodes[2]);
}

// A depth past the deepest the search can go ends at that depth, 100.
TEST(EngineSearch, DepthBeyondTheLimitStopsAtTheLastIteration) {
  Engine e;
  e.send("position fen 8/8/8/8/8/1k6/8/K7 w - - 0 1");  // a drawn ending: every iteration is quick
  const auto lines = e.search("go depth 150");
  ASSERT_GE(lines.size(), 3u);
  EXPECT_TRUE(starts_with(lines[lines.size() - 3], "info depth 100 ")) << lines[lines.size() - 3];
}

// Every move reaches the fifty-move draw at once; with Q+2R a side the phase is
// 67, so contempt 50 values the draw at 67 x 99 / 128 = 51 below 0 for the
// side to move (cp 25), contempt -50 as much above.
TEST(EngineSearch, ContemptMovesTheScoreOfADraw) {
  struct Case {
    std::vector<const char*> options;
    const char* score;
  };
  const Case cases[] = {
      {{}, "cp 0"},
      {{"Contempt Factor value 50"}, "cp -25"},
      {{"Contempt Factor value -50"}, "cp 25"},
      {{"Contempt Factor value 50", "UCI_AnalyseMode value true"}, "cp 0"},
  };
  for (const Case& c : cases) {
    Engine e;
    for (const char* o : c.options) e.send(std::string("setoption name ") + o);
    e.send("position fen rr2q1k1/8/8/1p1p1p1p/pPpPpPpP/P1P1P1P1/8/RR2Q1K1 w - - 99 80");
    const auto lines = e.search("go depth 4");
    ASSERT_GE(lines.size(), 3u);
    const std::string& last = lines[lines.size() - 3];
    ASSERT_TRUE(starts_with(last, "info depth 4 ")) << last;
    EXPECT_NE(last.find(std::string(" score ") + c.score + " nodes "), std::string::npos) << last;
  }
}

TEST(EngineSearch, GoDuringASearchWaitsForIt) {
  Engine e;
  e.send("go depth 7");
  e.send("go depth 1");
  const auto first = e.until_bestmove();
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(std::any_of(first.begin(), first.end(),
                          [](const std::string& l) { return starts_with(l, "info depth 7 "); }));
  const auto second = e.until_bestmove();
  ASSERT_EQ(second.size(), 3u);  // depth 1, final count, bestmove
  EXPECT_TRUE(starts_with(second[0], "info depth 1 "));
}

TEST(EngineSearch, ClockedGameMovesArriveInTime) {
  // A few moves of a fast game under a clock, with moves to go.
  Engine e;
  std::string moves;
  for (int i = 0; i < 6; ++i) {
    e.send("position startpos" + (moves.empty() ? "" : " moves" + moves));
    const auto lines = e.search("go wtime 1000 btime 1000 winc 10 binc 10 movestogo 5", 60000);
    ASSERT_FALSE(lines.empty());
    const std::string best = best_of(lines.back());
    ASSERT_NE(best, "(none)");
    moves += " " + best;
  }
}

// The node count of the default benchmark is the engine's search signature:
// any change to search, ordering or evaluation shows here. Checked in the
// release build only (Slow): sanitizers make it take minutes. Both slider
// indexings (where the processor has pext) search the same tree, and the
// report names the one that ran.
TEST(EngineSearch, BenchSignatureSlow) {
  for (const std::string indexing : {"magic", "pext"}) {
    if (indexing == "pext" && !cpu_has_pext()) continue;
    setenv("ORMOLITH_ATTACKS", indexing.c_str(), 1);
    EngineProcess p({"bench"}, true);
    unsetenv("ORMOLITH_ATTACKS");
    const auto line =
        p.wait_for([](const std::string& l) { return starts_with(l, "Nodes searched  : "); }, 600000);
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "Nodes searched  : 8582148") << indexing;
    EXPECT_TRUE(p.wait_for_line("Slider attacks  : " + indexing, 10000)) << indexing;
    EXPECT_EQ(p.wait_exit(), 0);
  }
}

// A rating set while UCI_LimitStrength is off weakens nothing.
TEST(EngineSearch, BenchSignatureWithStrengthLimitOffSlow) {
  EngineProcess p({}, true);
  p.write_line("setoption name UCI_Elo value " + std::to_string(EloLowest));
  p.write_line("setoption name UCI_LimitStrength value false");
  p.write_line("bench");
  const auto line =
      p.wait_for([](const std::string& l) { return starts_with(l, "Nodes searched  : "); }, 600000);
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, "Nodes searched  : 8582148");
  p.write_line("quit");
  EXPECT_EQ(p.wait_exit(), 0);
}

// Under UCI_Chess960 a castling move is written as the king taking its own
// rook, in the bestmove and in the ponder move. Here the king stands next to
// its rook on b1 (b8), so only castling brings the rook to d1 (d8), with mate.
TEST(EngineSearch, Chess960CastlingAnswersAreKingTakesRook) {
  struct Case {
    const char* fen;
    const char* go;
    const char* answer;
  };
  const Case cases[] = {
      {"3k4/2p1p2p/B7/7B/8/8/8/RK6 w Q - 0 1", "go depth 3", "bestmove b1a1"},
      {"rk6/8/8/8/7b/b7/2P1P2P/3K4 w q - 0 1", "go depth 3 searchmoves h2h3", "bestmove h2h3 ponder b8a8"},
  };
  for (const Case& c : cases) {
    Engine e;
    e.send("setoption name UCI_Chess960 value true");
    e.send(std::string("position fen ") + c.fen);
    const auto lines = e.search(c.go);
    ASSERT_FALSE(lines.empty()) << c.fen;
    EXPECT_EQ(lines.back(), c.answer) << c.fen;
  }
}

// In a MultiPV search the line being searched leaves out the root moves of the
// lines before it, and its move numbers count on from theirs: while the third
// line is searched the first move shown is number 3. Move lines come only once
// a search has run 3 s.
TEST(EngineSearch, MultiPvMoveNumbersCountFromTheLineBeingSearched) {
  Engine e;
  e.send("setoption name MultiPV value 3");
  e.send("go infinite");
  // The last info block: its depth and how many lines it shows at that depth
  // (the lines searched so far in the iteration, the current one included).
  int block_depth = 0, block_lines = 0, checked = 0;
  bool in_block = false;
  const auto watch = [&](const std::string& l) {
    if (l.find(" multipv ") != std::string::npos) {
      const int depth = int(field(l, "depth"));
      if (!in_block || depth > block_depth) block_depth = depth, block_lines = 0;
      in_block = true;
      if (depth == block_depth) ++block_lines;
    } else if (l.find(" currmovenumber ") != std::string::npos) {
      in_block = false;
      if (field(l, "depth") == block_depth) {
        EXPECT_GE(field(l, "currmovenumber"), block_lines) << l;
        if (block_lines >= 2) ++checked;
      }
    }
    return checked >= 5;
  };
  EXPECT_TRUE(e.p.wait_for(watch, 120000)) << "no move lines of a later variation";
  e.send("stop");
  e.until_bestmove();
}

// An argument-string search with a limit of its own runs up to that limit,
// infinite or not: only a search that nothing else would end is stopped.
TEST(EngineSearch, ArgumentStringSearchesRunToTheirLimit) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"go", "depth", "9"},
                                               std::vector<std::string>{"go", "infinite", "depth", "7"}}) {
    EngineProcess p(args);
    std::vector<std::string> lines;
    EXPECT_TRUE(p.wait_for(is_bestmove, 60000, &lines)) << args[1];
    const std::string deepest = "info depth " + args.back() + " ";
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& l) { return starts_with(l, deepest); }))
        << args[1] << " " << args.back();
    EXPECT_EQ(p.wait_exit(), 0);
  }
}

}  // namespace
