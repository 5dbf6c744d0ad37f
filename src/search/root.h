#pragma once

// The root driver: turns one started search into a "bestmove" report, by book
// move or by iterative deepening with aspiration windows, MultiPV and skill level.

#include <cstdint>
#include <vector>

#include "base/rand64.h"
#include "board/position.h"
#include "search/root_moves.h"
#include "search/root_search.h"

class SearchWorker;

// After this many milliseconds of a search the main thread also reports the
// move it searches at the root, and iterations that fail outside their window.
constexpr int64_t ReportDelayMs = 3000;

// What the root driver asks of the threads that run the search.
class SearchHost {
 public:
  // Largest PV ply any thread reached in this search.
  virtual int selective_depth() const = 0;
  // Around the iterations: the threads' ply records start afresh, helpers
  // poll or sleep as the option says, and the timer runs.
  virtual void start_iterations(bool idle_threads_sleep) = 0;
  virtual void end_iterations() = 0;
  // An infinite or pondering search reports only after "stop" (or a
  // "ponderhit" once it wanted to stop), or once no further command can come.
  virtual void wait_for_stop_if_unbounded(RootSearch& search) = 0;

 protected:
  ~SearchHost() = default;
};

// Runs on the main search thread, as its worker, for every started search;
// returns after reporting the best move.
void run_root_search(SearchWorker& worker, RootSearch& search, SearchHost& host);

// Writes the moves of the line's principal variation into the table so that
// the next iteration searches them first; pos is unchanged on return.
void insert_pv_into_table(const RootMoveLine& line, Position& pos);
// Rebuilds the line's principal variation (from its first move) from the table.
void extract_pv_from_table(RootMoveLine& line, Position& pos);

// What a draw costs the side to move at the root: "Contempt Factor" in hundredths of
// a pawn, scaled down with the material left (a positive factor avoids draws).
Value contempt_value(int contempt_factor, Phase phase);

// Weakened move choice among the first pv_count lines (sorted best first); a
// larger weakness favours lower lines more. Draws from gen: first (now_ms % 50)
// discarded numbers, then one per line.
Move choose_skill_move(const std::vector<RootMoveLine>& lines, int pv_count, uint32_t weakness, Rand64& gen,
                       int64_t now);
