#pragma once

// The root driver: turns one started search into a "bestmove" line, by book
// move or by iterative deepening with aspiration windows, MultiPV and skill level.

#include <cstdint>
#include <vector>

#include "base/rand64.h"
#include "board/position.h"
#include "search/limits.h"
#include "search/search_options.h"

// Driver state of the running (or last) search. The root position and the
// options are copied in when a search is started; the rest is the driver's.
extern Position root_position;
extern SearchOptions search_options;
extern int pv_index;
extern int pv_count;
extern double best_move_changes;

// After this many milliseconds of a search the main thread also reports the
// move it searches at the root, and iterations that fail outside their window.
constexpr int64_t ReportDelayMs = 3000;

// Runs on the main search thread for every started search; returns after
// printing "bestmove".
void run_root_search();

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
