#include "search/search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/position.h"
#include "eval/eval_tables.h"
#include "eval/evaluate.h"
#include "search/move_order.h"
#include "search/root.h"
#include "search/root_search.h"
#include "search/split_search.h"
#include "search/transposition.h"
#include "support/engine_tables.h"

namespace {

// Searches positions directly on the test thread, with a small table.
class SearchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    init_engine_tables();
    tables_ = new EvalTables();
  }

  void SetUp() override {
    transposition_table.resize(1);
    transposition_table.clear();
    history_table.clear();
    gain_table.clear();
    counter_move_table.clear();
    worker_.root_search = &root_;
    std::memset(stack_, 0, sizeof(stack_));
    ss_ = stack_ + 2;
    (ss_ - 1)->current_move = NullMove;
  }

  Position& set(const std::string& fen) {
    pos_.set_fen(fen, false, tables_);
    root_.root_color = pos_.side_to_move();
    return pos_;
  }

  inline static EvalTables* tables_ = nullptr;
  // The search runs on the test's own thread, as a lone worker of an empty search.
  SearchWorker worker_{0};
  RootSearch root_;
  Position pos_;
  PlyFrame stack_[PlyFrameCount];
  PlyFrame* ss_ = nullptr;
};

TEST(SearchTables, ReductionAndMoveCountSamples) {
  init_search_tables();
  // d = 10 plies, move 10: PV 3, non-PV improving 5, non-PV not improving 7.
  EXPECT_EQ(ReductionTable[1][0][10][10], 3);
  EXPECT_EQ(ReductionTable[1][1][10][10], 3);
  EXPECT_EQ(ReductionTable[0][1][10][10], 5);
  EXPECT_EQ(ReductionTable[0][0][10][10], 7);
  // Depth or move number 0 and small products reduce nothing.
  EXPECT_EQ(ReductionTable[0][0][0][40], 0);
  EXPECT_EQ(ReductionTable[1][1][40][0], 0);
  EXPECT_EQ(ReductionTable[1][0][1][63], 0);
  // Below 1.0 nothing; the not-improving bonus is +1 for 3 or 4 and +2 above 4.
  EXPECT_EQ(ReductionTable[0][1][2][3], 0);
  EXPECT_EQ(ReductionTable[0][0][4][4], 2);
  EXPECT_EQ(ReductionTable[0][1][6][6], 3);
  EXPECT_EQ(ReductionTable[0][0][6][6], 4);
  EXPECT_EQ(ReductionTable[1][0][6][6], 2);
  EXPECT_EQ(ReductionTable[1][1][63][63], 11);
  EXPECT_EQ(ReductionTable[0][0][63][63], 17);

  const int not_improving[] = {2, 2, 3, 4, 5, 6, 7, 9, 11};
  for (int d = 0; d < 9; ++d) EXPECT_EQ(MoveCountLimits[0][d], not_improving[d]) << d;
  const int improving[] = {3, 4, 5, 6, 8, 10, 12};
  for (int d = 0; d < 7; ++d) EXPECT_EQ(MoveCountLimits[1][d], improving[d]) << d;
  EXPECT_EQ(MoveCountLimits[0][31], 109);
  EXPECT_EQ(MoveCountLimits[1][31], 156);
}

TEST_F(SearchTest, CheckmateAndStalemateInBothSearches) {
  // Black to move is mated on the back rank: ply - 30000 in both searches.
  set("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1");
  ASSERT_TRUE(pos_.in_check());
  ss_->ply = 0;
  EXPECT_EQ((quiescence<false, true>(worker_, pos_, ss_ + 1, -ValueInfinite, ValueInfinite, DepthZero)),
            mated_in(1));
  EXPECT_EQ(search<KindPV>(worker_, pos_, ss_, -ValueInfinite, ValueInfinite, 4, false), mated_in(1));

  // Stalemate: the draw value of the side to move (contempt applies).
  set("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
  root_.draw_value[Black] = -37;
  EXPECT_EQ(search<KindPV>(worker_, pos_, ss_, -ValueInfinite, ValueInfinite, 4, false), -37);
}

TEST_F(SearchTest, FindsMateInTwo) {
  // 1. Rd8+ Rxd8 2. Rxd8#: the doubled rooks win the back rank.
  set("2r3k1/5ppp/8/8/8/8/3R1PPP/3R2K1 w - - 0 1");
  // The root is ply 1, so the mated node three moves later is ply 4.
  EXPECT_EQ(search<KindPV>(worker_, pos_, ss_, -ValueInfinite, ValueInfinite, 8, false), mate_in(4));
}

TEST_F(SearchTest, NonPvTableCutoffRefreshesWithoutSearching) {
  set("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  transposition_table.store(pos_.full_key(), 55, BoundUpper, 8, NoMove, 10);
  transposition_table.new_search();
  const uint64_t nodes = pos_.node_count();
  EXPECT_EQ(search<KindNonPV>(worker_, pos_, ss_, 99, 100, 8, false), 55);
  EXPECT_EQ(pos_.node_count(), nodes);
  EXPECT_EQ(transposition_table.probe(pos_.full_key())->generation(), transposition_table.generation());

  // A PV node takes only exact entries; an upper bound makes it search.
  search<KindPV>(worker_, pos_, ss_, -ValueInfinite, ValueInfinite, 4, false);
  EXPECT_GT(pos_.node_count(), nodes);
}

TEST_F(SearchTest, StaticNullMovePruningStopsBelowFourteenUnits) {
  set("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  const Value eval = evaluate(pos_, root_.root_color);
  const uint64_t nodes = pos_.node_count();
  // eval - 100 * 13 >= beta: returned at once, nothing searched.
  Value beta = eval - 1300;
  EXPECT_EQ(search<KindNonPV>(worker_, pos_, ss_, beta - 1, beta, 13, false), eval - 1300);
  EXPECT_EQ(pos_.node_count(), nodes);
  EXPECT_EQ(ss_->current_move, NoMove);
  // At 14 units the node goes on to the null move, which fails high.
  transposition_table.clear();
  beta = eval - 1400;
  EXPECT_GE(search<KindNonPV>(worker_, pos_, ss_, beta - 1, beta, 14, false), beta);
  EXPECT_EQ(ss_->current_move, NullMove);
}

TEST_F(SearchTest, PawnEndingNeverPrunesByNullMove) {
  // Only king and pawns for the side to move: a static-null or null-move
  // return would make no move at all.
  set("4k3/8/8/8/8/8/PPPP4/4K3 w - - 0 1");
  const Value eval = evaluate(pos_, root_.root_color);
  const uint64_t nodes = pos_.node_count();
  const Value beta = eval - 1000;
  search<KindNonPV>(worker_, pos_, ss_, beta - 1, beta, 6, false);
  EXPECT_GT(pos_.node_count(), nodes);
  EXPECT_NE(ss_->current_move, NullMove);
}

TEST_F(SearchTest, StandPatStoresOnlyWithoutEntry) {
  set("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  const Value eval = evaluate(pos_, root_.root_color);
  ss_->ply = 0;
  EXPECT_EQ((quiescence<false, false>(worker_, pos_, ss_ + 1, eval - 11, eval - 10, DepthZero)), eval);
  const HashEntry* e = transposition_table.probe(pos_.full_key());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->depth(), DepthNone);
  EXPECT_EQ(e->bound(), BoundLower);
  EXPECT_EQ(e->value(), eval);

  // With an entry already there (a static evaluation only), nothing is written.
  transposition_table.clear();
  transposition_table.store(pos_.full_key(), ValueNone, BoundNone, 6, NoMove, eval);
  quiescence<false, false>(worker_, pos_, ss_ + 1, eval - 11, eval - 10, DepthZero);
  e = transposition_table.probe(pos_.full_key());
  EXPECT_EQ(e->bound(), BoundNone);
  EXPECT_EQ(e->depth(), 6);
}

TEST_F(SearchTest, QuiescenceResolvesHangingPiece) {
  // White to move wins the undefended queen on d5.
  set("4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1");
  const Value eval = evaluate(pos_, root_.root_color);
  ss_->ply = 0;
  const Value q = quiescence<true, false>(worker_, pos_, ss_ + 1, -ValueInfinite, ValueInfinite, DepthZero);
  EXPECT_GT(q, eval + 2000);
}

TEST_F(SearchTest, SearchLeavesPositionUnchanged) {
  set("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 10");
  const std::string fen = pos_.to_fen();
  const HashKey key = pos_.full_key();
  search<KindPV>(worker_, pos_, ss_, -ValueInfinite, ValueInfinite, 10, false);
  EXPECT_EQ(pos_.to_fen(), fen);
  EXPECT_EQ(pos_.full_key(), key);
  EXPECT_EQ(pos_.consistency_error(), "");
}

TEST_F(SearchTest, ThreatTests) {
  // After ...Bb4 the threat Bxc3 is made by the piece that just moved; ...e5
  // opened the diagonal d8-h4 but has nothing to do with Bxc3.
  set("rnbqk1nr/pppp1ppp/8/4p3/1b2P3/2N5/PPPP1PPP/R1BQKBNR w KQkq - 2 3");
  const Move threat = encode_move(SqB4, SqC3);
  EXPECT_TRUE(move_enables_threat(pos_, encode_move(SqF8, SqB4), threat));
  EXPECT_TRUE(move_enables_threat(pos_, encode_move(SqE7, SqE5), encode_move(SqD8, SqH4)));
  EXPECT_FALSE(move_enables_threat(pos_, encode_move(SqE7, SqE5), threat));
  // Moving the threatened knight away meets the threat; a distant pawn push does not.
  EXPECT_TRUE(move_meets_threat(pos_, encode_move(SqC3, SqE2), threat));
  EXPECT_FALSE(move_meets_threat(pos_, encode_move(SqH2, SqH3), threat));
}

// The variation read back from the table stops at a drawn position, but not
// before the move to ponder on: here the fifty-move rule draws after one ply.
TEST_F(SearchTest, VariationFromTheTableStopsAtADrawAfterThePonderMove) {
  Position& pos = set("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 99 60");
  const Move moves[] = {encode_move(SqG1, SqF3), encode_move(SqG8, SqF6), encode_move(SqF3, SqG1),
                        encode_move(SqF6, SqG8)};
  PositionState states[4];
  for (int i = 0; i < 4; ++i) {
    if (i) transposition_table.store(pos.full_key(), ValueNone, BoundNone, DepthNone, moves[i], ValueNone);
    pos.make_move(moves[i], states[i]);
  }
  for (int i = 4; i-- > 0;) pos.unmake_move(moves[i]);

  RootMoveLine line(moves[0]);
  extract_pv_from_table(line, pos);
  EXPECT_EQ(line.pv, std::vector<Move>({moves[0], moves[1], NoMove}));
}

}  // namespace
