#include <gtest/gtest.h>

#include <vector>

#include "board/movegen.h"
#include "board/notation.h"
#include "board_fixture.h"

namespace {

Move move_in(const Position& pos, const std::string& uci) {
  const Move m = uci_to_move(pos, uci);
  EXPECT_NE(m, NoMove) << uci << " in " << pos.to_fen();
  return m;
}

TEST(Queries, AttackersUseGivenOccupancy) {
  const Position pos = position_from("4k3/8/8/3r4/8/3R4/2P5/3QK3 w - - 0 1");
  EXPECT_EQ(pos.attackers_of(SqD2), squares_of({SqD1, SqD3, SqE1}));
  EXPECT_EQ(pos.attackers_of(SqD4) & pos.pieces(White), squares_of({SqD3}));
  // With d3 gone from the occupancy, the queen's ray reaches d4 as well.
  EXPECT_EQ(pos.attackers_of(SqD4, pos.occupied() ^ square_mask[SqD3]), squares_of({SqD1, SqD3, SqD5}));
  EXPECT_EQ(pos.attackers_of(SqB3) & pos.pieces(Pawn), squares_of({SqC2}));
}

TEST(Queries, CheckContextPinsAndDiscoverers) {
  const Position pos = position_from("4k3/4r3/8/8/1b6/8/3N4/4K2R w - - 0 1");
  const CheckContext ctx = check_context(pos);
  EXPECT_EQ(ctx.pinned, squares_of({SqD2}));
  EXPECT_EQ(ctx.discoverers, 0u);
  EXPECT_EQ(ctx.their_king, SqE8);
  EXPECT_EQ(ctx.check_squares[Knight], step_attacks[WhiteKnight][SqE8]);
  EXPECT_EQ(ctx.check_squares[Pawn], squares_of({SqD7, SqF7}));
  const Position disc = position_from("4k3/8/8/8/4N3/8/8/4RK2 w - - 0 1");
  EXPECT_EQ(check_context(disc).discoverers, squares_of({SqE4}));
}

TEST(Queries, GivesCheck) {
  // clang-format off
  struct Case { const char* fen; bool chess960; const char* move; bool check; } cases[] = {
      {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", false, "e1c1", false},
      {"3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", false, "e1c1", true},         // rook lands on the d-file
      {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", false, "e1g1", true},         // rook lands on the f-file
      {"8/4P3/8/3k4/8/8/8/4K3 w - - 0 1", false, "e7e8q", false},
      {"8/4P1k1/8/8/8/8/8/4K3 w - - 0 1", false, "e7e8n", true},       // knight promotion checks
      {"3k4/4P3/8/8/8/8/8/4K3 w - - 0 1", false, "e7e8r", true},
      {"4k3/8/8/8/4N3/8/8/4RK2 w - - 0 1", false, "e4c5", true},       // discovered
      {"4k3/8/8/8/8/8/4P3/4RK2 w - - 0 1", false, "e2e4", false},      // pawn stays on the line
      {"7k/8/8/3Pp3/8/8/8/B5K1 w - e6 0 1", false, "d5e6", true},      // en passant opens the diagonal
      {"8/8/8/KPp4k/8/8/8/8 w - c6 0 1", false, "b5c6", false},
      {"3k4/8/8/8/8/8/8/4K1R1 w G - 0 1", true, "e1g1", false},
      {"5k2/8/8/8/8/8/8/4K1R1 w G - 0 1", true, "e1g1", true},          // king takes rook, rook to f1
  };
  // clang-format on
  for (const Case& c : cases) {
    const Position pos = position_from(c.fen, c.chess960);
    const Move m = move_in(pos, c.move);
    EXPECT_EQ(pos.move_gives_check(m, check_context(pos)), c.check) << c.fen << " " << c.move;
  }
}

// Every 16-bit value is pseudo-legal and legal exactly when the generator
// produces it, in quiet positions as well as under check.
TEST(Queries, PseudoLegalAgreesWithGenerator) {
  const char* fens[] = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
      "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1",
      "4k3/8/8/8/1b6/8/8/4K3 w - - 0 1",
      "4k3/8/5n2/8/8/8/8/r3K3 w - - 0 1",
  };
  for (const char* fen : fens) {
    const Position pos = position_from(fen);
    const LegalMoveList legal(pos);
    const Bitboard pinned = pos.pinned_pieces();
    for (int code = 0; code < 65536; ++code) {
      const Move m = Move(code);
      const bool playable = pos.is_pseudo_legal(m) && pos.is_legal(m, pinned);
      ASSERT_EQ(playable, legal.contains(m)) << fen << " " << move_to_uci(m, false) << " " << code;
    }
  }
}

TEST(Queries, ExchangeValues) {
  // clang-format off
  struct Case { const char* fen; const char* move; Value threshold; Value expected; } cases[] = {
      {"4k3/8/2p5/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 0, 817 - 198},    // pawn takes defended knight
      {"4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", 0, 198 - 2521},    // queen takes defended pawn
      {"4k3/8/8/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", 0, 198},             // undefended
      {"4k3/8/2p5/3p4/8/8/3R4/3RK3 w - - 0 1", "d2d5", 0, 198 - 1270 + 198},
      {"3rk3/8/8/3p4/8/8/3R4/3RK3 w - - 0 1", "d2d5", 0, 198},          // x-ray rook behind
      {"4k3/8/8/3p4/4K3/8/8/8 w - - 0 1", "e4d5", 0, 198},
      {"4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", 300, -40336},      // threshold not met
      {"8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1", "e4d3", 0, 198},            // en passant
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", 0, 0},          // castling
  };
  // clang-format on
  for (const Case& c : cases) {
    const Position pos = position_from(c.fen);
    const Move m = move_in(pos, c.move);
    EXPECT_EQ(pos.exchange_value(m, c.threshold), c.expected) << c.fen << " " << c.move;
  }
  const Position pos = position_from("4k3/8/2p5/3n4/4P3/8/8/4K3 w - - 0 1");
  EXPECT_EQ(pos.exchange_sign(move_in(pos, "e4d5")), 1);
  const Position bad = position_from("4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1");
  EXPECT_LT(bad.exchange_sign(move_in(bad, "d1d5")), 0);
}

// A pawn that recaptures uncovers a bishop or queen behind it; a king may
// recapture only where no attacker is left to take it back.
TEST(Queries, ExchangesThroughARecapturingPawnAndOntoADefendedKingSquare) {
  // clang-format off
  struct Case { const char* fen; const char* move; Value expected; } cases[] = {
      {"4k3/1b6/2p5/3n4/8/8/3R4/3RK3 w - - 0 1", "d2d5", 817 - 1270},       // ...cxd5 uncovers the bishop
      {"3rk3/3r4/8/8/3N4/2P5/1B6/4K3 b - - 0 1", "d7d4", 817 - 1270},       // the same for Black
      {"4k3/2q5/3p4/4n3/8/8/4R3/4RK2 w - - 0 1", "e2e5", 817 - 1270},       // a queen behind the pawn
      {"8/8/4k3/3p4/8/8/3R4/3RK3 w - - 0 1", "d2d5", 198},                  // Kxd5 would lose the king
      {"8/8/4k3/3p4/8/8/8/3RK3 w - - 0 1", "d1d5", 198 - 1270},             // Kxd5 is safe
      {"3rk3/8/8/8/3P4/4K3/8/8 b - - 0 1", "d8d4", 198 - 1270},             // Kxd4 is safe for White
      {"3rk3/3r4/8/8/3P4/4K3/8/8 b - - 0 1", "d7d4", 198},                  // but not here
  };
  // clang-format on
  for (const Case& c : cases) {
    const Position pos = position_from(c.fen);
    EXPECT_EQ(pos.exchange_value(move_in(pos, c.move), 0), c.expected) << c.fen << " " << c.move;
  }
}

TEST(Queries, DrawByMaterial) {
  // clang-format off
  struct Case { const char* fen; bool drawn; } cases[] = {
      {"4k3/8/8/8/8/8/8/3BK3 w - - 0 1", true},
      {"4k3/8/8/8/8/8/8/3NK3 w - - 0 1", true},
      {"4k3/8/8/8/8/8/8/2NNK3 w - - 0 1", false},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", false},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", true},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(position_from(c.fen).is_drawn(), c.drawn) << c.fen;
}

TEST(Queries, FiftyMoveRule) {
  EXPECT_TRUE(position_from("4k3/8/8/8/8/8/8/R3K3 w - - 100 80").is_drawn());
  EXPECT_FALSE(position_from("4k3/8/8/8/8/8/8/R3K3 w - - 99 80").is_drawn());
  // Checkmated at clock 100: no draw.
  EXPECT_FALSE(position_from("R5k1/5ppp/8/8/8/8/8/6K1 b - - 100 80").is_drawn());
  // In check with a way out: draw.
  EXPECT_TRUE(position_from("R5k1/5pp1/8/8/8/8/8/6K1 b - - 100 80").is_drawn());
}

TEST(Queries, Repetition) {
  // Cycles of four, six and eight plies back to the first position: a draw only
  // once the cycle is complete.
  struct Cycle {
    const char* fen;
    std::vector<const char*> moves;
  };
  const Cycle cycles[] = {
      {StartFen, {"g1f3", "g8f6", "f3g1", "f6g8"}},
      // Rook and king each walk a triangle.
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", {"a1a3", "e8d8", "a3a2", "d8d7", "a2a1", "d7e8"}},
      // Knights out on four-move rounds.
      {StartFen, {"g1f3", "b8c6", "f3g5", "c6b4", "g5h3", "b4a6", "h3g1", "a6b8"}},
  };
  PositionState st[8];
  for (const Cycle& c : cycles) {
    Position pos = position_from(c.fen);
    for (std::size_t i = 0; i < c.moves.size(); ++i) {
      EXPECT_FALSE(pos.is_drawn()) << c.moves.size() << "-ply cycle, ply " << i;
      pos.make_move(move_in(pos, c.moves[i]), st[i]);
    }
    ASSERT_EQ(pos.full_key(), position_from(c.fen).full_key());
    EXPECT_TRUE(pos.is_drawn()) << c.moves.size() << "-ply cycle";
  }

  // A repetition six plies back, but the null move five plies back ends the
  // window: the earlier position is not part of this line of play.
  {
    Position pos = position_from("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    pos.make_move(move_in(pos, "a1a3"), st[0]);
    pos.make_move(move_in(pos, "e8d8"), st[1]);
    const HashKey repeated = pos.full_key();
    pos.make_null_move(st[2]);
    for (int i = 0; const char* m : {"d8e8", "a3a2", "e8e7", "a2a3", "e7d8"})
      pos.make_move(move_in(pos, m), st[3 + i++]);
    ASSERT_EQ(pos.full_key(), repeated);
    ASSERT_EQ(pos.plies_since_null(), 5);
    ASSERT_EQ(pos.halfmove_clock(), 8);
    EXPECT_FALSE(pos.is_drawn());
  }

  // The start position recurs six plies later, but behind null moves.
  Position with_null = position_from(StartFen);
  with_null.make_move(move_in(with_null, "g1f3"), st[0]);
  with_null.make_null_move(st[1]);
  with_null.make_move(move_in(with_null, "f3g1"), st[2]);
  with_null.make_move(move_in(with_null, "g8f6"), st[3]);
  with_null.make_null_move(st[4]);
  with_null.make_move(move_in(with_null, "f6g8"), st[5]);
  ASSERT_EQ(with_null.full_key(), position_from(StartFen).full_key());
  EXPECT_FALSE(with_null.is_drawn());

  // A history-free position with a large clock does not walk off the chain.
  EXPECT_FALSE(position_from("4k3/8/8/8/8/8/4P3/4K3 w - - 60 80").is_drawn());
}

TEST(Queries, GamePhase) {
  EXPECT_EQ(position_from(StartFen).game_phase(), PhaseMidgame);
  EXPECT_EQ(position_from("4k3/8/8/8/8/8/8/2RRK3 w - - 0 1").game_phase(), PhaseEndgame);
  // Two queens and two rooks: 2 * 2521 + 2 * 1270 = 7582.
  EXPECT_EQ(position_from("3qk2r/8/8/8/8/8/8/3QK2R w - - 0 1").game_phase(), (7582 - 3998) * 128 / 11583);
}

}  // namespace
