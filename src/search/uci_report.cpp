/*
 * Builds the text lines the engine sends during and after a search and hands them to write_block.
 * The free functions return plain strings without a final end of line, and the UciReporter methods
 * pass these on, so the wording can be checked without any output. Scores go through score_text,
 * which chooses between centipawns and moves to mate; pv_info_lines combines it with the win
 * chances, the counters and the moves of a variation.
 */
#include "search/uci_report.h"

#include <algorithm>
#include <sstream>

#include "base/output_lock.h"
#include "board/notation.h"
#include "board/position.h"
#include "search/win_chances.h"

bool is_mate_score(Value value) { return value <= -MateThreshold || value >= MateThreshold; }
int centipawns(Value value) { return value * 100 / PawnValueMg; }
// A side that is mated on the spot has -ValueMate and gets 0, and -ValueMate + 4 gives -2. The
// result for a losing side is thus 0 or negative.
int mate_moves(Value value) { return value > 0 ? (ValueInfinite - value) / 2 : (-ValueMate - value) / 2; }

namespace {

std::string wdl_text(const WinChances& c) {
  return "wdl " + std::to_string(c.win) + " " + std::to_string(c.draw) + " " + std::to_string(c.loss);
}

}  // namespace

// With the default bounds, a score strictly inside the infinite window gets no suffix; callers
// pass a real window only for a line whose score may be a bound.
std::string score_text(Value value, Value alpha, Value beta) {
  std::string text;
  if (!is_mate_score(value))
    text = "cp " + std::to_string(centipawns(value));
  else
    text = "mate " + std::to_string(mate_moves(value));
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
  // Without a best move the ponder move is dropped too, since it would answer a move that is not
  // there.
  if (best != NoMove && ponder != NoMove) text += " ponder " + move_to_uci(ponder, chess960);
  return text;
}

std::string no_legal_moves_line(bool in_check, bool show_wdl) {
  // Appended rather than prefixed: GCC 12 warns wrongly at link time about inserting in front.
  std::string text = "info depth 0 score ";
  text += score_text(in_check ? -ValueMate : ValueDraw);
  // The game is over: mated is lost, stalemate drawn, whatever the model would say of cp 0.
  if (show_wdl) text += " " + wdl_text(in_check ? WinChances{0, 0, 1000} : WinChances{0, 1000, 0});
  return text;
}

std::string wdl_text(Value value, const Position& pos) {
  // Mate scores skip the model: their centipawn value would mean nothing to it, and the result is
  // already certain.
  if (is_mate_score(value)) return wdl_text(value > 0 ? WinChances{1000, 0, 0} : WinChances{0, 0, 1000});
  return wdl_text(win_chances(centipawns(value), win_model_phase(pos)));
}

namespace {

// The infinite bound means no move of the line has been scored yet.
bool is_searched(Value value) { return value > -ValueInfinite && value < ValueInfinite; }

// The moves end at the first NoMove or at the end of the list, whichever comes first.
void append_pv(std::ostream& out, const RootMoveLine& line, bool chess960) {
  for (const Move m : line.pv) {
    if (m == NoMove) break;
    out << " " << move_to_uci(m, chess960);
  }
}

}  // namespace

std::string pv_info_lines(const Position& pos, int depth, Value alpha, Value beta, const PvInfoContext& ctx) {
  std::ostringstream out;
  // The root may have fewer moves than the number of variations asked for.
  const int count = std::min(ctx.multi_pv, int(ctx.lines.size()));
  const uint64_t nodes = pos.node_count();
  for (int i = 0; i < count; ++i) {
    const RootMoveLine& line = ctx.lines[i];
    // A line stopped before any of its moves was scored shows the previous iteration.
    const bool updated = i <= ctx.pv_index && is_searched(line.score);
    const Value value = updated ? line.score : line.previous_score;
    // At depth 1 there is no earlier iteration to fall back on. At greater depths a line is
    // dropped if the value chosen above is still infinite.
    if ((depth == 1 && !updated) || !is_searched(value)) continue;
    // Tests what has been written and not i, because the first lines may have been skipped.
    if (out.tellp() > 0) out << "\n";
    // A line from the previous iteration is labelled with that iteration's depth. Only the
    // variation now being searched is compared with alpha and beta, as the window belongs to it
    // alone.
    out << "info depth " << (updated ? depth : depth - 1) << " seldepth " << ctx.selective_depth << " score "
        << (updated && i == ctx.pv_index ? score_text(value, alpha, beta) : score_text(value));
    if (ctx.show_wdl) out << " " << wdl_text(value, pos);
    // The context's time includes 1 ms on top, which keeps this division from meeting 0 at the
    // very start. 10000 nodes in 501 ms are reported as 19960 per second.
    out << " nodes " << nodes << " nps " << nodes * 1000 / uint64_t(ctx.elapsed_ms) << " time "
        << ctx.elapsed_ms << " multipv " << i + 1 << " pv";
    append_pv(out, line, pos.is_chess960());
  }
  return out.str();
}

void UciReporter::current_move(int depth, Move move, int move_number, bool chess960) {
  write_block(current_move_line(depth, move, move_number, chess960));
}

void UciReporter::iteration(const Position& pos, int depth, Value alpha, Value beta,
                            const PvInfoContext& context) {
  const std::string lines = pv_info_lines(pos, depth, alpha, beta, context);
  if (!lines.empty()) write_block(lines);  // a stop before any score leaves nothing to report
}

void UciReporter::no_legal_moves(bool in_check, bool show_wdl) {
  write_block(no_legal_moves_line(in_check, show_wdl));
}

void UciReporter::final_count(uint64_t nodes, int64_t elapsed_ms) {
  write_block(final_count_line(nodes, elapsed_ms));
}

void UciReporter::best_move(Move best, Move ponder, bool chess960) {
  write_block(best_move_line(best, ponder, chess960));
}

SearchReporter& uci_reporter() {
  // Created on the first call, which the language makes safe between threads, and kept until the
  // program ends, so callers may hold the reference.
  static UciReporter reporter;
  return reporter;
}
