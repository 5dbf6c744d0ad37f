#include "eval/evaluate.h"

#include <gtest/gtest.h>

#include "eval/endgames.h"
#include "eval/eval_terms.h"
#include "eval_test_support.h"

namespace {

constexpr PhaseScore S(int mg, int eg) { return make_score(mg, eg); }

EvalTrace terms_of(const std::string& fen, Color root = White) {
  EvalTrace t{};
  evaluate_traced(position_of(fen), t, root);
  return t;
}

TEST(Evaluate, StartPositionIsTheTempo) {
  for (const char* fen : {StartFen, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"})
    for (Color root : {White, Black}) {
      EXPECT_EQ(evaluate(position_of(fen), root), 24) << fen;
    }
}

TEST(Evaluate, SpecialisedFunctionValueIsReturnedUnchanged) {
  const Position pos = position_of("8/8/8/3k4/8/8/8/R3K3 b - - 0 1");
  EXPECT_EQ(evaluate(pos, White), kxk_endgame(White)->evaluate(pos));
  EXPECT_EQ(evaluate(pos, White), -(15000 + 1270 + 20 + 60));  // no tempo, no rounding to a multiple of 4
}

TEST(Evaluate, DrawishEndingsScaleTheEndgameHalf) {
  // A lone bishop cannot win against a pawn: factor 0 at phase 0.
  EXPECT_EQ(evaluate(position_of("8/8/4k3/8/8/2p5/8/K3B3 w - - 0 1"), White), 0);
  // Opposite-coloured bishops and one pawn: an eighth of the endgame half.
  const EvalTrace t = terms_of("k7/8/4P3/8/8/3B4/2K4b/8 w - - 0 1");
  EXPECT_EQ(t.scale_factor, 8);
  EXPECT_EQ(t.phase, 0);
  EXPECT_EQ(t.blended, blend_phases(t.terms[White][TermTotal], 0, 8));
  // An endgame half of exactly 0 takes Black's factor, not the lone bishop's 0.
  const EvalTrace even = terms_of("4k3/8/8/8/2B4K/8/1p6/8 w - - 0 1");
  EXPECT_EQ(eg_part(even.terms[White][TermTotal]), 0);
  EXPECT_EQ(even.scale_factor, ScaleFactorNormal);
}

// Opposite-coloured bishops make the endgame half drawish only once the game
// has left the middlegame phase; with full material they change nothing.
TEST(Evaluate, OppositeBishopsScaleOnlyPastTheMiddlegame) {
  struct Case {
    const char* fen;
    bool full_phase;
    ScaleFactor scale;
  } cases[] = {
      {"rnbqkqnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKQNR w KQkq - 0 1", true, ScaleFactorNormal},
      {"r1b1k2r/pppppppp/8/8/8/8/PPPPPPPP/R1B1K2R w - - 0 1", false, 50},
  };
  for (const Case& c : cases) {
    const EvalTrace t = terms_of(c.fen);
    EXPECT_EQ(t.phase == PhaseMidgame, c.full_phase) << c.fen;
    EXPECT_EQ(t.scale_factor, c.scale) << c.fen;
  }
}

// In Chess960 a bishop in its corner shut in by its own pawn pays a penalty:
// once, twice with a second pawn on its diagonal, four times with the pawn
// blocked. The standard game never has such a bishop and pays nothing.
TEST(Evaluate, TrappedCornerBishopPaysInChess960Only) {
  struct Case {
    const char* fen;
    Color us;
    int times;
  } cases[] = {
      {"4k3/8/8/8/8/8/1P6/B3K3 w - - 0 1", White, 1},   {"4k3/8/8/8/8/2P5/1P6/B3K3 w - - 0 1", White, 2},
      {"4k3/8/8/8/8/1p6/1P6/B3K3 w - - 0 1", White, 4}, {"4k2b/6p1/8/8/8/8/8/4K3 w - - 0 1", Black, 1},
      {"4k3/8/8/8/8/8/8/B3K3 w - - 0 1", White, 0},  // no pawn in front
  };
  for (const Case& c : cases) {
    EvalTrace standard{}, chess960{};
    Position pos;
    pos.set_fen(c.fen, false, &test_tables());
    evaluate_traced(pos, standard, White);
    pos.set_fen(c.fen, true, &test_tables());
    evaluate_traced(pos, chess960, White);
    EXPECT_EQ(chess960.terms[c.us][TermBishops] - standard.terms[c.us][TermBishops], S(-50, -50) * c.times)
        << c.fen;
  }
}

TEST(Evaluate, BlendTruncatesTowardZero) {
  EXPECT_EQ(blend_phases(S(-7, 0), 128, 64), -4);
  EXPECT_EQ(blend_phases(S(7, 0), 128, 64), 4);
  EXPECT_EQ(blend_phases(S(0, -15), 0, 64), -12);
  EXPECT_EQ(blend_phases(S(0, -100), 0, 32), -48);  // -50 rounds to -48
  EXPECT_EQ(blend_phases(S(-3, -3), 64, 64), 0);
}

TEST(Evaluate, PieceTerms) {
  struct Case {
    const char* fen;
    EvalTermSlot slot;
    PhaseScore expected;
  } cases[] = {
      // Knight outpost on e5 supported by d4; no black minor can challenge it.
      {"6k1/ppp3pp/8/4N3/3P4/8/PP4PP/6K1 w - - 0 1", TermKnights, S(87, 87)},
      // A black knight on the board: 35 + 35 / 2.
      {"1n4k1/ppp3pp/8/4N3/3P4/8/PP4PP/6K1 w - - 0 1", TermKnights, S(52, 52)},
      // Rook on h1 shut in by its own king, no castling rights, two squares to go.
      {"6k1/pp4pp/8/8/7P/8/6P1/6KR w - - 0 1", TermRooks, S(-(90 - 16) * 2, 0)},
      // Open file, seventh rank against the king on the eighth, one pawn on its lines.
      {"6k1/R6p/8/8/8/8/6PP/6K1 w - - 0 1", TermRooks, S(43 + 11 + 10, 21 + 20 + 28)},
      // The enemy king has left its first rank: no seventh-rank bonus, the pawn still counts.
      {"8/R6p/5k2/8/8/8/6PP/6K1 b - - 0 1", TermRooks, S(43 + 10, 21 + 28)},
      // Half-open file, two pawns on its lines.
      {"6k1/R6p/p7/8/8/8/6PP/6K1 w - - 0 1", TermRooks, S(19 + 11 + 20, 10 + 20 + 56)},
      // Bishop aiming at the king through one pawn; one own pawn on its colour.
      {"6k1/5ppp/8/8/8/1B6/6PP/6K1 w - - 0 1", TermBishops, S(66 - 8, 11 - 12)},
  };
  for (const auto& c : cases) EXPECT_EQ(terms_of(c.fen).terms[White][c.slot], c.expected) << c.fen;
}

// Mobility as recorded: the raw bonus times the default weight (289, 344) / 256,
// truncated toward zero.
TEST(Evaluate, Mobility) {
  struct Case {
    const char* fen;
    PhaseScore expected;
  } cases[] = {
      // A pinned knight reaches nothing: (-35, -30) raw.
      {"4k3/p7/8/8/1b6/8/3N3P/4K3 w - - 0 1", S(-39, -40)},
      // A queen alone in the middle counts 27 squares: (25, 41) raw.
      {"k7/8/7p/8/3Q4/7P/8/7K w - - 0 1", S(28, 55)},
  };
  for (const auto& c : cases) EXPECT_EQ(terms_of(c.fen).terms[White][TermMobility], c.expected) << c.fen;
}

// Black king h8 with h7; white queen g4 and knight e6 attack g7 and g8.
constexpr const char* KingAttackFen = "7k/pp5p/4N3/8/6Q1/8/8/1K6 ";

TEST(Evaluate, KingDanger) {
  struct Case {
    const char* rest;
    Color root;
    PhaseScore expected;
  } cases[] = {
      // 23 units + 12 for the safe queen check on d4 + 24 for the contact check on g7,
      // doubled when White is to move. Row 1 (Cowardice) for the root side's king.
      {"b - - 0 1", Black, S(37 - 1277, -16)},
      {"w - - 0 1", Black, S(37 - 1355, -16)},
      {"b - - 0 1", White, S(37 - 1447, -16)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(terms_of(std::string(KingAttackFen) + c.rest, c.root).terms[Black][TermKingSafety], c.expected)
        << c.rest << " root " << c.root;

  // A knight on e5 reaches only g6, in the part of the ring one rank toward White:
  // 20 units + 3 for the safe knight check on f7 + 12 for the queen check on c8.
  EXPECT_EQ(terms_of("7k/pp5p/8/4N3/6Q1/8/8/1K6 b - - 0 1", Black).terms[Black][TermKingSafety],
            S(37 - 518, -16));

  // Without the queen, or with only one attacker, the shelter is all there is.
  EXPECT_EQ(terms_of("7k/pp5p/4N3/8/6R1/8/8/1K6 b - - 0 1").terms[Black][TermKingSafety], S(37, -16));
  EXPECT_EQ(terms_of("7k/pp5p/8/8/6Q1/8/8/RK6 b - - 0 1").terms[Black][TermKingSafety], S(37, -16));
}

// A king out on its fourth to eighth rank is in the same danger on every square
// there: a black king on files a-d, attacked by a queen two squares up the
// diagonal and a knight two squares above, with a knight of its own beside it,
// loses as much king safety as on the board mirrored left to right. The danger
// stays inside the penalty table's rising part, so one unit more or less shows.
TEST(Evaluate, AdvancedKingDangerIsTheSameOnTheMirroredBoard) {
  for (int file = FileA; file <= FileD; ++file)
    for (int rank = Rank1; rank <= Rank5; ++rank) {
      std::string board(64, '.'), mirrored(64, '.');
      auto put = [&](int f, int r, char piece) {
        board[std::size_t((7 - r) * 8 + f)] = mirrored[std::size_t((7 - r) * 8 + 7 - f)] = piece;
      };
      put(FileH, Rank8, 'K');
      put(FileG, Rank7, 'p');
      put(FileH, Rank7, 'p');
      put(file, rank, 'k');
      put(file + 2, rank + 2, 'Q');
      put(file, rank + 2, 'N');
      put(file + 1, rank, 'n');
      const std::string fen = compressed(board) + " b - - 0 1";
      const Position pos = position_of(fen);
      const PhaseScore safety = terms_of(fen).terms[Black][TermKingSafety];
      const int penalty =
          mg_part(test_tables().pawns.probe(pos)->king_safety(pos, Black, pos.king_square(Black)) - safety);
      EXPECT_GT(penalty, 0) << fen;
      EXPECT_LT(penalty, mg_part(KingAttackPenalty[0][99])) << fen;
      EXPECT_EQ(terms_of(compressed(mirrored) + " b - - 0 1").terms[Black][TermKingSafety], safety) << fen;
    }
}

TEST(Evaluate, Threats) {
  struct Case {
    const char* fen;
    PhaseScore expected;
  } cases[] = {
      {"6k1/p1r1q3/8/3N4/8/8/PP6/6K1 w - - 0 1", S(82, 200)},  // knight forks rook and queen
      {"6k1/p1r1r3/8/3N4/8/8/PP6/6K1 w - - 0 1", S(41, 100)},  // two rooks count once
      {"6k1/7p/p7/8/8/8/7P/R5K1 w - - 0 1", S(0, 22)},         // rook attacks a loose pawn
      {"6k1/1p5p/p7/8/8/8/7P/R5K1 w - - 0 1", 0},              // the pawn is defended by a pawn
  };
  for (const auto& c : cases) EXPECT_EQ(terms_of(c.fen).terms[White][TermThreats], c.expected) << c.fen;
  // A black knight that no black piece defends gives White the loose-minor bonus.
  EXPECT_EQ(terms_of("6k1/p7/8/8/8/2n5/PP6/6K1 w - - 0 1").terms[White][TermThreats], S(25, 10));
}

// Passed pawns as recorded: the raw bonus times the default weight (221, 273) /
// 256, truncated toward zero.
TEST(Evaluate, PassedPawns) {
  struct Case {
    const char* fen;
    PhaseScore expected;
  } cases[] = {
      {"1k6/p7/8/8/8/8/4P3/6K1 w - - 0 1", S(0, 7)},    // second rank: (0, 7) raw
      {"1k6/p7/8/8/8/3PP3/8/6K1 w - - 0 1", S(0, 72)},  // side by side on the third: (0, 2 x (14 + 20))
      // Seventh rank, promotion square free and unguarded: mb = 17 x 20 + 15 x 20;
      // (640, 182 + (35 - 14) x 20 + 300) raw.
      {"8/4P3/8/8/8/7p/8/K6k w - - 0 1", S(552, 961)},
      // A black rook behind the pawn makes its whole path unsafe: k = 3;
      // (102 + 18, 70 + (15 - 8) x 6 - 30 + 18) raw.
      {"7k/p7/8/4P3/8/8/K7/4r3 w - - 0 1", S(103, 106)},
  };
  for (const auto& c : cases) EXPECT_EQ(terms_of(c.fen).terms[White][TermPassedPawns], c.expected) << c.fen;
}

TEST(EvalWeights, DefaultsAndOptionChanges) {
  test_tables();
  EXPECT_EQ(Weights.mobility, S(289, 344));
  EXPECT_EQ(Weights.space, S(46, 0));
  const int points[] = {10, 20, 40, 62, 99};
  const int cowardice[] = {42, 169, 674, 1355, 1355};
  const int aggressiveness[] = {47, 191, 763, 1535, 1535};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(KingAttackPenalty[1][points[i]], S(cowardice[i], 0));
    EXPECT_EQ(KingAttackPenalty[0][points[i]], S(aggressiveness[i], 0));
  }
  EXPECT_EQ(KingAttackPenalty[1][0], 0);

  EvalWeightOptions o;
  o.space = 0;
  o.cowardice = 200;
  o.mobility_eg = 50;
  init_eval_weights(o);
  EXPECT_EQ(Weights.space, 0);
  EXPECT_EQ(Weights.cowardice, S(542, 0));
  EXPECT_EQ(Weights.mobility, S(289, 344 * 128 / 256));
  EXPECT_EQ(KingAttackPenalty[1][62], S(1280 * 542 / 256, 0));
  EXPECT_EQ(KingAttackPenalty[0][62], S(1535, 0));
  EXPECT_EQ(terms_of(StartFen).terms[White][TermSpace], 0);
  init_eval_weights(EvalWeightOptions{});
}

// The values of some 60000 positions of random games, folded into one number:
// a table entry or term that the cases above never reach still changes it. A
// deliberate change of the evaluation changes it too, as it does the bench.
TEST(Evaluate, SignatureOverRandomGames) {
  uint64_t signature = 0;
  for_each_random_game_position(20261226, 50, [&](const Position& pos) {
    signature = signature * 1000003 + uint64_t(int64_t(evaluate(pos, White)));
  });
  EXPECT_EQ(signature, 10215729751561093580u);
}

}  // namespace

// make_move prefetches through the owner's slots: they must be the entries the
// evaluation then probes.
TEST(EvalTables, PrefetchSlotsAreTheEntriesProbed) {
  EvalTables& t = test_tables();
  for (const char* fen :
       {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "8/8/4k3/8/8/3BK3/8/8 w - - 0 1",
        "r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 8"}) {
    const Position pos = position_of(fen);
    EXPECT_EQ(t.pawn_entries.slot(pos.pawn_structure_key()), t.pawns.probe(pos)) << fen;
    EXPECT_EQ(t.material_entries.slot(pos.material_signature()), t.material.probe(pos, t.endgames)) << fen;
  }
}
