#pragma once

// Split points: a node whose remaining moves several threads share. The owner
// publishes the node on its stack of split points, recruits idle threads under
// the pool lock, and works at the node with them until every one has left.
// Lock order everywhere: the pool lock, then a split point's lock, then a
// thread's own lock.

#include <cstdint>

#include "base/relaxed_access.h"
#include "board/types.h"
#include "search/search.h"
#include "base/locks.h"

class Position;
class MoveOrderer;
class SearchThread;

constexpr int MaxSplitPointsPerThread = 8;

// Master switch of parallel search: false makes every thread search alone
// (helpers stay idle) without changing anything else.
constexpr bool SplittingEnabled = true;

// The fields up to `parent` are written once by the owner before the node is
// shared; the rest only under `lock`. worker_mask and alpha are also read
// without the lock (a stale value only costs a re-test or a wider window), and
// cutoff is read without it along the parent chain.
//
// Three cache lines, by who touches them: the node's fixed facts; the fields
// read all the time by other threads but seldom written (cutoff after every
// move below the node, worker_mask by a waiting owner and by recruiters); and
// the lock with what it guards, written for every move handed out. Together
// they would make every move handed out here a cache miss for every thread
// below.
struct alignas(64) SplitPoint {
  Position* position = nullptr;
  PlyFrame* frame = nullptr;
  SearchThread* owner = nullptr;
  Depth depth = 0;
  Value beta = 0;
  int node_kind = KindNonPV;
  Move threat_move = NoMove;
  bool cut_node = false;
  MoveOrderer* orderer = nullptr;
  SplitPoint* parent = nullptr;

  alignas(64) SharedValue<bool> cutoff = false;
  SharedValue<uint64_t> worker_mask = 0;

  alignas(64) Lock lock;
  uint64_t node_count = 0;
  SharedValue<Value> alpha = 0;
  Value best_value = 0;
  Move best_move = NoMove;
  int move_count = 0;
};

inline uint64_t thread_bit(int thread_index) { return uint64_t(1) << thread_index; }

// Shares the remaining moves of the node at ss (already searched: move_count
// moves, with best_value and best_move) with idle threads, and returns once all
// have left. best_value and best_move then hold the results of every thread;
// alpha is not returned. Returns how many threads helped (0: none was free, the
// results are unchanged and the node goes on alone).
int split(SearchThread& owner, Position& pos, PlyFrame* ss, Value alpha, Value beta, Value& best_value,
          Move& best_move, Depth depth, Move threat_move, int move_count, MoveOrderer& orderer, NodeKind kind,
          bool cut_node);
