// `ormolith annotate` run as a user runs it, on a fixture collection, at low
// depths so that the tests stay quick.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/pgn.h"
#include "board/position.h"
#include "support/scratch_directory.h"

namespace {

// Each test sends a command line through the shell, collects the exit status and both output
// streams, and judges the result either as raw text or after parsing it with the engine's own PGN
// reader. Input and output games are then paired by index and compared move by move, with added
// items allowed but lost or reordered ones not. All runs within a test share the files out.pgn and
// err.txt in the working directory and overwrite them, so a run's text is copied into its
// CommandRun before the next run starts.
const std::string Fixture = ORMOLITH_TEST_DATA "/pgn/reading.pgn";

struct CommandRun {
  // Stays at -1 until a run has finished; no test expects that value, so it cannot pass for a
  // result.
  int status = -1;
  std::string out, err;
};

std::string file_text(const std::string& name) {
  // Binary mode keeps every byte as written, since tests compare whole outputs. A file that cannot
  // be opened gives an empty string, not an error.
  std::ifstream in(name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The shell command's exit status, -1 when it did not exit.
int shell_status(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the engine with the arguments in the working directory, standard output to out.pgn.
CommandRun run_engine(const std::string& args) {
  CommandRun run;
  run.status = shell_status(std::string(ORMOLITH_EXE) + " " + args + " >out.pgn 2>err.txt");
  run.out = file_text("out.pgn");
  run.err = file_text("err.txt");
  return run;
}

CommandRun annotate(const std::string& args) { return run_engine("annotate " + args); }

// One game as split from the text, with its parsed form. When readable is false, compare
// chunk.text; of the parsed game, the tests then use at most a tag.
struct ReadGame {
  PgnChunk chunk;
  PgnGame game;
  bool readable;
};

std::vector<ReadGame> read_games(const std::string& text) {
  init_board();
  std::istringstream in(text);
  PgnSplitter splitter(in);
  std::vector<ReadGame> games;
  ReadGame g;
  while (splitter.next(g.chunk)) {
    // read_pgn_game returns something that tests true when it fails, hence the negation.
    // Unreadable games are kept in the list, so indexes still match game numbers less one.
    g.readable = !read_pgn_game(g.chunk, g.game);
    games.push_back(g);
  }
  return games;
}

// Takes the moves of this one line; variations hang on the items after a move and are not
// followed.
std::vector<Move> main_line_of(const PgnLine& line) {
  std::vector<Move> moves;
  for (const PgnMove& m : line.moves) moves.push_back(m.move);
  return moves;
}

std::vector<Move> main_line(const PgnGame& game) { return main_line_of(game.main); }

// A comment to the end of the line may come back in braces.
bool same_item(const PgnItem& a, const PgnItem& b) {
  // One-way: a is the input's item and b the output's, so a line comment may turn into a brace
  // comment but not the reverse.
  const bool comments = a.kind == PgnItem::LineComment && b.kind == PgnItem::Comment;
  if ((a.kind != b.kind && !comments) || a.nag != b.nag || a.text != b.text) return false;
  // variation[0] is read only once both kinds are known to be Variation. Two variations count as
  // the same if their moves agree; comments inside them are not compared.
  return a.kind != PgnItem::Variation || main_line_of(a.variation[0]) == main_line_of(b.variation[0]);
}

// Whether every item of the input stands, in order, among the output's.
bool keeps_items(const std::vector<PgnItem>& input, const std::vector<PgnItem>& output) {
  // j only moves forward, which is what enforces the order. Input A, B against output X, A, Y, B
  // stops at 1 and then 3 and succeeds; against B, A it finds A at 1, runs out looking for B and
  // fails.
  size_t j = 0;
  for (const PgnItem& item : input) {
    while (j < output.size() && !same_item(item, output[j])) ++j;
    // The increment uses up the matched item, so an input with the same comment twice needs two
    // copies in the output.
    if (j++ >= output.size()) return false;
  }
  return true;
}

bool has_eval(const PgnMove& m) {
  for (const PgnItem& item : m.after)
    if (item.kind == PgnItem::Comment && item.text.rfind("[%eval ", 0) == 0) return true;
  return false;
}

class Annotate : public testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so no test sees files left by another.
  ScratchWorkingDirectory dir_{"ormolith_annotate_"};
};

TEST_F(Annotate, AddsEvaluationsAndMarksAndKeepsWhatWasThere) {
  const CommandRun run = annotate("--depth 5 --jobs 2 " + Fixture);
  ASSERT_EQ(run.status, 0) << run.err;
  // A game that cannot be read is reported by number and line, yet the run still ends with status
  // 0.
  EXPECT_NE(run.err.find("game 6, line 70: illegal move Ke3; copied unchanged"), std::string::npos)
      << run.err;
  const std::vector<ReadGame> input = read_games(file_text(Fixture));
  const std::vector<ReadGame> output = read_games(run.out);
  ASSERT_EQ(output.size(), input.size());
  for (size_t i = 0; i < input.size(); ++i) {
    SCOPED_TRACE("game " + std::to_string(i + 1));
    ASSERT_EQ(output[i].readable, input[i].readable);
    if (!input[i].readable) {
      EXPECT_EQ(output[i].chunk.text, input[i].chunk.text);
      continue;
    }
    const PgnGame& in = input[i].game;
    const PgnGame& out = output[i].game;
    EXPECT_EQ(main_line(out), main_line(in));
    EXPECT_EQ(out.result, in.result);
    EXPECT_EQ(out.tag("Annotator"), "Ormolith 1.0 (depth 5)");
    for (const PgnTag& t : in.tags) EXPECT_EQ(out.tag(t.name), t.value);
    ASSERT_FALSE(out.main.leading.empty());
    // The summary comes before any comment that already stood ahead of the first move.
    EXPECT_EQ(out.main.leading[0].text.rfind("White: ", 0), 0u) << out.main.leading[0].text;
    EXPECT_TRUE(keeps_items(in.main.leading, out.main.leading));
    for (size_t k = 0; k < in.main.moves.size(); ++k) {
      EXPECT_TRUE(has_eval(out.main.moves[k])) << "move " << k + 1;
      EXPECT_TRUE(keeps_items(in.main.moves[k].after, out.main.moves[k].after)) << "move " << k + 1;
    }
  }
  // 3... Qg5 leaves the queen to the knight on f3: a blunder, with the better line.
  const std::vector<PgnItem>& qg5 = output[6].game.main.moves.at(5).after;
  // Index 5 is the sixth half-move, Black's third. The mark comes first and the variation last,
  // with at least one item between them.
  ASSERT_GE(qg5.size(), 3u);
  EXPECT_EQ(qg5[0].kind, PgnItem::Nag);
  EXPECT_EQ(qg5[0].nag, 4);
  EXPECT_EQ(qg5.back().kind, PgnItem::Variation);
  // The variation replaces the move played, so its first move has to differ from it.
  EXPECT_NE(qg5.back().variation[0].moves.at(0).move, output[6].game.main.moves[5].move);
  EXPECT_NE(output[6].game.main.leading[0].text.find("Black: 0 inaccuracies, 0 mistakes, 1 blunder"),
            std::string::npos);
}

TEST_F(Annotate, OutputIsValidForPgnExtract) {
  const char* const PgnExtract = "/usr/games/pgn-extract";
  if (!std::filesystem::exists(PgnExtract)) GTEST_SKIP() << "pgn-extract is not installed";
  const CommandRun run = annotate("--depth 3 --quiet -o annotated.pgn " + Fixture);
  ASSERT_EQ(run.status, 0) << run.err;
  // pgn-extract rewrites what it reads; only the game copied through unchanged may fail.
  ASSERT_EQ(shell_status(std::string(PgnExtract) + " -s -oextracted.pgn annotated.pgn 2>extract.txt"), 0);
  const std::string complaints = file_text("extract.txt");
  EXPECT_NE(complaints.find("Ke3"), std::string::npos) << complaints;
  std::vector<ReadGame> ours = read_games(file_text("annotated.pgn"));
  // The game with the illegal move is dropped here so that the two lists pair up by index.
  std::erase_if(ours, [](const ReadGame& g) { return !g.readable; });
  const std::vector<ReadGame> theirs = read_games(file_text("extracted.pgn"));
  ASSERT_EQ(theirs.size(), ours.size());
  for (size_t i = 0; i < ours.size(); ++i) {
    ASSERT_TRUE(theirs[i].readable) << theirs[i].chunk.text;
    EXPECT_EQ(main_line(theirs[i].game), main_line(ours[i].game)) << theirs[i].chunk.text;
  }
}

TEST_F(Annotate, SameOutputOnEveryRunForEveryJobCountAndInSlices) {
  const std::string settings = "--depth 4 --quiet ";
  const CommandRun first = annotate(settings + "--jobs 1 " + Fixture);
  // Without this check, runs that all failed with empty output would compare as equal.
  ASSERT_EQ(first.status, 0);
  EXPECT_EQ(annotate(settings + "--jobs 1 " + Fixture).out, first.out);
  EXPECT_EQ(annotate(settings + "--jobs 4 " + Fixture).out, first.out);
  EXPECT_EQ(annotate(settings + "--jobs 2 - <" + Fixture).out, first.out);
  // Ranges concatenate to the whole: each game stands on its own.
  const std::string slices = annotate(settings + "--games 1-3 " + Fixture).out +
                             annotate(settings + "--games 4-4 --jobs 3 " + Fixture).out +
                             annotate(settings + "--games 5- " + Fixture).out;
  // Anything carried from one game to the next would show here, because games 4 and 5 each start a
  // fresh process.
  EXPECT_EQ(slices, first.out);
  // The fixture has 8 games, so this range lies wholly past the end and gives empty output.
  EXPECT_EQ(annotate(settings + "--games 9-12 " + Fixture).out, "");
  // A node count too: the search stops where an iteration ends, not where the timer looks.
  const CommandRun nodes = annotate("--nodes 3000 --quiet --jobs 1 " + Fixture);
  EXPECT_EQ(annotate("--nodes 3000 --quiet --jobs 1 " + Fixture).out, nodes.out);
  EXPECT_EQ(annotate("--nodes 3000 --quiet --jobs 3 " + Fixture).out, nodes.out);
}

TEST_F(Annotate, CommentsOutsideGamesAreKeptButAreNoGames) {
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the engine reads it.
  std::ofstream("between.pgn") << "{a preamble}\n\n[Event \"a\"]\n\n1. e4 *\n\n{between}\n[Event \"b\"]\n\n"
                                  "1. d4 *\n{the end}\n";
  const CommandRun whole = annotate("--depth 1 --jobs 1 between.pgn");
  ASSERT_EQ(whole.status, 0) << whole.err;
  EXPECT_NE(whole.err.find("games 2/2"), std::string::npos) << whole.err;  // counted as two
  size_t annotators = 0;
  for (size_t at = 0; (at = whole.out.find("[Annotator ", at)) != std::string::npos; ++at) ++annotators;
  EXPECT_EQ(annotators, 2u) << whole.out;
  // The blank line after the preamble is not kept: the comment stands directly above the tags of
  // its game.
  EXPECT_EQ(whole.out.rfind("{a preamble}\n[Event \"a\"]\n", 0), 0u) << whole.out;
  EXPECT_NE(whole.out.find("{between}\n[Event \"b\"]\n"), std::string::npos) << whole.out;
  // "{the end}" and two newlines make 11 characters.
  EXPECT_EQ(whole.out.substr(whole.out.size() - 11), "{the end}\n\n") << whole.out;
  // Each comment goes with one game, so the games cut apart still add up to the whole.
  EXPECT_EQ(annotate("--depth 1 --jobs 1 --quiet --games 1 between.pgn").out +
                annotate("--depth 1 --jobs 1 --quiet --games 2-2 between.pgn").out,
            whole.out);
}

TEST_F(Annotate, ReportsBadArgumentsAndWriteErrors) {
  struct Case {
    std::string args;
    int status;
    const char* err;  // the start of its one line
  };
  // Status 2 covers bad arguments and unreadable input, 1 a failed write. On Linux /dev/full can
  // be opened, but writes to it fail for lack of space.
  const Case cases[] = {
      {"--bogus " + Fixture, 2, "ormolith annotate: unknown option --bogus"},
      {"--depth x " + Fixture, 2, "ormolith annotate: bad value for --depth: x"},
      {"--depth 3 --nodes 4 " + Fixture, 2, "ormolith annotate: give one of"},
      {"--games 3-1 " + Fixture, 2, "ormolith annotate: bad value for --games"},
      {"--option NoSuchOption=1 " + Fixture, 2, "ormolith annotate: no such engine option"},
      {"", 2, "ormolith annotate: no input file"},
      {"--report-only " + Fixture, 2, "ormolith annotate: --report-only needs --report FILE.html"},
      {"--report-only --report r.html no-such-file.pgn", 2,
       "ormolith annotate: cannot read no-such-file.pgn"},
      {"no-such-file.pgn", 2, "ormolith annotate: cannot read no-such-file.pgn"},
      {"--depth 2 --quiet -o /dev/full " + Fixture, 1, "ormolith annotate: cannot write /dev/full"},
  };
  for (const Case& c : cases) {
    const CommandRun run = annotate(c.args);
    EXPECT_EQ(run.status, c.status) << c.args;
    EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << c.args << ": " << run.err;
    // Exactly one newline means that no usage text or second message follows, and that --quiet
    // does not silence a real error.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.args << ": " << run.err;
  }
  const CommandRun quiet = annotate("--depth 2 --quiet --option \"Contempt Factor=10\" " + Fixture);
  EXPECT_EQ(quiet.status, 0);
  // The fixture's illegal move is reported in a normal run; --quiet suppresses that line as well.
  EXPECT_EQ(quiet.err, "");
}

TEST_F(Annotate, CommandLineHelpAndVersion) {
  const CommandRun usage = annotate("--help");
  EXPECT_EQ(usage.status, 0);
  EXPECT_EQ(usage.out.rfind("Usage: ormolith annotate [options] IN.pgn|-\n", 0), 0u) << usage.out;
  for (const char* option : {"-o OUT.pgn", "--depth", "--nodes", "--movetime", "--threads", "--hash",
                             "--jobs", "--games A-B", "--report", "--quiet", "--option Name=Value"})
    EXPECT_NE(usage.out.find(option), std::string::npos) << option;
  // The statuses as the runs below return them.
  for (const char* status : {"1 not written", "2 bad arguments", "130 interrupted"})
    EXPECT_NE(usage.out.find(status), std::string::npos) << status;
  const CommandRun help = run_engine("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("annotate [options] IN.pgn|-"), std::string::npos) << help.out;
  const CommandRun version = run_engine("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("Ormolith 1.0 64", 0), 0u) << version.out;
}

TEST_F(Annotate, InterruptWritesWholeGamesAndSaysHowToResume) {
  {
    std::ofstream many("many.pgn");
    for (int i = 0; i < 20; ++i) many << file_text(Fixture) << "\n";
  }
  // Interrupted once the first games are out; the guard ends a run that hangs.
  const int status = shell_status(std::string(ORMOLITH_EXE) +
                                  " annotate --depth 9 --jobs 2 -o out.pgn many.pgn 2>err.txt & pid=$!; "
                                  "for i in $(seq 600); do [ -s out.pgn ] && break; sleep 0.1; done; "
                                  "kill -INT $pid; wait $pid");
  const std::string err = file_text("err.txt");
  // A process killed by SIGINT would also show as 130 (128 + 2), so the message and the file are
  // checked too.
  ASSERT_EQ(status, 130) << err;
  const size_t at = err.find("Resume with --games ");
  ASSERT_NE(at, std::string::npos) << err;
  // The searched text is 20 characters long, so this points at the number; atoi stops at the first
  // character that is not a digit.
  const int next = std::atoi(err.c_str() + at + 20);
  const std::vector<ReadGame> written = read_games(file_text("out.pgn"));
  // The number names the first game not written, counted from 1: after 8 written games it is 9.
  ASSERT_EQ(int(written.size()), next - 1) << err;
  // A game cut off midway could fail to parse; only the fixture's deliberately broken one may.
  for (const ReadGame& g : written)
    EXPECT_TRUE(g.readable || g.game.tag("Event") == "Broken") << g.chunk.text;
  // 20 copies of 8 games make 160, so a number below 161 proves that games were still left when
  // the signal came.
  EXPECT_LT(next, 20 * 8 + 1);
}

}  // namespace
