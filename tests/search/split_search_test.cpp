#include "search/split_search.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "eval/eval_tables.h"
#include "search/move_order.h"
#include "search/search.h"
#include "search/transposition.h"
#include "threads/pool.h"
#include "threads/pool_fixture.h"

namespace {

// Splits a node of the start position directly, with the main thread object as
// owner and the test thread running its part. Idle threads poll instead of
// sleeping meanwhile, so that the main thread's own (sleeping) idle loop is
// never woken and cannot take a notification meant for the owner.
class SplitTest : public PoolSuite<4> {
 protected:
  void SetUp() override {
    // The helpers work for the owner's search: an empty one, since a stop left
    // by an earlier search would end every helper at once.
    worker_pool.main()->root_search = &root_;
    pos_.set_fen(StartFen, false, worker_pool.main()->eval_tables());
    ss_->ply = 1;
    (ss_ - 1)->current_move = NullMove;
    for (PlyFrame& f : stack_) f.static_eval = ValueNone;
  }

  void TearDown() override {
    if (MainSearchThread* main = worker_pool.main()) main->root_search = worker_pool.current_search();
  }

  // The node at ss_ as split() is given it, after move_count moves searched.
  struct Node {
    Value alpha, beta;
    Depth depth;
    NodeKind kind = KindNonPV;
    Move threat = NoMove;
    int move_count = 1;
  };

  int split_node(MoveOrderer& mp, Value alpha, Value& best_value, Move& best_move, Depth depth) {
    return split_at(mp, Node{alpha, alpha + 1, depth}, best_value, best_move);
  }

  int split_at(MoveOrderer& mp, const Node& node, Value& best_value, Move& best_move) {
    SearchThread& owner = *worker_pool.main();
    owner.searching = true;
    worker_pool.idle_sleep = false;
    const int helpers = split(owner, pos_, ss_, node.alpha, node.beta, best_value, best_move, node.depth,
                              node.threat, node.move_count, mp, node.kind, false);
    worker_pool.idle_sleep = true;
    owner.searching = false;
    EXPECT_EQ(owner.split_point_count, 0);
    EXPECT_EQ(owner.active_split_point, nullptr);
    // For the running node count: the owner searches on at the node, and the
    // helpers, gone, publish no position.
    EXPECT_EQ(owner.active_position, &pos_);
    for (const auto& t : worker_pool.threads) {
      if (t.get() == &owner) continue;
      EXPECT_EQ(t->active_position, nullptr) << t->thread_index;
    }
    return helpers;
  }

  RootSearch root_;
  Position pos_;
  PlyFrame stack_[PlyFrameCount] = {};
  PlyFrame* const ss_ = stack_ + 2;
  const Move no_counters_[2] = {NoMove, NoMove};
};

TEST_F(SplitTest, RecruitmentIsLimitedByPoolAndThreadsPerSplitPoint) {
  // A node whose moves are all taken: the helpers leave at once and the owner's
  // results come back unchanged, so only the recruitment shows.
  MoveOrderer mp(pos_, NoMove, 10, history_table, no_counters_, ss_->killers);
  while (mp.next_move() != NoMove) {
  }
  const Move searched = uci_to_move(pos_, std::string("e2e4"));
  struct Case {
    int threads, per_split_point, helpers;
  };
  for (const Case c : {Case{8, 4, 3}, Case{8, 8, 7}, Case{3, 5, 2}, Case{1, 5, 0}}) {
    worker_pool.read_thread_options(ThreadOptions{c.threads, 0, c.per_split_point});
    Value best_value = 37;
    Move best_move = searched;
    EXPECT_EQ(split_node(mp, 10, best_value, best_move, 10), c.helpers)
        << c.threads << " " << c.per_split_point;
    EXPECT_EQ(best_value, 37);
    EXPECT_EQ(best_move, searched);
    EXPECT_EQ(pos_.node_count(), 0u);  // nobody searched a node
  }
}

TEST_F(SplitTest, CutoffStopsTheOtherThreadsAfterTheirCurrentMove) {
  // Every move fails high against this window: the first thread to finish a
  // move sets the cutoff, each other one stops after the move it holds, so
  // most of the twenty moves are never handed out.
  worker_pool.read_thread_options(ThreadOptions{4, 0, 5});
  MoveOrderer mp(pos_, NoMove, 10, history_table, no_counters_, ss_->killers);
  const Move first = mp.next_move();
  Value best_value = -ValueInfinite;
  Move best_move = NoMove;
  const Value alpha = -ValueKnownWin;
  EXPECT_EQ(split_node(mp, alpha, best_value, best_move, 10), 3);
  EXPECT_GT(best_value, alpha);
  EXPECT_TRUE(LegalMoveList(pos_).contains(best_move));
  EXPECT_NE(best_move, first);  // the owner had only searched (and not scored) the first move
  int left = 0;
  while (mp.next_move() != NoMove) ++left;
  EXPECT_GE(left, 20 - 1 - 4);
}

TEST_F(SplitTest, CutoffIsSeenFromEverySplitPointBelow) {
  SplitPoint outer, middle, inner, sibling;
  middle.parent = &outer;
  inner.parent = &middle;
  sibling.parent = &outer;
  SearchWorker t(5);  // only its split-point fields are used
  t.active_split_point = &inner;
  EXPECT_FALSE(t.cutoff_signalled());
  middle.cutoff = true;
  EXPECT_TRUE(t.cutoff_signalled());
  t.active_split_point = &sibling;
  EXPECT_FALSE(t.cutoff_signalled());  // a cutoff in a sibling subtree does not stop it
  outer.cutoff = true;
  EXPECT_TRUE(t.cutoff_signalled());
  t.active_split_point = nullptr;
}

// The owner's split-point slot is used again by its next split: the cutoff,
// window and kind of a null-window split that failed high there must not carry
// over, so the next split hands out every move. No move reaches the first
// window; the PV one is raised move by move, where a null-window search would
// cut off at the first move above alpha.
TEST_F(SplitTest, SplitAfterACutoffSearchesEveryMove) {
  worker_pool.read_thread_options(ThreadOptions{4, 0, 5});
  for (const Node next :
       {Node{ValueKnownWin, ValueKnownWin + 1, 6}, Node{-ValueKnownWin, ValueKnownWin, 8, KindPV}}) {
    {
      MoveOrderer mp(pos_, NoMove, 10, history_table, no_counters_, ss_->killers);
      mp.next_move();
      Value best_value = -ValueInfinite;
      Move best_move = NoMove;
      split_node(mp, -ValueKnownWin, best_value, best_move, 10);  // every move fails high
    }
    MoveOrderer mp(pos_, NoMove, next.depth, history_table, no_counters_, ss_->killers);
    mp.next_move();
    Value best_value = -ValueInfinite;
    Move best_move = NoMove;
    EXPECT_EQ(split_at(mp, next, best_value, best_move), 3) << int(next.kind);
    EXPECT_EQ(mp.next_move(), NoMove) << int(next.kind);
    EXPECT_LT(best_value, next.beta) << int(next.kind);
  }
}

// At one ply, quiet moves after the first few are pruned unless they meet the
// threat: here every move is quiet and only the knight's meet the pawn's
// threat. Any searched move beats alpha, so the best move shows whether one
// was searched, and the owner's node count grows by the nodes searched. The
// cases run in the same slot, each after one that would mislead it.
TEST_F(SplitTest, HelpersPruneByTheSplitNodesMoveCountAndThreat) {
  worker_pool.read_thread_options(ThreadOptions{2, 0, 5});
  pos_.set_fen("4k3/8/8/4p3/3N4/8/8/K7 w - - 0 1", false, worker_pool.main()->eval_tables());
  ss_->static_eval = 0;
  const Move threat = encode_move(SqE5, SqD4);
  struct Case {
    int move_count;
    Move threat;
    bool searched;
  };
  for (const Case c : {Case{20, threat, true}, Case{20, NoMove, false}, Case{0, NoMove, true}}) {
    MoveOrderer mp(pos_, NoMove, 2, history_table, no_counters_, ss_->killers);
    Value best_value = -1000;
    Move best_move = NoMove;
    const uint64_t nodes = pos_.node_count();
    EXPECT_EQ(split_at(mp, Node{-500, -499, 2, KindNonPV, c.threat, c.move_count}, best_value, best_move), 1);
    EXPECT_EQ(best_move != NoMove, c.searched) << c.move_count << " " << int(c.threat);
    EXPECT_EQ(pos_.node_count() > nodes, c.searched) << c.move_count << " " << int(c.threat);
  }
}

// A thread searches the split node at the node's ply, wherever its own stack
// starts: the mate found below counts its plies from the root.
TEST_F(SplitTest, ThreadsSearchTheSplitNodeAtItsPly) {
  worker_pool.read_thread_options(ThreadOptions{4, 0, 5});
  pos_.set_fen("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", false, worker_pool.main()->eval_tables());
  for (int i = 0; i < PlyFrameCount; ++i) stack_[i].ply = i + 3;  // the node at ply 5
  MoveOrderer mp(pos_, NoMove, 2, history_table, no_counters_, ss_->killers);
  Value best_value = -ValueInfinite;
  Move best_move = NoMove;
  EXPECT_EQ(split_node(mp, ValueKnownWin, best_value, best_move, 2), 3);  // only the mate beats alpha
  EXPECT_EQ(best_move, uci_to_move(pos_, std::string("a1a8")));
  EXPECT_EQ(best_value, mate_in(6));
}

// Every thread evaluates in caches of its own: a split never lends a helper the
// caches of the owner's position, which the owner keeps using.
TEST_F(SplitTest, HelpersEvaluateInTheirOwnCaches) {
  worker_pool.read_thread_options(ThreadOptions{4, 0, 5});
  const auto own = std::make_unique<EvalTables>();
  pos_.set_fen(StartFen, false, own.get());
  transposition_table.clear();  // entries of earlier splits would spare the helpers every evaluation
  const auto contents = [](const HashSlots& s) { return std::string(s.base, (s.mask + 1) * s.stride); };
  const std::string pawns = contents(own->pawn_entries), material = contents(own->material_entries);
  MoveOrderer mp(pos_, NoMove, 6, history_table, no_counters_, ss_->killers);
  mp.next_move();
  Value best_value = -ValueInfinite;
  Move best_move = NoMove;
  EXPECT_EQ(split_node(mp, ValueKnownWin, best_value, best_move, 6), 3);
  EXPECT_EQ(mp.next_move(), NoMove);  // every move was searched
  EXPECT_TRUE(contents(own->pawn_entries) == pawns);
  EXPECT_TRUE(contents(own->material_entries) == material);
}

// A split inside another thread's split point (a helper splitting further)
// hands the thread back to the split point it was working at.
TEST_F(SplitTest, NestedSplitReturnsToTheOuterSplitPoint) {
  worker_pool.read_thread_options(ThreadOptions{4, 0, 5});
  SplitPoint outer;
  SearchThread& owner = *worker_pool.main();
  owner.active_split_point = &outer;
  MoveOrderer mp(pos_, NoMove, 10, history_table, no_counters_, ss_->killers);
  mp.next_move();
  Value best_value = -ValueInfinite;
  Move best_move = NoMove;
  owner.searching = true;
  worker_pool.idle_sleep = false;
  split(owner, pos_, ss_, ValueKnownWin, ValueKnownWin + 1, best_value, best_move, 6, NoMove, 1, mp,
        KindNonPV, false);
  worker_pool.idle_sleep = true;
  owner.searching = false;
  EXPECT_EQ(owner.active_split_point, &outer);
  owner.active_split_point = nullptr;
}

// Late join, seen without a pool: an idle worker takes an open split point of
// another worker only while it has room, has not been cut off, is still on its
// owner's stack and its search goes on. Each case changes one fact.
TEST_F(SplitTest, LateJoinTakesOnlyAnOpenSplitPointWithRoom) {
  SearchWorker owner(1), joiner(2);
  RootSearch search;
  owner.root_search = &search;
  SearchWorker* const workers[] = {&owner, &joiner};
  SplitPoint& sp = owner.split_points[0];
  // seen: the look without locks offers it; joins: joining under its lock succeeds.
  struct Case {
    const char* name;
    std::function<void()> change;
    bool seen, joins;
  };
  const Case cases[] = {
      {"open, one place left", [] {}, true, true},
      {"closed", [&] { sp.open_depth = 0; }, false, false},
      {"cut off", [&] { sp.cutoff = true; }, false, false},
      {"full", [&] { sp.worker_mask = sp.worker_mask | thread_bit(4); }, false, false},
      {"every worker gone", [&] { sp.worker_mask = 0; }, false, false},
      {"popped", [&] { owner.split_point_count = 0; }, false, false},
      {"search stopped", [&] { search.signals.stop = true; }, true, false},
      {"recruited meanwhile", [&] { joiner.searching = true; }, true, false},
  };
  for (const Case& c : cases) {
    owner.split_point_count = 1;
    sp.owner = &owner;
    sp.open_depth = 8;
    sp.cutoff = false;
    sp.worker_mask = thread_bit(owner.thread_index) | thread_bit(3);
    search.signals.stop = false;
    joiner.searching = false;
    joiner.active_split_point = nullptr;
    c.change();
    EXPECT_EQ(split_point_to_join(joiner, workers, 3) == &sp, c.seen) << c.name;
    EXPECT_EQ(join_split_point(joiner, sp, 3), c.joins) << c.name;
    if (!c.joins) continue;
    EXPECT_TRUE(joiner.searching) << c.name;
    EXPECT_EQ(joiner.active_split_point, &sp) << c.name;
    EXPECT_TRUE(sp.worker_mask & thread_bit(joiner.thread_index)) << c.name;
  }
  joiner.searching = false;
  joiner.active_split_point = nullptr;
}

// The deepest open split point wins; a worker waiting at a split point of its
// own (a master) takes only those below it, however deep the others are.
TEST_F(SplitTest, LateJoinPrefersTheMostWorkAndKeepsAMasterBelowItsSplitPoint) {
  SearchWorker a(1), b(3), joiner(2);
  RootSearch search;
  SearchWorker* const workers[] = {&a, &joiner, &b};
  const auto open = [&](SearchWorker& owner, int index, Depth depth, SplitPoint* parent) {
    SplitPoint& sp = owner.split_points[index];
    sp.owner = &owner;
    sp.parent = parent;
    sp.open_depth = depth;
    sp.worker_mask = thread_bit(owner.thread_index);
    owner.split_point_count = index + 1;
    owner.root_search = &search;
    return &sp;
  };
  SplitPoint* const own = &joiner.split_points[0];
  SplitPoint* const elsewhere = open(a, 0, 24, nullptr);
  SplitPoint* const below = open(b, 0, 20, own);
  SplitPoint* const further_below = open(b, 1, 16, below);
  EXPECT_EQ(split_point_to_join(joiner, workers, 5), elsewhere);  // owns no split point
  joiner.split_point_count = 1;
  EXPECT_EQ(split_point_to_join(joiner, workers, 5), below);
  below->open_depth = 0;
  EXPECT_EQ(split_point_to_join(joiner, workers, 5), further_below);
  EXPECT_FALSE(join_split_point(joiner, *elsewhere, 5));
  EXPECT_TRUE(join_split_point(joiner, *further_below, 5));
  joiner.searching = false;
  joiner.active_split_point = nullptr;
}

// A host that recruits nobody: instead a worker joins each split point as soon
// as it is shared and searches it to its end before the owner begins its part,
// so what the joined worker did, and what it left to the owner, shows.
class JoinFirstHost final : public SplitHost {
 public:
  bool helper_available(const SearchWorker&) const override { return false; }
  int offer_split(SearchWorker& owner, SplitPoint& sp) override {
    {
      std::lock_guard<Lock> guard(sp.lock);
      owner.push_split_point(sp);
      sp.open_depth = sp.depth;
    }
    std::thread([&] {
      joined = join_split_point(joiner, sp, 5);
      if (joined) search_at_split_point(joiner, sp);
    }).join();
    nodes_of_joiner = sp.node_count;
    open_after_joiner = sp.open_depth != 0;
    search_at_split_point(owner, sp);
    std::lock_guard<Lock> guard(sp.lock);
    owner.pop_split_point(sp);
    return joined;
  }
  void split_point_finished(SearchWorker&) override {}

  SearchWorker joiner{1, *this};
  bool joined = false, open_after_joiner = true;
  uint64_t nodes_of_joiner = 0;
};

TEST_F(SplitTest, AJoinedHelperSearchesTheMovesLeftAndItsNodesCount) {
  struct Case {
    const char* name;
    Value alpha;
    int moves_left;  // of the twenty, after the split
  };
  // No move reaches the first window, so the joined worker searches them all;
  // in the second the first move it searches cuts off, and the owner, arriving
  // after the cutoff, searches none.
  for (const Case c : {Case{"all moves", ValueKnownWin, 0}, Case{"cutoff", -ValueKnownWin, 20 - 2}}) {
    JoinFirstHost host;
    SearchWorker owner(0, host);
    owner.root_search = &root_;
    owner.searching = true;
    MoveOrderer mp(pos_, NoMove, 6, history_table, no_counters_, ss_->killers);
    mp.next_move();
    Value best_value = -ValueInfinite;
    Move best_move = NoMove;
    const uint64_t nodes = pos_.node_count();
    EXPECT_EQ(split(owner, pos_, ss_, c.alpha, c.alpha + 1, best_value, best_move, 6, NoMove, 1, mp,
                    KindNonPV, false),
              1)
        << c.name;
    EXPECT_TRUE(host.joined) << c.name;
    EXPECT_FALSE(host.open_after_joiner) << c.name;
    EXPECT_GT(host.nodes_of_joiner, 0u) << c.name;
    EXPECT_EQ(pos_.node_count() - nodes, host.nodes_of_joiner) << c.name;  // the owner searched nothing
    EXPECT_EQ(best_value > c.alpha, c.alpha < 0) << c.name;
    int left = 0;
    while (mp.next_move() != NoMove) ++left;
    EXPECT_EQ(left, c.moves_left) << c.name;
    EXPECT_EQ(owner.split_point_count, 0) << c.name;
  }
}

TEST_F(SplitTest, IdleThreadsCanJoinOnlyTheirHelpers) {
  SearchWorker a(1), b(2);      // workers of no pool: only their split fields are used
  EXPECT_TRUE(can_join(a, b));  // owns no split point
  a.split_point_count = 1;
  a.split_points[0].worker_mask = uint64_t(1) << a.thread_index;
  EXPECT_FALSE(can_join(a, b));
  a.split_points[0].worker_mask = thread_bit(a.thread_index) | thread_bit(b.thread_index);  // b works for a
  EXPECT_TRUE(can_join(a, b));
  a.searching = true;
  EXPECT_FALSE(can_join(a, b));
}

}  // namespace
