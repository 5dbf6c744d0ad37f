#pragma once

// Playing strength chosen by rating (UCI_Elo): a rating is mapped onto the skill
// level's weakening by a table of ratings measured in games against rated engines.

#include <cstdint>

// How the root driver weakens its move choice. Level 20 does not weaken; below it
// the move is chosen at depth level + 1 among the best lines, with a random term
// and the score gap both weighted by weakness.
struct SkillSetting {
  int level = 20;
  uint32_t weakness = 80;

  bool operator==(const SkillSetting&) const = default;
};

// The weakness a Skill Level plays with.
constexpr uint32_t level_weakness(int level) { return uint32_t(120 - 2 * level); }

struct CalibratedLevel {
  int level;
  int elo;  // rating measured for the level, on the scale the README names
};

// Measured with scripts/calibrate_strength.py (README, "Playing strength"):
// levels ascending, ratings ascending.
// clang-format off
constexpr CalibratedLevel EloCalibration[] = {
    // level  elo
    {0,       1400},
    {2,       1600},
    {5,       1900},
    {8,       2100},
    {11,      2300},
    {14,      2500},
    {17,      2700},
    {20,      2950},
};
// clang-format on

constexpr int EloLowest = EloCalibration[0].elo;
constexpr int EloHighest = EloCalibration[sizeof(EloCalibration) / sizeof(EloCalibration[0]) - 1].elo;

// The setting for a rating: between two calibrated levels the rating is
// interpolated in steps of half a level (the odd steps play a level with the
// weakness of the level half a step above it); outside the table it clamps.
SkillSetting skill_setting_for_elo(int elo);
