#include "eval/pawns.h"

#include <gtest/gtest.h>

#include <memory>

#include "board/bitboard.h"
#include "eval_test_support.h"

namespace {

PawnEntry* probe(const Position& pos) { return test_tables().pawns.probe(pos); }

TEST(PawnTable, DoubledAndIsolatedPawnsPayBoth) {
  // e2 is isolated and doubled, e3 only isolated; only the front pawn counts as passed.
  const PawnEntry* e = probe(position_of("4k3/8/8/8/8/4P3/4P3/4K3 w - - 0 1"));
  EXPECT_EQ(e->pawn_score, make_score(-60 - 23 - 60, -52 - 48 - 52));
  EXPECT_EQ(e->passed_pawns[White], square_mask[SqE3]);
  EXPECT_EQ(e->candidate_pawns[White], 0u);
  EXPECT_EQ(e->semiopen_files[White], 0xFF & ~(1 << FileE));
}

TEST(PawnTable, StructureTerms) {
  struct Case {
    const char* fen;
    PhaseScore score;
    Bitboard white_passed, white_candidates;
  } cases[] = {
      // Side by side on the second rank: chain bonus by file.
      {"4k3/8/8/8/8/8/3PP3/4K3 w - - 0 1", make_score(8, 8), square_mask[SqD2] | square_mask[SqE2], 0},
      // d4 supported from behind; c3 and e3 have nothing beside or behind them.
      {"4k3/8/8/8/3P4/2P1P3/8/4K3 w - - 0 1", make_score(14, 14),
       square_mask[SqC3] | square_mask[SqD4] | square_mask[SqE3], 0},
      // d3 is backward (c4 and e4 ahead, c5 controls d4); c4 and e4 are chained;
      // black c5 is isolated and opposed.
      {"4k3/8/8/2p5/2P1P3/3P4/8/4K3 w - - 0 1", make_score(12 + 14 - 49 + 40, 12 + 14 - 46 + 35),
       square_mask[SqE4], 0},
      // b4 with a4 beside it against c6 alone is a candidate; c6 is isolated.
      {"4k3/8/2p5/8/PP6/8/8/4K3 w - - 0 1", make_score(8 + 12 + 14 + 60, 8 + 12 + 29 + 52), square_mask[SqA4],
       square_mask[SqB4]},
  };
  for (const Case& c : cases) {
    const PawnEntry* e = probe(position_of(c.fen));
    EXPECT_EQ(e->pawn_score, c.score) << c.fen;
    EXPECT_EQ(e->passed_pawns[White], c.white_passed) << c.fen;
    EXPECT_EQ(e->candidate_pawns[White], c.white_candidates) << c.fen;
  }
}

// In a table of its own: the key of no pawns is 0, and the first probe of it
// must still compute the entry.
TEST(PawnTable, PositionWithoutPawns) {
  const auto table = std::make_unique<PawnTable>();
  const Position pos = position_of("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
  PawnEntry* e = table->probe(pos);
  EXPECT_EQ(e->pawn_score, 0);
  for (Color c : {White, Black}) {
    EXPECT_EQ(e->semiopen_files[c], 0xFF);
    EXPECT_EQ(e->passed_pawns[c] | e->candidate_pawns[c] | e->pawn_attacks[c], 0u);
  }
  e->king_safety(pos, White, SqE1);
  EXPECT_EQ(e->king_pawn_distance[White], 0);
}

// The entry is kept: probing the same pawns again gives it back as it was left,
// not computed anew.
TEST(PawnTable, SecondProbeOfTheSamePawnsFindsTheEntry) {
  const auto table = std::make_unique<PawnTable>();
  const Position pos = position_of("4k3/8/8/8/8/4P3/4P3/4K3 w - - 0 1");
  table->probe(pos)->pawn_score = make_score(1, 2);
  EXPECT_EQ(table->probe(pos)->pawn_score, make_score(1, 2));
}

TEST(PawnTable, KingShelter) {
  struct Case {
    const char* fen;
    Color side;
    PhaseScore expected;
  } cases[] = {
      // No own pawn on f, g or h: 3 x 100; a black pawn on g3 (relative rank 2) storms for 128.
      {"4k3/8/8/8/8/6p1/P7/6K1 w - - 0 1", White, make_score(263 - 300 - 128, -16 * 6)},
      // King on its fifth rank: no shelter at all.
      {"4k3/8/8/4K3/8/8/5PPP/8 w - - 0 1", White, make_score(0, -16 * 3)},
      // A king on file a is sheltered by files a to c, on file h by f to h.
      {"4k3/8/8/8/8/8/PPP5/K7 w - - 0 1", White, make_score(263 - 3 * 26, -16)},
      {"4k3/8/8/8/8/8/5PPP/7K w - - 0 1", White, make_score(263 - 3 * 26, -16)},
      {"4k3/8/8/8/8/8/3P4/K7 w - - 0 1", White, make_score(263 - 300, -16 * 3)},
      // Black's view: a white pawn on g6 blocks the g7 pawn; one on g5 is a plain storm.
      {"6k1/5ppp/6P1/8/8/8/8/4K3 w - - 0 1", Black, make_score(263 - 26 - 64 - 26, -16)},
      {"6k1/5ppp/8/6P1/8/8/8/4K3 w - - 0 1", Black, make_score(263 - 26 - 38 - 26, -16)},
  };
  for (const Case& c : cases) {
    const Position pos = position_of(c.fen);
    EXPECT_EQ(probe(pos)->king_safety(pos, c.side, pos.king_square(c.side)), c.expected) << c.fen;
  }
}

TEST(PawnTable, ShelterFollowsCastlingRights) {
  // The castling right lets the king count the better shelter of g1.
  Position pos = position_of("4k3/8/8/8/8/8/5PPP/4K2R w K - 0 1");
  PawnEntry* e = probe(pos);
  EXPECT_EQ(mg_part(e->king_safety(pos, White, SqE1)), 263 - 3 * 26);
  PositionState st;
  pos.make_move(encode_move(SqH1, SqG1), st);
  e = probe(pos);  // the same pawns, so the same entry
  EXPECT_EQ(mg_part(e->king_safety(pos, White, SqE1)), 263 - 200 - 26);
}

}  // namespace
