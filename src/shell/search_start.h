#pragma once

// The request of every search the shell starts: the position with its earlier
// states, the limits and the option values of the moment it starts.

#include <memory>
#include <vector>

#include "search/search_request.h"
#include "search/strength.h"
#include "shell/options.h"

// Without states the search keeps the list it holds (a position without moves
// needs none); states given are detached from pos's own root state first. The
// rating UCI_Elo asks for is mapped at the time control given.
SearchRequest search_request(const OptionTable& options, const Position& pos,
                             std::unique_ptr<SetupStateList> states, const SearchLimits& limits,
                             TimeControl control, SearchReporter& reporter,
                             std::vector<Move> searchmoves = {});
