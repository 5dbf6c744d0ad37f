/*
 * Turns a game clock into an optimum and a maximum thinking time and tests a running search
 * against them. init tries a series of possible game lengths and keeps the tightest result; it has
 * to run first, since with the fields still 0 an elapsed time of 1 ms would already be too long.
 * iteration_end_verdict may lengthen the budget before it compares the elapsed time with it, while
 * check_time reads the same fields from the timer thread and raises the stop signal. The fields
 * are loaded and stored one by one, so a reader may meet a new value beside an old one.
 */
#include "search/time_budget.h"

#include <algorithm>
#include <cmath>

#include "base/relaxed_access.h"
#include "search/root_search.h"

namespace {

// Relative weight of the move at each game ply: the opening moves matter most.
// clang-format off
constexpr int MoveImportance[512] = {
  7780, 7780, 7780, 7780, 7780, 7780, 7780, 7780, 7780, 7780, 7780, 7780, 7780, 7780, 7780, 7780,  //   0- 15
  7780, 7780, 7780, 7780, 7778, 7778, 7776, 7776, 7776, 7773, 7770, 7768, 7766, 7763, 7757, 7751,  //  16- 31
  7743, 7735, 7724, 7713, 7696, 7689, 7670, 7656, 7627, 7605, 7571, 7549, 7522, 7493, 7462, 7425,  //  32- 47
  7385, 7350, 7308, 7272, 7230, 7180, 7139, 7094, 7055, 7010, 6959, 6902, 6841, 6778, 6705, 6651,  //  48- 63
  6569, 6508, 6435, 6378, 6323, 6253, 6152, 6085, 5995, 5931, 5859, 5794, 5717, 5646, 5544, 5462,  //  64- 79
  5364, 5282, 5172, 5078, 4988, 4901, 4831, 4764, 4688, 4609, 4536, 4443, 4365, 4293, 4225, 4155,  //  80- 95
  4085, 4005, 3927, 3844, 3765, 3693, 3634, 3560, 3479, 3404, 3331, 3268, 3207, 3146, 3077, 3011,  //  96-111
  2947, 2894, 2828, 2776, 2727, 2676, 2626, 2589, 2538, 2490, 2442, 2394, 2345, 2302, 2243, 2192,  // 112-127
  2156, 2115, 2078, 2043, 2004, 1967, 1922, 1893, 1845, 1809, 1772, 1736, 1702, 1674, 1640, 1605,  // 128-143
  1566, 1536, 1509, 1479, 1452, 1423, 1388, 1362, 1332, 1304, 1289, 1266, 1250, 1228, 1206, 1180,  // 144-159
  1160, 1134, 1118, 1100, 1080, 1068, 1051, 1034, 1012, 1001,  980,  960,  945,  934,  916,  900,  // 160-175
   888,  878,  865,  852,  828,  807,  787,  770,  753,  744,  731,  722,  706,  700,  683,  676,  // 176-191
   671,  664,  652,  641,  634,  627,  613,  604,  591,  582,  568,  560,  552,  540,  534,  529,  // 192-207
   519,  509,  495,  484,  474,  467,  460,  450,  438,  427,  419,  410,  406,  399,  394,  387,  // 208-223
   382,  377,  372,  366,  359,  353,  348,  343,  337,  333,  328,  321,  315,  309,  303,  298,  // 224-239
   293,  287,  284,  281,  277,  273,  265,  261,  255,  251,  247,  241,  240,  235,  229,  218,  // 240-255
   217,  213,  212,  208,  206,  197,  193,  191,  189,  185,  184,  180,  177,  172,  170,  170,  // 256-271
   170,  166,  163,  159,  158,  156,  155,  151,  146,  141,  138,  136,  132,  130,  128,  125,  // 272-287
   123,  122,  118,  118,  118,  117,  115,  114,  108,  107,  105,  105,  105,  102,   97,   97,  // 288-303
    95,   94,   93,   91,   88,   86,   83,   80,   80,   79,   79,   79,   78,   76,   75,   72,  // 304-319
    72,   71,   70,   68,   65,   63,   61,   61,   59,   59,   59,   58,   56,   55,   54,   54,  // 320-335
    52,   49,   48,   48,   48,   48,   45,   45,   45,   44,   43,   41,   41,   41,   41,   40,  // 336-351
    40,   38,   37,   36,   34,   34,   34,   33,   31,   29,   29,   29,   28,   28,   28,   28,  // 352-367
    28,   28,   28,   27,   27,   27,   27,   27,   24,   24,   23,   23,   22,   21,   20,   20,  // 368-383
    19,   19,   19,   19,   19,   18,   18,   18,   18,   17,   17,   17,   17,   17,   16,   16,  // 384-399
    15,   15,   14,   14,   14,   12,   12,   11,    9,    9,    9,    9,    9,    9,    9,    8,  // 400-415
     8,    8,    8,    8,    8,    8,    8,    8,    8,    8,    8,    8,    8,    8,    8,    8,  // 416-431
     8,    8,    8,    8,    8,    8,    8,    8,    8,    8,    8,    8,    7,    6,    6,    6,  // 432-447
     6,    6,    6,    6,    6,    6,    6,    6,    5,    4,    4,    4,    4,    4,    4,    4,  // 448-463
     4,    4,    4,    4,    4,    4,    4,    4,    4,    4,    4,    4,    4,    4,    4,    4,  // 464-479
     4,    4,    4,    4,    4,    4,    4,    4,    4,    4,    4,    4,    4,    4,    4,    4,  // 480-495
     4,    4,    3,    3,    2,    2,    2,    2,    2,    1,    1,    1,    1,    1,    1,    1,  // 496-511
};
// clang-format on

// Emergency-free time share of this move when n moves must be played on
// `my_time`: the share of this move's importance among the n moves' weights,
// allowed to grow by `max_ratio` or to steal from later moves by `steal_ratio`.
TimePoint time_share(TimePoint my_time, int game_ply, int n, double max_ratio, double steal_ratio,
                     const TimeOptions& options) {
  // slow_mover is a percentage on this move's weight alone: at 70, a weight of 7780 counts as
  // 5446, which makes the share smaller.
  double this_importance = double(move_importance(game_ply) * options.slow_mover) / 100;
  int other_importance = 0;
  // Steps by two plies, as only the moves of the same side use this clock. With n = 1 the sum
  // stays 0 and both ratios become 1, the whole of my_time.
  for (int k = 1; k < n; ++k) other_importance += move_importance(game_ply + 2 * k);

  // With weights 5446 for this move and 7780 for one later move, ratios 1 and 0 give 0.412 in both
  // formulas. Ratios 7 and 0.33 give 0.831 and 0.606; the smaller one counts, so 10000 ms yield
  // 6058 ms.
  double ratio1 = max_ratio * this_importance / (max_ratio * this_importance + other_importance);
  double ratio2 = (this_importance + steal_ratio * other_importance) / (this_importance + other_importance);
  return TimePoint(std::floor(double(my_time) * std::min(ratio1, ratio2)));
}

}  // namespace

// Never negative, even where the clock is the time of day and is set back:
// the speed in the search's reports divides by it.
TimePoint elapsed_since(TimePoint start) { return std::max<TimePoint>(now_ms() - start, 0); }

// The clamp is needed in ordinary use: time_share looks up to 98 plies ahead, so from ply 500 it
// asks for ply 598.
int move_importance(int game_ply) { return MoveImportance[std::clamp(game_ply, 0, 511)]; }

// Both results start at the full clock time and can only shrink in the loop, so the minimum
// thinking time added below cannot push them past the clock.
void TimeBudget::init(const ClockState& clock, int game_ply, const TimeOptions& options) {
  TimePoint optimum = clock.time;
  TimePoint maximum = clock.time;
  // Without a move count (movestogo 0) the clock is planned over 50 moves; a longer control is cut
  // to 50 as well.
  const int horizon = clock.movestogo ? std::min(clock.movestogo, 50) : 50;

  for (int n = 1; n <= horizon; ++n) {
    // What would be left to share if n moves had to be played: the increments of the n - 1 later
    // moves come in, the reserves go out. With 60000 ms, no increment and the default options, n =
    // 1 leaves 59910, and from n = 40 on it is 58740.
    TimePoint my_time = clock.time + clock.inc * (n - 1) - options.emergency_base_time -
                        TimePoint(options.emergency_move_time) * std::min(n, options.emergency_move_horizon);
    // A nearly empty clock gives a negative rest: 50 ms less 60 and 30 is -40. Taken as 0, it
    // leaves just the minimum thinking time.
    my_time = std::max<TimePoint>(my_time, 0);

    TimePoint t1 = options.minimum_thinking_time + time_share(my_time, game_ply, n, 1, 0, options);
    // Same formula with looser ratios: this move may weigh seven times as much, or take a third of
    // the later moves' weight, whichever gives less.
    TimePoint t2 = options.minimum_thinking_time + time_share(my_time, game_ply, n, 7, 0.33, options);
    optimum = std::min(optimum, t1);
    maximum = std::min(maximum, t2);
  }

  // With the ponder option on, the optimum grows by a quarter, 2000 ms to 2500. The cap has to
  // follow, or the optimum could end above the maximum.
  if (options.ponder) optimum += optimum / 4;
  optimum = std::min(optimum, maximum);

  relaxed_store(optimum_time_, optimum);
  relaxed_store(maximum_time_, maximum);
  // Extra time granted in the previous search must not carry over into this one.
  relaxed_store(unstable_pv_extra_time_, TimePoint(0));
}

void TimeBudget::pv_instability(double best_move_changes) {
  // Computed from the optimum alone, so a later call replaces the earlier grant and does not add
  // to it. At 0.7 changes and an optimum of 2000 ms the extra is about 1000 ms.
  relaxed_store(unstable_pv_extra_time_, TimePoint(best_move_changes * double(optimum_time()) / 1.4));
}

TimePoint TimeBudget::optimum_time() const { return relaxed_load(optimum_time_); }
TimePoint TimeBudget::maximum_time() const { return relaxed_load(maximum_time_); }
TimePoint TimeBudget::unstable_pv_extra_time() const { return relaxed_load(unstable_pv_extra_time_); }

IterationVerdict iteration_end_verdict(TimeBudget& budget, const IterationEndState& state) {
  // Must come before the tests below, which read the budget with the new extra time. Outside these
  // depths, or with several variations, the extra time stays as it was.
  if (state.depth >= 5 && state.depth <= 49 && state.pv_count == 1)
    budget.pv_instability(state.best_move_changes);

  // Goes on only while at least 38 percent of the budget is left: with 2000 ms plus 1000 ms extra,
  // an elapsed time of 1861 stops. The easy-move test is therefore reached only below this mark.
  if (state.elapsed > budget.available_time() * 62 / 100) return IterationVerdict::Stop;

  // Easy move: the best move has not changed for a while and nothing else is close.
  if (state.depth >= 12 && state.best_move_changes <= 2.220446049250313e-16 &&
      state.best_value >= -MateThreshold + 1 && state.pv_count == 1 &&
      (state.root_move_count == 1 || state.elapsed > budget.available_time() / 5))
    return IterationVerdict::VerifyEasyMove;

  return IterationVerdict::Continue;
}

bool no_more_time(const TimeBudget& budget, int64_t elapsed, bool first_root_move, bool failed_low_at_root) {
  bool still_at_first_move = first_root_move && !failed_low_at_root && elapsed > budget.available_time();
  // The maximum holds on its own, because the extra time may lift the available time above it. The
  // 10 ms are kept in hand since the timer looks only every 5 ms: a maximum of 5000 stops from
  // 4991 on.
  return elapsed > budget.maximum_time() - 10 || still_at_first_move;
}

void check_time(RootSearch& search, uint64_t (*searched_nodes)()) {
  const SearchLimits& limits = search.limits;
  SearchSignals& signals = search.signals;
  if (signals.pondering) return;

  const uint64_t nodes = limits.nodes ? searched_nodes() : 0;
  // Read once, so that the time tests below judge the same moment.
  const TimePoint elapsed = search.elapsed_ms();
  const bool out_of_time =
      no_more_time(search.time_budget, elapsed, signals.first_root_move, signals.failed_low_at_root);

  // Each limit works alone, and 0 means that it is not set. The signal is only ever raised here,
  // not lowered.
  if ((limits.use_time_management() && out_of_time) || (limits.movetime && elapsed >= limits.movetime) ||
      (limits.nodes && nodes >= uint64_t(limits.nodes)))
    signals.stop = true;
}
