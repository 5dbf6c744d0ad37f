#include "search/root.h"

#include <gtest/gtest.h>

#include "board/position.h"
#include "search/strength.h"

namespace {

TEST(RootDriver, ContemptScalesWithFactorAndPhase) {
  struct Case {
    int factor;
    Phase phase;
    Value want;
  };
  const Case cases[] = {
      {50, 128, 99},   // 50 * 198 / 100 = 99, at full phase
      {50, 64, 49},    // 64 * 99 / 128 = 49.5, truncated
      {-50, 64, -49},  // truncated toward zero
      {1, 128, 1},     // 198 / 100 = 1
      {50, 0, 0},      // bare endgame: no contempt
  };
  for (const Case& c : cases)
    EXPECT_EQ(contempt_value(c.factor, c.phase), c.want) << c.factor << " " << c.phase;
}

RootMoveLine line(Move m, Value score) {
  RootMoveLine l(m);
  l.score = score;
  return l;
}

// A line more than four pawns' worth (396) below the one before it is never
// chosen, however weak the level and whatever the generator draws.
TEST(RootDriver, SkillChoiceStopsAtALargeGap) {
  init_board();
  const Move best = encode_move(SqE2, SqE4), far_worse = encode_move(SqA2, SqA3);
  const std::vector<RootMoveLine> lines = {line(best, 100), line(far_worse, -297)};
  Rand64 gen(73);
  for (int now = 0; now < 200; ++now)
    EXPECT_EQ(choose_skill_move(lines, 2, level_weakness(0), gen, now), best) << now;

  // Exactly 396 below, the worse line still competes.
  const std::vector<RootMoveLine> at_the_gap = {line(best, 100), line(far_worse, -296)};
  int picked_worse = 0;
  for (int now = 0; now < 200; ++now)
    picked_worse += choose_skill_move(at_the_gap, 2, level_weakness(0), gen, now) == far_worse;
  EXPECT_GT(picked_worse, 0);
}

// Within the margin, a weak level sometimes prefers the worse of two close lines.
TEST(RootDriver, SkillChoiceVariesWithinTheMargin) {
  init_board();
  const Move best = encode_move(SqE2, SqE4), close = encode_move(SqD2, SqD4);
  const std::vector<RootMoveLine> lines = {line(best, 100), line(close, 90)};
  Rand64 gen(73);
  int picked_close = 0;
  for (int now = 0; now < 200; ++now)
    picked_close += choose_skill_move(lines, 2, level_weakness(0), gen, now) == close;
  EXPECT_GT(picked_close, 0);
  EXPECT_LT(picked_close, 200);
}

}  // namespace
