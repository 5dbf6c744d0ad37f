#include "search/split_search.h"

#include <bit>
#include <cstring>

#include "board/position.h"
#include "search/root_search.h"

namespace {

// Every split point of a search on one parent chain, at most.
constexpr int MaxSplitChain = 64 * MaxSplitPointsPerThread;

// The split point a worker waits at while it owns any: the top of its stack.
const SplitPoint* top_split_point(const SearchWorker& t) {
  const int count = t.split_point_count;
  return count ? &t.split_points[count - 1] : nullptr;
}

// Whether own is on sp's parent chain. Under the host's lock the chain is
// exact; read without it, a stale chain through reused slots could even be
// circular, hence the bound.
bool lies_below(const SplitPoint& sp, const SplitPoint& own) {
  const SplitPoint* p = sp.parent;
  for (int steps = 0; p && steps < MaxSplitChain; ++steps, p = p->parent)
    if (p == &own) return true;
  return false;
}

// The rules of late join that need neither the owner's stack nor the lock.
bool open_to(const SearchWorker& t, const SplitPoint& sp, int max_threads) {
  if (!sp.open_depth || sp.cutoff) return false;
  const uint64_t mask = sp.worker_mask;
  if (!mask || (mask & thread_bit(t.thread_index)) || std::popcount(mask) >= max_threads) return false;
  const SplitPoint* own = top_split_point(t);
  return !own || lies_below(sp, *own);
}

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

SplitPoint* split_point_to_join(const SearchWorker& t, std::span<SearchWorker* const> workers,
                                int max_threads) {
  SplitPoint* best = nullptr;
  Depth best_depth = 0;
  for (SearchWorker* u : workers) {
    if (u == &t) continue;
    const int count = u->split_point_count;
    for (int i = 0; i < count; ++i) {
      SplitPoint& sp = u->split_points[i];
      const Depth depth = sp.open_depth;
      if (depth > best_depth && open_to(t, sp, max_threads)) {
        best = &sp;
        best_depth = depth;
      }
    }
  }
  return best;
}

bool join_split_point(SearchWorker& t, SplitPoint& sp, int max_threads) {
  if (t.searching) return false;  // recruited meanwhile
  // Only a slot on its owner's stack is a split point: the owner refills the
  // others without any lock.
  const SearchWorker* const owner = sp.owner;
  if (!owner || &sp - owner->split_points >= owner->split_point_count) return false;
  std::lock_guard<Lock> guard(sp.lock);
  const RootSearch* search = owner->root_search;
  if (!open_to(t, sp, max_threads) || !search || search->signals.stop) return false;
  sp.worker_mask = sp.worker_mask | thread_bit(t.thread_index);
  t.active_split_point = &sp;
  t.searching = true;
  return true;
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
  SearchWorker& owner = *sp.owner.load();
  worker.root_search = owner.root_search;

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
  // A thread that arrives after a cutoff here or above has nothing to do.
  if (!worker.cutoff_signalled()) {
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
  }
  // Out of moves, cut off or stopped: whoever comes next would only leave again.
  sp.open_depth = 0;
  worker.searching = false;
  worker.active_position = nullptr;
  sp.worker_mask = sp.worker_mask & ~thread_bit(worker.thread_index);
  if (!sp.worker_mask) owner.top_split_point_finished = true;
  sp.node_count += pos.node_count();
  // The owner may be asleep waiting for its split point to finish.
  if (&worker != &owner && !sp.worker_mask) worker.host.split_point_finished(owner);
  sp.lock.unlock();  // from here on sp belongs to its owner again
}
