/*
 * Carries a search from its time budget to the reported best move. run_root_search takes the
 * answer from the book or from iterative_deepening, which raises the depth step by step and calls
 * search_variation for the lines wanted; after an iteration the skill, mate and time rules decide
 * whether to go on. The shared state is rs.root_moves: the search scores the lines, the driver
 * sorts them, and the line standing first at the end is the answer. Stopping goes through
 * rs.signals, which the loops test between searches.
 */
#include "search/root.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "base/clock.h"
#include "board/movegen.h"
#include "book/opening_book.h"
#include "diag/search_log.h"
#include "eval/evaluate.h"
#include "search/iteration_report.h"
#include "search/move_order.h"
#include "search/search.h"
#include "search/search_reporter.h"
#include "search/time_budget.h"
#include "search/transposition.h"

void insert_pv_into_table(const RootMoveLine& line, Position& pos) {
  PositionState states[MaxPly + 2];
  int ply = 0;
  for (; line.pv[ply] != NoMove; ++ply) {
    const HashEntry* entry = transposition_table.probe(pos.full_key());
    // An entry that already holds this move is left alone, so its value and depth survive;
    // otherwise the store carries the move without a score.
    if (!entry || entry->move() != line.pv[ply])
      transposition_table.store(pos.full_key(), ValueNone, BoundNone, DepthNone, line.pv[ply], ValueNone);
    pos.make_move(line.pv[ply], states[ply]);
  }
  while (ply) pos.unmake_move(line.pv[--ply]);
}

// The first move must be legal in pos, as it is played unchecked. The rebuilt line has at least
// that move and the closing NoMove, so pv[1] can be read.
void extract_pv_from_table(RootMoveLine& line, Position& pos) {
  PositionState states[MaxPly + 2];
  int ply = 0;
  Move m = line.pv[0];
  line.pv.clear();
  while (true) {
    line.pv.push_back(m);
    pos.make_move(m, states[ply++]);
    const HashEntry* entry = transposition_table.probe(pos.full_key());
    if (!entry) break;
    m = entry->move();  // read once: other threads may rewrite the entry
    // The table's move may belong to another position, so it is checked before it is played. The
    // ply limit keeps states within bounds, and a draw ends the line only from the second ply on,
    // so that a reply to the first move can still be found.
    if (!pos.is_pseudo_legal(m) || !pos.is_legal(m, pos.pinned_pieces()) || ply >= MaxPly ||
        (pos.is_drawn() && ply >= 2))
      break;
  }
  line.pv.push_back(NoMove);
  while (ply) pos.unmake_move(line.pv[--ply]);
}

// The phase scales the result linearly: 128 gives the whole of cf, 64 half of it.
Value contempt_value(int contempt_factor, Phase phase) {
  const int cf = contempt_factor * PawnValueMg / 100;
  return phase * cf / 128;
}

// Needs at least one line and a weakness above 0, since it reads lines[0] and divides by weakness.
Move choose_skill_move(const std::vector<RootMoveLine>& lines, int count, uint32_t weakness, Rand64& gen,
                       int64_t now) {
  for (int64_t i = now % 50; i > 0; --i) gen.next();  // so each choice depends on the clock

  const Value top = lines[0].score;
  const Value variance = std::min(top - lines[count - 1].score, PawnValueMg);
  Value best = -ValueInfinite;
  Move chosen = NoMove;
  for (int i = 0; i < count; ++i) {
    const Value s = lines[i].score;
    // A drop of more than two pawns from one line to the next rules out this line and those below
    // it.
    if (i > 0 && lines[i - 1].score > s + 2 * PawnValueMg) break;
    const uint32_t r = uint32_t(gen.next());
    const uint32_t bonus = ((r % weakness) * uint32_t(variance) + uint32_t(top - s) * weakness) >> 7;
    const Value v = Value(int32_t(uint32_t(s) + bonus));
    if (v > best) {
      best = v;
      chosen = lines[i].pv[0];
    }
  }
  return chosen;
}

namespace {

// The aspiration window: from this iteration on, the first window lies this
// far on either side of the previous iteration's score, and grows by half of
// its width after each failure.
constexpr int AspirationDepth = 5;
constexpr Value AspirationDelta = 16;

// The moves to the mate a winning mate score announces (plies rounded up).
constexpr int mate_moves(Value v) { return (ValueMate - v + 1) / 2; }

// Level 20 and above plays at full strength. chosen stays NoMove until a choice has been made.
struct SkillLevel {
  SkillLevel(int l, uint32_t w) : level(l), weakness(w) {}
  bool enabled() const { return level < 20; }

  int level;
  uint32_t weakness;
  Move chosen = NoMove;
};

void choose(RootSearch& rs, SkillLevel& skill) {
  skill.chosen = choose_skill_move(rs.root_moves, rs.pv_count, skill.weakness, *rs.skill_random, now_ms());
}

void report_iteration(RootSearch& rs, const SearchHost& host, Position& pos, int depth, Value alpha,
                      Value beta) {
  const PvInfoContext context{.lines = rs.root_moves,
                              .pv_index = rs.pv_index,
                              .multi_pv = rs.options.multi_pv,
                              .selective_depth = host.selective_depth(),
                              .elapsed_ms = rs.elapsed_ms() + 1,
                              .show_wdl = rs.options.show_wdl};
  rs.reporter->iteration(iteration_report(pos, depth, alpha, beta, context));
}

// Easy-move test: does any other root move come within the margin of the best?
bool easy_move_confirmed_by_search(SearchWorker& worker, RootSearch& rs, Position& pos, PlyFrame* ss,
                                   int depth, Value best_value) {
  // The best move is shut out so that the search scores the others alone. Both fields must be
  // reset afterwards, because the next iteration searches from the same frame.
  ss->excluded_move = rs.root_moves[0].pv[0];
  ss->skip_null_move = 1;
  const Value v = search<KindNonPV>(worker, pos, ss, easy_move_alpha(best_value), easy_move_beta(best_value),
                                    easy_move_depth(depth), true);
  ss->skip_null_move = 0;
  ss->excluded_move = NoMove;
  return easy_move_confirmed(v, best_value);
}

void apply_iteration_end_rule(SearchWorker& worker, RootSearch& rs, Position& pos, PlyFrame* ss, int depth,
                              Value best_value) {
  // The easy-move rule asks for the legal moves of the root, which searchmoves may not all list.
  const int legal_moves = int(LegalMoveList(pos).size());
  const IterationEndState state{depth,       best_value,  rs.best_move_changes,
                                rs.pv_count, legal_moves, rs.elapsed_ms()};
  bool stop = false;
  switch (iteration_end_verdict(rs.time_budget, state)) {
    case IterationVerdict::Continue:
      break;
    case IterationVerdict::Stop:
      stop = true;
      break;
    case IterationVerdict::VerifyEasyMove:
      stop = easy_move_confirmed_by_search(worker, rs, pos, ss, depth, best_value);
      break;
  }
  if (stop) {
    // While pondering, the verdict is only noted, and the search goes on until the ponderhit.
    if (rs.signals.pondering)
      rs.signals.stop_on_ponderhit = true;
    else
      rs.signals.stop = true;
  }
}

void write_iteration_log(RootSearch& rs, Position& pos, int depth, const SkillLevel& skill) {
  // Logs the skill level's choice once there is one, and the best line until then.
  const RootMoveLine* line = &rs.root_moves[0];
  if (skill.chosen)
    if (const RootMoveLine* chosen = find_root_move(rs.root_moves, skill.chosen)) line = chosen;
  search_log_iteration(rs.options.search_log_filename, pos, depth, line->score, rs.elapsed_ms(),
                       line->pv.data());
}

// One principal variation of an iteration: aspiration searches, widening the
// window on the failing side until the score fits. Returns the score.
Value search_variation(SearchWorker& worker, RootSearch& rs, const SearchHost& host, Position& pos,
                       PlyFrame* ss, int depth, Value& alpha, Value& beta) {
  RootMoves& lines = rs.root_moves;
  const int pv_index = rs.pv_index;
  // Below AspirationDepth the window stays fully open, so it never widens and this delta is never
  // used.
  Value best_value = -ValueInfinite, delta = -ValueInfinite;
  if (depth >= AspirationDepth) {
    delta = AspirationDelta;
    // A previous score of 30 gives the window 14 to 46.
    alpha = std::max(lines[pv_index].previous_score - AspirationDelta, -ValueInfinite);
    beta = std::min(lines[pv_index].previous_score + AspirationDelta, ValueInfinite);
  }

  while (true) {
    best_value = search<KindRoot>(worker, pos, ss, alpha, beta, depth * OnePly, false);
    // Lines before pv_index belong to variations already finished in this iteration and must keep
    // their places.
    std::stable_sort(lines.begin() + pv_index, lines.end());
    // Comes before the stop test, so a stopped search also leaves its lines in the table.
    for (int i = 0; i <= pv_index; ++i) insert_pv_into_table(lines[i], pos);
    if (rs.signals.stop) break;
    if ((best_value <= alpha || best_value >= beta) && rs.elapsed_ms() > ReportDelayMs)
      report_iteration(rs, host, pos, depth, alpha, beta);
    // A window open on the failing side cannot widen: take the score as it is.
    if (best_value <= alpha && alpha > -ValueInfinite) {
      // With the window 14 to 46, a score of 10 moves alpha to 10 - 16 = -6 while beta stays at
      // 46.
      alpha = std::max(best_value - delta, -ValueInfinite);
      rs.signals.failed_low_at_root = true;
      // A falling score needs more time, so an earlier decision to stop at the ponderhit is
      // withdrawn.
      rs.signals.stop_on_ponderhit = false;
    } else if (best_value >= beta && beta < ValueInfinite) {
      beta = std::min(best_value + delta, ValueInfinite);
    } else {
      break;
    }
    // The steps run 16, 24, 36, 54.
    delta += delta / 2;
  }

  // A later variation can score higher than an earlier one, so the finished lines are merged into
  // order before they are reported.
  std::stable_sort(lines.begin(), lines.begin() + pv_index + 1);
  if (pv_index + 1 == rs.pv_count || rs.elapsed_ms() > ReportDelayMs)
    report_iteration(rs, host, pos, depth, alpha, beta);
  return best_value;
}

void iterative_deepening(SearchWorker& worker, RootSearch& rs, const SearchHost& host, Position& pos,
                         SkillLevel& skill) {
  PlyFrame stack[PlyFrameCount];
  std::memset(stack, 0, sizeof(stack));
  // Two zeroed frames lie before the root's, so ss - 1 and ss - 2 are valid.
  PlyFrame* const ss = stack + 2;
  (ss - 1)->current_move = NullMove;  // so the root updates no gain or counter move

  rs.best_move_changes = 0;
  transposition_table.new_search();
  history_table.clear();
  gain_table.clear();
  counter_move_table.clear();

  rs.pv_count = rs.options.multi_pv;
  // A weakened level needs several lines to choose from: MultiPV 1 becomes 4, or 3 when there are
  // only three root moves.
  if (skill.enabled()) rs.pv_count = std::max(rs.pv_count, 4);
  rs.pv_count = std::min(rs.pv_count, int(rs.root_moves.size()));

  const SearchLimits& limits = rs.limits;
  Value best_value = -ValueInfinite, alpha = -ValueInfinite, beta = ValueInfinite;
  int depth = 0;

  while (depth + 1 <= MaxPly && !rs.signals.stop && (!limits.depth || limits.depth >= depth + 1)) {
    ++depth;
    // Older changes of the best move fade: 5 count as 4 in the next iteration and 3.2 in the one
    // after.
    rs.best_move_changes *= 0.8;
    // Saved before the search overwrites the scores; the aspiration windows and the reports need
    // the old ones.
    for (RootMoveLine& line : rs.root_moves) line.previous_score = line.score;

    for (rs.pv_index = 0; rs.pv_index < rs.pv_count && !rs.signals.stop; ++rs.pv_index)
      best_value = search_variation(worker, rs, host, pos, ss, depth, alpha, beta);

    // Level 3 chooses after iteration 4. A search that ends sooner leaves the choice to
    // search_root_moves.
    if (skill.enabled() && depth == skill.level + 1) choose(rs, skill);

    if (rs.options.write_search_log) write_iteration_log(rs, pos, depth, skill);

    // A mate 5 plies away counts as (5 + 1) / 2 = 3 moves, so a limit of 3 stops here.
    if (limits.mate && best_value >= MateThreshold && mate_moves(best_value) <= limits.mate)
      rs.signals.stop = true;

    if (limits.use_time_management() && !rs.signals.stop && !rs.signals.stop_on_ponderhit)
      apply_iteration_end_rule(worker, rs, pos, ss, depth, best_value);
  }
}

// The two colours get opposite values: with x = 20 and White to move, a draw is worth -20 to White
// and 20 to Black. Analysis keeps both at ValueDraw.
void set_draw_values(RootSearch& rs, const Position& pos) {
  const Color us = pos.side_to_move();
  rs.draw_value[White] = rs.draw_value[Black] = ValueDraw;
  if (rs.options.contempt_factor && !rs.options.analyse_mode) {
    const Value x = contempt_value(rs.options.contempt_factor, pos.game_phase());
    rs.draw_value[us] = -x;
    rs.draw_value[~us] = x;
  }
}

bool answered_from_book(RootSearch& rs, const Position& pos) {
  const SearchOptions& o = rs.options;
  if (!o.own_book || rs.limits.infinite || rs.limits.mate) return false;
  const Move m = book_probe(pos, o.book_file, o.best_book_move, std::span<const Move>());
  // The book knows nothing of searchmoves, so its move counts only if it is among the root moves.
  if (!m || !find_root_move(rs.root_moves, m)) return false;
  swap_to_front(rs.root_moves, m);
  return true;
}

void search_root_moves(SearchWorker& worker, RootSearch& rs, SearchHost& host, Position& pos) {
  set_draw_values(rs, pos);
  const Color us = pos.side_to_move();
  const SearchLimits& l = rs.limits;
  if (rs.options.write_search_log)
    search_log_start(rs.options.search_log_filename, pos, l.infinite, rs.signals.pondering, l.time[us],
                     l.inc[us], l.movestogo);

  host.start_iterations(rs.options.idle_threads_sleep);

  SkillLevel skill(rs.options.skill_level, rs.options.skill_weakness);
  iterative_deepening(worker, rs, host, pos, skill);
  if (skill.enabled()) {
    // The search may have ended before the level's iteration was reached. Swapping the choice to
    // the front is what makes it the reported move.
    if (!skill.chosen) choose(rs, skill);
    swap_to_front(rs.root_moves, skill.chosen);
  }

  host.end_iterations();
  if (rs.options.write_search_log)
    search_log_end(rs.options.search_log_filename, pos, pos.node_count(), rs.elapsed_ms(),
                   rs.root_moves[0].pv.data());
}

}  // namespace

void run_root_search(SearchWorker& worker, RootSearch& rs, SearchHost& host) {
  Position& pos = rs.position;
  const Color us = pos.side_to_move();
  const SearchLimits& l = rs.limits;
  rs.time_budget.init(ClockState{l.time[us], l.inc[us], l.movestogo}, pos.game_ply(), rs.options.time);
  rs.root_color = us;

  if (rs.root_moves.empty()) {
    // This placeholder has a pv of two NoMoves, so the final report can read root_moves[0] and
    // both its moves.
    rs.root_moves.emplace_back(NoMove);
    rs.reporter->no_legal_moves(pos.in_check(), rs.options.show_wdl);
  } else if (!answered_from_book(rs, pos)) {
    search_root_moves(worker, rs, host, pos);
  }

  rs.reporter->final_count(pos.node_count(), rs.elapsed_ms() + 1);

  // Book answers and positions without moves pass here too, so they also wait before the best move
  // goes out.
  host.wait_for_stop_if_unbounded(rs);

  rs.reporter->best_move(rs.root_moves[0].pv[0], rs.root_moves[0].pv[1], pos.is_chess960());
}
