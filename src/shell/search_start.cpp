/*
 * Bundles a position, its limits and the current option values into one SearchRequest; the states
 * and search moves are moved in, but the reporter is held by address and must outlive the search.
 */
#include "shell/search_start.h"

#include <utility>

SearchRequest search_request(const OptionTable& options, const Position& pos,
                             std::unique_ptr<SetupStateList> states, const SearchLimits& limits,
                             TimeControl control, SearchReporter& reporter, std::vector<Move> searchmoves) {
  if (states && !states->empty()) detach_from_root_state(*states);
  SearchRequest request;
  request.position = pos;
  request.states = std::move(states);
  request.limits = limits;
  request.searchmoves = std::move(searchmoves);
  request.options = search_options_from(options, control);
  request.reporter = &reporter;
  return request;
}
