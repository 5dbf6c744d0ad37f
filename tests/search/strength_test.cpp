#include "search/strength.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <iterator>
#include <span>
#include <vector>

#include "search/search_limits.h"

namespace {

// Plays a as strong as b or stronger: a higher level, or the same with no more weakness.
bool at_least(const SkillSetting& a, const SkillSetting& b) {
  return a.level > b.level || (a.level == b.level && a.weakness <= b.weakness);
}

// Each kind of control with its calibrations.
struct Family {
  TimeControl::Kind kind;
  std::span<const CalibratedControl> controls;
};
const Family Families[] = {{TimeControl::Clock, EloCalibrations},
                           {TimeControl::PerMove, EloMoveTimeCalibrations}};

// A higher rating never plays a weaker setting: a lower level, or the same level
// with more weakness. Every rating in the range and beyond both ends, at every
// calibrated control of each kind, between two and beyond both ends.
TEST(Strength, MappingIsMonotoneAndClampsAtBothEnds) {
  for (const Family& family : Families) {
    std::vector<int64_t> controls{family.controls[0].control_ms / 4, 4 * family.controls.back().control_ms};
    for (std::size_t c = 0; c < family.controls.size(); ++c) {
      controls.push_back(family.controls[c].control_ms);
      if (c > 0) controls.push_back((family.controls[c - 1].control_ms + family.controls[c].control_ms) / 2);
    }
    for (const int64_t ms : controls) {
      const TimeControl control{family.kind, ms};
      SkillSetting previous = skill_setting_for_elo(EloLowest - 700, control);
      EXPECT_EQ(previous, (SkillSetting{0, level_weakness(0)})) << ms;
      for (int elo = EloLowest - 699; elo <= EloHighest + 500; ++elo) {
        const SkillSetting s = skill_setting_for_elo(elo, control);
        EXPECT_TRUE(at_least(s, previous)) << elo << " at " << ms;
        EXPECT_LE(s.level, 20) << elo;
        previous = s;
      }
      EXPECT_EQ(skill_setting_for_elo(4000, control), (SkillSetting{20, level_weakness(20)})) << ms;
    }
  }
  // The first table's top is the option's maximum: full strength at that control.
  EXPECT_EQ(skill_setting_for_elo(EloHighest, {TimeControl::Clock, EloCalibrations[0].control_ms}),
            (SkillSetting{20, level_weakness(20)}));
}

// At a measured rating the setting of its row plays; just below the next row a
// setting in between (a step up from the lower one) plays, unless the two rows
// were pooled one point apart and leave no room for one.
TEST(Strength, CalibratedRatingsPlayTheirRow) {
  for (const Family& family : Families)
    for (const CalibratedControl& calibrated : family.controls)
      for (auto c = calibrated.rows.begin(); c + 1 != calibrated.rows.end(); ++c) {
        const TimeControl control{family.kind, calibrated.control_ms};
        EXPECT_EQ(skill_setting_for_elo(c->elo, control), (SkillSetting{c->level, c->weakness})) << c->elo;
        const SkillSetting s = skill_setting_for_elo((c + 1)->elo - 1, control);
        EXPECT_GE(s.level, c->level) << c->elo;
        EXPECT_LE(s.level, (c + 1)->level) << c->elo;
        if (c->weakness == level_weakness(c->level) && (c + 1)->elo - c->elo > 1) {
          EXPECT_NE(s, (SkillSetting{c->level, c->weakness})) << c->elo;
        }
      }
}

// The same rating at a clock and at a time per move of about the same time a move
// reads different tables.
TEST(Strength, ATimePerMoveReadsItsOwnTables) {
  const CalibratedSetting& row = EloMoveTimeCalibrations[0].rows[4];
  const TimeControl per_move{TimeControl::PerMove, EloMoveTimeCalibrations[0].control_ms};
  const TimeControl clock{TimeControl::Clock, 40 * EloMoveTimeCalibrations[0].control_ms};
  EXPECT_EQ(skill_setting_for_elo(row.elo, per_move), (SkillSetting{row.level, row.weakness}));
  EXPECT_NE(skill_setting_for_elo(row.elo, clock), skill_setting_for_elo(row.elo, per_move));
}

// Between two calibrated controls a setting's rating moves with log(control): at
// their geometric mean it is the mean of its two ratings, so asking for that mean
// plays the row, and a point or two less plays something weaker.
TEST(Strength, ControlsBetweenTablesInterpolateTheRatings) {
  for (const Family& family : Families)
    for (std::size_t c = 1; c < family.controls.size(); ++c) {
      const CalibratedControl &fast = family.controls[c - 1], &slow = family.controls[c];
      const TimeControl middle{family.kind,
                               int64_t(std::sqrt(double(fast.control_ms) * double(slow.control_ms)))};
      for (std::size_t i = 1; i + 1 < fast.rows.size(); ++i) {
        const CalibratedSetting& row = fast.rows[i];
        const int mean = (row.elo + slow.rows[i].elo) / 2;  // within a point of the rounding the engine does
        const SkillSetting setting{row.level, row.weakness};
        EXPECT_TRUE(at_least(skill_setting_for_elo(mean + 1, middle), setting)) << mean;
        EXPECT_FALSE(at_least(skill_setting_for_elo(mean - 1, middle), setting)) << mean;
      }
    }
}

SearchLimits clock_limits(int time, int inc, int movestogo) {
  SearchLimits l;
  l.time[Black] = time;
  l.inc[Black] = inc;
  l.movestogo = movestogo;
  return l;
}

// The control a search's limits resemble: a clock as base + 40 x increment, a
// per-move limit as a move time.
TEST(Strength, LimitsResembleAControl) {
  struct Case {
    const char* what;
    SearchLimits limits;
    TimeControl control;
  };
  SearchLimits movetime, nodes, depth, infinite, negative_depth, huge_depth, negative_nodes;
  movetime.movetime = 250;
  nodes.nodes = 1000000;
  depth.depth = 12;
  infinite.infinite = 1;
  negative_depth.depth = INT_MIN;
  huge_depth.depth = INT_MAX;
  negative_nodes.nodes = INT_MIN;
  const TimeControl fastest{TimeControl::Clock, EloCalibrations[0].control_ms};
  const Case cases[] = {
      {"clock and increment", clock_limits(60000, 600, 0), {TimeControl::Clock, 84000}},
      {"no increment", clock_limits(10000, 0, 0), {TimeControl::Clock, 10000}},
      {"20 moves to go", clock_limits(30000, 0, 20), {TimeControl::Clock, 60000}},
      {"80 moves to go", clock_limits(30000, 0, 80), {TimeControl::Clock, 15000}},
      {"increment only", clock_limits(0, 100, 0), {TimeControl::Clock, 4000}},
      {"move time", movetime, {TimeControl::PerMove, 250}},
      {"nodes", nodes, {TimeControl::PerMove, 500}},
      {"depth 12", depth, {TimeControl::PerMove, 84}},
      {"depth below 1 reads as 1", negative_depth, {TimeControl::PerMove, 0}},
      {"negative nodes", negative_nodes, {TimeControl::PerMove, INT_MIN / 2000}},
      {"infinite", infinite, fastest},
      {"nothing", SearchLimits(), fastest},
  };
  for (const Case& c : cases) EXPECT_EQ(resembled_control(c.limits, Black), c.control) << c.what;
  EXPECT_EQ(resembled_control(clock_limits(60000, 600, 0), White), fastest);  // not our clock
  SearchLimits depth64;
  depth64.depth = 64;
  EXPECT_EQ(resembled_control(huge_depth, Black), resembled_control(depth64, Black));  // depth above 64

  // Each table is read at the control its games were played at.
  const int64_t measured[][2] = {{4000, 50}, {10000, 100}, {60000, 600}};
  for (std::size_t i = 0; i < std::size(EloCalibrations); ++i)
    EXPECT_EQ(resembled_control(clock_limits(int(measured[i][0]), int(measured[i][1]), 0), Black).ms,
              EloCalibrations[i].control_ms);
}

// A game's clock is read once: the largest reading since the game began, which is
// at a new game or at a search earlier in the game than the last one.
TEST(Strength, AGamesClockIsReadOnce) {
  SearchLimits movetime, infinite;
  movetime.movetime = 500;
  infinite.infinite = 1;
  struct Step {
    const char* what;
    bool new_game;
    SearchLimits limits;
    int ply;
    TimeControl control;
  };
  const TimeControl fastest{TimeControl::Clock, EloCalibrations[0].control_ms};
  const Step steps[] = {
      {"first move", false, clock_limits(10000, 100, 0), 1, {TimeControl::Clock, 14000}},
      {"the clock ran down", false, clock_limits(6000, 100, 0), 21, {TimeControl::Clock, 14000}},
      {"a move time is its own", false, movetime, 23, {TimeControl::PerMove, 500}},
      {"so is no clock", false, infinite, 25, fastest},
      {"still the game's clock", false, clock_limits(3000, 100, 0), 27, {TimeControl::Clock, 14000}},
      {"time added", false, clock_limits(20000, 100, 0), 29, {TimeControl::Clock, 24000}},
      {"a ponder search at the same ply", false, clock_limits(1000, 100, 0), 29, {TimeControl::Clock, 24000}},
      {"ucinewgame", true, clock_limits(4000, 50, 0), 0, {TimeControl::Clock, 6000}},
      {"the new game's clock ran down", false, clock_limits(1000, 50, 0), 40, {TimeControl::Clock, 6000}},
      {"a new game without ucinewgame", false, clock_limits(2000, 50, 0), 1, {TimeControl::Clock, 4000}},
  };
  GameControl game;
  for (const Step& step : steps) {
    if (step.new_game) game.new_game();
    EXPECT_EQ(game.read(step.limits, Black, step.ply), step.control) << step.what;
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
  const TimeControl fastest{TimeControl::Clock, EloCalibrations[0].control_ms};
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
