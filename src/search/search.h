#pragma once

// The recursive alpha-beta search and the quiescence search below it. Both
// come in copies specialised at compile time by node kind (and, for the
// quiescence search, by whether the side to move is in check).

#include <cstdint>

#include "board/types.h"

class Position;
class SearchWorker;
struct SplitPoint;

enum NodeKind : int { KindRoot = 0, KindPV = 1, KindNonPV = 2 };

// One ply of a thread's search stack. The rules read two frames back and write
// two frames ahead, so a stack has two spare frames on each side of the root.
struct PlyFrame {
  SplitPoint* split_point;
  int ply;
  Move current_move;
  Move excluded_move;
  Move killers[2];
  Depth reduction;
  Value static_eval;
  int skip_null_move;
};

// Frames a search stack holds: the plies of the search and the spares around them.
constexpr int PlyFrameCount = MaxPly + 6;

// [PV node][improving][depth in plies][move number], in depth units.
extern int8_t ReductionTable[2][2][64][64];
// [improving][depth in depth units]: quiet moves tried before move-count pruning.
extern int32_t MoveCountLimits[2][32];

void init_search_tables();

// Fail-soft principal-variation search. For KindNonPV beta must be alpha + 1.
// Runs as worker, whose root_search is set, on the worker's own thread.
// SplitMode runs the move loop of a node whose moves several threads share.
template <NodeKind Kind, bool SplitMode = false>
Value search(SearchWorker& worker, Position& pos, PlyFrame* ss, Value alpha, Value beta, Depth depth,
             bool cut_node);

template <bool PvNode, bool InCheck>
Value quiescence(SearchWorker& worker, Position& pos, PlyFrame* ss, Value alpha, Value beta, Depth depth);

// Null-move threat tests: did the previous move m1 make the threat m2
// possible, and does move m of the side to move answer the threat?
bool move_enables_threat(const Position& pos, Move m1, Move m2);
bool move_meets_threat(const Position& pos, Move m, Move threat);
