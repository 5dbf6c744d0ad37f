#include "search/root.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "base/clock.h"
#include "base/output_lock.h"
#include "board/movegen.h"
#include "book/opening_book.h"
#include "diag/search_log.h"
#include "eval/evaluate.h"
#include "search/move_order.h"
#include "search/search.h"
#include "search/time_budget.h"
#include "search/transposition.h"
#include "search/uci_report.h"
#include "threads/pool.h"

Position root_position;
SearchOptions search_options;
int pv_index = 0;
int pv_count = 1;
double best_move_changes = 0;

void insert_pv_into_table(const RootMoveLine& line, Position& pos) {
  PositionState states[MaxPly + 2];
  int ply = 0;
  for (; line.pv[ply] != NoMove; ++ply) {
    const HashEntry* entry = transposition_table.probe(pos.full_key());
    if (!entry || entry->move() != line.pv[ply])
      transposition_table.store(pos.full_key(), ValueNone, BoundNone, DepthNone, line.pv[ply], ValueNone);
    pos.make_move(line.pv[ply], states[ply]);
  }
  while (ply) pos.unmake_move(line.pv[--ply]);
}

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
    if (!pos.is_pseudo_legal(m) || !pos.is_legal(m, pos.pinned_pieces()) || ply >= MaxPly ||
        (pos.is_drawn() && ply >= 2))
      break;
  }
  line.pv.push_back(NoMove);
  while (ply) pos.unmake_move(line.pv[--ply]);
}

Value contempt_value(int contempt_factor, Phase phase) {
  const int cf = contempt_factor * PawnValueMg / 100;
  return phase * cf / 128;
}

Move choose_skill_move(const std::vector<RootMoveLine>& lines, int count, uint32_t weakness, Rand64& gen,
                       int64_t now) {
  for (int64_t i = now % 50; i > 0; --i) gen.next();  // so each choice depends on the clock

  const Value top = lines[0].score;
  const Value variance = std::min(top - lines[count - 1].score, PawnValueMg);
  Value best = -ValueInfinite;
  Move chosen = NoMove;
  for (int i = 0; i < count; ++i) {
    const Value s = lines[i].score;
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

struct SkillLevel {
  SkillLevel(int l, uint32_t w) : level(l), weakness(w) {}
  bool enabled() const { return level < 20; }

  int level;
  uint32_t weakness;
  Move chosen = NoMove;
};

Rand64& skill_generator() {
  static Rand64 generator;  // seeded on first use, then only advances
  return generator;
}

void choose(SkillLevel& skill) {
  skill.chosen = choose_skill_move(root_moves, pv_count, skill.weakness, skill_generator(), now_ms());
}

void print_pv_info(Position& pos, int depth, Value alpha, Value beta) {
  const PvInfoContext context{.lines = root_moves,
                              .pv_index = pv_index,
                              .multi_pv = search_options.multi_pv,
                              .selective_depth = worker_pool.selective_depth(),
                              .elapsed_ms = elapsed_ms() + 1,
                              .show_wdl = search_options.show_wdl};
  const std::string lines = pv_info_lines(pos, depth, alpha, beta, context);
  if (!lines.empty()) write_block(lines);  // a stop before any score leaves nothing to report
}

// Easy-move test: does any other root move come within the margin of the best?
bool easy_move_confirmed_by_search(Position& pos, PlyFrame* ss, int depth, Value best_value) {
  ss->excluded_move = root_moves[0].pv[0];
  ss->skip_null_move = 1;
  const Value v = search<KindNonPV>(pos, ss, easy_move_alpha(best_value), easy_move_beta(best_value),
                                    easy_move_depth(depth), true);
  ss->skip_null_move = 0;
  ss->excluded_move = NoMove;
  return easy_move_confirmed(v, best_value);
}

void apply_iteration_end_rule(Position& pos, PlyFrame* ss, int depth, Value best_value) {
  // The easy-move rule asks for the legal moves of the root, which searchmoves may not all list.
  const int legal_moves = int(LegalMoveList(pos).size());
  const IterationEndState state{depth, best_value, best_move_changes, pv_count, legal_moves, elapsed_ms()};
  bool stop = false;
  switch (iteration_end_verdict(time_budget, state)) {
    case IterationVerdict::Continue:
      break;
    case IterationVerdict::Stop:
      stop = true;
      break;
    case IterationVerdict::VerifyEasyMove:
      stop = easy_move_confirmed_by_search(pos, ss, depth, best_value);
      break;
  }
  if (stop) {
    if (search_limits.ponder)
      search_signals.stop_on_ponderhit = true;
    else
      search_signals.stop = true;
  }
}

void write_iteration_log(Position& pos, int depth, const SkillLevel& skill) {
  const RootMoveLine* line = &root_moves[0];
  if (skill.chosen)
    if (const RootMoveLine* chosen = find_root_move(root_moves, skill.chosen)) line = chosen;
  search_log_iteration(search_options.search_log_filename, pos, depth, line->score, elapsed_ms(),
                       line->pv.data());
}

void iterative_deepening(Position& pos, SkillLevel& skill) {
  PlyFrame stack[PlyFrameCount];
  std::memset(stack, 0, sizeof(stack));
  PlyFrame* const ss = stack + 2;
  (ss - 1)->current_move = NullMove;  // so the root updates no gain or counter move

  best_move_changes = 0;
  transposition_table.new_search();
  history_table.clear();
  gain_table.clear();
  counter_move_table.clear();

  pv_count = search_options.multi_pv;
  if (skill.enabled()) pv_count = std::max(pv_count, 4);
  pv_count = std::min(pv_count, int(root_moves.size()));

  Value best_value = -ValueInfinite, delta = -ValueInfinite, alpha = -ValueInfinite, beta = ValueInfinite;
  int depth = 0;

  while (depth + 1 <= MaxPly && !search_signals.stop &&
         (!search_limits.depth || search_limits.depth >= depth + 1)) {
    ++depth;
    best_move_changes *= 0.8;
    for (RootMoveLine& line : root_moves) line.previous_score = line.score;

    for (pv_index = 0; pv_index < pv_count && !search_signals.stop; ++pv_index) {
      if (depth >= 5) {
        delta = 16;
        alpha = std::max(root_moves[pv_index].previous_score - 16, -ValueInfinite);
        beta = std::min(root_moves[pv_index].previous_score + 16, ValueInfinite);
      }

      // Aspiration loop: widen the window on the failing side until the score fits.
      while (true) {
        best_value = search<KindRoot>(pos, ss, alpha, beta, depth * OnePly, false);
        std::stable_sort(root_moves.begin() + pv_index, root_moves.end());
        for (int i = 0; i <= pv_index; ++i) insert_pv_into_table(root_moves[i], pos);
        if (search_signals.stop) break;
        if ((best_value <= alpha || best_value >= beta) && elapsed_ms() > ReportDelayMs)
          print_pv_info(pos, depth, alpha, beta);
        if (best_value <= alpha) {
          alpha = std::max(best_value - delta, -ValueInfinite);
          search_signals.failed_low_at_root = true;
          search_signals.stop_on_ponderhit = false;
        } else if (best_value >= beta) {
          beta = std::min(best_value + delta, ValueInfinite);
        } else {
          break;
        }
        delta += delta / 2;
      }

      std::stable_sort(root_moves.begin(), root_moves.begin() + pv_index + 1);
      if (pv_index + 1 == pv_count || elapsed_ms() > ReportDelayMs) print_pv_info(pos, depth, alpha, beta);
    }

    if (skill.enabled() && depth == skill.level + 1) choose(skill);

    if (search_options.write_search_log) write_iteration_log(pos, depth, skill);

    if (search_limits.mate && best_value >= MateThreshold && ValueMate - best_value <= 2 * search_limits.mate)
      search_signals.stop = true;

    if (search_limits.use_time_management() && !search_signals.stop && !search_signals.stop_on_ponderhit)
      apply_iteration_end_rule(pos, ss, depth, best_value);
  }
}

void set_draw_values(const Position& pos) {
  const Color us = pos.side_to_move();
  draw_value[White] = draw_value[Black] = ValueDraw;
  if (search_options.contempt_factor && !search_options.analyse_mode) {
    const Value x = contempt_value(search_options.contempt_factor, pos.game_phase());
    draw_value[us] = -x;
    draw_value[~us] = x;
  }
}

bool answered_from_book(const Position& pos) {
  if (!search_options.own_book || search_limits.infinite || search_limits.mate) return false;
  const Move m =
      book_probe(pos, search_options.book_file, search_options.best_book_move, std::span<const Move>());
  if (!m || !find_root_move(root_moves, m)) return false;
  swap_to_front(root_moves, m);
  return true;
}

void search_root_moves(Position& pos) {
  set_draw_values(pos);
  const Color us = pos.side_to_move();
  if (search_options.write_search_log)
    search_log_start(search_options.search_log_filename, pos, search_limits.infinite, search_limits.ponder,
                     search_limits.time[us], search_limits.inc[us], search_limits.movestogo);

  for (const auto& t : worker_pool.threads) t->max_ply = 0;
  worker_pool.idle_sleep = search_options.idle_threads_sleep;
  worker_pool.timer->run = true;
  worker_pool.timer->notify();

  SkillLevel skill(search_options.skill_level, search_options.skill_weakness);
  iterative_deepening(pos, skill);
  if (skill.enabled()) {
    if (!skill.chosen) choose(skill);
    swap_to_front(root_moves, skill.chosen);
  }

  worker_pool.timer->run = false;
  worker_pool.idle_sleep = true;
  if (search_options.write_search_log)
    search_log_end(search_options.search_log_filename, pos, pos.node_count(), elapsed_ms(),
                   root_moves[0].pv.data());
}

// An infinite or pondering search reports only after "stop" (or a "ponderhit"
// once the search wanted to stop), or once no further command can come. The
// test and the wait are made under the main thread's lock, which "ponderhit"
// also takes, so it cannot slip in between.
void wait_for_stop_if_unbounded() {
  MainSearchThread& main = *worker_pool.main();
  std::lock_guard<Lock> guard(main.lock);
  if (!search_signals.stop && (search_limits.ponder || search_limits.infinite)) {
    search_signals.stop_on_ponderhit = true;
    while (!search_signals.stop && !worker_pool.input_ended) wait_releasing(main.lock, main.wakeup);
  }
}

}  // namespace

void run_root_search() {
  Position& pos = root_position;
  const Color us = pos.side_to_move();
  time_budget.init(ClockState{search_limits.time[us], search_limits.inc[us], search_limits.movestogo},
                   pos.game_ply(), search_options.time);
  set_root_color(us);

  if (root_moves.empty()) {
    root_moves.emplace_back(NoMove);
    write_block(no_legal_moves_line(pos.in_check(), search_options.show_wdl));
  } else if (!answered_from_book(pos)) {
    search_root_moves(pos);
  }

  write_block(final_count_line(pos.node_count(), elapsed_ms() + 1));

  wait_for_stop_if_unbounded();

  write_block(best_move_line(root_moves[0].pv[0], root_moves[0].pv[1], pos.is_chess960()));
}
