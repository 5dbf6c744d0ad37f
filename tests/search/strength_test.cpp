#include "search/strength.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <iterator>
#include <vector>

#include "search/search_limits.h"

namespace {

// Plays a as strong as b or stronger: a higher level, or the same with no more weakness.
bool at_least(const SkillSetting& a, const SkillSetting& b) {
  return a.level > b.level || (a.level == b.level && a.weakness <= b.weakness);
}

// A higher rating never plays a weaker setting: a lower level, or the same level
// with more weakness. Every rating in the range and beyond both ends.
// At every calibrated control, between two and beyond both ends.
TEST(Strength, MappingIsMonotoneAndClampsAtBothEnds) {
  std::vector<int64_t> controls{1000, 4 * EloCalibrations[std::size(EloCalibrations) - 1].control_ms};
  for (std::size_t c = 0; c < std::size(EloCalibrations); ++c) {
    controls.push_back(EloCalibrations[c].control_ms);
    if (c > 0) controls.push_back((EloCalibrations[c - 1].control_ms + EloCalibrations[c].control_ms) / 2);
  }
  for (int64_t control : controls) {
    SkillSetting previous = skill_setting_for_elo(EloLowest - 500, control);
    EXPECT_EQ(previous, (SkillSetting{0, level_weakness(0)})) << control;
    for (int elo = EloLowest - 499; elo <= EloHighest + 500; ++elo) {
      const SkillSetting s = skill_setting_for_elo(elo, control);
      EXPECT_TRUE(at_least(s, previous)) << elo << " at " << control;
      EXPECT_LE(s.level, 20) << elo;
      previous = s;
    }
    EXPECT_EQ(skill_setting_for_elo(4000, control), (SkillSetting{20, level_weakness(20)})) << control;
  }
  // The first table's top is the option's maximum: full strength at that control.
  EXPECT_EQ(skill_setting_for_elo(EloHighest, EloCalibrations[0].control_ms),
            (SkillSetting{20, level_weakness(20)}));
}

// At a measured rating the setting of its row plays; just below the next row a
// setting in between (a step up from the lower one) plays.
TEST(Strength, CalibratedRatingsPlayTheirRow) {
  for (const CalibratedControl& control : EloCalibrations)
    for (auto c = control.rows.begin(); c + 1 != control.rows.end(); ++c) {
      const int64_t ms = control.control_ms;
      EXPECT_EQ(skill_setting_for_elo(c->elo, ms), (SkillSetting{c->level, c->weakness})) << c->elo;
      const SkillSetting s = skill_setting_for_elo((c + 1)->elo - 1, ms);
      EXPECT_GE(s.level, c->level) << c->elo;
      EXPECT_LE(s.level, (c + 1)->level) << c->elo;
      if (c->weakness == level_weakness(c->level)) {
        EXPECT_NE(s, (SkillSetting{c->level, c->weakness})) << c->elo;
      }
    }
}

// Between two calibrated controls a setting's rating moves with log(control): at
// their geometric mean it is the mean of its two ratings, so asking for that mean
// plays the row, and a point or two less plays something weaker.
TEST(Strength, ControlsBetweenTablesInterpolateTheRatings) {
  for (std::size_t c = 1; c < std::size(EloCalibrations); ++c) {
    const CalibratedControl &fast = EloCalibrations[c - 1], &slow = EloCalibrations[c];
    const auto middle = int64_t(std::sqrt(double(fast.control_ms) * double(slow.control_ms)));
    for (std::size_t i = 1; i + 1 < fast.rows.size(); ++i) {
      const CalibratedSetting& row = fast.rows[i];
      const int mean = (row.elo + slow.rows[i].elo) / 2;  // within a point of the rounding the engine does
      const SkillSetting setting{row.level, row.weakness};
      EXPECT_TRUE(at_least(skill_setting_for_elo(mean + 1, middle), setting)) << mean;
      EXPECT_FALSE(at_least(skill_setting_for_elo(mean - 1, middle), setting)) << mean;
    }
  }
}

// The control a search's limits resemble, as base + 40 x increment.
TEST(Strength, LimitsResembleAControl) {
  struct Case {
    const char* what;
    SearchLimits limits;
    int64_t control_ms;
  };
  auto clock = [](int time, int inc, int movestogo) {
    SearchLimits l;
    l.time[Black] = time;
    l.inc[Black] = inc;
    l.movestogo = movestogo;
    return l;
  };
  SearchLimits movetime, nodes, depth, infinite, negative_depth, huge_depth, negative_nodes;
  movetime.movetime = 250;
  nodes.nodes = 1000000;
  depth.depth = 12;
  infinite.infinite = 1;
  negative_depth.depth = INT_MIN;
  huge_depth.depth = INT_MAX;
  negative_nodes.nodes = INT_MIN;
  const Case cases[] = {
      {"clock and increment", clock(60000, 600, 0), 84000},
      {"no increment", clock(10000, 0, 0), 10000},
      {"20 moves to go", clock(30000, 0, 20), 60000},
      {"80 moves to go", clock(30000, 0, 80), 15000},
      {"increment only", clock(0, 100, 0), 4000},
      {"move time", movetime, 10000},
      {"nodes", nodes, 20000},
      {"depth 12", depth, 3380},
      {"depth below 1 reads as 1", negative_depth, 19},
      {"negative nodes", negative_nodes, int64_t(40) * INT_MIN / 2000},
      {"infinite", infinite, EloCalibrations[0].control_ms},
      {"nothing", SearchLimits(), EloCalibrations[0].control_ms},
  };
  for (const Case& c : cases) EXPECT_EQ(resembled_control_ms(c.limits, Black), c.control_ms) << c.what;
  EXPECT_EQ(resembled_control_ms(clock(60000, 600, 0), White),
            EloCalibrations[0].control_ms);  // not our clock
  SearchLimits depth64;
  depth64.depth = 64;
  EXPECT_EQ(resembled_control_ms(huge_depth, Black), resembled_control_ms(depth64, Black));  // depth above 64

  // Each table is read at the control its games were played at.
  const int64_t measured[][2] = {{4000, 50}, {10000, 100}, {60000, 600}};
  for (std::size_t i = 0; i < std::size(EloCalibrations); ++i)
    EXPECT_EQ(resembled_control_ms(clock(int(measured[i][0]), int(measured[i][1]), 0), Black),
              EloCalibrations[i].control_ms);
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
  const int64_t fastest = EloCalibrations[0].control_ms;
  for (const Case& c : cases) EXPECT_EQ(skill_setting_for_elo(c.elo, fastest), c.setting) << c.elo;

  // Every rating between two rows of one level: the weakness is the interpolated
  // one rounded up, never less.
  for (auto c = EloAt4s; c + 1 != std::end(EloAt4s); ++c) {
    if (c->level != (c + 1)->level) continue;
    const int span = (c + 1)->elo - c->elo;
    for (int elo = c->elo; elo < (c + 1)->elo; ++elo) {
      const int exact_times_span =
          int(c->weakness) * span - int(c->weakness - (c + 1)->weakness) * (elo - c->elo);
      const int weakness = int(skill_setting_for_elo(elo, fastest).weakness);
      EXPECT_GE(weakness * span, exact_times_span) << elo;
      EXPECT_LT((weakness - 1) * span, exact_times_span) << elo;
    }
  }
}

}  // namespace
