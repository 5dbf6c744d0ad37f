// The evaluation of lopsided positions: a whole promoted army against next to
// nothing fills most of a PhaseScore half with material alone, and the terms
// on top must neither carry it over nor take the value past EvalLimit.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>

#include "eval/eval_terms.h"
#include "eval/evaluate.h"
#include "eval_test_support.h"

namespace {

// The weights of the options at their maximum while it lives.
struct HighestWeights {
  HighestWeights() { init_eval_weights(EvalWeightOptions{200, 200, 200, 200, 200, 200, 200, 200, 200}); }
  ~HighestWeights() { init_eval_weights(EvalWeightOptions{}); }
};

// Nine queens with every other piece against a lone king with a pawn or a
// piece at most, placed at random; the side not to move is never in check,
// and the side to move has a move (a lone king's stalemate evaluates as a draw).
Position random_lopsided_position(std::mt19937& rng, Color strong) {
  const char* const weak_sets[] = {"k", "kp", "kpp", "kn", "kb"};
  std::string pieces = std::string("QQQQQQQQQRRBBNNK") + weak_sets[rng() % std::size(weak_sets)];
  if (strong == Black)
    for (char& c : pieces) c = char(std::isupper(c) ? std::tolower(c) : std::toupper(c));
  while (true) {
    std::string board(64, '.');
    for (const char c : pieces) {
      std::size_t s;
      do s = rng() % 64;
      while (board[s] != '.' || ((c == 'p' || c == 'P') && (s < 8 || s >= 56)));
      board[s] = c;
    }
    const Position pos = position_of(compressed(board) + (rng() % 2 ? " w - - 0 1" : " b - - 0 1"));
    const Color waiting = ~pos.side_to_move();
    if (!(pos.attackers_of(pos.king_square(waiting)) & pos.pieces(pos.side_to_move())) &&
        LegalMoveList(pos).size() > 0)
      return pos;
  }
}

TEST(EvaluationLimit, LopsidedPositionsStayInsideAndOnTheStrongSide) {
  std::mt19937 rng(20270104);
  for (const bool highest : {false, true}) {
    std::optional<HighestWeights> weights;
    if (highest) weights.emplace();
    for (int i = 0; i < 2000; ++i) {
      const Color strong = i % 2 ? White : Black;
      const Position pos = random_lopsided_position(rng, strong);
      const Value v = evaluate(pos, pos.side_to_move());
      const Value for_strong = pos.side_to_move() == strong ? v : -v;
      ASSERT_LE(std::abs(v), EvalLimit) << pos.to_fen() << (highest ? " highest weights" : "");
      ASSERT_GT(for_strong, ValueKnownWin) << pos.to_fen() << (highest ? " highest weights" : "");
    }
  }
}

// The limit never binds in positions of play.
TEST(EvaluationLimit, RandomGamesStayInside) {
  for_each_random_game_position(20270105, 4, [](const Position& pos) {
    ASSERT_LT(std::abs(evaluate(pos, pos.side_to_move())), EvalLimit) << pos.to_fen();
  });
}

// With the highest weights the middlegame half of this one is beyond what a
// PhaseScore half holds: the trace shows it whole, and the value is the limit.
TEST(EvaluationLimit, TraceShowsTheWholeSumOfAnOverfullHalf) {
  HighestWeights weights;
  const Position pos = position_of("1Q4Q1/5Q2/2p1RQ1p/4N3/K3QN2/1R6/Q1Q1Q1B1/2Q1B1k1 w - - 0 1");
  EvalTrace trace{};
  evaluate_traced(pos, trace, White);
  EXPECT_GT(trace.total[Midgame], 32767);
  EXPECT_EQ(trace.blended, EvalLimit);
  EXPECT_EQ(mg_part(trace.terms[White][TermTotal]), 32767);
}

}  // namespace
