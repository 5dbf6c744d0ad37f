/*
 * Turns search results into UCI protocol lines and writes them out. Free functions build each line
 * as a string without a final end of line and do no output themselves. The reporter's methods pass
 * their arguments to these builders and hand the finished text to write_block. Score and
 * win-chance texts are built separately, so that iteration lines and the answer for a position
 * without legal moves share one format.
 */
#include "shell/uci_report.h"

#include <sstream>

#include "base/output_lock.h"
#include "board/notation.h"
#include "search/score.h"

std::string wdl_text(const WinChances& c) {
  return "wdl " + std::to_string(c.win) + " " + std::to_string(c.draw) + " " + std::to_string(c.loss);
}

std::string score_text(Value value, ScoreBound bound) {
  std::string text;
  // Mate scores are told apart first, since they are reported as a count of moves, not in
  // centipawns.
  if (!is_mate_score(value))
    text = "cp " + std::to_string(centipawns(value));
  else
    text = "mate " + std::to_string(mate_moves(value));
  if (bound == ScoreBound::Lower)
    text += " lowerbound";
  else if (bound == ScoreBound::Upper)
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
  // Testing best as well keeps a ponder move from following "bestmove (none)".
  if (best != NoMove && ponder != NoMove) text += " ponder " + move_to_uci(ponder, chess960);
  return text;
}

std::string no_legal_moves_line(bool in_check, bool show_wdl) {
  // Appended rather than prefixed: GCC 12 warns wrongly at link time about inserting in front.
  std::string text = "info depth 0 score ";
  // The bound defaults to Exact, so no suffix follows: in check the line reads "score mate 0",
  // otherwise "score cp 0".
  text += score_text(in_check ? -ValueMate : ValueDraw);
  // The game is over: mated is lost, stalemate drawn, whatever the model would say of cp 0.
  if (show_wdl) text += " " + wdl_text(in_check ? WinChances{0, 0, 1000} : WinChances{0, 1000, 0});
  return text;
}

std::string pv_info_lines(const IterationReport& report) {
  std::ostringstream out;
  for (const ReportedLine& line : report.lines) {
    // True from the second line on, so line ends stand only between lines; a report without lines
    // gives an empty string.
    if (out.tellp() > 0) out << "\n";
    out << "info depth " << line.depth << " seldepth " << report.selective_depth << " score "
        << score_text(line.score, line.bound);
    if (report.show_wdl) out << " " << wdl_text(line.wdl);
    // elapsed_ms must be above zero, as it is the divisor. Multiplying first keeps the precision:
    // 50000 nodes in 20 ms give 50000 * 1000 / 20 = 2500000. Nodes and time belong to the whole
    // report, so each of its lines repeats them.
    out << " nodes " << report.nodes << " nps " << report.nodes * 1000 / uint64_t(report.elapsed_ms)
        << " time " << report.elapsed_ms << " multipv " << line.multipv << " pv";
    for (const Move m : line.pv) out << " " << move_to_uci(m, report.chess960);
  }
  return out.str();
}

void UciReporter::current_move(int depth, Move move, int move_number, bool chess960) {
  write_block(current_move_line(depth, move, move_number, chess960));
}

void UciReporter::iteration(const IterationReport& report) {
  // All lines go out in a single block, so other output cannot come between the lines of one
  // iteration.
  const std::string lines = pv_info_lines(report);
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
  // Built on the first call, which the language makes safe from several threads, and shared by
  // every later caller.
  static UciReporter reporter;
  return reporter;
}
