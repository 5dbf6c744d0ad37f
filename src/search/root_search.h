#pragma once

// One search from its start to its "bestmove": the request it was started
// with, the flags that stop or steer it, and the root driver's state. The main
// search thread owns it from the search's start until the next search starts;
// every search thread reaches it through its own pointer.
//
// Who writes what while the search runs: signals.stop by the pool's controls,
// the timer and the root driver; signals.pondering by "ponderhit" (under the
// main thread's lock); the root moves, pv_index, best_move_changes and the draw
// values by the search threads of the root node and the driver; the rest is
// fixed once the search starts.

#include <memory>
#include <vector>

#include "base/clock.h"
#include "base/rand64.h"
#include "base/relaxed_access.h"
#include "board/position.h"
#include "search/root_moves.h"
#include "search/search_limits.h"
#include "search/search_options.h"
#include "search/search_request.h"
#include "search/time_budget.h"

class SearchReporter;

struct SearchSignals {
  // Set from the limits when the search starts; cleared by "ponderhit".
  SharedValue<bool> pondering = false;
  SharedValue<bool> stop_on_ponderhit = false;
  SharedValue<bool> first_root_move = false;
  SharedValue<bool> stop = false;
  SharedValue<bool> failed_low_at_root = false;
  // Set once the search has stopped for good and gives its answer: a "stop"
  // heard after that is meant for the next search.
  SharedValue<bool> answering = false;
};

struct RootSearch {
  // Takes over the request's position, states, limits and options; the root
  // moves are the legal ones that searchmoves lists. The clock starts now.
  explicit RootSearch(SearchRequest request);
  // An empty search (no position, no root moves), for tests of its parts.
  RootSearch() = default;

  // now_ms() - start_time, never below 0.
  TimePoint elapsed_ms() const { return elapsed_since(start_time); }

  Position position;  // its node count is the main thread's
  std::unique_ptr<SetupStateList> states;
  SearchLimits limits;
  SearchOptions options;
  SearchReporter* reporter = nullptr;
  SearchSignals signals;
  TimePoint start_time = 0;
  TimeBudget time_budget;

  RootMoves root_moves;
  int pv_index = 0;
  int pv_count = 1;
  double best_move_changes = 0;
  // The side to move at the root, for the evaluation's king safety; set by the root driver.
  Color root_color = White;
  // Draw score for each colour (contempt), set by the root driver.
  Value draw_value[ColorCount] = {ValueDraw, ValueDraw};
  // The skill level's choices draw from it; it outlives the search, so that
  // each search continues the sequence of the one before.
  Rand64* skill_random = nullptr;
};
