#pragma once

// What the search reports of an iteration: the lines it has scored, each with
// its depth, score, bound, chances and moves, for the front end to write out.

#include <cstdint>
#include <vector>

#include "board/types.h"
#include "search/root_moves.h"
#include "search/win_chances.h"

class Position;

// Which side of the aspiration window a score fell out of: it is then only a
// bound on the line's value.
enum class ScoreBound { Exact, Lower, Upper };

// Lower when value >= beta, else Upper when value <= alpha, else Exact.
ScoreBound score_bound(Value value, Value alpha, Value beta);

struct ReportedLine {
  int multipv;  // 1 for the best line
  int depth;    // of the iteration the score comes from
  Value score;
  ScoreBound bound;
  WinChances wdl;  // for the side to move; only with show_wdl
  std::vector<Move> pv;
};

struct IterationReport {
  int depth;  // of the iteration being searched
  int selective_depth;
  uint64_t nodes;
  int64_t elapsed_ms;  // the search time plus 1 ms
  bool show_wdl;
  bool chess960;
  // The last variation of the iteration has been searched within its window.
  bool iteration_done;
  std::vector<ReportedLine> lines;  // the lines to show, best first
};

// What the report of an iteration takes besides the position: the root lines
// (sorted), the index of the variation being searched, the MultiPV option, the
// selective depth, the search time plus 1 ms and the UCI_ShowWDL option.
struct PvInfoContext {
  const std::vector<RootMoveLine>& lines;
  int pv_index;
  int multi_pv;
  int selective_depth;
  int64_t elapsed_ms;
  bool show_wdl = false;
};

// The lines of the current iteration, one per variation shown. Lines past the
// variation being searched, and the one being searched while none of its moves
// has a score, show the previous iteration; at depth 1, or without a previous
// score, they are left out. Only the line being searched takes the window's
// bound, and the infinite bound is never a score.
IterationReport iteration_report(const Position& pos, int depth, Value alpha, Value beta,
                                 const PvInfoContext& context);
