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

struct CalibratedSetting {
  int level;
  uint32_t weakness;
  int elo;  // rating measured for the setting, on the scale the README names
};

// Measured with scripts/calibrate_strength.py (README, "Playing strength"), weakest
// first. Rows at one level with less weakness than the level's own fill a gap in
// strength that the levels leave.
// clang-format off
constexpr CalibratedSetting EloCalibration[] = {
    // level  weakness  elo
    {0,       120,      1508},
    {2,       116,      1714},
    {5,       110,      1993},
    {8,       104,      2268},
    {11,      98,       2499},
    {14,      92,       2575},
    {17,      86,       2704},
    {18,      84,       2721},
    {19,      82,       2789},
    {19,      40,       3076},
    {19,      10,       3093},
    {20,      80,       3318},
};
// clang-format on

constexpr int EloLowest = EloCalibration[0].elo;
constexpr int EloHighest = EloCalibration[sizeof(EloCalibration) / sizeof(EloCalibration[0]) - 1].elo;

// The setting for a rating, never stronger than the rating asked for. Between two
// rows of one level the weakness is interpolated; between rows of the levels' own
// weakness the level moves in half-level steps (the odd steps play a level with the
// weakness of the level half a step above it); after a row of lowered weakness it
// stays until the next row. Outside the table it clamps.
SkillSetting skill_setting_for_elo(int elo);
