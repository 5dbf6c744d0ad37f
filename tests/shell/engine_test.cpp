#include "shell/engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eval/eval_weights.h"
#include "search/strength.h"

namespace {

TEST(Startup, ArgumentString) {
  struct Case {
    std::vector<const char*> argv;
    const char* args;
  };
  // clang-format off
  const Case cases[] = {
      {{"ormolith"}, ""},
      {{"ormolith", "bench"}, "bench "},
      {{"ormolith", "bench", "16", "1"}, "bench 16 1 "},
      {{"ormolith", "setoption name", "Hash value 1"}, "setoption name Hash value 1 "},  // blanks kept, no quoting
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(argument_string(int(c.argv.size()), c.argv.data()), c.args);
}

TEST(Startup, OptionValuesReachTheirReaders) {
  OptionTable options;
  register_options(options);
  for (auto [name, value] : {std::pair{"MultiPV", "3"},
                             {"Slow Mover", "120"},
                             {"Book File", "my book.bin"},
                             {"Ponder", "false"},
                             {"Cowardice", "150"},
                             {"Threads", "4"},
                             {"Min Split Depth", "6"},
                             {"Max Threads per Split Point", "7"},
                             {"UCI_ShowWDL", "true"},
                             {"Emergency Move Horizon", "30"},
                             {"Emergency Base Time", "100"},
                             {"Emergency Move Time", "50"},
                             {"Minimum Thinking Time", "40"},
                             {"Search Log Filename", "my log.txt"}})
    options[name].assign(value);
  SearchOptions s = search_options_from(options, EloCalibrations[0].control_ms);
  EXPECT_EQ(s.multi_pv, 3);
  EXPECT_TRUE(s.show_wdl);
  EXPECT_EQ(s.time.slow_mover, 120);
  EXPECT_EQ(s.time.emergency_move_horizon, 30);
  EXPECT_EQ(s.time.emergency_base_time, 100);
  EXPECT_EQ(s.time.emergency_move_time, 50);
  EXPECT_EQ(s.time.minimum_thinking_time, 40);
  EXPECT_EQ(s.search_log_filename, "my log.txt");
  EXPECT_EQ(s.book_file, "my book.bin");
  EXPECT_FALSE(s.time.ponder);
  EXPECT_EQ(s.skill_level, 20);
  EXPECT_EQ(eval_weight_options_from(options).cowardice, 150);
  EXPECT_EQ(eval_weight_options_from(options).space, 100);
  ThreadOptions t = thread_options_from(options);
  EXPECT_EQ(t.threads, 4);
  EXPECT_EQ(t.min_split_depth, 6);
  EXPECT_EQ(t.max_threads_per_split_point, 7);
}

// Each switch of the search options, turned from its default, reaches the
// search's copy of the options (and only its own field changes there).
TEST(Startup, SwitchesReachTheSearchOptions) {
  struct Case {
    const char* name;
    const char* value;
    bool SearchOptions::*field;
  };
  const Case cases[] = {
      {"Idle Threads Sleep", "true", &SearchOptions::idle_threads_sleep},
      {"OwnBook", "true", &SearchOptions::own_book},
      {"Best Book Move", "true", &SearchOptions::best_book_move},
      {"Write Search Log", "true", &SearchOptions::write_search_log},
      {"UCI_AnalyseMode", "true", &SearchOptions::analyse_mode},
  };
  for (const Case& c : cases) {
    OptionTable options;
    register_options(options);
    const SearchOptions before = search_options_from(options, EloCalibrations[0].control_ms);
    options[c.name].assign(c.value);
    const SearchOptions after = search_options_from(options, EloCalibrations[0].control_ms);
    EXPECT_FALSE(before.*c.field) << c.name;
    EXPECT_TRUE(after.*c.field) << c.name;
    for (const Case& other : cases) {
      if (other.field == c.field) continue;
      EXPECT_EQ(after.*other.field, before.*other.field) << c.name << " " << other.name;
    }
  }
}

// Skill Level plays unless UCI_LimitStrength is on; then UCI_Elo decides.
TEST(Startup, LimitStrengthChoosesBetweenSkillLevelAndElo) {
  struct Case {
    const char* limit_strength;
    int skill_level;
    int elo;
    SkillSetting want;
  };
  const Case cases[] = {
      {"false", 20, EloLowest, {20, level_weakness(20)}},
      {"false", 7, EloLowest, {7, level_weakness(7)}},
      {"true", 20, EloLowest, {0, level_weakness(0)}},
      {"true", 3, EloHighest, {20, level_weakness(20)}},
  };
  const int64_t fastest = EloCalibrations[0].control_ms;
  for (const Case& c : cases) {
    OptionTable options;
    register_options(options);
    options["UCI_LimitStrength"].assign(c.limit_strength);
    options["Skill Level"].assign(std::to_string(c.skill_level));
    options["UCI_Elo"].assign(std::to_string(c.elo));
    const SearchOptions s = search_options_from(options, fastest);
    EXPECT_EQ((SkillSetting{s.skill_level, s.skill_weakness}), c.want)
        << c.limit_strength << " " << c.skill_level << " " << c.elo;
  }
  // The same rating weakens more at a control where the settings rate higher.
  OptionTable options;
  register_options(options);
  options["UCI_LimitStrength"].assign("true");
  options["UCI_Elo"].assign(std::to_string(EloAt10s[10].elo));
  const SearchOptions s = search_options_from(options, EloCalibrations[1].control_ms);
  EXPECT_EQ((SkillSetting{s.skill_level, s.skill_weakness}), (SkillSetting{19, 10}));
}

}  // namespace
