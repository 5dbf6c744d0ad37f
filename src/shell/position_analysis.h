#pragma once

// One position of a game searched for the annotator: the task (the game's start
// and the moves to it, so that the search sees the repetitions), the verdict
// (score for the side to move and the principal variation), their one-line text
// for worker processes, and the search itself in this process.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board/types.h"
#include "search/search_limits.h"

struct PositionTask {
  std::string start_fen;
  bool chess960 = false;
  std::vector<Move> moves;  // from the start to the position searched
};

struct PositionVerdict {
  Value score = 0;       // for the side to move
  std::vector<Move> pv;  // empty without a legal move
  uint64_t nodes = 0;

  bool operator==(const PositionVerdict&) const = default;
};

// "fen <FEN> chess960 <0|1> moves <uci>..."
std::string task_line(const PositionTask& task);
std::optional<PositionTask> read_task_line(const std::string& line);
// "<score> <nodes> <uci>..."; the moves are read in the task's position.
std::string verdict_line(const PositionVerdict& verdict, bool chess960);
std::optional<PositionVerdict> read_verdict_line(const std::string& line, const PositionTask& task);

// Searches the task's position with the engine's pool under the limits, from an
// empty hash table, so that the result does not depend on earlier searches; the
// engine must be started. A node limit ends the search with the first iteration
// that has used that many nodes (so with one thread every run gives the same).
PositionVerdict analyse_position(const PositionTask& task, const SearchLimits& limits);
