/*
 * Pins the basic encodings and the precomputed geometry tables that the board code looks things up
 * in. Packed scores and moves are tested as plain values, while the table tests use a fixture that
 * runs init_board first. Expected sets are spelled out square by square or built from file and
 * rank masks, with corners and edges chosen to show any wrap around the board.
 */
#include <gtest/gtest.h>

#include "board_fixture.h"

namespace {

class Geometry : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { init_board(); }
};

// Both halves must survive packing with mixed signs and at the 16-bit limits, and one addition
// must add each half on its own.
TEST(CoreTypes, PackedScoresUnpack) {
  struct Case {
    int mg, eg;
  } cases[] = {{5, -3}, {-7, -1}, {0, 0}, {-32768, 32767}, {2521, -2558}};
  for (auto c : cases) {
    EXPECT_EQ(mg_part(make_score(c.mg, c.eg)), c.mg);
    EXPECT_EQ(eg_part(make_score(c.mg, c.eg)), c.eg);
  }
  EXPECT_EQ(make_score(3, -4) + make_score(-5, 1), make_score(-2, -3));
}

// A move holds its target in bits 0-5, its origin from bit 6, the promotion piece in bits 12-13
// counted up from Knight, and its kind in the top two bits. Queen is therefore 0x4000 | (3 << 12)
// = 0x7000. Castling is stored as the king moving onto its own rook, e1 to h1.
TEST(CoreTypes, MoveEncoding) {
  EXPECT_EQ(encode_move(Promotion, SqE7, SqE8, Knight), Move(0x4000 | (52 << 6) | 60));
  EXPECT_EQ(encode_move(Promotion, SqE7, SqE8, Queen), Move(0x7000 | (52 << 6) | 60));
  EXPECT_EQ(promotion_type(encode_move(Promotion, SqE7, SqE8, Knight)), Knight);
  EXPECT_EQ(promotion_type(encode_move(Promotion, SqE7, SqE8, Queen)), Queen);
  EXPECT_EQ(encode_move(Castling, SqE1, SqH1), Move(0xC000 | (4 << 6) | 7));
  EXPECT_FALSE(is_ok(NoMove));
  EXPECT_FALSE(is_ok(NullMove));
  EXPECT_EQ(from_square(NullMove), SqB1);
  EXPECT_EQ(to_square(NullMove), SqB1);
}

TEST_F(Geometry, BlackPieceValuesMatchWhite) {
  for (int pt = Pawn; pt <= King; ++pt)
    for (int phase : {Midgame, Endgame})
      EXPECT_EQ(PieceValue[phase][make_piece(Black, PieceType(pt))], PieceValue[phase][pt]);
  EXPECT_EQ(PieceValue[Midgame][BlackKnight], 817);
}

TEST_F(Geometry, DistancesAndRings) {
  EXPECT_EQ(square_distance[SqA1][SqH8], 7);
  // Ring index d holds the squares at distance d + 1, so index 6 from a1 is the far file and rank,
  // 8 + 8 - 1 = 15 squares, and index 7 is empty.
  EXPECT_EQ(distance_rings[SqE4][0], step_attacks[WhiteKing][SqE4]);
  EXPECT_EQ(popcount(distance_rings[SqE4][0]), 8);
  EXPECT_EQ(distance_rings[SqA1][6], (file_mask[FileH] | rank_mask[Rank8]));
  EXPECT_EQ(popcount(distance_rings[SqA1][6]), 15);
  EXPECT_EQ(distance_rings[SqA1][7], 0u);
}

TEST_F(Geometry, BetweenAndLines) {
  EXPECT_EQ(between_mask[SqA1][SqH8], squares_of({SqB2, SqC3, SqD4, SqE5, SqF6, SqG7}));
  EXPECT_EQ(between_mask[SqA1][SqB3], 0u);
  EXPECT_EQ(between_mask[SqA1][SqA2], 0u);
  EXPECT_EQ(line_mask[SqB2][SqD4], squares_of({SqA1, SqB2, SqC3, SqD4, SqE5, SqF6, SqG7, SqH8}));
  EXPECT_EQ(line_mask[SqA1][SqB3], 0u);
  EXPECT_EQ(line_mask[SqC4][SqF4], rank_mask[Rank4]);
}

TEST_F(Geometry, StepAttacks) {
  EXPECT_EQ(step_attacks[WhitePawn][SqH2], squares_of({SqG3}));
  EXPECT_EQ(step_attacks[BlackPawn][SqA7], squares_of({SqB6}));
  EXPECT_EQ(step_attacks[WhiteKnight][SqA1], squares_of({SqB3, SqC2}));
  EXPECT_EQ(step_attacks[BlackKnight][SqG8], step_attacks[WhiteKnight][SqG8]);
  EXPECT_EQ(step_attacks[WhiteKing][SqH1], squares_of({SqG1, SqG2, SqH2}));
  EXPECT_EQ(step_attacks[WhiteBishop][SqD4], 0u);
}

TEST_F(Geometry, SliderLookups) {
  // The slider's own square may be in the occupancy without effect, and the first blocker in each
  // direction is itself attacked.
  EXPECT_EQ(rook_attacks(SqA1, squares_of({SqA1, SqA4, SqD1})),
            squares_of({SqA2, SqA3, SqA4, SqB1, SqC1, SqD1}));
  EXPECT_EQ(popcount(bishop_attacks(SqD4, 0)), 13);
  // Relevant masks leave out the last square of each ray, since a blocker there cannot shorten it:
  // 6 + 6 for a rook on a1, but 5 + 5 on d4.
  EXPECT_EQ(popcount(rook_magics[SqA1].relevant_mask), 12);
  EXPECT_EQ(popcount(rook_magics[SqD4].relevant_mask), 10);
  EXPECT_EQ(popcount(bishop_magics[SqD4].relevant_mask), 9);
  EXPECT_EQ(empty_board_attacks[Queen][SqD4], bishop_attacks(SqD4, 0) | rook_attacks(SqD4, 0));
  // Slices are laid out back to back from the start of each store.
  EXPECT_EQ(rook_magics[63].attack_slice + (1 << popcount(rook_magics[63].relevant_mask)) -
                rook_magics[0].attack_slice,
            102400);
  EXPECT_EQ(bishop_magics[63].attack_slice + (1 << popcount(bishop_magics[63].relevant_mask)) -
                bishop_magics[0].attack_slice,
            5248);
}

TEST_F(Geometry, PawnZones) {
  const Bitboard def = (file_mask[FileD] | file_mask[FileE] | file_mask[FileF]) &
                       (rank_mask[Rank5] | rank_mask[Rank6] | rank_mask[Rank7] | rank_mask[Rank8]);
  EXPECT_EQ(passed_pawn_zone[White][SqE4], def);
  EXPECT_EQ(pawn_attack_zone[Black][SqA5],
            file_mask[FileB] & (rank_mask[Rank1] | rank_mask[Rank2] | rank_mask[Rank3] | rank_mask[Rank4]));
  EXPECT_EQ(ranks_ahead_mask[White][Rank8], 0u);
  EXPECT_EQ(ranks_ahead_mask[Black][Rank1], 0u);
}

TEST_F(Geometry, BitboardPicture) {
  const std::string text = bitboard_to_text(squares_of({SqA8, SqH1}));
  EXPECT_EQ(text.substr(0, 34 + 34),
            "+---+---+---+---+---+---+---+---+\n| X |   |   |   |   |   |   |   |\n");
  // Eight rank rows and nine borders, each 33 characters plus a newline.
  EXPECT_EQ(text.size(), 17u * 34u);
}

}  // namespace
