#pragma once

// The engine's configurable settings: every option is a named value stored as
// text and converted by its readers at the moment they read it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "eval/eval_weights.h"
#include "search/search_options.h"
#include "search/strength.h"
#include "threads/pool.h"

struct EngineOption;

// Called after every accepted assignment (and every press of a button).
using OptionHandler = std::function<void(const EngineOption&)>;

struct EngineOption {
  std::string default_value;
  std::string current_value;
  std::string option_type;  // "check", "spin", "button" or "string"
  int min_value = 0;
  int max_value = 0;
  std::size_t insertion_index = 0;  // fixes the listing order
  OptionHandler on_change;

  static EngineOption check(bool value, OptionHandler handler = {});
  static EngineOption string(const std::string& value, OptionHandler handler = {});
  static EngineOption spin(int value, int min, int max, OptionHandler handler = {});
  static EngineOption button(OptionHandler handler = {});

  // atoi of the text for spin options; for the others 1 when the text is "true".
  int int_value() const;
  const std::string& text_value() const { return current_value; }

  // Stores v if the type accepts it, then runs the handler; rejected values
  // change nothing and are not reported.
  void assign(const std::string& v);
};

// Names compare by their lower-case letters, so "hash" and "Hash" are one key.
struct CaseInsensitiveLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

// The options the shell addresses itself. Code names an option by its id; its
// text name is written once, in the table. Options read by the search, the
// evaluation or the pool need no id: their rows name the field they set.
enum class OptionId : int { Hash, ClearHash, Threads, UciChess960 };

// The name the `uci` listing shows and `setoption` matches.
const char* option_name(OptionId id);

class OptionTable {
 public:
  // Adds an option under name; its insertion index is the table's size now.
  void add(const std::string& name, EngineOption option);

  bool contains(const std::string& name) const;
  // Lookup ignoring letter case; the name must be registered.
  EngineOption& operator[](const std::string& name);
  const EngineOption& operator[](const std::string& name) const;
  EngineOption& operator[](OptionId id);
  const EngineOption& operator[](OptionId id) const;

  std::size_t size() const { return options_.size(); }
  // Every name, in registration order.
  std::vector<std::string> names() const;

  // The `uci` listing: one "\noption name ..." entry per option, in
  // registration order, nothing after the last one.
  void write_listing(std::ostream& out) const;

 private:
  std::map<std::string, EngineOption, CaseInsensitiveLess> options_;
};

// The work behind the change handlers; any may be left empty (tests, fuzzing).
struct OptionHandlers {
  OptionHandler debug_log;       // "Write Debug Log"
  OptionHandler eval_weights;    // the nine weight options and "UCI_AnalyseMode"
  OptionHandler thread_options;  // "Min Split Depth", "Max Threads per Split Point", "Threads"
  OptionHandler hash_resize;     // "Hash"
  OptionHandler hash_clear;      // "Clear Hash"
};

// Registers the engine's options, in listing order; each starts from the
// default of the field it sets.
void register_options(OptionTable& table, const OptionHandlers& handlers = {});

// Every value the search, the evaluation and the pool read, gathered from the
// table at one moment. The defaults of the fields are the options' defaults.
struct OptionValues {
  SearchOptions search;  // skill_level is Skill Level's; search_options_from maps a rating
  EvalWeightOptions weights;
  ThreadOptions threads;
  bool debug_log = false;
  int hash_megabytes = 32;
  bool chess960 = false;
  bool limit_strength = false;
  int elo = EloHighest;  // a GUI offers the whole calibrated range and starts at full strength
};

OptionValues option_values(const OptionTable& table);

// The values the search reads; a rating asked for with UCI_LimitStrength
// replaces Skill Level, mapped at the time control the search's limits resemble.
SearchOptions search_options_from(const OptionTable& table, TimeControl control);
EvalWeightOptions eval_weight_options_from(const OptionTable& table);
ThreadOptions thread_options_from(const OptionTable& table);
