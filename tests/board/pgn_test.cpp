/*
 * Turns PGN text into split chunks and parsed games, then checks the moves, comments, variations,
 * errors and line numbers found in them. Input from a string or from the fixture file takes one
 * path: the splitter cuts a chunk, the reader parses it, and both are stored together with any
 * error. The writer tests send parsed games back through that path to show that writing and
 * reading agree. SAN reading is tested apart from this, directly on positions. Fixture tests
 * address games by index, so the order of games in the fixture matters.
 */
#include "board/pgn.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "board/notation.h"
#include "board/pgn_write.h"
#include "board_fixture.h"

namespace {

struct ReadGame {
  PgnChunk chunk;
  PgnGame game;
  std::optional<PgnError> error;
};

// One ReadGame is reused for every chunk and copied into the result, so the reader must replace
// whatever the previous game left in it. Chunks that hold only comments are passed to the reader
// too.
std::vector<ReadGame> read_all(std::istream& in) {
  init_board();
  std::vector<ReadGame> games;
  PgnSplitter splitter(in);
  ReadGame g;
  while (splitter.next(g.chunk)) {
    g.error = read_pgn_game(g.chunk, g.game);
    games.push_back(g);
  }
  return games;
}

std::vector<ReadGame> read_text(const std::string& text) {
  std::istringstream in(text);
  return read_all(in);
}

std::vector<ReadGame> read_fixture() {
  std::ifstream in(ORMOLITH_TEST_DATA "/pgn/reading.pgn");
  return read_all(in);
}

// The main line in UCI text, from the game's start.
std::string main_line(const PgnGame& game) {
  std::string text;
  // Each move is followed by a blank, the last one too, so expected strings end in a blank. The
  // game's chess960 flag decides how castling is spelled.
  for (const PgnMove& m : game.main.moves) text += move_to_uci(m.move, game.chess960) + " ";
  return text;
}

TEST(PgnSan, ReadsWhatOtherProgramsWrite) {
  struct Case {
    const char* fen;
    const char* san;
    const char* uci;  // "" when refused
    SanError error;
  };
  // Both knights reach d2, so plain Nd2 is ambiguous until a file or a full origin square tells
  // them apart.
  const char* const Knights = "4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1";
  // The pawn can push to e8 or capture on d8, and either needs a promotion piece. After exd8Q# the
  // king on h8 can still go to g7 or h7, yet the move is accepted: check and mate marks are not
  // verified.
  const char* const Promotion = "3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1";
  const Case cases[] = {
      {StartFen, "e4", "e2e4", SanError::None},
      {StartFen, "Nf3", "g1f3", SanError::None},
      {StartFen, "e2e4", "e2e4", SanError::None},
      {StartFen, "Nf3!?", "g1f3", SanError::None},
      {StartFen, "e5", "", SanError::Illegal},
      {StartFen, "Ke2", "", SanError::Illegal},
      {StartFen, "xyz", "", SanError::Illegal},
      {Knights, "Nd2", "", SanError::Ambiguous},
      {Knights, "Nbd2", "b1d2", SanError::None},
      {Knights, "Nfd2", "f3d2", SanError::None},
      {Knights, "Nf3d2", "f3d2", SanError::None},
      {Promotion, "e8=Q+", "e7e8q", SanError::None},
      {Promotion, "e8Q", "e7e8q", SanError::None},
      {Promotion, "exd8=N", "e7d8n", SanError::None},
      {Promotion, "exd8Q#", "e7d8q", SanError::None},
      {Promotion, "e8", "", SanError::Illegal},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "O-O", "e1g1", SanError::None},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "0-0-0", "e1c1", SanError::None},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "exd6", "e5d6", SanError::None},
  };
  for (const Case& c : cases) {
    const Position pos = position_from(c.fen);
    const SanReading reading = san_to_move(pos, c.san);
    EXPECT_EQ(reading.error, c.error) << c.san;
    // The move is compared only after a successful reading; a refused one promises nothing about
    // it.
    if (c.error == SanError::None) {
      EXPECT_EQ(move_to_uci(reading.move, false), c.uci) << c.san;
    }
  }
}

TEST(PgnReader, ReadsEveryCaseOfTheFixture) {
  const std::vector<ReadGame> games = read_fixture();
  ASSERT_EQ(games.size(), 8u);
  // Index 5, the sixth game, is the one meant to fail; the message counts games from 1.
  for (size_t i = 0; i < games.size(); ++i) EXPECT_EQ(games[i].error.has_value(), i == 5) << "game " << i + 1;

  const PgnGame& first = games[0].game;
  EXPECT_EQ(first.tag("White"), "Alpha, Ann");
  EXPECT_EQ(first.result, "1-0");
  EXPECT_EQ(first.main.moves.size(), 23u);
  ASSERT_EQ(first.main.leading.size(), 1u);
  EXPECT_EQ(first.main.leading[0].text, "Opening comment");
  // Moves are indexed by ply from 0, so 5 is Black's third move and 6 is White's fourth.
  const std::vector<PgnItem>& after_a6 = first.main.moves[5].after;
  ASSERT_EQ(after_a6.size(), 1u);
  EXPECT_EQ(after_a6[0].kind, PgnItem::LineComment);
  EXPECT_EQ(after_a6[0].text, " to the end of the line");
  // 4. Ba4 (4. Bxc6 dxc6 (4... bxc6 5. d4 $14) 5. O-O)
  const PgnItem& variation = first.main.moves[6].after.at(0);
  ASSERT_EQ(variation.kind, PgnItem::Variation);
  const PgnLine& bxc6 = variation.variation[0];
  ASSERT_EQ(bxc6.moves.size(), 3u);
  // A variation hangs on the move it replaces: 4... bxc6 is an alternative to dxc6, so it sits
  // after index 1 of the Bxc6 line, not after Bxc6 itself.
  const PgnLine& nested = bxc6.moves[1].after.at(0).variation.at(0);
  EXPECT_EQ(nested.moves.size(), 2u);
  EXPECT_EQ(nested.moves[1].after.at(0).nag, 14);
  // Suffixes become NAGs: "Be7!" $1, "b5!?" $5, "Bb7?!" $6.
  EXPECT_EQ(first.main.moves[9].after.at(0).nag, 1);
  EXPECT_EQ(first.main.moves[11].after.at(0).nag, 5);
  EXPECT_EQ(first.main.moves[21].after.at(0).nag, 6);
  // Nine moves of four letters and a blank make 45 characters.
  EXPECT_EQ(main_line(first).substr(0, 45), "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1 ");

  EXPECT_EQ(main_line(games[1].game), "e2e4 e7e5 f1c4 b8c6 d1h5 g8f6 h5f7 ");
  EXPECT_EQ(main_line(games[2].game), "b7b8q f2f1q a1a2 f1f7 ");
  EXPECT_TRUE(games[3].game.chess960);
  // In Chess960 spelling the king moves onto its own rook's square, hence e8b8 and not e8c8.
  EXPECT_EQ(main_line(games[3].game), "e1g1 e8b8 d2d4 d7d5 ");
  EXPECT_EQ(main_line(games[4].game), "e1b1 e8g8 ");
  EXPECT_EQ(games[4].game.result, "0-1");
  EXPECT_EQ(main_line(games[7].game), "d2d4 d7d5 c2c4 ");
}

TEST(PgnReader, SaysWhereAndWhyAGameCannotBeRead) {
  struct Case {
    // A std::string rather than a C string, because one case contains a zero byte and needs its
    // length of 13 given explicitly.
    std::string text;
    int line;
    const char* reason;
  };
  const Case cases[] = {
      {"[Event \"x\"]\n\n1. e4 e5\n2. Ke3 *\n", 4, "illegal move Ke3"},
      {"[FEN \"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1\"]\n\n1. Nd2 *\n", 3, "ambiguous move Nd2"},
      {"[Event \"x]\n\n1. e4 *\n", 1, "broken tag value"},
      {"[Event x]\n\n1. e4 *\n", 1, "broken tag"},
      {"[FEN \"8/8/8/8/8/8/8/8 w - - 0 1\"]\n\n*\n", 1, "broken FEN tag"},
      {"1. e4 (1. d4 *\n", 1, "result inside a variation"},
      {"1. e4 {never closed\n\n", 1, "unterminated comment"},
      {"1. e4 e5) *\n", 1, "unmatched ')'"},
      {"(1. e4) *\n", 1, "variation before any move"},
      // Bytes no token takes end the game's reading instead of stopping it there.
      {"1. e4 ] e5 *\n", 1, "unexpected ']'"},
      {"1. e4\n} e5 *\n", 2, "unexpected '}'"},
      {"1. e4 [Event \"x\"] *\n", 1, "unexpected '['"},
      {std::string("1. e4 \0 e5 *\n", 13), 1, "unexpected byte 0x00"},
  };
  for (const Case& c : cases) {
    const std::vector<ReadGame> games = read_text(c.text);
    // A broken game stays one chunk: what follows the error must not turn up as a second game.
    ASSERT_EQ(games.size(), 1u) << c.text;
    ASSERT_TRUE(games[0].error) << c.text;
    EXPECT_EQ(games[0].error->line, c.line) << c.text;
    // Only the start of the reason is compared, so the reader may append details.
    EXPECT_EQ(games[0].error->reason.substr(0, std::string(c.reason).size()), c.reason) << c.text;
  }
}

TEST(PgnReader, SplitsGamesAtResultsAndTagsAndCountsLines) {
  const std::vector<ReadGame> games = read_text(
      "% skipped\n\n[Event \"a\"]\n\n1. e4 {1-0 in a comment} e5\n[Event \"b\"]\n1. d4 1-0\n\n1. c4 *\r\n");
  ASSERT_EQ(games.size(), 3u);
  EXPECT_EQ(games[0].chunk.first_line, 3);
  EXPECT_EQ(games[0].game.main.moves.size(), 2u);
  EXPECT_EQ(games[0].game.result, "*");
  EXPECT_EQ(games[1].chunk.first_line, 6);
  EXPECT_EQ(games[1].game.result, "1-0");
  EXPECT_EQ(games[2].chunk.first_line, 9);
  EXPECT_EQ(games[2].chunk.text, "1. c4 *\n");
}

TEST(PgnReader, KeepsCommentsOutsideGamesWithoutMakingGamesOfThem) {
  const std::vector<ReadGame> games = read_text(
      "{a preamble}\n\n[Event \"a\"]\n\n1. e4 *\n{between} ; and more\n[Event \"b\"]\n1. c4 *\n{the "
      "end}\n\n");
  ASSERT_EQ(games.size(), 3u);
  EXPECT_EQ(games[0].game.prelude, "{a preamble}");
  EXPECT_EQ(games[0].game.tag("Event"), "a");
  EXPECT_EQ(games[1].game.prelude, "{between} ; and more");
  EXPECT_EQ(games[1].chunk.first_line, 6);
  EXPECT_EQ(pgn_text(games[1].game), "{between} ; and more\n[Event \"b\"]\n\n1. c4 *\n\n");
  // Comments after the last game have no game to lead, so they form a chunk of their own that is
  // marked as no game.
  EXPECT_FALSE(games[2].chunk.game);
  EXPECT_EQ(games[2].chunk.text, "{the end}\n\n");
  EXPECT_TRUE(games[0].chunk.game && games[1].chunk.game);
  // A comment leading a game without tags is that game's, and tags with only a comment are a game.
  const std::vector<ReadGame> tagless =
      read_text("1. e4 *\n{c} 1. d4 *\n[Event \"x\"]\n{only}\n[Event \"y\"]\n");
  ASSERT_EQ(tagless.size(), 4u);
  EXPECT_EQ(tagless[1].game.main.leading.size(), 1u);
  EXPECT_EQ(tagless[2].game.main.leading[0].text, "only");
  EXPECT_TRUE(tagless[3].chunk.game);
}

TEST(PgnWriter, WritesWhatItReadsAndReadsWhatItWrites) {
  for (const ReadGame& g : read_fixture()) {
    // A game that cannot be read is passed on as its original text plus one line break.
    if (g.error) {
      EXPECT_EQ(pgn_passthrough(g.chunk), g.chunk.text + "\n");
      continue;
    }
    const std::string text = pgn_text(g.game);
    const std::vector<ReadGame> again = read_text(text);
    ASSERT_EQ(again.size(), 1u) << text;
    ASSERT_FALSE(again[0].error) << text << again[0].error->reason;
    EXPECT_EQ(main_line(again[0].game), main_line(g.game));
    // Comparing the whole text also covers tags, comments and variations, which main_line leaves
    // out.
    EXPECT_EQ(pgn_text(again[0].game), text);
    EXPECT_EQ(text.find(';'), std::string::npos) << text;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
  }
}

// The text with its line breaks as blanks: what it says, however it is wrapped.
std::string flat(std::string text) {
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

TEST(PgnWriter, WritesNumbersCommentsAndVariationsAsTheStandardDoes) {
  const std::vector<ReadGame> games = read_fixture();
  const std::string first = flat(pgn_text(games[0].game));
  EXPECT_NE(first.find("[White \"Alpha, Ann\"] "), std::string::npos);
  EXPECT_NE(
      first.find(
          "{Opening comment} 1. e4 e5 2. Nf3 Nc6 {a comment} 3. Bb5 a6 { to the end of the line} 4. Ba4"),
      std::string::npos)
      << first;
  // After a variation Black's move needs its number again, so Nf6 is written as 4... Nf6.
  EXPECT_NE(first.find("4. Ba4 (4. Bxc6 dxc6 (4... bxc6 5. d4 $14) 5. O-O) 4... Nf6 5. O-O Be7 $1"),
            std::string::npos)
      << first;
  // Numbering starts from the game's FEN, here at move 40. The final blank is the line break that
  // flat replaced.
  EXPECT_NE(flat(pgn_text(games[2].game)).find("40. b8=Q f1=Q+ (40... f1=Q+ 41. Ka2) 41. Ka2 Qf7+ 1/2-1/2 "),
            std::string::npos);
  EXPECT_NE(pgn_text(games[1].game).find("4. Qxf7# 1-0\n"), std::string::npos);
  PgnGame quoted;
  quoted.start_fen = StartFen;
  quoted.tags = {{"White", "A \"B\" \\ C"}};
  // Quotes and backslashes each gain a backslash. The default result is written as "*" even
  // without moves.
  EXPECT_EQ(pgn_text(quoted), "[White \"A \\\"B\\\" \\\\ C\"]\n\n*\n\n");
  EXPECT_EQ(read_text(pgn_text(quoted))[0].game.tag("White"), "A \"B\" \\ C");
  // A line comment that holds a closing brace stays one, and ends its line.
  PgnGame braced = read_text("1. e4 ; a } here\ne5 *\n")[0].game;
  // In braces the comment would end at its own closing brace, so the semicolon form is kept and
  // must be followed by a line break. The leading empty line is the separator after an empty tag
  // section.
  EXPECT_EQ(pgn_text(braced), "\n1. e4 ; a } here\n1... e5 *\n\n");
  // Without a result in the movetext the Result tag's stands, unless it is none.
  EXPECT_EQ(read_text("[Result \"1-0\"]\n\n1. e4\n")[0].game.result, "1-0");
  EXPECT_EQ(read_text("[Result \"won\"]\n\n1. e4\n")[0].game.result, "*");
  // A carriage return inside a line comment is a blank in braces, as in any comment: written twice, the same.
  PgnGame returned = read_text("1. e4 ; a\rb\ne5 *\n")[0].game;
  EXPECT_EQ(pgn_text(returned), "\n1. e4 { a b} 1... e5 *\n\n");
}

}  // namespace
