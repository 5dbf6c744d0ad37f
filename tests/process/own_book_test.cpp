// The opening book as the engine uses it at the root of a search, through the executable.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "board/position.h"
#include "book/opening_book.h"
#include "support/engine_process.h"

namespace fs = std::filesystem;

namespace {

const char* const StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char* const PromotionFen = "3n4/4P1k1/8/8/8/8/8/4K3 w - - 0 1";

// Book move code: destination, origin << 6, promotion piece << 12.
uint16_t book_move(Square from, Square to, int promotion = 0) {
  return uint16_t(to | (from << 6) | (promotion << 12));
}

// A book with the given (move, weight) entries for one position, in that order.
std::string write_book(const std::string& name, const char* fen,
                       const std::vector<std::pair<uint16_t, uint16_t>>& moves) {
  init_board();
  Position pos;
  pos.set_fen(fen, false, nullptr);
  const uint64_t key = book_key(pos);
  const fs::path path = fs::temp_directory_path() /
                        ("ormolith_engine_book_" + std::to_string(::getpid()) + "_" + name + ".bin");
  std::ofstream book(path, std::ios::binary);
  auto put = [&](uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) book.put(char((v >> (8 * i)) & 0xFF));
  };
  for (auto [move, weight] : moves) {
    put(key, 8);
    put(move, 2);
    put(weight, 2);
    put(0, 4);
  }
  return path.string();
}

struct BookEngine {
  explicit BookEngine(const std::string& book, const std::vector<std::string>& options = {}) {
    engine.write_line("setoption name OwnBook value true");
    engine.write_line("setoption name Book File value " + book);
    for (const std::string& o : options) engine.write_line("setoption name " + o);
  }

  // The lines of one search up to its bestmove; searched tells whether it printed iterations.
  std::string go(const std::string& position, const std::string& go, bool& searched) {
    engine.write_line(position);
    engine.write_line(go);
    std::vector<std::string> seen;
    auto best =
        engine.wait_for([](const std::string& l) { return l.rfind("bestmove ", 0) == 0; }, 60000, &seen);
    EXPECT_TRUE(best) << go;
    searched = false;
    for (const std::string& l : seen) searched |= l.rfind("info depth", 0) == 0;
    return best ? best->substr(9, best->find(' ', 9) - 9) : "";
  }

  EngineProcess engine;
};

TEST(BookEngine, OwnBookAnswersWithoutSearching) {
  const std::string start_book = write_book("start", StartFen, {{book_move(SqE2, SqE4), 1}});
  // Promotion codes 5 to 7 name no piece: the entry is no move, so the engine searches.
  const std::string bad_promotion =
      write_book("bad_promotion", PromotionFen, {{book_move(SqE7, SqE8, 5), 1}});
  const std::string good_promotion = write_book("promotion", PromotionFen, {{book_move(SqE7, SqD8, 4), 1}});
  struct Case {
    const char* name;
    std::string book;
    std::string position;
    const char* go;
    const char* book_move;  // bestmove without any search output, or nullptr when the engine searches
  };
  const std::string start = "position startpos", promotion = std::string("position fen ") + PromotionFen;
  const Case cases[] = {
      {"clock search", start_book, start, "go wtime 10000 btime 10000", "e2e4"},
      {"depth search", start_book, start, "go depth 4", "e2e4"},
      {"searchmoves excludes the book move", start_book, start, "go depth 2 searchmoves d2d4", nullptr},
      {"mate search never asks the book", start_book, start, "go mate 1 depth 3", nullptr},
      {"promotion to a queen", good_promotion, promotion, "go depth 3", "e7d8q"},
      {"promotion code 5 is no move", bad_promotion, promotion, "go depth 3", nullptr},
  };
  for (const Case& c : cases) {
    BookEngine e(c.book);
    bool searched = false;
    const std::string best = e.go(c.position, c.go, searched);
    EXPECT_EQ(searched, c.book_move == nullptr) << c.name;
    if (c.book_move) {
      EXPECT_EQ(best, c.book_move) << c.name;
    }
  }
  for (const std::string& book : {start_book, bad_promotion, good_promotion}) fs::remove(book);
}

// Two moves of equal weight: with "Best Book Move" the choice is fixed (the
// last of the top weights); without it the engine picks at random.
TEST(BookEngine, BestBookMoveFixesTheChoice) {
  const std::string book =
      write_book("equal", StartFen, {{book_move(SqE2, SqE4), 5}, {book_move(SqD2, SqD4), 5}});
  for (bool best : {true, false}) {
    BookEngine e(book, {std::string("Best Book Move value ") + (best ? "true" : "false")});
    std::set<std::string> moves;
    for (int i = 0; i < 24; ++i) {
      bool searched = true;
      moves.insert(e.go("position startpos", "go depth 3", searched));
      EXPECT_FALSE(searched);
    }
    if (best) {
      EXPECT_EQ(moves, std::set<std::string>{"d2d4"});
    } else {
      // Both come up: the chance of one move 24 times in a row is 2 in 2^24.
      EXPECT_EQ(moves, (std::set<std::string>{"d2d4", "e2e4"}));
    }
  }
  fs::remove(book);
}

// A named pipe or a directory as the book: the engine searches instead, at
// once, and says once why the book is not used.
TEST(BookEngine, BookFileThatIsNoRegularFileIsToldOnceAndSearchedPast) {
  const fs::path dir = fs::temp_directory_path() / ("ormolith_engine_book_" + std::to_string(::getpid()));
  fs::create_directories(dir / "dir.bin");
  ASSERT_EQ(::mkfifo((dir / "fifo.bin").c_str(), 0600), 0);
  for (const char* name : {"fifo.bin", "dir.bin"}) {
    SCOPED_TRACE(name);
    BookEngine e((dir / name).string());
    int told = 0;
    for (int search = 0; search < 2; ++search) {
      e.engine.write_line("position startpos");
      e.engine.write_line("go depth 5");
      std::vector<std::string> seen;
      EXPECT_TRUE(
          e.engine.wait_for([](const std::string& l) { return l.rfind("bestmove ", 0) == 0; }, 60000, &seen));
      told += int(std::count_if(seen.begin(), seen.end(), [](const std::string& l) {
        return l.rfind("info string Book file ", 0) == 0 && l.find(" not used: it is ") != std::string::npos;
      }));
    }
    EXPECT_EQ(told, 1);
  }
  fs::remove_all(dir);
}

}  // namespace
