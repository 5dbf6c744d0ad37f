#pragma once

// The shared perft suite (tests/data/perft-suite.txt): positions with their
// leaf counts by depth, read by the move-generator tests and the tests that
// drive the engine built for other platforms.

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct PerftSuiteLine {
  bool chess960;
  std::string fen;
  std::vector<uint64_t> counts;  // depth 1, 2, ...
};

// Lines read "mode ; FEN ; count count ..."; '#' starts a comment.
inline std::vector<PerftSuiteLine> read_perft_suite() {
  std::ifstream in(std::string(ORMOLITH_TEST_DATA) + "/perft-suite.txt");
  std::vector<PerftSuiteLine> suite;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t a = line.find(';'), b = line.find(';', a + 1);
    if (b == std::string::npos) continue;
    PerftSuiteLine entry;
    entry.chess960 = line.substr(0, a).find("960") != std::string::npos;
    entry.fen = line.substr(a + 1, b - a - 1);
    entry.fen = entry.fen.substr(entry.fen.find_first_not_of(' '));
    entry.fen = entry.fen.substr(0, entry.fen.find_last_not_of(' ') + 1);
    std::istringstream counts(line.substr(b + 1));
    for (uint64_t n; counts >> n;) entry.counts.push_back(n);
    suite.push_back(entry);
  }
  return suite;
}
