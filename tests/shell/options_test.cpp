/*
 * Checks the engine's options from registration to use: the listing for "uci", lookup by name or
 * id, which assigned values are kept, and which handler runs for them. The later tests follow the
 * values out of the table into the structs read by the search, the evaluation and the threads,
 * where the time control also takes part in turning UCI_Elo into a playing strength. Each test
 * builds a table of its own and fills it with register_options first, so no value carries over
 * from one test to another.
 */
#include "shell/options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "search/strength.h"

namespace {

// The control of the first calibration row. search_options_from needs a time control to turn
// UCI_Elo into a strength; tests with no interest in that pass this one.
constexpr TimeControl FastestClock{TimeControl::Clock, EloCalibrations[0].control_ms};

// The listing after "uci": every option in registration order.
const std::string ExpectedListing =
    "\noption name Write Debug Log type check default false"
    "\noption name Write Search Log type check default false"
    "\noption name Search Log Filename type string default SearchLog.txt"
    "\noption name Book File type string default book.bin"
    "\noption name Best Book Move type check default false"
    "\noption name Contempt Factor type spin default 0 min -50 max 50"
    "\noption name Mobility (Midgame) type spin default 100 min 0 max 200"
    "\noption name Mobility (Endgame) type spin default 100 min 0 max 200"
    "\noption name Pawn Structure (Midgame) type spin default 100 min 0 max 200"
    "\noption name Pawn Structure (Endgame) type spin default 100 min 0 max 200"
    "\noption name Passed Pawns (Midgame) type spin default 100 min 0 max 200"
    "\noption name Passed Pawns (Endgame) type spin default 100 min 0 max 200"
    "\noption name Space type spin default 100 min 0 max 200"
    "\noption name Aggressiveness type spin default 100 min 0 max 200"
    "\noption name Cowardice type spin default 100 min 0 max 200"
    "\noption name Min Split Depth type spin default 0 min 0 max 12"
    "\noption name Max Threads per Split Point type spin default 5 min 4 max 8"
    "\noption name Threads type spin default 1 min 1 max 64"
    "\noption name Idle Threads Sleep type check default false"
    "\noption name Hash type spin default 32 min 1 max 8192"
    "\noption name Clear Hash type button"
    "\noption name Ponder type check default true"
    "\noption name OwnBook type check default false"
    "\noption name MultiPV type spin default 1 min 1 max 500"
    "\noption name Skill Level type spin default 20 min 0 max 20"
    "\noption name Emergency Move Horizon type spin default 40 min 0 max 50"
    "\noption name Emergency Base Time type spin default 60 min 0 max 30000"
    "\noption name Emergency Move Time type spin default 30 min 0 max 5000"
    "\noption name Minimum Thinking Time type spin default 20 min 0 max 5000"
    "\noption name Slow Mover type spin default 70 min 10 max 1000"
    "\noption name UCI_Chess960 type check default false"
    "\noption name UCI_AnalyseMode type check default false"
    "\noption name UCI_LimitStrength type check default false"
    "\noption name UCI_Elo type spin default " +
    std::to_string(EloHighest) + " min " + std::to_string(EloLowest) + " max " + std::to_string(EloHighest) +
    "\noption name UCI_ShowWDL type check default false";

// Options registered with handlers that record which handler ran.
struct RecordedOptions {
  // The handlers keep a pointer to this object, so it has to stay where it was built: the handlers
  // in a copy's table would still write into the calls of the original.
  RecordedOptions() {
    auto record = [this](const char* what) {
      // Each call is noted as "what:value" with the value already stored, so assigning 64 to Hash
      // leaves "resize:64".
      return
          [this, what](const EngineOption& o) { calls.push_back(std::string(what) + ":" + o.current_value); };
    };
    // The handlers are told apart by position alone, so this order has to match the order
    // register_options takes them in; two swapped names would show up as wrong calls below.
    register_options(
        table, {record("log"), record("weights"), record("threads"), record("resize"), record("clear")});
  }
  OptionTable table;
  // Filled in the order the handlers run. Registering adds nothing here, so a rejected assignment
  // leaves it empty.
  std::vector<std::string> calls;
};

TEST(Options, ListingIsExactAndKeepsDefaults) {
  RecordedOptions o;
  EXPECT_EQ(o.table.size(), 35u);
  o.table["Hash"].assign("64");
  std::ostringstream out;
  o.table.write_listing(out);
  EXPECT_EQ(out.str(), ExpectedListing);  // the default is listed, not the new value
}

TEST(Options, LookupIgnoresLetterCase) {
  RecordedOptions o;
  for (const char* name : {"hash", "HASH", "Hash", "hAsH"}) {
    EXPECT_TRUE(o.table.contains(name)) << name;
    // Comparing addresses shows that every spelling reaches the same entry, not merely one with
    // equal contents.
    EXPECT_EQ(&o.table[name], &o.table["Hash"]) << name;
  }
  // Letter case is all that is forgiven: a trailing blank or a missing letter makes it another
  // name.
  EXPECT_FALSE(o.table.contains("Hash "));
  EXPECT_FALSE(o.table.contains("Has"));
  // Every letter folds, A and Z too; '@' and '[', just outside A-Z, stay apart
  // from '`' and '{', which lie as far above them as the small letters.
  const CaseInsensitiveLess less;
  // To an ordered container two keys are the same when neither sorts before the other, so both
  // directions are tried.
  for (auto [a, b] : {std::pair{"A", "a"}, {"Z", "z"}, {"mZ", "Mz"}})
    EXPECT_TRUE(!less(a, b) && !less(b, a)) << a << " " << b;
  for (auto [a, b] : {std::pair{"@", "`"}, {"[", "{"}}) EXPECT_TRUE(less(a, b)) << a << " " << b;
}

TEST(Options, AssignmentAcceptsOrRejectsByType) {
  struct Case {
    const char* name;
    const char* value;
    const char* stored;  // current value afterwards
    // What int_value() reads from the stored text: 1 or 0 for a check, the leading number for a
    // spin.
    int int_value;
    // Empty for a rejected value, and also for an accepted one whose option has no handler, such
    // as MultiPV.
    std::vector<std::string> calls;
  };
  // The range is tested on the number read, not on the text: "abc" reads as 0, which lies within
  // -50 to 50 and is stored, while 0 is below the minimum for Hash and is refused. A refused value
  // leaves the old one in place and runs no handler. An empty value is refused too, except by a
  // button, which runs its handler and stores nothing whatever it is given.
  const Case cases[] = {
      {"Hash", "8193", "32", 32, {}},
      {"Hash", "0", "32", 32, {}},
      {"Hash", "8192", "8192", 8192, {"resize:8192"}},
      {"Hash", "064abc", "064abc", 64, {"resize:064abc"}},  // stored as written, read by atoi
      {"Hash", "32", "32", 32, {"resize:32"}},              // unchanged value still runs the handler
      {"Hash", "", "32", 32, {}},
      {"UCI_AnalyseMode", "TRUE", "false", 0, {}},  // check values are case-sensitive
      {"Ponder", "false", "false", 0, {}},
      {"Contempt Factor", "abc", "abc", 0, {}},
      {"Contempt Factor", "-51", "0", 0, {}},
      {"Contempt Factor", "-50", "-50", -50, {}},
      {"Book File", "", "book.bin", 0, {}},
      {"Book File", "true", "true", 1, {}},  // a string reads 1 only when it is exactly "true"
      {"Search Log Filename", "my log.txt", "my log.txt", 0, {}},
      {"Clear Hash", "", "", 0, {"clear:"}},
      {"Clear Hash", "anything", "", 0, {"clear:"}},
      {"Write Debug Log", "true", "true", 1, {"log:true"}},
      {"Threads", "65", "1", 1, {}},
      {"Threads", "4", "4", 4, {"threads:4"}},
      {"Space", "150", "150", 150, {"weights:150"}},
      {"UCI_AnalyseMode", "true", "true", 1, {"weights:true"}},
      {"MultiPV", "500", "500", 500, {}},
      {"UCI_LimitStrength", "TRUE", "false", 0, {}},
      {"UCI_LimitStrength", "true", "true", 1, {}},
      {"UCI_ShowWDL", "true", "true", 1, {}},
  };
  // UCI_Elo's range comes from the calibration table.
  const std::string lowest = std::to_string(EloLowest), highest = std::to_string(EloHighest);
  // Case holds bare pointers, so these strings need names that outlive the loop below; the text of
  // a temporary would be gone by then.
  const std::string below = std::to_string(EloLowest - 1), above = std::to_string(EloHighest + 1);
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // The default is the highest rating, so a value refused at either end of the range leaves that
  // one standing.
  all.push_back({"UCI_Elo", below.c_str(), highest.c_str(), EloHighest, {}});
  all.push_back({"UCI_Elo", above.c_str(), highest.c_str(), EloHighest, {}});
  all.push_back({"UCI_Elo", lowest.c_str(), lowest.c_str(), EloLowest, {}});
  for (const Case& c : all) {
    // A new table for each case, as the expected values start from the defaults: after "abc" had
    // been stored for Contempt Factor, the refused -51 would leave "abc" and not "0".
    RecordedOptions o;
    o.table[c.name].assign(c.value);
    EXPECT_EQ(o.table[c.name].current_value, c.stored) << c.name << " = '" << c.value << "'";
    EXPECT_EQ(o.table[c.name].int_value(), c.int_value) << c.name << " = '" << c.value << "'";
    EXPECT_EQ(o.calls, c.calls) << c.name << " = '" << c.value << "'";
  }
}

TEST(Options, RegisteredDefaults) {
  OptionTable table;
  register_options(table);  // without handlers: assignments still work
  EXPECT_EQ(table["Hash"].int_value(), 32);
  EXPECT_EQ(table["Ponder"].int_value(), 1);
  EXPECT_EQ(table["Book File"].text_value(), "book.bin");
  EXPECT_EQ(table["Slow Mover"].min_value, 10);
  // Counted from 0 in the order of the listing, where this option is the 32nd of 35.
  EXPECT_EQ(table["UCI_AnalyseMode"].insertion_index, 31u);
  // Clear Hash and Threads both have a handler in RecordedOptions, so assigning them here shows
  // that a missing handler is tolerated.
  table["Clear Hash"].assign("");
  table["Threads"].assign("2");
  EXPECT_EQ(table["Threads"].int_value(), 2);
}

TEST(Options, IdsNameTheirOwnRows) {
  OptionTable table;
  register_options(table);
  for (auto [id, name] : {std::pair{OptionId::Hash, "Hash"},
                          {OptionId::ClearHash, "Clear Hash"},
                          {OptionId::Threads, "Threads"},
                          {OptionId::UciChess960, "UCI_Chess960"}}) {
    EXPECT_STREQ(option_name(id), name);
    // The id and the name have to lead to the very same row, so a row added on one side only,
    // ahead of these, would be noticed.
    EXPECT_EQ(&table[id], &table[name]) << name;
  }
}

// The README's table of options, row by row: name, type, default and range as the
// `uci` listing gives them, so the documentation cannot drift from the engine.
TEST(Options, ReadmeTableMatchesTheRegisteredOptions) {
  // The macro is a string literal joined to the rest at compile time; the README is looked for two
  // levels above the test data.
  std::ifstream readme(ORMOLITH_TEST_DATA "/../../README.md");
  ASSERT_TRUE(readme) << "README.md not found";
  std::vector<std::string> documented;
  bool in_section = false;
  for (std::string line; std::getline(readme, line);) {
    // Every second-level heading sets the flag anew, so the heading after the options ends the
    // section and tables further down are not read.
    if (line.rfind("## ", 0) == 0) in_section = line == "## Options";
    // Only rows starting with a bar and a blank count. This drops the prose and a ruling line that
    // begins "|-"; the header row is dropped by its first cell.
    if (!in_section || line.rfind("| ", 0) != 0 || line.rfind("| Option |", 0) == 0) continue;
    std::vector<std::string> cells;
    // Here "at" stands on the blank after a bar. In "| Hash | spin |" it starts at 1, the next "
    // |" is found at 6, and the cell is the 4 characters from 2, "Hash"; the search then goes on
    // from 8. An empty cell has to be written with two blanks between its bars to be read as
    // empty.
    for (std::size_t at = 1, bar; (bar = line.find(" |", at)) != std::string::npos; at = bar + 2)
      cells.push_back(line.substr(at + 1, bar - at - 1));
    // Cells after the fourth are allowed and not compared.
    ASSERT_GE(cells.size(), 4u) << line;
    documented.push_back(cells[0] + " " + cells[1] + " " + cells[2] + " " + cells[3]);
  }

  OptionTable table;
  register_options(table);
  std::vector<std::string> registered;
  for (const std::string& name : table.names()) {
    const EngineOption& o = table[name];
    // Only a spin has a range. The others leave it empty, which matches an empty fourth cell in
    // the README.
    const std::string range =
        o.option_type == "spin" ? std::to_string(o.min_value) + ".." + std::to_string(o.max_value) : "";
    registered.push_back(name + " " + o.option_type + " " + o.default_value + " " + range);
  }
  // The lists are compared in order, so the README has to keep its rows in the order names()
  // gives.
  EXPECT_EQ(documented, registered);
}

TEST(OptionValues, OptionValuesReachTheirReaders) {
  OptionTable options;
  register_options(options);
  // Every value differs from its option's default and the numbers differ from each other, so a
  // field left unread or mixed up with another fails.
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
                             {"Search Log Filename", "my log.txt"},
                             {"Hash", "64"},
                             {"UCI_Chess960", "true"}})
    options[name].assign(value);
  EXPECT_EQ(option_values(options).hash_megabytes, 64);
  EXPECT_TRUE(option_values(options).chess960);
  SearchOptions s = search_options_from(options, FastestClock);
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
  // Skill Level was not assigned and UCI_LimitStrength is off, so the default comes through.
  EXPECT_EQ(s.skill_level, 20);
  EXPECT_EQ(eval_weight_options_from(options).cowardice, 150);
  // Space was left alone and keeps its default beside the changed Cowardice.
  EXPECT_EQ(eval_weight_options_from(options).space, 100);
  ThreadOptions t = thread_options_from(options);
  EXPECT_EQ(t.threads, 4);
  EXPECT_EQ(t.min_split_depth, 6);
  EXPECT_EQ(t.max_threads_per_split_point, 7);
}

// Each switch of the search options, turned from its default, reaches the
// search's copy of the options (and only its own field changes there).
TEST(OptionValues, SwitchesReachTheSearchOptions) {
  struct Case {
    const char* name;
    const char* value;
    // A pointer to member, so that one loop can look at a different field for each switch.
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
    // A copy taken before the assignment, so the later change to the table does not reach it.
    const SearchOptions before = search_options_from(options, FastestClock);
    options[c.name].assign(c.value);
    const SearchOptions after = search_options_from(options, FastestClock);
    EXPECT_FALSE(before.*c.field) << c.name;
    EXPECT_TRUE(after.*c.field) << c.name;
    // The other four switches have to read as before; a value stored in the wrong field would show
    // here.
    for (const Case& other : cases) {
      if (other.field == c.field) continue;
      EXPECT_EQ(after.*other.field, before.*other.field) << c.name << " " << other.name;
    }
  }
}

// Skill Level plays unless UCI_LimitStrength is on; then UCI_Elo decides.
TEST(OptionValues, LimitStrengthChoosesBetweenSkillLevelAndElo) {
  struct Case {
    const char* limit_strength;
    int skill_level;
    int elo;
    SkillSetting want;
  };
  // In each row the setting that should be ignored points elsewhere: with the limit off, EloLowest
  // would give level 0, and with it on, Skill Level 3 must not hold back the highest rating, which
  // plays at level 20.
  const Case cases[] = {
      {"false", 20, EloLowest, {20, level_weakness(20)}},
      {"false", 7, EloLowest, {7, level_weakness(7)}},
      {"true", 20, EloLowest, {0, level_weakness(0)}},
      {"true", 3, EloHighest, {20, level_weakness(20)}},
  };
  for (const Case& c : cases) {
    OptionTable options;
    register_options(options);
    options["UCI_LimitStrength"].assign(c.limit_strength);
    options["Skill Level"].assign(std::to_string(c.skill_level));
    options["UCI_Elo"].assign(std::to_string(c.elo));
    const SearchOptions s = search_options_from(options, FastestClock);
    // Level and weakness are compared as a pair, since the search is given both.
    EXPECT_EQ((SkillSetting{s.skill_level, s.skill_weakness}), c.want)
        << c.limit_strength << " " << c.skill_level << " " << c.elo;
  }
  // The same rating weakens more at a control where the settings rate higher.
  OptionTable options;
  register_options(options);
  options["UCI_LimitStrength"].assign("true");
  options["UCI_Elo"].assign(std::to_string(EloAt10s[10].elo));
  // This takes the control of the second calibration row where the other tests take the first, so
  // the pair 19 and 10 also shows that the control passed in affects the result.
  const SearchOptions s = search_options_from(options, {TimeControl::Clock, EloCalibrations[1].control_ms});
  EXPECT_EQ((SkillSetting{s.skill_level, s.skill_weakness}), (SkillSetting{19, 10}));
}

}  // namespace
