#pragma once

// Playing strength chosen by rating (UCI_Elo): a rating is mapped onto the skill
// level's weakening by tables of ratings measured in games against rated engines,
// one table per time control, since the settings' ratings move with the clock.

#include <cstdint>
#include <iterator>
#include <span>

#include "board/types.h"

struct SearchLimits;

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
// first; every table has the same settings in the same order. Rows at one level with
// less weakness than the level's own fill a gap in strength that the levels leave.
// clang-format off
constexpr CalibratedSetting EloAt4s[] = {  // 4 s + 0.05 s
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

constexpr CalibratedSetting EloAt10s[] = {  // 10 s + 0.1 s
    // level  weakness  elo
    {0,       120,      1515},
    {2,       116,      1694},
    {5,       110,      1905},
    {8,       104,      2106},
    {11,      98,       2403},
    {14,      92,       2463},
    {17,      86,       2589},
    {18,      84,       2705},
    {19,      82,       2883},
    {19,      40,       3179},
    {19,      10,       3217},
    {20,      80,       3432},
};

// Levels 0 to 14 were not played at this control: their rows are the 10 s table's.
// The two lowered-weakness rows came out level (3202 and 3186, each ±110): they
// share their mean.
constexpr CalibratedSetting EloAt60s[] = {  // 60 s + 0.6 s
    // level  weakness  elo
    {0,       120,      1515},
    {2,       116,      1694},
    {5,       110,      1905},
    {8,       104,      2106},
    {11,      98,       2403},
    {14,      92,       2463},
    {17,      86,       2671},
    {18,      84,       2796},
    {19,      82,       2822},
    {19,      40,       3194},
    {19,      10,       3195},
    {20,      80,       3385},
};

// Measured at a fixed time per move (`go movetime`), as the web page and many bots
// play; a setting rates higher there than at a clock with the same time a move.
constexpr CalibratedSetting EloAtMove100ms[] = {  // 100 ms a move
    // level  weakness  elo
    {0,       120,      1360},
    {2,       116,      1726},
    {5,       110,      2022},
    {8,       104,      2308},
    {11,      98,       2712},
    {14,      92,       2787},
    {17,      86,       2835},
    {18,      84,       2906},
    {19,      82,       2951},
    {19,      40,       3126},
    {19,      10,       3163},
    {20,      80,       3272},
};

// Levels 17 and 18 came out level (2903 and 2890, each ±70): they share their mean.
constexpr CalibratedSetting EloAtMove300ms[] = {  // 300 ms a move
    // level  weakness  elo
    {0,       120,      1637},
    {2,       116,      1820},
    {5,       110,      2081},
    {8,       104,      2271},
    {11,      98,       2594},
    {14,      92,       2784},
    {17,      86,       2896},
    {18,      84,       2897},
    {19,      82,       2929},
    {19,      40,       3246},
    {19,      10,       3267},
    {20,      80,       3365},
};
// clang-format on

// A calibrated control and its table: a clock as its games' base time + 40 ×
// increment, or a time per move.
struct CalibratedControl {
  int64_t control_ms;
  std::span<const CalibratedSetting> rows;
};

// Each fastest first.
constexpr CalibratedControl EloCalibrations[] = {
    {4000 + 40 * 50, EloAt4s},
    {10000 + 40 * 100, EloAt10s},
    {60000 + 40 * 600, EloAt60s},
};
constexpr CalibratedControl EloMoveTimeCalibrations[] = {
    {100, EloAtMove100ms},
    {300, EloAtMove300ms},
};

// The option's range is the first clock table's: a GUI offers it whatever the clock.
constexpr int EloLowest = EloAt4s[0].elo;
constexpr int EloHighest = EloAt4s[std::size(EloAt4s) - 1].elo;

// What the limits of a search resemble, for the tables: a clock (base + 40 ×
// increment, in ms) or a fixed time a move (in ms).
struct TimeControl {
  enum Kind : uint8_t { Clock, PerMove };
  Kind kind = Clock;
  int64_t ms = 0;

  bool operator==(const TimeControl&) const = default;
};

// The setting for a rating at a time control, never stronger than the rating asked
// for. Between two calibrated controls of its kind the ratings of the settings are
// interpolated by the logarithm of the control; outside them the nearest table
// holds. In a table: between two rows of one level the weakness is interpolated;
// between rows of the levels' own weakness the level moves in half-level steps (the
// odd steps play a level with the weakness of the level half a step above it);
// after a row of lowered weakness it stays until the next row. Outside the table it
// clamps.
SkillSetting skill_setting_for_elo(int elo, TimeControl control);

// The control that the limits of a search for side us resemble: the clock as it
// stands (a movestogo period stretched or shrunk to 40 moves); a move time as
// itself; a node or depth limit as the move time it takes one thread. Without any
// of them (infinite, mate) the fastest clock.
TimeControl resembled_control(const SearchLimits& limits, Color us);

// The tables were measured with one setting over whole games, whose clocks ran
// down too: a game's clock is therefore read once, as the largest reading since
// the game began. A game begins at new_game() (ucinewgame) or, for a GUI that never
// says so, when a search comes at an earlier move of the game than the last one.
class GameControl {
 public:
  void new_game() { clock_ms_ = 0; }
  // The control for this search at game_ply (the position's ply in its game).
  TimeControl read(const SearchLimits& limits, Color us, int game_ply);

 private:
  int64_t clock_ms_ = 0;  // 0: no clock read in this game yet
  int last_ply_ = 0;
};
