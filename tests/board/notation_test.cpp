/*
 * Checks the translation between encoded moves and their UCI and SAN text. Many cases go through
 * uci_to_move first, so they depend on the move being legal in the given position. The board setup
 * matters for reading UCI castling text and for SAN's disambiguation and check marks.
 */
#include "board/notation.h"

#include <gtest/gtest.h>

#include "board/movegen.h"
#include "board_fixture.h"

namespace {

TEST(Notation, UciText) {
  const Position pos = position_from("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  // The same encoded castling move prints as the king's destination in standard mode and as the
  // rook's square in Chess960. Reading follows the mode of the position, so the other spelling
  // yields NoMove.
  const Move short_castle = encode_move(Castling, SqE1, SqH1);
  EXPECT_EQ(move_to_uci(short_castle, false), "e1g1");
  EXPECT_EQ(move_to_uci(short_castle, true), "e1h1");
  EXPECT_EQ(move_to_uci(encode_move(Castling, SqE8, SqA8), false), "e8c8");
  EXPECT_EQ(move_to_uci(NoMove, false), "(none)");
  EXPECT_EQ(move_to_uci(NullMove, false), "0000");
  EXPECT_EQ(move_to_uci(encode_move(Promotion, SqB2, SqA1, Rook), false), "b2a1r");
  EXPECT_EQ(uci_to_move(pos, "e1g1"), short_castle);
  EXPECT_EQ(uci_to_move(pos, "e1h1"), NoMove);
  EXPECT_EQ(uci_to_move(position_from("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", true), "e1h1"), short_castle);
  EXPECT_EQ(uci_to_move(position_from("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", true), "e1g1"), NoMove);
}

TEST(Notation, UciInputCase) {
  const Position pos = position_from("7k/4P3/8/8/8/8/8/4K3 w - - 0 1");
  // A named string is used because the promotion letter is lowered in place, which the caller can
  // see afterwards. Upper-case squares, as in E2E4, are not accepted.
  std::string text = "e7e8Q";
  EXPECT_EQ(uci_to_move(pos, text), encode_move(Promotion, SqE7, SqE8, Queen));
  EXPECT_EQ(text, "e7e8q");
  const Position start = position_from(StartFen);
  EXPECT_EQ(uci_to_move(start, "E2E4"), NoMove);
  EXPECT_EQ(uci_to_move(start, "e2e5"), NoMove);
  EXPECT_EQ(uci_to_move(start, ""), NoMove);
}

// When several like pieces reach the target, the origin file is tried first, then the rank, then
// both. In Qa1b2 the a3 queen shares the file and the c1 queen shares the rank, so neither alone
// is enough; for the c1 queen the file settles it.
TEST(Notation, San) {
  struct Case {
    const char* fen;
    const char* move;
    const char* san;
  } cases[] = {
      {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "b1d2", "Nbd2"},
      {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "f3d2", "Nfd2"},
      {"4k3/8/8/8/8/R7/8/R3K3 w - - 0 1", "a1a2", "R1a2"},
      {"4k3/8/8/8/8/R7/8/R3K3 w - - 0 1", "a3a2", "R3a2"},
      {"4k3/8/8/8/8/Q7/8/Q1Q1K3 w - - 0 1", "a1b2", "Qa1b2"},
      {"4k3/8/8/8/8/Q7/8/Q1Q1K3 w - - 0 1", "c1b2", "Qcb2"},
      {"4k3/4r3/8/8/8/2N5/4N3/4K3 w - - 0 1", "c3d5", "Nd5"},  // the e2 knight is pinned
      {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", "exd5"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "exd6"},
      {"3rk3/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7d8q", "exd8=Q+"},
      {"3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8n", "e8=N"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", "O-O"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1", "O-O-O"},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", "Ra8+"},
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "a1a8", "Ra8#"},
      {"3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", "O-O-O+"},
  };
  for (const Case& c : cases) {
    const Position pos = position_from(c.fen);
    const Move m = uci_to_move(pos, c.move);
    ASSERT_NE(m, NoMove) << c.fen << " " << c.move;
    EXPECT_EQ(move_to_san(pos, m), c.san) << c.fen;
    // The suffixes + and # depend on the position after the move, yet the position handed in must
    // read the same afterwards.
    EXPECT_EQ(pos.to_fen(), position_from(c.fen).to_fen());
  }
  const Position pos = position_from(StartFen);
  EXPECT_EQ(move_to_san(pos, NoMove), "(none)");
  EXPECT_EQ(move_to_san(pos, NullMove), "(null)");
}

}  // namespace
