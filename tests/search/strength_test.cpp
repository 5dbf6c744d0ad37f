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

}  // namespace
