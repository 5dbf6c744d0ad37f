#include "board/movegen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/notation.h"
#include "board_fixture.h"

namespace {

template <GenerationKind Kind>
std::vector<std::string> generated(const Position& pos) {
  ScoredMove list[MaxMoves];
  std::vector<std::string> texts;
  for (ScoredMove *it = list, *end = generate<Kind>(pos, list); it != end; ++it)
    texts.push_back(move_to_uci(it->move, pos.is_chess960()));
  return texts;
}

std::vector<std::string> legal(const Position& pos) {
  std::vector<std::string> texts;
  for (const ScoredMove& m : LegalMoveList(pos)) texts.push_back(move_to_uci(m.move, pos.is_chess960()));
  return texts;
}

bool has(const std::vector<std::string>& moves, const std::string& m) {
  return std::find(moves.begin(), moves.end(), m) != moves.end();
}

TEST(MoveGeneration, StartPositionOrder) {
  const Position pos = position_from(StartFen);
  const LegalMoveList list(pos);
  EXPECT_EQ(list.size(), 20u);
  EXPECT_EQ(list.end()->move, NoMove);
  const std::vector<std::string> expected = {"a2a3", "b2b3", "c2c3", "d2d3", "e2e3", "f2f3", "g2g3",
                                             "h2h3", "a2a4", "b2b4", "c2c4", "d2d4", "e2e4", "f2f4",
                                             "g2g4", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3"};
  EXPECT_EQ(legal(pos), expected);
}

TEST(MoveGeneration, PromotionsSplitBetweenStages) {
  const Position pos = position_from("3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1");
  const auto captures = generated<GenCaptures>(pos);
  ASSERT_GE(captures.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(captures.begin(), captures.begin() + 2),
            (std::vector<std::string>{"e7d8q", "e7e8q"}));
  const auto quiets = generated<GenQuiets>(pos);
  ASSERT_GE(quiets.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(quiets.begin(), quiets.begin() + 6),
            (std::vector<std::string>{"e7d8r", "e7d8b", "e7d8n", "e7e8r", "e7e8b", "e7e8n"}));
}

// Captures and quiets together give exactly the non-evasions, each move once.
TEST(MoveGeneration, StagesPartitionNonEvasions) {
  const char* fens[] = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
  };
  for (const char* fen : fens) {
    const Position pos = position_from(fen);
    auto both = generated<GenCaptures>(pos);
    const auto quiets = generated<GenQuiets>(pos);
    both.insert(both.end(), quiets.begin(), quiets.end());
    auto all = generated<GenNonEvasions>(pos);
    std::sort(both.begin(), both.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(both, all) << fen;
  }
}

TEST(MoveGeneration, Evasions) {
  // Double check: king moves only.
  const Position twice = position_from("4k3/8/8/8/8/5n2/8/r3K2R w K - 0 1");
  ASSERT_TRUE(more_than_one(twice.checking_pieces()));
  for (const std::string& m : generated<GenEvasions>(twice)) EXPECT_EQ(m.substr(0, 2), "e1");

  // The king may not step back along the checking rank, but may take the rook.
  const Position rank = position_from("4k3/8/8/8/8/8/8/3rK3 w - - 0 1");
  const auto evasions = generated<GenEvasions>(rank);
  EXPECT_FALSE(has(evasions, "e1f1"));
  EXPECT_TRUE(has(evasions, "e1d1"));
  // d2 is illegal and is replaced by the last move of the list.
  EXPECT_EQ(legal(rank), (std::vector<std::string>{"e1d1", "e1f2", "e1e2"}));

  // En passant that removes the checking pawn is an evasion; one that does not is not.
  const Position ep_check = position_from("8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1");
  ASSERT_TRUE(ep_check.in_check());
  EXPECT_TRUE(has(legal(ep_check), "e4d3"));
  const Position ep_other = position_from("8/8/8/8/3Pp3/8/8/k3R2K b - d3 0 1");
  ASSERT_TRUE(ep_other.in_check());
  ASSERT_EQ(ep_other.en_passant_square(), SqD3);
  EXPECT_FALSE(has(generated<GenEvasions>(ep_other), "e4d3"));
}

TEST(MoveGeneration, Castling) {
  // clang-format off
  struct Case { const char* fen; bool chess960; const char* move; bool offered; } cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", false, "e1g1", true},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", false, "e1c1", true},
      {"r3k2r/8/8/8/8/8/8/R3K1NR w KQkq - 0 1", false, "e1g1", false},    // path holds a piece
      {"r3k2r/8/8/8/8/8/8/RN2K2R w KQkq - 0 1", false, "e1c1", false},    // b1 must be empty too
      {"r3k1r1/8/8/8/8/8/8/R3K2R w KQq - 0 1", false, "e1g1", false},     // g1 attacked
      {"r3kr2/8/8/8/8/8/8/R3K2R w KQq - 0 1", false, "e1g1", false},      // f1 attacked
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", false, "e1g1", true},
      {"1r2k2r/8/8/8/8/8/8/R3K2R w KQk - 0 1", false, "e1c1", true},      // only b1 attacked
      {"4k2r/8/8/8/8/8/8/4K2R w K - 0 1", false, "e1g1", true},
      {"4k2r/8/8/8/8/8/8/R3K2R w KQ - 0 1", false, "e1c1", true},
      {"7r/4k3/8/8/8/8/8/4K2R w K - 0 1", false, "e1g1", true},            // rook's square attacked
      {"4k3/8/8/8/8/8/8/rR1K4 w B - 0 1", true, "d1b1", false},            // rook x-rays the king on c1
      {"4k3/8/8/8/8/8/8/1R1K4 w B - 0 1", true, "d1b1", true},
  };
  // clang-format on
  for (const Case& c : cases) {
    const Position pos = position_from(c.fen, c.chess960);
    EXPECT_EQ(has(legal(pos), c.move), c.offered) << c.fen << " " << c.move;
  }
}

TEST(MoveGeneration, QuietChecks) {
  const Position pos = position_from("2r5/1P6/3k4/8/8/8/8/R3K2R w KQ - 0 1");
  const auto checks = generated<GenQuietChecks>(pos);
  EXPECT_TRUE(has(checks, "b7c8n"));  // knight promotion capturing with check
  EXPECT_FALSE(has(checks, "b7c8q"));
  EXPECT_FALSE(has(checks, "b7b8n"));
  EXPECT_TRUE(has(checks, "a1a6"));
  EXPECT_TRUE(has(checks, "h1h6"));
  // Every generated move is quiet and checks; every quiet checking move is generated.
  const LegalMoveList all(pos);
  const CheckContext ctx = check_context(pos);
  for (const ScoredMove& m : all) {
    const bool quiet = !pos.is_capture(m.move) && move_kind(m.move) != Promotion;
    if (quiet && pos.move_gives_check(m.move, ctx)) {
      EXPECT_TRUE(has(checks, move_to_uci(m.move, false))) << move_to_uci(m.move, false);
    }
  }
  for (const std::string& m : checks) {
    const Move move = uci_to_move(pos, m);
    EXPECT_TRUE(pos.move_gives_check(move, ctx)) << m;
  }
}

TEST(MoveGeneration, DiscoveredQuietChecks) {
  const Position pos = position_from("4k3/8/8/8/4N3/8/8/4R1K1 w - - 0 1");
  const auto checks = generated<GenQuietChecks>(pos);
  // Every knight move uncovers the rook; the knight's first target is written first.
  EXPECT_EQ(checks.front(), "e4d2");
  EXPECT_EQ(std::count_if(checks.begin(), checks.end(),
                          [](const std::string& m) { return m[0] == 'e' && m[1] == '4'; }),
            8);
}

}  // namespace
