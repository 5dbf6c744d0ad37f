/*
 * Runs the engine as a separate process and checks through its text protocol when the opening book
 * replies in place of a search. A temporary book file is written once, shared by all the cases and
 * removed at the end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine_process.h"

namespace fs = std::filesystem;

namespace {

// A one-entry book: the start position's key with e2e4, weight 1.
std::string write_start_book() {
  const fs::path path =
      fs::temp_directory_path() / ("ormolith_engine_book_" + std::to_string(::getpid()) + ".bin");
  // The stream is flushed and closed when it goes out of scope on return, so the caller gets the
  // path of a complete file.
  std::ofstream book(path, std::ios::binary);
  // Twelve values are listed; the language zeroes the other four, filling the 16 bytes written
  // below.
  const unsigned char entry[16] = {0x46, 0x3B, 0x96, 0x18, 0x16, 0x91, 0xFC, 0x9C, 0x03, 0x1C, 0, 1};
  book.write(reinterpret_cast<const char*>(entry), 16);
  return path.string();
}

struct EngineBookCase {
  const char* name;
  const char* go;
  bool book_answers;  // bestmove e2e4 without any search output
};

TEST(BookEngine, OwnBookAnswersWithoutSearching) {
  const std::string book = write_start_book();
  const std::vector<EngineBookCase> cases = {
      {"clock search", "go wtime 10000 btime 10000", true},
      {"depth search", "go depth 4", true},
      {"searchmoves excludes the book move", "go depth 2 searchmoves d2d4", false},
      {"mate search never asks the book", "go mate 1 depth 3", false},
  };
  for (const EngineBookCase& c : cases) {
    // A new process per case, so no option or position carries over.
    EngineProcess engine;
    engine.write_line("setoption name OwnBook value true");
    engine.write_line("setoption name Book File value " + book);
    engine.write_line("position startpos");
    engine.write_line(c.go);
    std::vector<std::string> seen;
    auto best =
        engine.wait_for([](const std::string& l) { return l.rfind("bestmove ", 0) == 0; }, 30000, &seen);
    ASSERT_TRUE(best) << c.name;
    bool searched = false;
    // One line starting with "info depth" is enough to count as a search.
    for (const std::string& l : seen) searched |= l.rfind("info depth", 0) == 0;
    EXPECT_EQ(searched, !c.book_answers) << c.name;
    if (c.book_answers) {
      EXPECT_EQ(best->rfind("bestmove e2e4", 0), 0u) << c.name << ": " << *best;
    }
    engine.write_line("quit");
    EXPECT_EQ(engine.wait_exit(), 0) << c.name;
  }
  fs::remove(book);
}

}  // namespace
