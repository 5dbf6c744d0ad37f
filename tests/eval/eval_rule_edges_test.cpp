#include <gtest/gtest.h>

#include "eval/eval_terms.h"
#include "eval/evaluate.h"
#include "eval_test_support.h"

namespace {

// One term of one side, the position as given or colour-flipped (the term then
// read for the other side).
PhaseScore term(const char* fen, Color side, EvalTermSlot slot, bool flipped = false) {
  Position pos = position_of(fen);
  if (flipped) pos.mirror();
  EvalTrace t{};
  evaluate_traced(pos, t, White);
  return t.terms[flipped ? ~side : side][slot];
}

// A knight behind a pawn is rewarded up to its own fourth rank, not on the
// fifth: each pair differs only in where the own pawn stands.
TEST(EvalRuleEdges, MinorBehindAPawnCountsUpToTheFourthRank) {
  struct Case {
    const char* behind;
    const char* elsewhere;
    PhaseScore bonus;
  } cases[] = {
      {"6k1/p6p/8/8/3P4/3N4/8/6K1 w - - 0 1", "6k1/p6p/8/8/8/3N4/P7/6K1 w - - 0 1", make_score(16, 0)},
      {"6k1/p6p/8/3P4/3N4/8/8/6K1 w - - 0 1", "6k1/p6p/8/8/3N4/8/P7/6K1 w - - 0 1", make_score(16, 0)},
      {"6k1/p6p/3P4/3N4/8/8/8/6K1 w - - 0 1", "6k1/p6p/8/3N4/8/8/P7/6K1 w - - 0 1", make_score(0, 0)},
  };
  for (const Case& c : cases)
    for (bool flipped : {false, true})
      EXPECT_EQ(term(c.behind, White, TermKnights, flipped) - term(c.elsewhere, White, TermKnights, flipped),
                c.bonus)
          << c.behind << (flipped ? " flipped" : "");
}

// Without a queen no attack on the king counts, however much else is on the
// board (two rooks and a knight here): the king safety is its shelter alone.
TEST(EvalRuleEdges, KingDangerNeedsTheQueen) {
  for (bool flipped : {false, true}) {
    const char* fen = "7k/pp5p/4N3/8/6R1/8/8/RK6 b - - 0 1";
    Position pos = position_of(fen);
    if (flipped) pos.mirror();
    const Color defender = flipped ? White : Black;
    const PhaseScore shelter =
        test_tables().pawns.probe(pos)->king_safety(pos, defender, pos.king_square(defender));
    EXPECT_EQ(term(fen, Black, TermKingSafety, flipped), shelter) << (flipped ? "flipped" : "");
  }
}

// Every piece guarding a passed pawn's path counts, not only pawns: the same
// pawn scores more with a knight on c6 guarding its stop square than with the
// knight on h3.
TEST(EvalRuleEdges, PiecesGuardingAPassedPawnsPathCount) {
  for (bool flipped : {false, true}) {
    const PhaseScore guarded = term("r7/8/2N1P3/8/8/8/8/1k4K1 w - - 0 1", White, TermPassedPawns, flipped);
    const PhaseScore unguarded = term("r7/8/4P3/8/8/7N/8/1k4K1 w - - 0 1", White, TermPassedPawns, flipped);
    EXPECT_GT(mg_part(guarded), mg_part(unguarded)) << (flipped ? "flipped" : "");
    EXPECT_GT(eg_part(guarded), eg_part(unguarded)) << (flipped ? "flipped" : "");
  }
}

}  // namespace
