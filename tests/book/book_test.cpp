#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/notation.h"
#include "board/position.h"
#include "book/opening_book.h"
#include "book/polyglot_random.h"

namespace fs = std::filesystem;

namespace {

struct RawEntry {
  uint64_t key;
  uint16_t move;
  uint16_t weight;
};

// Book move code: destination, origin << 6, promotion piece << 12.
uint16_t book_move(Square from, Square to, int promotion = 0) {
  return uint16_t(to | (from << 6) | (promotion << 12));
}

class BookTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { init_board(); }

  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("ormolith_book_" + std::to_string(::getpid()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes the entries sorted by key (keeping the order of equal keys), then
  // any extra bytes.
  std::string write_book(std::vector<RawEntry> entries, const std::string& name = "book.bin",
                         int extra_bytes = 0) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const RawEntry& a, const RawEntry& b) { return a.key < b.key; });
    const std::string path = (dir_ / name).string();
    std::ofstream out(path, std::ios::binary);
    auto put = [&](uint64_t v, int bytes) {
      for (int i = bytes - 1; i >= 0; --i) out.put(char((v >> (8 * i)) & 0xFF));
    };
    for (const RawEntry& e : entries) {
      put(e.key, 8);
      put(e.move, 2);
      put(e.weight, 2);
      put(0xDEADBEEF, 4);  // learn field: ignored
    }
    for (int i = 0; i < extra_bytes; ++i) out.put(char(0xAB));
    return path;
  }

  static Position position(const std::string& fen) {
    Position pos;
    pos.set_fen(fen, false, nullptr);
    return pos;
  }

  fs::path dir_;
};

// Keys below and above the tested ones, so the bisection has work to do.
std::vector<RawEntry> with_fillers(std::vector<RawEntry> entries, bool above = true) {
  for (uint64_t k : {0x0000000000000001ULL, 0x1000000000000000ULL, 0x2000000000000000ULL})
    entries.push_back({k, book_move(SqA2, SqA3), 7});
  if (above)
    for (uint64_t k : {0xF000000000000000ULL, 0xFFFFFFFFFFFFFFFFULL})
      entries.push_back({k, book_move(SqA2, SqA3), 7});
  return entries;
}

TEST_F(BookTest, KeysMatchPublishedVectors) {
  std::ifstream in(std::string(ORMOLITH_TEST_DATA) + "/polyglot-key-vectors.txt");
  ASSERT_TRUE(in) << "missing polyglot-key-vectors.txt";
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream ss(line);
    for (std::string f; std::getline(ss, f, '|');) fields.push_back(f.substr(f.find_first_not_of(' ')));
    ASSERT_EQ(fields.size(), 3u) << line;
    const uint64_t expected = std::stoull(fields[2], nullptr, 16);
    const std::string fen = fields[1].substr(0, fields[1].find_last_not_of(' ') + 1);

    EXPECT_EQ(book_key(position(fen)), expected) << fen;

    // The same position reached by playing the moves: the engine's en-passant
    // square must then agree with the format's rule.
    Position pos = position(StartFen);
    std::deque<PositionState> states;
    std::stringstream moves(fields[0]);
    for (std::string text; moves >> text;) {
      if (text == "(start)") continue;
      const Move m = uci_to_move(pos, text);
      ASSERT_NE(m, NoMove) << text;
      pos.make_move(m, states.emplace_back());
    }
    EXPECT_EQ(book_key(pos), expected) << fields[0];
    ++checked;
  }
  EXPECT_EQ(checked, 9);
}

struct ProbeCase {
  const char* name;
  const char* fen;
  std::vector<std::pair<uint16_t, uint16_t>> moves;  // (book move, weight) for the fen's key
  bool pick_best;
  Move expected;
};

TEST_F(BookTest, ProbeChoosesAndConvertsMoves) {
  const char* castling_fen = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
  const char* promotion_fen = "3n4/4P1k1/8/8/8/8/8/4K3 w - - 0 1";
  // clang-format off
  const std::vector<ProbeCase> cases = {
      {"top weight, last of the ties", StartFen,
       {{book_move(SqE2, SqE4), 10}, {book_move(SqD2, SqD4), 30}, {book_move(SqG1, SqF3), 30}},
       true, encode_move(SqG1, SqF3)},
      {"random: weight 0 never chosen", StartFen,
       {{book_move(SqE2, SqE4), 0}, {book_move(SqD2, SqD4), 5}}, false, encode_move(SqD2, SqD4)},
      {"random: all weights 0", StartFen,
       {{book_move(SqE2, SqE4), 0}, {book_move(SqD2, SqD4), 0}}, false, NoMove},
      // Only the random choice skips weight 0; the best pick still takes the last of the ties.
      {"best: all weights 0", StartFen,
       {{book_move(SqE2, SqE4), 0}, {book_move(SqD2, SqD4), 0}}, true, encode_move(SqD2, SqD4)},
      {"queen promotion", promotion_fen, {{book_move(SqE7, SqE8, 4), 1}}, true,
       encode_move(Promotion, SqE7, SqE8, Queen)},
      {"knight promotion", promotion_fen, {{book_move(SqE7, SqE8, 1), 1}}, true,
       encode_move(Promotion, SqE7, SqE8, Knight)},
      {"rook promotion capture", promotion_fen, {{book_move(SqE7, SqD8, 3), 1}}, true,
       encode_move(Promotion, SqE7, SqD8, Rook)},
      {"king side castling e1h1", castling_fen, {{book_move(SqE1, SqH1), 1}}, true,
       encode_move(Castling, SqE1, SqH1)},
      {"queen side castling e1a1", castling_fen, {{book_move(SqE1, SqA1), 1}}, true,
       encode_move(Castling, SqE1, SqA1)},
      {"en passant", "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
       {{book_move(SqE5, SqF6), 1}}, true, encode_move(EnPassant, SqE5, SqF6)},
      {"illegal book move", StartFen, {{book_move(SqE2, SqE5), 9}}, true, NoMove},
      // Promotion codes 5 to 7 name no piece: no move, not some promotion.
      {"promotion code 5", promotion_fen, {{book_move(SqE7, SqE8, 5), 1}}, true, NoMove},
      {"promotion code 6", promotion_fen, {{book_move(SqE7, SqE8, 6), 1}}, true, NoMove},
      {"promotion code 7 on a capture", promotion_fen, {{book_move(SqE7, SqD8, 7), 1}}, true, NoMove},
      {"promotion code 5 on a pawn push", StartFen, {{book_move(SqE2, SqE4, 5), 1}}, false, NoMove},
  };
  // clang-format on
  for (const ProbeCase& c : cases) {
    const Position pos = position(c.fen);
    std::vector<RawEntry> entries;
    for (auto [m, w] : c.moves) entries.push_back({book_key(pos), m, w});
    const std::string path = write_book(with_fillers(entries));
    OpeningBook book(73);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(book.probe(pos, path, c.pick_best), c.expected) << c.name;
  }
}

TEST_F(BookTest, RandomChoiceFollowsWeights) {
  const Position pos = position(StartFen);
  const uint64_t key = book_key(pos);
  const std::string path = write_book(with_fillers(
      {{key, book_move(SqE2, SqE4), 1}, {key, book_move(SqD2, SqD4), 3}, {key, book_move(SqC2, SqC4), 0}}));
  OpeningBook book(73);
  int e4 = 0, d4 = 0;
  for (int i = 0; i < 4000; ++i) {
    const Move m = book.probe(pos, path, false);
    e4 += m == encode_move(SqE2, SqE4);
    d4 += m == encode_move(SqD2, SqD4);
  }
  EXPECT_EQ(e4 + d4, 4000);
  EXPECT_NEAR(e4, 1000, 150);
}

TEST_F(BookTest, DamagedOrMissingFilesGiveNoMove) {
  const Position pos = position(StartFen);
  const uint64_t key = book_key(pos);
  OpeningBook book(73);
  EXPECT_EQ(book.probe(pos, (dir_ / "missing.bin").string(), true), NoMove);
  EXPECT_EQ(book.probe(pos, write_book({}, "empty.bin"), true), NoMove);
  EXPECT_EQ(book.probe(pos, write_book({}, "tiny.bin", 15), true), NoMove);
  // The trailing 10 bytes are no whole entry: the last whole one is still found.
  const std::string ragged =
      write_book(with_fillers({{key, book_move(SqE2, SqE4), 1}}, false), "ragged.bin", 10);
  EXPECT_EQ(fs::file_size(ragged) % 16, 10u);
  EXPECT_EQ(book.probe(pos, ragged, true), encode_move(SqE2, SqE4));
  EXPECT_EQ(book.probe(pos, ragged, true), encode_move(SqE2, SqE4));
}

// A named pipe would block the open (and the search with it) until a writer
// comes; a directory holds no entries. Neither is opened, and why is told once
// per name in a row.
TEST_F(BookTest, OnlyRegularFilesAreOpenedAndEachRefusalIsToldOnce) {
  const Position pos = position(StartFen);
  const std::string fifo = (dir_ / "fifo.bin").string(), directory = (dir_ / "dir.bin").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(directory);
  const std::string good = write_book(with_fillers({{book_key(pos), book_move(SqE2, SqE4), 1}}));
  struct Step {
    std::string file;
    Move move;
    const char* refusal;  // the end of what is told, or "" for nothing
  };
  const Step steps[] = {
      {fifo, NoMove, "fifo.bin not used: it is a named pipe"},
      {fifo, NoMove, ""},
      {directory, NoMove, "dir.bin not used: it is a directory"},
      {directory, NoMove, ""},
      {(dir_ / "missing.bin").string(), NoMove, "missing.bin not used: it does not exist"},
      {good, encode_move(SqE2, SqE4), ""},
      {fifo, NoMove, "fifo.bin not used: it is a named pipe"},
      {good, encode_move(SqE2, SqE4), ""},
      {fifo, NoMove, "fifo.bin not used: it is a named pipe"},
  };
  OpeningBook book(73);
  for (const Step& step : steps) {
    EXPECT_EQ(book.probe(pos, step.file, true), step.move) << step.file;
    const std::string refusal = book.take_refusal();
    const std::string expected = *step.refusal ? "Book file " + (dir_ / step.refusal).string() : "";
    EXPECT_EQ(refusal, expected) << step.file;
  }
}

TEST_F(BookTest, FileChangesAndRepeatedProbes) {
  const Position start = position(StartFen);
  const Position other = position("4k3/8/8/8/8/8/8/R3K3 w Q - 0 1");
  // The start position's entries are the last of the file: a probe reads past the end.
  std::vector<RawEntry> entries = with_fillers(
      {{book_key(start), book_move(SqE2, SqE4), 1}, {book_key(start), book_move(SqD2, SqD4), 2}}, false);
  ASSERT_GT(book_key(start), 0x2000000000000000ULL);
  const std::string path = write_book(entries);
  const std::string missing = (dir_ / "missing.bin").string();
  OpeningBook book(73);
  const Move d4 = encode_move(SqD2, SqD4);
  // clang-format off
  const std::vector<std::pair<std::string, Move>> steps = {
      {path, d4}, {path, d4}, {missing, NoMove}, {missing, NoMove}, {path, d4}, {path, d4}};
  // clang-format on
  for (const auto& [file, expected] : steps) EXPECT_EQ(book.probe(start, file, true), expected) << file;
  EXPECT_EQ(book.probe(other, path, true), NoMove);
  EXPECT_EQ(book.probe(start, path, true), d4);
}

TEST_F(BookTest, SearchmovesRestrictTheAnswer) {
  const Position pos = position(StartFen);
  const std::string path = write_book(with_fillers({{book_key(pos), book_move(SqG1, SqF3), 4}}));
  const Move nf3 = encode_move(SqG1, SqF3);
  const std::vector<Move> none, only_e4 = {encode_move(SqE2, SqE4)},
                                with_nf3 = {encode_move(SqE2, SqE4), nf3};
  EXPECT_EQ(book_probe(pos, path, true, none), nf3);
  EXPECT_EQ(book_probe(pos, path, true, only_e4), NoMove);
  EXPECT_EQ(book_probe(pos, path, true, with_nf3), nf3);
}

// A book made by the reference tool from a small PGN fixture.
TEST_F(BookTest, ReadsBookMadeByPolyglot) {
  std::string tool;
  for (const char* candidate : {"/usr/games/polyglot", "/usr/bin/polyglot"})
    if (fs::exists(candidate)) tool = candidate;
  if (tool.empty()) GTEST_SKIP() << "polyglot is not installed (apt-get install polyglot)";

  const std::string pgn = std::string(ORMOLITH_TEST_DATA) + "/book/small.pgn";
  const std::string bin = (dir_ / "made.bin").string();
  const std::string command = tool + " make-book -pgn '" + pgn + "' -bin '" + bin + "' -min-game 1 > '" +
                              (dir_ / "make.log").string() + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  OpeningBook book(73);
  // Three of the games open 1.e4 and win, two open 1.d4.
  EXPECT_EQ(book.probe(position(StartFen), bin, true), encode_move(SqE2, SqE4));
  // The tool writes castling as king takes rook.
  Position pos = position(StartFen);
  std::deque<PositionState> states;
  for (std::string text : {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "f8c5"})
    pos.make_move(uci_to_move(pos, text), states.emplace_back());
  EXPECT_EQ(book.probe(pos, bin, true), encode_move(Castling, SqE1, SqH1));
  EXPECT_EQ(book.probe(pos, bin, false), encode_move(Castling, SqE1, SqH1));
}

// Keys of books made elsewhere match only with every published constant intact,
// those of squares the key vectors never reach (pawns on the first rank) too:
// the constants' sum weighted by index + 1, modulo 2^64.
TEST(PolyglotKeys, EveryConstantIsThePublishedOne) {
  uint64_t weighted = 0;
  for (int i = 0; i < PolyglotRandomCount; ++i) weighted += uint64_t(i + 1) * PolyglotRandom64[i];
  EXPECT_EQ(weighted, 0x9ED769C526B32C64ULL);
}

}  // namespace
