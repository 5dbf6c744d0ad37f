#pragma once

// How long to think: the per-search time budget under a game clock, its
// stretching while the best move is unstable, and the time tests of the
// iteration end and of the timer.

#include <cstdint>

#include "base/clock.h"
#include "board/types.h"

struct RootSearch;

// now_ms() - start, never below 0.
TimePoint elapsed_since(TimePoint start);

// The option values the budget reads (defaults as the options table).
struct TimeOptions {
  int emergency_move_horizon = 40;
  int emergency_base_time = 60;
  int emergency_move_time = 30;
  int minimum_thinking_time = 20;
  int slow_mover = 70;
  bool ponder = true;
};

// The clock of the side to move, taken from the search limits. Kept in 64 bits:
// the budget adds up to 49 increments to the time, which overflows 32 bits for
// the long clocks of correspondence games.
struct ClockState {
  TimePoint time = 0;
  TimePoint inc = 0;
  int movestogo = 0;
};

// Weight of the move at a game ply (plies beyond the table use its last entry).
int move_importance(int game_ply);

// Written by the main search thread, read by the timer thread without a lock.
class TimeBudget {
 public:
  // Recomputes the budget at the start of a search.
  void init(const ClockState& clock, int game_ply, const TimeOptions& options);
  // Grants extra time while the best move keeps changing.
  void pv_instability(double best_move_changes);

  TimePoint optimum_time() const;
  TimePoint maximum_time() const;
  TimePoint unstable_pv_extra_time() const;
  TimePoint available_time() const { return optimum_time() + unstable_pv_extra_time(); }

 private:
  TimePoint optimum_time_ = 0;
  TimePoint maximum_time_ = 0;
  TimePoint unstable_pv_extra_time_ = 0;
};

// ---------------------------------------------------------------- iteration end

// Margin by which every other root move must stay below the best one for the
// best move to count as easy, and the verification search built from it.
constexpr Value EasyMoveMargin = 396;

struct IterationEndState {
  int depth;  // completed iteration, in plies
  Value best_value;
  double best_move_changes;
  int pv_count;         // principal variations searched
  int root_move_count;  // legal moves of the root position
  int64_t elapsed;      // ms since the search started
};

enum class IterationVerdict {
  Continue,        // search the next iteration
  Stop,            // the time is used up
  VerifyEasyMove,  // run the easy-move verification, then stop if it confirms
};

// The iteration-end rule, for a search under time management with neither stop
// signal set. May call pv_instability on the budget first.
IterationVerdict iteration_end_verdict(TimeBudget& budget, const IterationEndState& state);

// The verification search (a non-PV search of the root without the best move,
// null move skipped, cut node) uses this window and depth.
constexpr Value easy_move_beta(Value best_value) { return best_value - EasyMoveMargin; }
constexpr Value easy_move_alpha(Value best_value) { return easy_move_beta(best_value) - 1; }
constexpr Depth easy_move_depth(int iteration_depth) { return (iteration_depth - 3) * OnePly; }
// True when no other move came within the margin: the search may stop.
constexpr bool easy_move_confirmed(Value verification, Value best_value) {
  return verification < easy_move_beta(best_value);
}

// The limit test of the timer thread, every 5 ms during a search: sets the stop
// signal of search once its time budget, move time or node limit is used up
// (nothing is stopped while pondering). searched_nodes counts the nodes of all
// threads; it is called only under a node limit.
void check_time(RootSearch& search, uint64_t (*searched_nodes)());

// The time test of the timer thread (under time management): past the hard
// limit, or still on the first root move, without a fail low, past the budget.
bool no_more_time(const TimeBudget& budget, int64_t elapsed, bool first_root_move, bool failed_low_at_root);
