#pragma once

// Where a search's reports go. The front end supplies one with every search
// (the protocol text of shell/uci_report.h; a test may record instead).

#include <cstdint>

#include "board/types.h"
#include "search/iteration_report.h"

class SearchReporter {
 public:
  virtual ~SearchReporter() = default;

  // The root move the main thread starts to search, once the report delay has passed.
  virtual void current_move(int depth, Move move, int move_number, bool chess960) = 0;
  // The lines of an iteration, or of an aspiration search outside its window.
  virtual void iteration(const IterationReport& report) = 0;
  // The root position has no legal move.
  virtual void no_legal_moves(bool in_check, bool show_wdl) = 0;
  // The nodes and time of the whole search; elapsed_ms is the search time plus 1 ms.
  virtual void final_count(uint64_t nodes, int64_t elapsed_ms) = 0;
  virtual void best_move(Move best, Move ponder, bool chess960) = 0;
};
