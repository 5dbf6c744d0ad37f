#include "search/uci_report.h"

#include <algorithm>
#include <sstream>

#include "board/notation.h"
#include "board/position.h"

std::string score_text(Value value, Value alpha, Value beta) {
  std::string text;
  if (value > -MateThreshold && value < MateThreshold)
    text = "cp " + std::to_string(value * 100 / PawnValueMg);
  else
    text = "mate " + std::to_string(value > 0 ? (ValueInfinite - value) / 2 : (-ValueMate - value) / 2);
  if (value >= beta)
    text += " lowerbound";
  else if (value <= alpha)
    text += " upperbound";
  return text;
}

std::string current_move_line(int depth, Move move, int move_number, bool chess960) {
  return "info depth " + std::to_string(depth) + " currmove " + move_to_uci(move, chess960) +
         " currmovenumber " + std::to_string(move_number);
}

std::string final_count_line(uint64_t nodes, int64_t elapsed_ms) {
  return "info nodes " + std::to_string(nodes) + " time " + std::to_string(elapsed_ms);
}

std::string best_move_line(Move best, Move ponder, bool chess960) {
  // The ponder part is optional, and clients read only a move after "ponder".
  std::string text = "bestmove " + move_to_uci(best, chess960);
  if (best != NoMove && ponder != NoMove) text += " ponder " + move_to_uci(ponder, chess960);
  return text;
}

std::string no_legal_moves_line(bool in_check) {
  return "info depth 0 score " + score_text(in_check ? -ValueMate : ValueDraw);
}

namespace {

// The infinite bound means no move of the line has been scored yet.
bool is_searched(Value value) { return value > -ValueInfinite && value < ValueInfinite; }

void append_pv(std::ostream& out, const RootMoveLine& line, bool chess960) {
  for (const Move m : line.pv) {
    if (m == NoMove) break;
    out << " " << move_to_uci(m, chess960);
  }
}

}  // namespace

std::string pv_info_lines(const Position& pos, int depth, Value alpha, Value beta, const PvInfoContext& ctx) {
  std::ostringstream out;
  const int count = std::min(ctx.multi_pv, int(ctx.lines.size()));
  const uint64_t nodes = pos.node_count();
  for (int i = 0; i < count; ++i) {
    const RootMoveLine& line = ctx.lines[i];
    // A line stopped before any of its moves was scored shows the previous iteration.
    const bool updated = i <= ctx.pv_index && is_searched(line.score);
    const Value value = updated ? line.score : line.previous_score;
    if ((depth == 1 && !updated) || !is_searched(value)) continue;
    if (out.tellp() > 0) out << "\n";
    out << "info depth " << (updated ? depth : depth - 1) << " seldepth " << ctx.selective_depth << " score "
        << (updated && i == ctx.pv_index ? score_text(value, alpha, beta) : score_text(value)) << " nodes "
        << nodes << " nps " << nodes * 1000 / uint64_t(ctx.elapsed_ms) << " time " << ctx.elapsed_ms
        << " multipv " << i + 1 << " pv";
    append_pv(out, line, pos.is_chess960());
  }
  return out.str();
}
