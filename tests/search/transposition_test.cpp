#include "search/transposition.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "board/cache_slots.h"

namespace {

// Keys of one cluster (index c) that differ in their upper 32 bits.
HashKey cluster_key(uint32_t upper, uint32_t cluster) { return (HashKey(upper) << 32) | (cluster * 4); }

void set_generation(TranspositionTable& tt, uint8_t g) {
  while (tt.generation() != g) tt.new_search();
}

int slot_of(const TranspositionTable& tt, HashKey key) {
  const HashEntry* e = tt.probe(key);
  return e ? int(e - tt.first_entry(key)) : -1;
}

}  // namespace

TEST(TranspositionTable, ResizeRoundsDownToPowerOfTwoClusters) {
  TranspositionTable tt;
  struct Case {
    uint64_t mb, clusters;
  };
  for (Case c : {Case{1, 16384}, Case{32, 524288}, Case{100, 1048576}, Case{64, 1048576}}) {
    tt.resize(c.mb);
    EXPECT_EQ(tt.cluster_count(), c.clusters) << c.mb << " MB";
    EXPECT_EQ(uintptr_t(tt.first_entry(0)) % 64, 0u);
  }
}

TEST(TranspositionTable, SameSizeKeepsEntriesNewSizeEmptiesAndClearKeepsGeneration) {
  TranspositionTable tt;
  tt.resize(64);
  const HashKey key = 0x123456789ABCDEF0ull;
  tt.store(key, 50, BoundExact, 8, encode_move(SqE2, SqE4), 12);
  tt.resize(100);  // same cluster count as 64
  ASSERT_NE(tt.probe(key), nullptr);
  EXPECT_EQ(tt.probe(key)->value(), 50);

  tt.resize(1);
  EXPECT_EQ(tt.probe(key), nullptr);

  tt.store(key, 50, BoundExact, 8, NoMove, 12);
  tt.new_search();
  tt.clear();
  EXPECT_EQ(tt.probe(key), nullptr);
  EXPECT_EQ(tt.generation(), 1);
}

TEST(TranspositionTable, StoreWritesEveryFieldAndRefreshUpdatesGeneration) {
  TranspositionTable tt;
  tt.resize(1);
  const HashKey key = cluster_key(0xCAFE, 7);
  tt.store(key, -29990, BoundUpper, DepthNone, encode_move(SqG1, SqF3), ValueNone);
  const HashEntry* e = tt.probe(key);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->key32(), 0xCAFEu);
  EXPECT_EQ(e->move(), encode_move(SqG1, SqF3));
  EXPECT_EQ(e->bound(), BoundUpper);
  EXPECT_EQ(e->value(), -29990);
  EXPECT_EQ(e->depth(), DepthNone);
  EXPECT_EQ(e->static_eval(), ValueNone);
  EXPECT_EQ(e->generation(), 0);

  tt.new_search();
  tt.refresh(tt.probe(key));
  EXPECT_EQ(e->generation(), 1);
  // Another cluster holding the same upper bits is never returned.
  EXPECT_EQ(tt.probe(cluster_key(0xCAFE, 8)), nullptr);
}

TEST(TranspositionTable, StoreWithoutMoveKeepsTheMoveOnlyForTheSamePosition) {
  TranspositionTable tt;
  tt.resize(1);
  const Move m = encode_move(SqD2, SqD4);
  // Fill the cluster, then store the second position again without a move.
  for (uint32_t i = 1; i <= 4; ++i) tt.store(cluster_key(i, 3), 0, BoundLower, 10 + i, m, 0);
  tt.store(cluster_key(2, 3), 5, BoundUpper, 2, NoMove, 0);
  EXPECT_EQ(slot_of(tt, cluster_key(2, 3)), 1);
  EXPECT_EQ(tt.probe(cluster_key(2, 3))->move(), m);
  EXPECT_EQ(tt.probe(cluster_key(2, 3))->depth(), 2);

  // A new position replaces an entry and leaves it without a move.
  tt.new_search();
  tt.store(cluster_key(9, 3), 0, BoundLower, 4, NoMove, 0);
  ASSERT_NE(tt.probe(cluster_key(9, 3)), nullptr);
  EXPECT_EQ(tt.probe(cluster_key(9, 3))->move(), NoMove);
}

TEST(TranspositionTable, ReplacementPrefersOldInexactShallowEntries) {
  struct Slot {
    bool current;
    Bound bound;
    Depth depth;
  };
  struct Case {
    const char* name;
    Slot slots[4];
    int replaced;
  };
  const Case cases[] = {
      {"all current: shallowest, first of equals, bounds ignored",
       {{true, BoundExact, 10}, {true, BoundExact, 4}, {true, BoundUpper, 4}, {true, BoundLower, 8}},
       1},
      {"all old: entry 0 stays the victim unless a later one is inexact and shallower",
       {{false, BoundExact, 4}, {false, BoundLower, 6}, {false, BoundExact, 2}, {false, BoundUpper, 4}},
       0},
      {"all old: moves on to inexact shallower entries",
       {{false, BoundLower, 10}, {false, BoundExact, 4}, {false, BoundUpper, 6}, {false, BoundUpper, 8}},
       2},
      {"current candidate yields to old inexact whatever depth; old never yields to current",
       {{true, BoundLower, 2}, {false, BoundLower, 20}, {true, BoundUpper, 1}, {false, BoundExact, 0}},
       1},
  };
  const uint8_t old_generation = 40, current_generation = 41;
  for (const Case& c : cases) {
    TranspositionTable tt;
    tt.resize(1);
    for (uint32_t i = 0; i < 4; ++i) {
      set_generation(tt, c.slots[i].current ? current_generation : old_generation);
      tt.store(cluster_key(100 + i, 5), 0, c.slots[i].bound, c.slots[i].depth, NoMove, 0);
    }
    set_generation(tt, current_generation);
    tt.store(cluster_key(999, 5), 0, BoundLower, 30, NoMove, 0);
    EXPECT_EQ(slot_of(tt, cluster_key(999, 5)), c.replaced) << c.name;
    EXPECT_EQ(slot_of(tt, cluster_key(100 + c.replaced, 5)), -1) << c.name;
  }
}

TEST(TranspositionTable, GenerationWrapsAfter256Searches) {
  TranspositionTable tt;
  for (int i = 0; i < 255; ++i) tt.new_search();
  EXPECT_EQ(tt.generation(), 255);
  tt.new_search();
  EXPECT_EQ(tt.generation(), 0);
}

TEST(TranspositionTable, MateScoresAreStoredRelativeToTheNode) {
  struct Case {
    Value root_value;
    int ply;
    Value table_value;
  };
  const Case cases[] = {
      {29995, 3, 29998}, {-29995, 3, -29998}, {29900, 1, 29901}, {-29900, 1, -29901},
      {29899, 5, 29899}, {-29899, 5, -29899}, {0, 7, 0},         {1234, 99, 1234},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(value_to_tt(c.root_value, c.ply), c.table_value) << c.root_value << " at ply " << c.ply;
    EXPECT_EQ(value_from_tt(c.table_value, c.ply), c.root_value) << c.root_value << " at ply " << c.ply;
  }
  EXPECT_EQ(value_from_tt(value_to_tt(29995, 3), 2), 29996);  // read two plies nearer the root
  EXPECT_EQ(value_from_tt(ValueNone, 40), ValueNone);
  // Every value a node at ply 17 can return (mate in 17 plies at best).
  for (Value v = mated_in(17); v <= mate_in(17); ++v) ASSERT_EQ(value_from_tt(value_to_tt(v, 17), 17), v);
}

// Not in sanitized builds: their run-time reserves terabytes of address space
// for shadow memory at start-up, so an address-space limit starves it before
// the table, and its allocator ends the process on failure by itself.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST(TranspositionTableDeathTest, FailedAllocationExitsWithStatusOne) {
  auto starve_and_resize = [] {
    rlimit limit{256u << 20, 256u << 20};  // far below the block asked for
    setrlimit(RLIMIT_AS, &limit);
    TranspositionTable tt;
    tt.resize(1024);
  };
  EXPECT_EXIT(starve_and_resize(), testing::ExitedWithCode(1),
              "^Failed to allocate 1024MB for transposition table.\n$");
}
#endif

// Moves made in the search prefetch through transposition_slots: they must name
// the process table's clusters, and another table must not redirect them.
TEST(TranspositionTable, ProcessTableLendsItsClustersToPrefetching) {
  transposition_table.resize(2);
  TranspositionTable other;
  other.resize(1);
  for (HashKey key : {HashKey(0), HashKey(0x123456789ABCDEF0ull), ~HashKey(0)})
    EXPECT_EQ(transposition_slots.slot(key), transposition_table.first_entry(key));
}
