#include "search/strength.h"

#include <gtest/gtest.h>

#include <iterator>

namespace {

// A higher rating never plays a weaker setting: a lower level, or the same level
// with more weakness. Every rating in the range and beyond both ends.
TEST(Strength, MappingIsMonotoneAndClampsAtBothEnds) {
  SkillSetting previous = skill_setting_for_elo(EloLowest - 500);
  EXPECT_EQ(previous, skill_setting_for_elo(EloLowest));
  for (int elo = EloLowest - 499; elo <= EloHighest + 500; ++elo) {
    const SkillSetting s = skill_setting_for_elo(elo);
    EXPECT_TRUE(s.level > previous.level || (s.level == previous.level && s.weakness <= previous.weakness))
        << elo;
    EXPECT_GE(s.level, EloCalibration[0].level) << elo;
    EXPECT_LE(s.level, 20) << elo;
    previous = s;
  }
  EXPECT_EQ(skill_setting_for_elo(EloHighest), (SkillSetting{20, level_weakness(20)}));
  EXPECT_EQ(skill_setting_for_elo(EloHighest + 500), (SkillSetting{20, level_weakness(20)}));
}

// At a measured rating the setting of its row plays; just below the next row a
// setting in between (a step up from the lower one) plays.
TEST(Strength, CalibratedRatingsPlayTheirRow) {
  for (auto c = std::begin(EloCalibration); c + 1 != std::end(EloCalibration); ++c) {
    EXPECT_EQ(skill_setting_for_elo(c->elo), (SkillSetting{c->level, c->weakness})) << c->elo;
    const SkillSetting s = skill_setting_for_elo((c + 1)->elo - 1);
    EXPECT_GE(s.level, c->level) << c->elo;
    EXPECT_LE(s.level, (c + 1)->level) << c->elo;
    if (c->weakness == level_weakness(c->level)) {
      EXPECT_NE(s, (SkillSetting{c->level, c->weakness})) << c->elo;
    }
  }
}

// Between two rows the rating falls between two settings; the one chosen rounds
// toward the weaker play: more weakness at one level, the lower half-level step
// between levels.
TEST(Strength, RatingsBetweenRowsRoundTowardWeakerPlay) {
  struct Case {
    int elo;
    SkillSetting setting;
  } cases[] = {
      {2900, {19, 66}},  // 82 - 42 * 111 / 287 = 65.8
      {3085, {19, 25}},  // 40 - 30 * 9 / 17 = 24.1
      {3092, {19, 12}},  // 40 - 30 * 16 / 17 = 11.8
      {2400, {9, 101}},  // 16 + 6 * 132 / 231 = 19.4 half levels
      {2788, {18, 83}},  // 36 + 2 * 67 / 68 = 37.97 half levels
      {3200, {19, 10}},  // after a row of lowered weakness: that row
  };
  for (const Case& c : cases) EXPECT_EQ(skill_setting_for_elo(c.elo), c.setting) << c.elo;

  // Every rating between two rows of one level: the weakness is the interpolated
  // one rounded up, never less.
  for (auto c = std::begin(EloCalibration); c + 1 != std::end(EloCalibration); ++c) {
    if (c->level != (c + 1)->level) continue;
    const int span = (c + 1)->elo - c->elo;
    for (int elo = c->elo; elo < (c + 1)->elo; ++elo) {
      const int exact_times_span =
          int(c->weakness) * span - int(c->weakness - (c + 1)->weakness) * (elo - c->elo);
      const int weakness = int(skill_setting_for_elo(elo).weakness);
      EXPECT_GE(weakness * span, exact_times_span) << elo;
      EXPECT_LT((weakness - 1) * span, exact_times_span) << elo;
    }
  }
}

}  // namespace
