#include <gtest/gtest.h>

#include <cstdlib>

#include "eval/eval_terms.h"
#include "eval/evaluate.h"
#include "eval_test_support.h"

namespace {

constexpr PhaseScore S(int mg, int eg) { return make_score(mg, eg); }

// Every term the trace shows goes into the total, with White to move the
// tempo (24, 11) besides, and for a side whose opponent has no pieces the
// unstoppable pawn's (0, 20) per rank. A weighted term is rounded for each
// side in the trace but as a difference in the total: two units apart at most
// for each of mobility, passed pawns and space; the space terms of the cases
// are well beyond that.
TEST(EvalTotals, TheTotalIsTheTracedTermsAndTheTempo) {
  struct Case {
    const char* fen;
    PhaseScore untraced;
  } cases[] = {
      {StartFen, S(24, 11)},
      // White has the centre and much more space: (35, 0) and (23, 0).
      {"r1bqkb1r/pp3ppp/2n1pn2/2ppP3/3P4/2P2N2/PP3PPP/RNBQKB1R w KQkq - 0 6", S(24, 11)},
      {"rnbqkbnr/pp3ppp/4p3/2ppP3/3P4/8/PPP2PPP/RNBQKBNR w KQkq - 0 4", S(24, 11)},
      // Black has no piece: White's rook pawn on its second rank is unstoppable.
      {"4k3/7p/8/8/8/8/P7/R3K3 w - - 0 1", S(24, 11 + 20)},
      {"4k3/7p/8/8/P7/8/8/R3K3 w - - 0 1", S(24, 11 + 20 * 3)},
  };
  for (const Case& c : cases) {
    EvalTrace t{};
    evaluate_traced(position_of(c.fen), t, White);
    PhaseScore traced = 0;
    for (int slot = 0; slot < TermTotal; ++slot) traced += t.terms[White][slot] - t.terms[Black][slot];
    const PhaseScore untraced = t.terms[White][TermTotal] - traced;
    EXPECT_LE(std::abs(mg_part(untraced) - mg_part(c.untraced)), 6) << c.fen;
    EXPECT_LE(std::abs(eg_part(untraced) - eg_part(c.untraced)), 6) << c.fen;
  }
}

}  // namespace
