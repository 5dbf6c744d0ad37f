#pragma once

// Text of what the engine writes to standard output in protocol terms.

#include <cstdint>
#include <string>

#include "board/types.h"
#include "search/iteration_report.h"
#include "search/search_reporter.h"
#include "search/win_chances.h"

// UCI score: "cp N" or "mate N", followed by " lowerbound" or " upperbound"
// when the score is only a bound.
std::string score_text(Value value, ScoreBound bound = ScoreBound::Exact);

// "info depth D currmove M currmovenumber N"
std::string current_move_line(int depth, Move move, int move_number, bool chess960);
// "info nodes N time T"; elapsed_ms is the search time plus 1 ms.
std::string final_count_line(uint64_t nodes, int64_t elapsed_ms);
// "bestmove B ponder P", or "bestmove B" alone without a ponder move (NoMove).
// A missing best move (no legal root move) is written "bestmove (none)".
std::string best_move_line(Move best, Move ponder, bool chess960);
// For a root position without legal moves: "info depth 0 score mate 0" when in
// check, else "info depth 0 score cp 0"; with show_wdl, followed by the certain
// result (" wdl 0 0 1000", or " wdl 0 1000 0" for stalemate).
std::string no_legal_moves_line(bool in_check, bool show_wdl = false);

// "wdl W D L", per mille.
std::string wdl_text(const WinChances& chances);

// The info lines of an iteration, one per line of the report, joined by "\n"
// without a final end of line. With show_wdl the score (and its bound, which
// clients read as part of it) is followed by wdl_text.
std::string pv_info_lines(const IterationReport& report);

// The reports of a search as protocol text on standard output, each one
// block under the output lock. Holds no state, so one serves every search.
class UciReporter final : public SearchReporter {
 public:
  void current_move(int depth, Move move, int move_number, bool chess960) override;
  void iteration(const IterationReport& report) override;
  void no_legal_moves(bool in_check, bool show_wdl) override;
  void final_count(uint64_t nodes, int64_t elapsed_ms) override;
  void best_move(Move best, Move ponder, bool chess960) override;
};

// The engine's one UCI reporter.
SearchReporter& uci_reporter();
