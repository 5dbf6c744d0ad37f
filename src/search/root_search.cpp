/*
 * Builds a search from its request, starting the clock before the root moves are generated, so
 * that work counts as search time.
 */
#include "search/root_search.h"

RootSearch::RootSearch(SearchRequest request)
    : position(request.position),
      states(std::move(request.states)),
      limits(request.limits),
      options(std::move(request.options)),
      reporter(request.reporter),
      start_time(now_ms()),
      root_moves(legal_root_moves(request.position, request.searchmoves)) {
  signals.pondering = limits.ponder != 0;
}
