#pragma once

// Move ordering: the statistics the search keeps about quiet moves, and the
// staged MoveOrderer that hands out a node's moves lazily, best guesses first.

#include "base/relaxed_access.h"
#include "board/position.h"
#include "board/types.h"

// ---------------------------------------------------------------- statistics
// One instance of each table serves every search thread without locks; lost or
// mixed updates are harmless. The root driver zeroes them at every search.
// Each starts on a cache line of its own: they are written at almost every
// node, and must not share a line with tables that are only read.

constexpr int HistoryMax = 2000;

// How often a quiet move of a piece to a square caused a cutoff.
class alignas(64) HistoryTable {
 public:
  int value(Piece pc, Square to) const { return relaxed_load(table_[pc][to]); }
  // Adds bonus; a sum that reaches +-HistoryMax is dropped, not clamped.
  void update(Piece pc, Square to, int bonus);
  void clear();

 private:
  int table_[16][64] = {};
};

// Estimated gain of the static evaluation when a piece moves to a square.
class alignas(64) GainTable {
 public:
  int value(Piece pc, Square to) const { return relaxed_load(table_[pc][to]); }
  // Keeps the larger of gain and the old value minus one (old estimates fade).
  void update(Piece pc, Square to, int gain);
  void clear();

 private:
  int table_[16][64] = {};
};

// Quiet moves that refuted a move of a piece to a square, newest first.
class alignas(64) CounterMoveTable {
 public:
  // The pair (two moves) for the previous move's piece and destination.
  const Move* pair(Piece pc, Square to) const { return table_[pc][to]; }
  void update(Piece pc, Square to, Move m);
  void clear();

 private:
  Move table_[16][64][2] = {};
};

extern HistoryTable history_table;
extern GainTable gain_table;
extern CounterMoveTable counter_move_table;

// Killers of a ply, newest first: a move equal to the first leaves the pair as is.
void update_killers(Move killers[2], Move m);

// After a fail high with quiet best move `best` at remaining `depth`: the killers
// take it, its history gains depth^2, every recorded quiet move but the last one
// recorded loses depth^2, and the counter-move pair of a real previous move takes it.
void update_quiet_statistics(const Position& pos, Move best, Depth depth, const Move* quiets, int quiet_count,
                             Move killers[2], Move previous_move, HistoryTable& history,
                             CounterMoveTable& counter_moves);

// ---------------------------------------------------------------- orderer

// One line per stage sequence.
// clang-format off
enum OrderStage : int {
  StageMainTT, StageGoodCaptures, StageKillers, StageQuietsSorted, StageQuietsRest, StageBadCaptures,
  StageEvasionTT, StageEvasions,
  StageQsChecksTT, StageQsCaptures, StageQsQuietChecks,
  StageQsTT, StageQsCapturesOnly,
  StageProbCutTT, StageProbCutCaptures,
  StageRecaptureStart, StageRecaptures,
  StageStop
};
// clang-format on

// Hands out the pseudo-legal moves of one node, each once, generating them in
// stages so that an early cutoff saves the later generation. Lives on the
// node's stack; not thread-safe (a split point guards it with its lock).
class MoveOrderer {
 public:
  // Main search. counter_moves and killers each point to two moves; they are
  // read when the killer stage starts.
  MoveOrderer(const Position& pos, Move tt_move, Depth depth, const HistoryTable& history,
              const Move* counter_moves, const Move* killers);
  // Quiescence search; the depth chooses checks, captures only or recaptures
  // onto the previous move's destination.
  MoveOrderer(const Position& pos, Move tt_move, Depth depth, const HistoryTable& history,
              Square previous_destination);
  // ProbCut: captures that win more than the piece type the previous move captured.
  MoveOrderer(const Position& pos, Move tt_move, const HistoryTable& history, PieceType captured);

  MoveOrderer(const MoveOrderer&) = delete;
  MoveOrderer& operator=(const MoveOrderer&) = delete;

  // The next move, or NoMove when the node has none left.
  Move next_move();

  OrderStage stage() const { return stage_; }

 private:
  void keep_tt_move_if(bool usable);
  // Out of line: it generates and scores, and inlined it would make every
  // call of next_move save and restore registers it rarely needs.
  [[gnu::noinline]] void advance_stage();
  void score_captures();
  void score_evasions();
  void fill_killer_slots();
  ScoredMove* partition_quiets();
  inline ScoredMove pick_best();

  const Position& pos_;
  const HistoryTable& history_;
  const Move* killers_ = nullptr;
  const Move* counter_moves_ = nullptr;
  Depth depth_ = DepthZero;
  Move tt_move_ = NoMove;
  ScoredMove killer_slots_[4] = {};
  Square recapture_square_ = NoSquare;
  Value capture_threshold_ = 0;
  OrderStage stage_;
  ScoredMove* cur_;
  ScoredMove* end_;
  ScoredMove* end_quiets_;
  ScoredMove* end_bad_captures_;
  ScoredMove moves_[MaxMoves];
};
