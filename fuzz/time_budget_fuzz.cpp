// Any `go` clock into the time budget: the first bytes choose the time options
// (within their option ranges), the game ply and the search's progress; the
// rest is the text after "go". With UBSan on, an overflow anywhere in the
// budget, the iteration-end rule or the timer's test is a finding; the budget
// itself must never be negative, inverted, or longer than the clock.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "board/position.h"
#include "search/root_search.h"
#include "search/time_budget.h"
#include "shell/go_limits.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Takes bytes from the front of the input; 0 once it is used up.
struct ByteSource {
  const uint8_t* data;
  std::size_t size;

  int next(int bound) {
    if (!size) return 0;
    --size;
    return *data++ % bound;
  }
  int wide(int bound) { return (next(256) << 8 | next(256)) % bound; }
};

TimeOptions time_options(ByteSource& in) {
  TimeOptions options;
  options.emergency_move_horizon = in.next(51);
  options.emergency_base_time = in.wide(30001);
  options.emergency_move_time = in.wide(5001);
  options.minimum_thinking_time = in.wide(5001);
  options.slow_mover = 10 + in.wide(991);
  options.ponder = in.next(2);
  return options;
}

void check_budget(const TimeBudget& budget, TimePoint time) {
  check(budget.optimum_time() >= 0);
  check(budget.optimum_time() <= budget.maximum_time());
  check(budget.maximum_time() <= time);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const bool ready = (init_board(), true);
  (void)ready;
  ByteSource in{data, size};
  const TimeOptions options = time_options(in);
  const int game_ply = in.wide(1200);
  const int depth = in.next(64);
  const double best_move_changes = in.next(256) / 16.0;
  const int64_t elapsed = int64_t(in.wide(65536)) << in.next(32);

  Position pos;
  pos.set_fen(StartFen, false, nullptr);
  std::istringstream tokens(std::string(reinterpret_cast<const char*>(in.data), in.size));
  SearchLimits limits;
  std::vector<Move> searchmoves;
  read_go_limits(tokens, pos, limits, searchmoves);

  for (Color us : {White, Black}) {
    check(limits.time[us] >= 0 && limits.inc[us] >= 0 && limits.movestogo >= 0);
    TimeBudget budget;
    budget.init({limits.time[us], limits.inc[us], limits.movestogo}, game_ply, options);
    check_budget(budget, limits.time[us]);

    const IterationEndState state{depth, 30, best_move_changes, 1, 20, elapsed};
    (void)iteration_end_verdict(budget, state);
    check(budget.unstable_pv_extra_time() >= 0);
    (void)no_more_time(budget, elapsed, true, false);
  }

  // The timer's own test on a search with these limits.
  RootSearch search;
  search.limits = limits;
  search.time_budget.init({limits.time[White], limits.inc[White], limits.movestogo}, game_ply, options);
  search.start_time = now_ms() - elapsed;
  check_time(search, [] { return uint64_t(0); });
  return 0;
}
