#include "threads/split_point.h"

#include "board/position.h"
#include "threads/pool.h"
#include "threads/search_thread.h"

namespace {

// Takes idle threads for sp while pool_lock and sp.lock are held; the owner
// counts towards the limit of threads per split point.
int recruit(SplitPoint& sp, SearchThread& owner) {
  int helpers = 0;
  while (helpers + 1 < worker_pool.max_threads_per_split_point) {
    SearchThread* t = worker_pool.available_thread(&owner);
    if (!t) break;
    sp.worker_mask = sp.worker_mask | thread_bit(t->thread_index);
    t->active_split_point = &sp;
    t->searching = true;  // before pool_lock is released: nobody else can take t
    t->notify();
    ++helpers;
  }
  return helpers;
}

}  // namespace

int split(SearchThread& owner, Position& pos, PlyFrame* ss, Value alpha, Value beta, Value& best_value,
          Move& best_move, Depth depth, Move threat_move, int move_count, MoveOrderer& orderer, NodeKind kind,
          bool cut_node) {
  // Nobody else reads this slot before it is counted on the stack below.
  SplitPoint& sp = owner.split_points[int(owner.split_point_count)];
  sp.position = &pos;
  sp.frame = ss;
  sp.owner = &owner;
  sp.depth = depth;
  sp.beta = beta;
  sp.node_kind = kind;
  sp.threat_move = threat_move;
  sp.cut_node = cut_node;
  sp.orderer = &orderer;
  sp.parent = owner.active_split_point;
  sp.worker_mask = thread_bit(owner.thread_index);
  sp.node_count = 0;
  sp.alpha = alpha;
  sp.best_value = best_value;
  sp.best_move = best_move;
  sp.move_count = move_count;
  sp.cutoff = false;

  std::unique_lock<Lock> pool_guard(worker_pool.pool_lock);
  std::unique_lock<Lock> split_guard(sp.lock);
  owner.split_point_count = owner.split_point_count + 1;
  owner.top_split_point_finished = false;
  owner.active_split_point = &sp;
  owner.active_position = nullptr;

  const int helpers = recruit(sp, owner);
  if (helpers) {
    split_guard.unlock();
    pool_guard.unlock();
    owner.work_at_split_points();  // returns when every thread has left sp
    pool_guard.lock();
    split_guard.lock();
  }

  owner.searching = true;
  owner.split_point_count = owner.split_point_count - 1;
  // The split point below can only finish once the owner has left it.
  owner.top_split_point_finished = false;
  owner.active_split_point = sp.parent;
  owner.active_position = &pos;
  pos.set_node_count(pos.node_count() + sp.node_count);
  best_move = sp.best_move;
  best_value = sp.best_value;
  return helpers;
}
