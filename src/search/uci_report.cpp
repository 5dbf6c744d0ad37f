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
  return "bestmove " + move_to_uci(best, chess960) + " ponder " + move_to_uci(ponder, chess960);
}

std::string no_legal_moves_line(bool in_check) {
  return "info depth 0 score " + score_text(in_check ? -ValueMate : ValueDraw);
}

std::string pv_info_lines(const Position& pos, int depth, Value alpha, Value beta, const PvInfoContext& ctx) {
  std::ostringstream out;
  const int count = std::min(ctx.multi_pv, int(ctx.lines.size()));
  const uint64_t nodes = pos.node_count();
  bool first = true;
  for (int i = 0; i < count; ++i) {
    const bool updated = i <= ctx.pv_index;
    if (depth == 1 && !updated) continue;
    const RootMoveLine& line = ctx.lines[i];
    const Value value = updated ? line.score : line.previous_score;
    if (!first) out << "\n";
    first = false;
    out << "info depth " << (updated ? depth : depth - 1) << " seldepth " << ctx.selective_depth << " score "
        << (i == ctx.pv_index ? score_text(value, alpha, beta) : score_text(value)) << " nodes " << nodes
        << " nps " << nodes * 1000 / uint64_t(ctx.elapsed_ms) << " time " << ctx.elapsed_ms << " multipv "
        << i + 1 << " pv";
    for (const Move m : line.pv) {
      if (m == NoMove) break;
      out << " " << move_to_uci(m, pos.is_chess960());
    }
  }
  return out.str();
}
