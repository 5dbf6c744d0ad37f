// Options whose handlers act at once, seen through the executable: the
// evaluation weights in the `eval` breakdown, the thread count in the
// process's threads and the hash size in its memory.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/engine_process.h"

namespace {

constexpr int Patience = 120000;  // ms; for sanitizer builds on busy machines

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// Black's king under attack from White's queen, both sides with mobility and space.
const std::string Attacked = "r1bq1r1k/1pp1n1pp/1p1p4/4p2Q/4Pp2/1BNP4/PPP2PPP/3R1RK1 ";
// A white passed pawn on the sixth rank.
const std::string Passer = "6k1/5pp1/3P3p/8/8/7P/5PPK/8 w - - 0 1";

struct Engine {
  Engine() { p.read_line(); }  // past the identity line

  void send(const std::string& line) { p.write_line(line); }

  // Answers once every command sent so far has run.
  void sync() {
    send("isready");
    ASSERT_TRUE(p.wait_for_line("readyok", Patience));
  }

  // The rows of the `eval` breakdown by label, up to the "Total" row.
  std::map<std::string, std::string> trace() {
    send("eval");
    std::map<std::string, std::string> rows;
    std::vector<std::string> lines;
    EXPECT_TRUE(p.wait_for([](const std::string& l) { return starts_with(l, "Total evaluation: "); },
                           Patience, &lines));
    for (const std::string& l : lines) {
      const std::size_t bar = l.find(" | ");
      if (bar == std::string::npos || l.find("Eval term") != std::string::npos ||
          l.find(" MG ") != std::string::npos)
        continue;
      rows[l.substr(l.find_first_not_of(' '), bar - l.find_first_not_of(' '))] = l.substr(bar);
    }
    return rows;
  }

  EngineProcess p;
};

// The six numbers of a term row: White MG EG, Black MG EG, difference MG EG.
std::vector<double> numbers(const std::string& row) {
  std::vector<double> v;
  std::istringstream is(row);
  for (std::string token; is >> token;)
    if (token != "|") v.push_back(std::stod(token));
  return v;
}

TEST(EngineOptions, WeightOptionsChangeTheTermsTheyScale) {
  struct Case {
    const char* option;
    std::string fen;
    const char* row;  // the only row that changes besides "Total"
    int zero_half;    // at weight 0 that half of both colours is 0: 0 middlegame, 1 endgame, -1 no check
  };
  const Case cases[] = {
      {"Mobility (Midgame)", Attacked + "b - - 2 14", "Mobility", 0},
      {"Mobility (Endgame)", Attacked + "b - - 2 14", "Mobility", 1},
      {"Passed Pawns (Midgame)", Passer, "Passed pawns", 0},
      {"Passed Pawns (Endgame)", Passer, "Passed pawns", 1},
      {"Space", Attacked + "b - - 2 14", "Space", 0},
      // The root side's king (the side to move's, for `eval`) uses Cowardice, the other one Aggressiveness.
      {"Cowardice", Attacked + "b - - 2 14", "King safety", -1},
      {"Aggressiveness", Attacked + "w - - 2 14", "King safety", -1},
      // The pawn row is printed without its weight: only the total shows it.
      {"Pawn Structure (Midgame)", Attacked + "b - - 2 14", "Total", -1},
      {"Pawn Structure (Endgame)", Passer, "Total", -1},
  };
  Engine e;
  for (const Case& c : cases) {
    e.send("position fen " + c.fen);
    const auto before = e.trace();
    ASSERT_EQ(before.size(), 13u) << c.option;
    e.send(std::string("setoption name ") + c.option + " value 0");
    const auto after = e.trace();
    e.send(std::string("setoption name ") + c.option + " value 100");
    ASSERT_EQ(after.size(), 13u) << c.option;
    for (const auto& [label, row] : before) {
      if (label == c.row) {
        EXPECT_NE(after.at(label), row) << c.option << " leaves " << label << " alone";
      } else if (label != "Total") {
        EXPECT_EQ(after.at(label), row) << c.option << " changes " << label;
      }
    }
    if (c.zero_half >= 0) {
      const std::vector<double> was = numbers(before.at(c.row)), now = numbers(after.at(c.row));
      ASSERT_EQ(now.size(), 6u) << after.at(c.row);
      EXPECT_TRUE(was[c.zero_half] != 0 || was[2 + c.zero_half] != 0) << c.option << ": nothing to scale";
      for (int colour = 0; colour < 2; ++colour) {
        EXPECT_EQ(now[2 * colour + c.zero_half], 0.0) << c.option << " " << after.at(c.row);
        EXPECT_EQ(now[2 * colour + 1 - c.zero_half], was[2 * colour + 1 - c.zero_half]) << c.option;
      }
    }
  }
}

// A line of the engine's /proc status file, as a number ("Threads:", "VmRSS:").
long proc_status(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (starts_with(line, field)) return std::stol(line.substr(field.size()));
  ADD_FAILURE() << "no " << field << " for process " << pid;
  return -1;
}

// Besides the command loop and the timer, one thread per search thread. The
// sanitizers may keep threads of their own, so only differences count.
TEST(EngineOptions, ThreadsOptionSetsTheNumberOfSearchThreads) {
  Engine e;
  e.sync();
  const long one = proc_status(e.p.pid(), "Threads:");
  for (int threads : {5, 2, 8, 1}) {
    e.send("setoption name Threads value " + std::to_string(threads));
    e.sync();
    EXPECT_EQ(proc_status(e.p.pid(), "Threads:") - one, threads - 1) << "Threads " << threads;
  }
}

// ThreadSanitizer keeps about four bytes of shadow for each byte the engine touches.
#if defined(__SANITIZE_THREAD__)
constexpr long ShadowFactor = 6;
#else
constexpr long ShadowFactor = 1;
#endif

// The table is zeroed when it is allocated, so its whole size is resident.
TEST(EngineOptions, HashOptionResizesTheTable) {
  Engine e;
  e.send("setoption name Hash value 1");
  e.sync();
  const long small_kb = proc_status(e.p.pid(), "VmRSS:");
  e.send("setoption name Hash value 129");  // 128 MB: the size is rounded down to a power of two
  e.sync();
  const long grown_kb = proc_status(e.p.pid(), "VmRSS:") - small_kb;
  EXPECT_GT(grown_kb, 120 * 1024);
  EXPECT_LT(grown_kb, 200 * 1024 * ShadowFactor);
}

}  // namespace
