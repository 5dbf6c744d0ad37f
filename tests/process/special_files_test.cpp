// Files named by options and commands that are no regular files, through the
// engine executable: each is refused with one line saying why, and the engine
// goes on answering. Standard error joins standard output (the benchmark
// reports there).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/engine_process.h"
#include "support/scratch_directory.h"

namespace fs = std::filesystem;

namespace {

constexpr int Patience = 120000;  // ms; a hang guard only, generous for sanitizer builds

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }
bool is_bestmove(const std::string& line) { return starts_with(line, "bestmove "); }

class SpecialFiles : public testing::Test {
 protected:
  SpecialFiles() { EXPECT_EQ(::mkfifo(pipe_.c_str(), 0600), 0); }

  // The engine still answers at once, ends an infinite search on stop and
  // quits (the engine's destructor checks the exit status).
  static void expect_answering(EngineProcess& engine) {
    engine.write_line("isready");
    EXPECT_TRUE(engine.wait_for_line("readyok", Patience)) << "isready";
    engine.write_line("go infinite");
    engine.write_line("isready");
    EXPECT_TRUE(engine.wait_for_line("readyok", Patience)) << "isready during a search";
    engine.write_line("stop");
    EXPECT_TRUE(engine.wait_for(is_bestmove, Patience)) << "stop";
  }

  // The working directory: the debug log is written there under a fixed name.
  ScratchWorkingDirectory scratch_{"ormolith_special_files_"};
  const std::string pipe_ = (scratch_.path() / "pipe").string();
};

// A named pipe with no program at its other end, as each file the engine
// opens by a name: the book, the search log, the debug log (a fixed name) and
// the benchmark's position file. Each search or command that meets it says so
// once (the search log is written several times a search).
TEST_F(SpecialFiles, NamedPipeIsRefusedOnceAndTheEngineAnswers) {
  ASSERT_EQ(::mkfifo("io_log.txt", 0600), 0);
  struct Case {
    const char* name;
    std::vector<std::string> commands;
    int searches;  // bestmove lines to wait for
    std::string refusal;
  };
  const Case cases[] = {
      {"book",
       {"setoption name OwnBook value true", "setoption name Book File value " + pipe_, "go depth 2",
        "go depth 2"},
       2,
       "info string Book file " + pipe_ + " not used: it is a named pipe"},
      {"search log",
       {"setoption name Write Search Log value true", "setoption name Search Log Filename value " + pipe_,
        "go depth 3", "go depth 3"},
       2,
       "info string Search log " + pipe_ + " not used: it is a named pipe"},
      {"debug log",
       {"setoption name Write Debug Log value true"},
       0,
       "info string Debug log io_log.txt not used: it is a named pipe"},
      {"bench positions",
       {"bench 16 1 2 " + pipe_ + " depth"},
       0,
       "Unable to open file " + pipe_ + ": it is a named pipe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineProcess engine({}, true);
    std::vector<std::string> seen;
    for (const std::string& command : c.commands) engine.write_line(command);
    for (int i = 0; i < c.searches; ++i) EXPECT_TRUE(engine.wait_for(is_bestmove, Patience, &seen));
    engine.write_line("isready");
    EXPECT_TRUE(engine.wait_for_line("readyok", Patience, &seen));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), c.refusal), 1);
    for (const std::string& line : seen) {
      const bool names_it =
          line.find(pipe_) != std::string::npos || line.find("io_log.txt") != std::string::npos;
      EXPECT_FALSE(names_it && line != c.refusal) << line;
    }
    expect_answering(engine);
  }
}

// The book file changes between a regular book and a named pipe all the time
// while searches run; its name alternates between two spellings so that every
// search opens it anew. Whichever it meets, the search ends (from the book or
// by searching) and the engine keeps answering.
TEST_F(SpecialFiles, BookSwappedWithANamedPipeNeverBlocks) {
  const std::string book = (scratch_.path() / "book.bin").string();
  {
    // The start position's key, e2e4, weight 1.
    std::ofstream out(book, std::ios::binary);
    const unsigned char entry[16] = {0x46, 0x3B, 0x96, 0x18, 0x16, 0x91, 0xFC, 0x9C, 0x03, 0x1C, 0, 1};
    out.write(reinterpret_cast<const char*>(entry), 16);
  }
  if (::renameat2(AT_FDCWD, book.c_str(), AT_FDCWD, pipe_.c_str(), RENAME_EXCHANGE) != 0)
    GTEST_SKIP() << "this file system cannot exchange two names";
  std::atomic<bool> searching{true};
  std::atomic<int> swaps{0};
  std::thread swapper([&] {
    while (searching.load())
      if (::renameat2(AT_FDCWD, book.c_str(), AT_FDCWD, pipe_.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
  });
  EngineProcess engine({}, true);
  engine.write_line("setoption name OwnBook value true");
  const std::string names[] = {book, (scratch_.path() / "." / "book.bin").string()};
  int searches = 0;
  for (; searches < 200; ++searches) {
    engine.write_line("setoption name Book File value " + names[searches % 2]);
    engine.write_line("position startpos");
    engine.write_line("go depth 1");
    if (!engine.wait_for(is_bestmove, Patience)) break;
  }
  searching = false;
  swapper.join();
  EXPECT_EQ(searches, 200) << "a search never ended, after " << swaps << " swaps";
  EXPECT_GT(swaps.load(), 0);
  expect_answering(engine);
}

}  // namespace
