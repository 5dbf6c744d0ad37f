#pragma once

// Everything one search is asked to do, built by the front end and moved into
// the pool, which hands it to the search for the search's lifetime.

#include <memory>
#include <vector>

#include "board/position.h"
#include "search/search_limits.h"
#include "search/search_options.h"

class SearchReporter;

struct SearchRequest {
  // The root position; its chain of earlier states runs through states.
  Position position;
  // Taken over by the search; null keeps the list the previous search held
  // (a position without moves, as the benchmark's, needs none).
  std::unique_ptr<SetupStateList> states;
  SearchLimits limits;
  std::vector<Move> searchmoves;  // empty: every legal move
  SearchOptions options;
  SearchReporter* reporter = nullptr;  // required by the pool
};
