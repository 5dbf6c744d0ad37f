#pragma once

// Text of what the engine writes to standard output in protocol terms.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "board/types.h"
#include "search/root_moves.h"
#include "search/search_reporter.h"

class Position;

// A value as the protocol reports it: a mate (moves to mate, negative when
// mated) or centipawns.
bool is_mate_score(Value value);
int centipawns(Value value);
int mate_moves(Value value);

// UCI score: "cp N" or "mate N", with " lowerbound" when value >= beta, else
// " upperbound" when value <= alpha.
std::string score_text(Value value, Value alpha = -ValueInfinite, Value beta = ValueInfinite);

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

// "wdl W D L": the win, draw and loss chances in per mille of a value for the side
// to move of pos; mate scores are certain (1000 0 0 or 0 0 1000).
std::string wdl_text(Value value, const Position& pos);

// What the info lines of an iteration report besides the position: the root
// lines (sorted), the index of the variation being searched, the MultiPV
// option, the selective depth, the search time plus 1 ms and the UCI_ShowWDL option.
struct PvInfoContext {
  const std::vector<RootMoveLine>& lines;
  int pv_index;
  int multi_pv;
  int selective_depth;
  int64_t elapsed_ms;
  bool show_wdl = false;
};

// The info lines of the current iteration, one per printed variation, joined
// by "\n" without a final end of line. Lines past the variation being searched,
// and the one being searched while none of its moves has a score, show the
// previous iteration; at depth 1, or without a previous score, they are left out.
// The infinite bound is never printed as a score. With show_wdl the score (and
// its bound, which clients read as part of it) is followed by wdl_text.
std::string pv_info_lines(const Position& pos, int depth, Value alpha, Value beta,
                          const PvInfoContext& context);

// The reports of a search as protocol text on standard output, each one
// block under the output lock. Holds no state, so one serves every search.
class UciReporter final : public SearchReporter {
 public:
  void current_move(int depth, Move move, int move_number, bool chess960) override;
  void iteration(const Position& pos, int depth, Value alpha, Value beta,
                 const PvInfoContext& context) override;
  void no_legal_moves(bool in_check, bool show_wdl) override;
  void final_count(uint64_t nodes, int64_t elapsed_ms) override;
  void best_move(Move best, Move ponder, bool chess960) override;
};

// The engine's one UCI reporter.
SearchReporter& uci_reporter();
