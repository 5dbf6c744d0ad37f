#include "search/split_search.h"

#include <cstring>

#include "board/position.h"

namespace {

// The host of a worker that searches alone: nobody ever helps it.
class SoloHost final : public SplitHost {
 public:
  bool helper_available(const SearchWorker&) const override { return false; }
  int offer_split(SearchWorker&, SplitPoint&) override { return 0; }
  void split_point_finished(SearchWorker&) override {}
};

SoloHost solo_host;

template <NodeKind Kind>
void search_split_point(SearchWorker& worker, Position& pos, PlyFrame* ss, SplitPoint& sp) {
  search<Kind, true>(worker, pos, ss, sp.alpha, sp.beta, sp.depth, sp.cut_node);
}

}  // namespace

SearchWorker::SearchWorker(int index) : SearchWorker(index, solo_host) {}

SearchWorker::SearchWorker(int index, SplitHost& split_host)
    : host(split_host), thread_index(index), eval_tables_(std::make_unique<EvalTables>()) {}

SearchWorker::~SearchWorker() = default;

bool SearchWorker::cutoff_signalled() const {
  for (const SplitPoint* sp = active_split_point; sp; sp = sp->parent)
    if (sp->cutoff) return true;
  return false;
}

void SearchWorker::push_split_point(SplitPoint& sp) {
  split_point_count = split_point_count + 1;
  top_split_point_finished = false;
  active_split_point = &sp;
  active_position = nullptr;
}

void SearchWorker::pop_split_point(SplitPoint& sp) {
  searching = true;
  split_point_count = split_point_count - 1;
  // The split point below can only finish once the owner has left it.
  top_split_point_finished = false;
  active_split_point = sp.parent;
  active_position = sp.position;
  sp.position->set_node_count(sp.position->node_count() + sp.node_count);
}

bool can_join(const SearchWorker& t, const SearchWorker& owner) {
  if (t.searching) return false;
  const int count = t.split_point_count;  // read once: it is the index below
  if (!count) return true;
  // Only help at split points of threads that work at our own top split point.
  return (t.split_points[count - 1].worker_mask & thread_bit(owner.thread_index)) != 0;
}

int split(SearchWorker& owner, Position& pos, PlyFrame* ss, Value alpha, Value beta, Value& best_value,
          Move& best_move, Depth depth, Move threat_move, int move_count, MoveOrderer& orderer, NodeKind kind,
          bool cut_node) {
  // Nobody else reads this slot before it is counted on the stack.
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

  const int helpers = owner.host.offer_split(owner, sp);
  // Popped: the slot is the owner's alone again.
  best_move = sp.best_move;
  best_value = sp.best_value;
  return helpers;
}

void search_at_split_point(SearchWorker& worker, SplitPoint& sp) {
  worker.root_search = sp.owner->root_search;

  PlyFrame stack[PlyFrameCount];
  PlyFrame* const ss = stack + 2;
  Position pos(*sp.position);
  pos.set_eval_tables(worker.eval_tables());
  std::memcpy(ss - 2, sp.frame - 2, 5 * sizeof(PlyFrame));
  ss->split_point = &sp;

  // Held explicitly: the split-mode search releases it while it searches a
  // move, and after the final unlock sp belongs to its owner again.
  sp.lock.lock();
  worker.active_position = &pos;
  switch (sp.node_kind) {
    case KindRoot:
      search_split_point<KindRoot>(worker, pos, ss, sp);
      break;
    case KindPV:
      search_split_point<KindPV>(worker, pos, ss, sp);
      break;
    default:
      search_split_point<KindNonPV>(worker, pos, ss, sp);
      break;
  }
  worker.searching = false;
  worker.active_position = nullptr;
  sp.worker_mask = sp.worker_mask & ~thread_bit(worker.thread_index);
  if (!sp.worker_mask) sp.owner->top_split_point_finished = true;
  sp.node_count += pos.node_count();
  // The owner may be asleep waiting for its split point to finish.
  if (&worker != sp.owner && !sp.worker_mask) worker.host.split_point_finished(*sp.owner);
  sp.lock.unlock();  // from here on sp belongs to its owner again
}
