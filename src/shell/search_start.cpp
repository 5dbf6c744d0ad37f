#include "shell/search_start.h"

#include <utility>

#include "search/strength.h"

SearchRequest search_request(const OptionTable& options, const Position& pos,
                             std::unique_ptr<SetupStateList> states, const SearchLimits& limits,
                             SearchReporter& reporter, std::vector<Move> searchmoves) {
  if (states && !states->empty()) detach_from_root_state(*states);
  SearchRequest request;
  request.position = pos;
  request.states = std::move(states);
  request.limits = limits;
  request.searchmoves = std::move(searchmoves);
  request.options = search_options_from(options, resembled_control_ms(limits, pos.side_to_move()));
  request.reporter = &reporter;
  return request;
}
