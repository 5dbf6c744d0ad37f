/*
 * Turns the sorted root lines into the report of one iteration. iteration_report walks the leading
 * lines, chooses for each between its fresh score and the previous iteration's, has score_bound
 * classify the fresh score of the variation being searched, and copies the moves with moves_of. It
 * changes neither the lines nor the position, so the driver can call it in the middle of an
 * iteration.
 */
#include "search/iteration_report.h"

#include <algorithm>

#include "board/position.h"
#include "search/score.h"

ScoreBound score_bound(Value value, Value alpha, Value beta) {
  if (value >= beta) return ScoreBound::Lower;
  if (value <= alpha) return ScoreBound::Upper;
  return ScoreBound::Exact;
}

namespace {

// The infinite bound means no move of the line has been scored yet.
bool is_searched(Value value) { return value > -ValueInfinite && value < ValueInfinite; }

// Stops at the NoMove that ends the line, so the report holds real moves only.
std::vector<Move> moves_of(const RootMoveLine& line) {
  std::vector<Move> moves;
  for (const Move m : line.pv) {
    if (m == NoMove) break;
    moves.push_back(m);
  }
  return moves;
}

}  // namespace

IterationReport iteration_report(const Position& pos, int depth, Value alpha, Value beta,
                                 const PvInfoContext& ctx) {
  // MultiPV may exceed the number of root moves: 4 with three lines gives 3.
  const int count = std::min(ctx.multi_pv, int(ctx.lines.size()));
  IterationReport report{.depth = depth,
                         .selective_depth = ctx.selective_depth,
                         .nodes = pos.node_count(),
                         .elapsed_ms = ctx.elapsed_ms,
                         .show_wdl = ctx.show_wdl,
                         .chess960 = pos.is_chess960(),
                         .iteration_done = false,
                         .lines = {}};
  for (int i = 0; i < count; ++i) {
    const RootMoveLine& line = ctx.lines[i];
    // A line stopped before any of its moves was scored shows the previous iteration.
    const bool updated = i <= ctx.pv_index && is_searched(line.score);
    const Value value = updated ? line.score : line.previous_score;
    if ((depth == 1 && !updated) || !is_searched(value)) continue;
    const ScoreBound bound =
        updated && i == ctx.pv_index ? score_bound(value, alpha, beta) : ScoreBound::Exact;
    // Only the last line shown can complete the iteration: with count 3 that is pv_index 2, and a
    // score outside the window leaves the flag false.
    if (i == ctx.pv_index && i + 1 == count) report.iteration_done = updated && bound == ScoreBound::Exact;
    report.lines.push_back({.multipv = i + 1,
                            .depth = updated ? depth : depth - 1,
                            .score = value,
                            .bound = bound,
                            .wdl = ctx.show_wdl ? score_chances(value, pos) : WinChances{},
                            .pv = moves_of(line)});
  }
  return report;
}
