#include "shell/uci_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "board/notation.h"
#include "search/strength.h"
#include "shell/identity.h"
#include "shell/uci_report.h"

namespace {

OptionTable registered_options() {
  init_board();
  OptionTable table;
  register_options(table);
  return table;
}

// Stands in for the worker pool: keeps what the loop asks of it and searches nothing.
struct FakePool final : SearchControl {
  void start_thinking(SearchRequest request) override { requests.push_back(std::move(request)); }
  void finish_previous_search() override { ++finishes; }
  void wait_for_search_finished() override { ++waits; }
  bool search_running() override { return false; }
  void stop_search() override { ++stops; }
  bool halt_running_search() override { return false; }
  void ponderhit() override { ++ponderhits; }
  void release_waiting_search() override {}
  uint64_t nodes_searched() override { return 0; }
  EvalTables* main_thread_tables() override { return nullptr; }
  ThreadUse thread_use() override { return use; }
  std::string evaluation_trace(const Position& pos, EvalTables& tables) override {
    traced.push_back(pos.to_fen());
    trace_tables.push_back(&tables);
    return "trace";
  }

  std::vector<SearchRequest> requests;
  ThreadUse use;
  int finishes = 0, waits = 0, stops = 0, ponderhits = 0;
  std::vector<std::string> traced;
  std::vector<EvalTables*> trace_tables;
};

// A command loop with a fake pool behind it; replies and reports are kept.
struct Loop {
  Loop() : loop(options, pool, out, report) {}

  // The reply to one line.
  std::string reply(const std::string& line) {
    out.str("");
    loop.execute(line);
    return out.str();
  }
  std::string fen() const { return loop.position().to_fen(); }
  static int occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  FakePool pool;
  OptionTable options = registered_options();
  std::ostringstream out, report;
  CommandLoop loop;
};

// The FEN after playing moves from the start position.
std::string fen_after(const std::vector<std::string>& moves) {
  init_board();
  Position pos;
  pos.set_fen(StartFen, false, nullptr);
  std::deque<PositionState> states;
  for (const std::string& m : moves) pos.make_move(uci_to_move(pos, m), states.emplace_back());
  return pos.to_fen();
}

TEST(CommandLoop, RepliesToSimpleCommands) {
  struct Case {
    const char* line;
    const char* reply;
  };
  const Case cases[] = {
      {"isready", "readyok\n"},
      {"  isready  extra", "readyok\n"},
      {"ucinewgame", ""},
      {"", ""},
      {"   ", ""},
      {"foo", "Unknown command: foo\n"},
      {"  foo  bar ", "Unknown command:   foo  bar \n"},
      {"Uci", "Unknown command: Uci\n"},
      {"perft", "Unknown command: perft\n"},
      {"stop", ""},
      {"setoption name Nonexistent Thing value 3", "No such option: Nonexistent Thing\n"},
      {"setoption name  Hash  value 3", ""},
      {"setoption name hash", ""},
      {"setoption", "No such option: \n"},
      // Control bytes come back escaped; printable bytes, UTF-8 included, as they are.
      {"foo\x01\tbar\x1b[2J\x7f\xc3\xa9 \\x", "Unknown command: foo\\x01\\x09bar\\x1B[2J\\x7F\xc3\xa9 \\x\n"},
      {"setoption name a\ab value 1", "No such option: a\\x07b\n"},
  };
  Loop l;
  for (const Case& c : cases) EXPECT_EQ(l.reply(c.line), c.reply) << "'" << c.line << "'";
  // A NUL does not end the line: what follows it is part of the command.
  EXPECT_EQ(l.reply(std::string("quit\0now", 8)), "Unknown command: quit\\x00now\n");
}

TEST(CommandLoop, UciReply) {
  Loop l;
  std::ostringstream listing;
  l.options.write_listing(listing);
  const std::string label = version_text(VersionLabel, __DATE__);
  const std::string reply = l.reply("uci");
  EXPECT_EQ(reply,
            "id name Ormolith " + label + " 64 SSE4.2\nid author Velkrand\n" + listing.str() + "\nuciok\n");
  // An empty line after the author, and the options from first to last.
  EXPECT_EQ(reply.find("\nid author Velkrand\n\noption name Write Debug Log type check default false\n"),
            reply.find('\n'));
  EXPECT_TRUE(reply.ends_with("\noption name UCI_Elo type spin default " + std::to_string(EloHighest) +
                              " min " + std::to_string(EloLowest) + " max " + std::to_string(EloHighest) +
                              "\noption name UCI_ShowWDL type check default false\nuciok\n"))
      << reply;
}

TEST(CommandLoop, SetOptionJoinsNameAndValue) {
  Loop l;
  l.reply("setoption name search log filename value my  search   log.txt");
  EXPECT_EQ(l.options["Search Log Filename"].current_value, "my search log.txt");
  l.reply("setoption name Hash value 8193");
  EXPECT_EQ(l.options["Hash"].current_value, "32");
  l.reply("setoption whatever HASH value 128");  // the first word is not compared
  EXPECT_EQ(l.options["Hash"].current_value, "128");
  l.reply("setoption name OwnBook value TRUE");  // check values are case-sensitive
  EXPECT_EQ(l.options["OwnBook"].current_value, "false");
  l.reply("setoption name OwnBook value true");
  EXPECT_EQ(l.options["OwnBook"].current_value, "true");
}

TEST(CommandLoop, PositionPlaysMovesUntilTheFirstIllegalOne) {
  const std::string six_fields = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 20";
  struct Case {
    const char* command;
    std::string fen;
  };
  // clang-format off
  const Case cases[] = {
      {"position startpos", StartFen},
      {"position startpos moves e2e4 e7e5 xyz g1f3", fen_after({"e2e4", "e7e5"})},
      {"position startpos moves e2e4 E7E5 g1f3", fen_after({"e2e4"})},
      {"position startpos moves e2e4 e7e5 e1e2 e8e7 e2e3", fen_after({"e2e4", "e7e5", "e1e2", "e8e7", "e2e3"})},
      {"position startpos xyz e2e4", fen_after({"e2e4"})},  // the word after startpos is skipped unread
      {"position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 20 moves e1g1", "r3k2r/8/8/8/8/8/8/R4RK1 b kq - 4 20"},
      {"position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 20", six_fields},
      {"position fen 8/4P3/8/8/8/8/k7/7K w - - 0 1 moves e7e8N", "4N3/8/8/8/8/8/k7/7K b - - 0 1"},
  };
  // clang-format on
  for (const Case& c : cases) {
    Loop l;
    l.reply("position startpos moves d2d4");
    EXPECT_EQ(l.reply(c.command), "") << c.command;
    EXPECT_EQ(l.fen(), c.fen) << c.command;
  }
}

TEST(CommandLoop, PositionIgnoresOtherDescriptions) {
  for (const char* command : {"position", "position foo", "position Startpos", "position fenx 8/8 w"}) {
    Loop l;
    l.reply("position startpos moves d2d4");
    EXPECT_EQ(l.reply(command), "") << command;
    EXPECT_EQ(l.fen(), fen_after({"d2d4"})) << command;
  }
}

TEST(CommandLoop, MalformedFenKeepsThePreviousPosition) {
  const char* const fens[] = {
      "",                                                            // nothing after "fen"
      "moves e2e4",                                                  // likewise
      "8/8/8/8/8/8/8/8 w - - 0 1",                                   // no kings
      "4k3/8/8/8/8/8/8/3KK3 w - - 0 1",                              // two white kings
      "4k3/8/8/8/8/8/8/4K3",                                         // no side to move
      "4k3/9/8/8/8/8/8/4K3 w - - 0 1",                               // nine squares in a rank
      "4k3/8/8/8/8/8/4K3 w - - 0 1",                                 // seven ranks
      "4k3/8/8/8/8/8/8/4K3/8 w - - 0 1",                             // nine ranks
      "4k2P/8/8/8/8/8/8/4K3 w - - 0 1",                              // pawn on the last rank
      "4k3/8/8/8/8/8/8/4K3 x - - 0 1",                               // bad side to move
      "4k3/8/8/8/8/8/8/4K2R w - e4 0 1",                             // en passant square off its rank
      "4k3/8/8/8/8/8/8/4K3 w Z - 0 1",                               // bad castling letter
      "4k3/8/8/8/8/8/8/4K3 w - - x 1",                               // non-numeric counter
      "4k3/8/8/8/8/8/8/4Kx2 w - - 0 1",                              // unknown piece letter
      "4k3/4R3/8/8/8/8/8/4K3 w - - 0 1",                             // side not to move in check
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 9",  // too many fields
      "QQQQkQQQ/QQQQQQQQ/8/8/8/8/8/4K3 w - - 0 1",                   // too many promoted pieces
  };
  for (const char* fen : fens) {
    Loop l;
    l.reply("position startpos moves d2d4 d7d5");
    HashKey key = l.loop.position().full_key();
    std::string reply = l.reply(std::string("position fen ") + fen);
    EXPECT_EQ(reply.rfind("info string Invalid FEN: ", 0), 0u) << fen << " -> " << reply;
    EXPECT_EQ(std::count(reply.begin(), reply.end(), '\n'), 1) << fen;
    EXPECT_GT(reply.size(), std::string("info string Invalid FEN: \n").size())
        << "a reason is given: " << fen;
    EXPECT_EQ(l.fen(), fen_after({"d2d4", "d7d5"})) << fen;
    EXPECT_EQ(l.loop.position().full_key(), key) << fen;
    EXPECT_EQ(l.reply("d"), l.loop.position().describe() + "\n") << "state chain still valid: " << fen;
  }
  // A control byte the reason quotes comes back escaped.
  Loop l;
  EXPECT_EQ(l.reply("position fen 4k3/8/8/8/8/8/8/4K\0332 w - - 0 1"),
            "info string Invalid FEN: unexpected character '\\x1B'\n");
}

TEST(CommandLoop, GoReadsLimitsAndSearchMoves) {
  struct Case {
    const char* command;
    SearchLimits limits;
    std::vector<std::string> searchmoves;  // "" for a token that is no legal move
  };
  auto limits = [](std::initializer_list<std::pair<int SearchLimits::*, int>> fields, int wtime = 0,
                   int btime = 0, int winc = 0, int binc = 0) {
    SearchLimits l;
    for (auto [field, value] : fields) l.*field = value;
    l.time[White] = wtime, l.time[Black] = btime, l.inc[White] = winc, l.inc[Black] = binc;
    return l;
  };
  using L = SearchLimits;
  // clang-format off
  const Case cases[] = {
      {"go", {}, {}},
      {"go wtime 60000 btime 50000 winc 1000 binc 2000 movestogo 30", limits({{&L::movestogo, 30}}, 60000, 50000, 1000, 2000), {}},
      {"go depth 5 nodes 1000 movetime 300 mate 3", limits({{&L::depth, 5}, {&L::nodes, 1000}, {&L::movetime, 300}, {&L::mate, 3}}), {}},
      {"go depth 5 depth 7", limits({{&L::depth, 7}}), {}},
      {"go infinite", limits({{&L::infinite, 1}}), {}},
      {"go bogus depth 3 extra", limits({{&L::depth, 3}}), {}},
      {"go nodes -5", limits({{&L::nodes, -5}}), {}},
      // Clocks below zero read as no time left; only the clock fields are saturated.
      {"go wtime -5 btime -2147483648 winc -1 binc 7 movestogo -3", limits({}, 0, 0, 0, 7), {}},
      {"go btime 3 wtime 100000000000000000000 winc 5", limits({}, INT_MAX, 3), {}},
      {"go winc -100000000000000000000 wtime 5", {}, {}},
      {"go wtime abc btime 5", {}, {}},                             // a failed number ends the reading
      {"go depth 99999999999 btime 5", limits({{&L::depth, INT_MAX}}), {}},
      {"go depth -99999999999", limits({{&L::depth, INT_MIN}}), {}},
      {"go movetime 12x depth 3", limits({{&L::movetime, 12}, {&L::depth, 3}}), {}},  // "x" is a token of its own
      {"go wtime 100 btime 200 searchmoves e2e4 d2d4", limits({}, 100, 200), {"e2e4", "d2d4"}},
      {"go searchmoves e2e4 wtime 100", {}, {"e2e4", "", ""}},
      {"go searchmoves", {}, {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    Loop l;
    l.reply(c.command);
    ASSERT_EQ(l.pool.requests.size(), 1u) << c.command;
    const SearchLimits& got = l.pool.requests[0].limits;
    const std::vector<Move>& got_moves = l.pool.requests[0].searchmoves;
    const SearchLimits& e = c.limits;
    EXPECT_EQ(
        std::vector<int>({got.time[White], got.time[Black], got.inc[White], got.inc[Black], got.movestogo,
                          got.depth, got.nodes, got.movetime, got.mate, got.infinite, got.ponder}),
        std::vector<int>({e.time[White], e.time[Black], e.inc[White], e.inc[Black], e.movestogo, e.depth,
                          e.nodes, e.movetime, e.mate, e.infinite, e.ponder}))
        << c.command;
    std::vector<Move> expected;
    for (const std::string& m : c.searchmoves)
      expected.push_back(m.empty() ? NoMove : uci_to_move(l.loop.position(), m));
    EXPECT_EQ(got_moves, expected) << c.command;
  }
}

TEST(CommandLoop, GoHandsOverTheStateListOnce) {
  Loop l;
  l.reply("position startpos moves e2e4 e7e5");
  l.reply("go ponder");
  l.reply("go ponder");
  // Each search finishes the one before first.
  EXPECT_EQ(l.pool.finishes, 2);
  ASSERT_EQ(l.pool.requests.size(), 2u);
  for (const SearchRequest& r : l.pool.requests) {
    EXPECT_EQ(r.limits.ponder, 1);
    EXPECT_EQ(r.position.to_fen(), fen_after({"e2e4", "e7e5"}));
    EXPECT_EQ(r.reporter, &uci_reporter());
  }
  EXPECT_EQ(l.pool.requests[1].states, nullptr);
  const std::unique_ptr<SetupStateList>& taken = l.pool.requests[0].states;
  ASSERT_TRUE(taken);
  // The two moves' records behind a copy of the starting record: the chain the
  // search walks ends inside the list it owns, not in the loop's position.
  ASSERT_EQ(taken->size(), 3u);
  EXPECT_EQ(taken->front().prior, nullptr);
  EXPECT_EQ((*taken)[1].prior, &taken->front());
  EXPECT_EQ((*taken)[2].prior, &(*taken)[1]);
}

TEST(CommandLoop, GoPassesTheOptionValuesOfNow) {
  Loop l;
  l.reply("setoption name MultiPV value 3");
  l.reply("go depth 2");
  l.reply("setoption name MultiPV value 2");
  l.reply("go depth 2");
  ASSERT_EQ(l.pool.requests.size(), 2u);
  EXPECT_EQ(l.pool.requests[0].options.multi_pv, 3);
  EXPECT_EQ(l.pool.requests[1].options.multi_pv, 2);
}

TEST(CommandLoop, StopQuitAndPonderhitGoToThePool) {
  Loop l;
  EXPECT_TRUE(l.loop.execute("ponderhit"));
  EXPECT_EQ(l.pool.ponderhits, 1);
  EXPECT_TRUE(l.loop.execute("stop"));
  EXPECT_FALSE(l.loop.execute("quit now"));
  EXPECT_EQ(l.pool.stops, 2);
  EXPECT_EQ(l.pool.ponderhits, 1);
}

TEST(CommandLoop, DevelopmentCommands) {
  Loop l;
  l.reply("position startpos moves e2e4");

  EXPECT_EQ(l.reply("d"), l.loop.position().describe() + "\n");
  std::string key = l.reply("key");
  EXPECT_TRUE(std::regex_match(key, std::regex("position key: [0-9A-F]{16}\n"
                                               "material key: [0-9A-F]{16}\n"
                                               "pawn key:     [0-9A-F]{16}\n")))
      << key;
  EXPECT_EQ(key.substr(14, 16), hex_key(l.loop.position().full_key()));

  EXPECT_EQ(l.reply("eval"), "trace\n");
  EXPECT_EQ(l.reply("eval"), "trace\n");
  EXPECT_EQ(l.pool.traced, std::vector<std::string>({fen_after({"e2e4"}), fen_after({"e2e4"})}));
  // The loop's own tables, built once.
  ASSERT_EQ(l.pool.trace_tables.size(), 2u);
  EXPECT_EQ(l.pool.trace_tables[0], l.pool.trace_tables[1]);

  EXPECT_EQ(l.reply("flip"), "");
  EXPECT_EQ(l.fen(), "rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  l.reply("flip");
  EXPECT_EQ(l.fen(), fen_after({"e2e4"}));
}

TEST(CommandLoop, PerftRunsThroughTheBenchmark) {
  Loop l;
  l.reply("setoption name Hash value 16");
  l.reply("position startpos moves e2e4");
  EXPECT_EQ(l.reply("perft 3"), "");
  const std::string report = l.report.str();
  EXPECT_NE(report.find("\nPosition: 1/1\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\nPerft 3 leaf nodes: 13160\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\nNodes searched  : 13160\n"), std::string::npos) << report;
  EXPECT_EQ(l.options["Hash"].current_value, "16");  // re-assigned its own value
}

// The benchmark's arguments set the table size and the threads; its searches
// take the other options as they stand, UCI_Chess960 included.
TEST(CommandLoop, BenchSearchesWithTheOptionsOfNow) {
  for (const bool chess960 : {false, true}) {
    Loop l;
    l.reply("setoption name MultiPV value 3");
    l.reply(std::string("setoption name UCI_Chess960 value ") + (chess960 ? "true" : "false"));
    l.reply("position startpos moves e2e4");
    EXPECT_EQ(l.reply("bench 8 2 4 current depth"), "");
    EXPECT_EQ(l.options["Hash"].current_value, "8");
    EXPECT_EQ(l.options["Threads"].current_value, "2");
    ASSERT_EQ(l.pool.requests.size(), 1u) << chess960;
    const SearchRequest& r = l.pool.requests[0];
    EXPECT_EQ(r.position.to_fen(), l.fen());
    EXPECT_EQ(r.position.is_chess960(), chess960);
    EXPECT_EQ(r.limits.depth, 4);
    EXPECT_EQ(r.options.multi_pv, 3);
  }
}

// The benchmark's report shows how busy the pool's threads were.
TEST(CommandLoop, BenchReportsThePoolsBusyShare) {
  Loop l;
  l.pool.use = ThreadUse{4, 3, 4};
  l.reply("bench 8 4 2 current depth");
  EXPECT_NE(l.report.str().find("\nThreads busy    : 75%\n"), std::string::npos) << l.report.str();
}

// A perft count runs on the loop's thread while the lines behind it are read:
// "stop" ends it and is used up, "quit" and the end of input end it and the
// loop, "isready" is answered once; other commands, a "go" too, run after it.
TEST(CommandLoop, PerftHearsStopQuitAndIsready) {
  struct Case {
    const char* input;
    const char* out;
    bool ran_after;  // "perft 1" and "go" after the stopped count
  };
  const Case cases[] = {
      {"perft 7\nstop\nisready\nperft 1\ngo depth 1\nquit\n", "readyok\n", true},
      {"perft 7\nisready\nquit\nperft 1\ngo depth 1\n", "readyok\n", false},
      {"perft 7\nisready\n", "readyok\n", false},  // the end of input
      {"perft 7\nquit\nisready\nperft 7\n", "", false},
  };
  for (const Case& c : cases) {
    Loop l;
    std::istringstream in(c.input);
    l.loop.run(in);
    const std::string report = l.report.str();
    EXPECT_EQ(Loop::occurrences(report, "\nPerft 7 stopped after "), 1) << c.input << report;
    EXPECT_EQ(Loop::occurrences(report, " leaf nodes: "), c.ran_after ? 1 : 0) << c.input << report;
    EXPECT_EQ(report.find("\nPerft 1 leaf nodes: 20\n") != std::string::npos, c.ran_after) << c.input;
    EXPECT_EQ(l.pool.requests.size(), c.ran_after ? 1u : 0u) << c.input;
    EXPECT_EQ(l.out.str(), c.out) << c.input;
    EXPECT_EQ(l.pool.stops, 1) << "only the quit that ends the loop reaches the pool: " << c.input;
  }
}

TEST(CommandLoop, RunReadsLinesUntilQuitOrEndOfInput) {
  struct Case {
    const char* input;
    const char* output;
  };
  const Case cases[] = {
      {"isready\r\nfoo bar\r\nisready\r\n", "readyok\nUnknown command: foo bar\nreadyok\n"},
      {"isready\nquit\nisready\n", "readyok\n"},
      {"isready", "readyok\n"},  // a last line without end of line still counts
      {"", ""},
      {"\r\n\n isready\r\n", "readyok\n"},
      // A lone CR ends a line too; the LF of a CR LF ends none of its own.
      {"isready\rfoo bar\risready\r", "readyok\nUnknown command: foo bar\nreadyok\n"},
      {"foo\r\r\nbar\n\rbaz", "Unknown command: foo\nUnknown command: bar\nUnknown command: baz\n"},
  };
  for (const Case& c : cases) {
    Loop l;
    std::istringstream in(c.input);
    l.loop.run(in);
    EXPECT_EQ(l.out.str(), c.output) << c.input;
    EXPECT_EQ(l.pool.waits, 1) << c.input;
  }

  Loop l;
  std::istringstream in("position startpos moves e2e4 e7e5\r\n");
  l.loop.run(in);
  EXPECT_EQ(l.fen(), fen_after({"e2e4", "e7e5"}));  // the CR does not stick to the last move
}

}  // namespace
