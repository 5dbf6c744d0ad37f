#pragma once

// Split points and the search's side of a search thread. A node whose
// remaining moves several threads share is published on its owner's stack of
// split points; the threads that help (recruited by a SplitHost, the worker
// pool, when the node is split, or joining it later when they fall idle)
// search its moves with the owner until every one has left. Lock order
// everywhere: the host's lock, then a split point's lock, then a thread's own
// lock.

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

#include "base/locks.h"
#include "base/relaxed_access.h"
#include "board/types.h"
#include "eval/eval_tables.h"
#include "search/search.h"

class Position;
class MoveOrderer;
class SearchWorker;
struct RootSearch;

constexpr int MaxSplitPointsPerThread = 8;

// Master switch of parallel search: false makes every thread search alone
// (helpers stay idle) without changing anything else.
constexpr bool SplittingEnabled = true;

// The fields up to `parent` are written once by the owner before the node is
// shared; the rest only under `lock`. worker_mask and alpha are also read
// without the lock (a stale value only costs a re-test or a wider window), and
// cutoff is read without it along the parent chain. Threads looking for a split
// point to join read owner, parent, cutoff, worker_mask and open_depth without
// the lock, and test again under it before they join.
//
// Three cache lines, by who touches them: the node's fixed facts; the fields
// read all the time by other threads but seldom written (cutoff after every
// move below the node, worker_mask by a waiting owner and by recruiters, the
// line idle threads scan); and the lock with what it guards, written for every
// move handed out. Together they would make every move handed out here a cache
// miss for every thread below.
struct alignas(64) SplitPoint {
  Position* position = nullptr;
  PlyFrame* frame = nullptr;
  // A slot only ever has its own thread as owner.
  SharedValue<SearchWorker*> owner = nullptr;
  Depth depth = 0;
  Value beta = 0;
  int node_kind = KindNonPV;
  Move threat_move = NoMove;
  bool cut_node = false;
  MoveOrderer* orderer = nullptr;
  SharedValue<SplitPoint*> parent = nullptr;

  alignas(64) SharedValue<bool> cutoff = false;
  SharedValue<uint64_t> worker_mask = 0;
  // The node's depth while an idle thread may still join (the split has
  // helpers and no thread has yet run out of moves or stopped here), else 0.
  SharedValue<Depth> open_depth = 0;

  alignas(64) Lock lock;
  uint64_t node_count = 0;
  SharedValue<Value> alpha = 0;
  Value best_value = 0;
  Move best_move = NoMove;
  int move_count = 0;
};

inline uint64_t thread_bit(int thread_index) { return uint64_t(1) << thread_index; }

// What a split asks of the threads that may help: the worker pool implements
// it. A worker without a pool has one whose helpers never come.
class SplitHost {
 public:
  // Depth from which a node may share its moves.
  Depth min_split_depth() const { return min_split_depth_; }
  // Whether an idle thread may help at a split point of owner now.
  virtual bool helper_available(const SearchWorker& owner) const = 0;
  // Shares sp, filled in by owner, with idle threads: pushes it on owner's
  // stack, recruits, works at it with them until all have left and pops it.
  // Returns how many threads helped.
  virtual int offer_split(SearchWorker& owner, SplitPoint& sp) = 0;
  // The last helper has left a split point of owner (under its lock): the
  // owner, which may sleep while it waits, is to be woken.
  virtual void split_point_finished(SearchWorker& owner) = 0;

 protected:
  ~SplitHost() = default;
  Depth min_split_depth_ = 4 * OnePly;
};

// The search's state of one thread: its stack of split points and mailbox,
// the search it works for, its evaluation caches, and what the timer and the
// report read. Aligned so that no two threads' fields share a cache line.
class alignas(64) SearchWorker {
 public:
  // Without a host the worker searches alone.
  explicit SearchWorker(int index);
  SearchWorker(int index, SplitHost& host);
  SearchWorker(const SearchWorker&) = delete;
  SearchWorker& operator=(const SearchWorker&) = delete;
  ~SearchWorker();

  // A split point up the chain of this worker's active one has a cutoff.
  bool cutoff_signalled() const;
  EvalTables* eval_tables() const { return eval_tables_.get(); }

  // The host's part of a split, under its lock and sp's: sp becomes the
  // worker's top split point, and after the split the worker returns to the
  // node (taking the nodes its helpers searched).
  void push_split_point(SplitPoint& sp);
  void pop_split_point(SplitPoint& sp);

  SplitHost& host;
  SplitPoint split_points[MaxSplitPointsPerThread];

  // The thread's mailbox, the one line an idle thread polls: "work for you"
  // (searching, with the split point to join) and "your split point is
  // finished". Others write it only when they recruit the thread or leave its
  // split point; recruiters read it with the size of its stack.
  //
  // Sequentially consistent, not relaxed: clearing it hands the thread's split
  // fields over to the next recruiter, which tests it under the host's lock.
  alignas(64) std::atomic<bool> searching = false;
  // Set by the thread that leaves this thread's top split point last; cleared
  // when a split point is pushed or popped. Polled instead of the split point's
  // worker_mask, which the threads searching below read at every node.
  SharedValue<bool> top_split_point_finished = false;
  const int thread_index;
  SplitPoint* active_split_point = nullptr;
  SharedValue<int> split_point_count = 0;

  // Written by the thread itself as it searches; read by the timer and the
  // report, so kept off the mailbox.
  alignas(64) SharedValue<Position*> active_position = nullptr;
  SharedValue<int> max_ply = 0;
  // The search this worker works for: set by the pool for the main thread when
  // a search starts, and by a helper itself when it joins a split point (where
  // a helper reads its owner's, which the owner may rewrite as it helps too).
  SharedValue<RootSearch*> root_search = nullptr;

 private:
  std::unique_ptr<EvalTables> eval_tables_;
};

// can_join of the split rules: may worker t be recruited for a split point of owner?
bool can_join(const SearchWorker& t, const SearchWorker& owner);

// Late join: an idle worker t takes a share of a running split point instead
// of waiting to be recruited. sp qualifies while it is open (open_depth), not
// cut off, on its owner's stack, worked at by fewer than max_threads threads,
// and, when t owns split points (it waits at its top one), below t's top one.
//
// The split point t may join with the most work left (the greatest depth) among
// those of the workers (t itself excepted), as far as can be seen without
// locks; nullptr if none.
SplitPoint* split_point_to_join(const SearchWorker& t, std::span<SearchWorker* const> workers,
                                int max_threads);
// Joins t to sp if sp still qualifies: sp's bit for t, t's active split point
// and "searching" are set as a recruiter sets them, and t then searches at sp
// as a recruited helper does. Called under the host's lock, as recruiting is.
bool join_split_point(SearchWorker& t, SplitPoint& sp, int max_threads);

// Shares the remaining moves of the node at ss (already searched: move_count
// moves, with best_value and best_move) with idle threads, and returns once all
// have left. best_value and best_move then hold the results of every thread;
// alpha is not returned. Returns how many threads helped (0: none was free, the
// results are unchanged and the node goes on alone).
int split(SearchWorker& owner, Position& pos, PlyFrame* ss, Value alpha, Value beta, Value& best_value,
          Move& best_move, Depth depth, Move threat_move, int move_count, MoveOrderer& orderer, NodeKind kind,
          bool cut_node);

// A helper's part: worker, recruited for sp, searches its moves on a copy of
// the owner's position and frames, then leaves it (waking the owner through
// the host when it is the last to leave).
void search_at_split_point(SearchWorker& worker, SplitPoint& sp);
