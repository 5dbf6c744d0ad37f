/*
 * Keeps one compile-time row per option and derives from it both the text options and the typed
 * settings. register_options turns each row into an EngineOption whose default is read from the
 * field the row points to, and assign later checks new text, stores it and runs the row's handler.
 * option_values walks the same rows in the other direction, converting each current text into its
 * field, and the functions after it return the part one reader needs. The table must have gone
 * through register_options first, because the lookups throw on a missing name.
 */
#include "shell/options.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <ostream>
#include <string_view>

#include "base/platform.h"

namespace {

enum class HandlerKind { None, DebugLog, EvalWeights, PoolOptions, HashResize, HashClear };

// Where an option's value goes among the gathered values, and the default it
// starts from: the default of that field. A button has neither.
struct OptionField {
  // Null for a button, which option_values therefore skips.
  void (*store)(OptionValues&, const EngineOption&) = nullptr;
  // Null for a button too, so option_from_row must deal with buttons before it calls this.
  std::string (*default_text)() = nullptr;
};

// The field's type selects the overload and with it the conversion, so a row never states how its
// text is read. A field of another type needs a store of its own here, and a text to match.
void store(int& field, const EngineOption& o) { field = o.int_value(); }
void store(bool& field, const EngineOption& o) { field = o.int_value() != 0; }
void store(std::string& field, const EngineOption& o) { field = o.text_value(); }
std::string text(int value) { return std::to_string(value); }
// These exact words matter: option_from_row compares the default with "true", and assign accepts
// no other spelling for a check.
std::string text(bool value) { return value ? "true" : "false"; }
std::string text(const std::string& value) { return value; }

// The member at the end of a path of member pointers.
template <auto First, auto... Rest>
constexpr auto& member(auto& object) {
  // Follows one pointer per step until none is left: the path search, time, ponder applied to an
  // OptionValues v ends at v.search.time.ponder. The result is a reference, so store can write
  // through it.
  if constexpr (sizeof...(Rest) == 0)
    return object.*First;
  else
    return member<Rest...>(object.*First);
}

// Both functions come from the same path, so the default shown and the value stored cannot refer
// to different fields. The lambdas capture nothing, which lets them convert to plain function
// pointers and keeps the rows constexpr.
template <auto... Path>
constexpr OptionField field{[](OptionValues& v, const EngineOption& o) { store(member<Path...>(v), o); },
                            [] {
                              // The default is read from a freshly built object, so changing an
                              // initializer in the options structs changes the listed default with
                              // it.
                              const OptionValues defaults{};
                              return text(member<Path...>(defaults));
                            }};
// The shorthands from here on fix the start of the path, so a row names only the last member:
// time_field<&T::ponder> stands for the path through search and time.
template <auto Member>
constexpr OptionField search_field = field<&OptionValues::search, Member>;
template <auto Member>
constexpr OptionField time_field = field<&OptionValues::search, &SearchOptions::time, Member>;
template <auto Member>
constexpr OptionField weight_field = field<&OptionValues::weights, Member>;
template <auto Member>
constexpr OptionField thread_field = field<&OptionValues::threads, Member>;
template <auto Member>
constexpr OptionField shell_field = field<Member>;

// Marks the rows that no OptionId addresses; -1 differs from every enumerator, so row_of cannot
// return such a row for a real id.
constexpr OptionId NoId = OptionId(-1);

// One option as a constant. The bounds are used only for a spin; the other types carry 0 there.
struct OptionRow {
  const char* name;
  const char* type;  // "check", "spin", "button" or "string"
  int min_value;
  int max_value;
  OptionField field;
  HandlerKind handler;
  OptionId id = NoId;
};

using S = SearchOptions;
using T = TimeOptions;
using W = EvalWeightOptions;
using P = ThreadOptions;
using V = OptionValues;
using enum HandlerKind;

// Registration order is listing order.
// clang-format off
constexpr OptionRow OptionRows[] = {
    // name                          type       min         max                field                                           handler       id
    {"Write Debug Log",              "check",   0,          0,                 shell_field<&V::debug_log>,                     DebugLog},
    {"Write Search Log",             "check",   0,          0,                 search_field<&S::write_search_log>,             None},
    {"Search Log Filename",          "string",  0,          0,                 search_field<&S::search_log_filename>,          None},
    {"Book File",                    "string",  0,          0,                 search_field<&S::book_file>,                    None},
    {"Best Book Move",               "check",   0,          0,                 search_field<&S::best_book_move>,               None},
    {"Contempt Factor",              "spin",    -50,        50,                search_field<&S::contempt_factor>,              None},
    {"Mobility (Midgame)",           "spin",    0,          200,               weight_field<&W::mobility_mg>,                  EvalWeights},
    {"Mobility (Endgame)",           "spin",    0,          200,               weight_field<&W::mobility_eg>,                  EvalWeights},
    {"Pawn Structure (Midgame)",     "spin",    0,          200,               weight_field<&W::pawn_structure_mg>,            EvalWeights},
    {"Pawn Structure (Endgame)",     "spin",    0,          200,               weight_field<&W::pawn_structure_eg>,            EvalWeights},
    {"Passed Pawns (Midgame)",       "spin",    0,          200,               weight_field<&W::passed_pawns_mg>,              EvalWeights},
    {"Passed Pawns (Endgame)",       "spin",    0,          200,               weight_field<&W::passed_pawns_eg>,              EvalWeights},
    {"Space",                        "spin",    0,          200,               weight_field<&W::space>,                        EvalWeights},
    {"Aggressiveness",               "spin",    0,          200,               weight_field<&W::aggressiveness>,               EvalWeights},
    {"Cowardice",                    "spin",    0,          200,               weight_field<&W::cowardice>,                    EvalWeights},
    {"Min Split Depth",              "spin",    0,          12,                thread_field<&P::min_split_depth>,              PoolOptions},
    {"Max Threads per Split Point",  "spin",    4,          8,                 thread_field<&P::max_threads_per_split_point>,  PoolOptions},
    {"Threads",                      "spin",    1,          MaxThreads,        thread_field<&P::threads>,                      PoolOptions,  OptionId::Threads},
    {"Idle Threads Sleep",           "check",   0,          0,                 search_field<&S::idle_threads_sleep>,           None},
    {"Hash",                         "spin",    1,          MaxHashMegabytes,  shell_field<&V::hash_megabytes>,                HashResize,   OptionId::Hash},
    {"Clear Hash",                   "button",  0,          0,                 {},                                             HashClear,    OptionId::ClearHash},
    {"Ponder",                       "check",   0,          0,                 time_field<&T::ponder>,                         None},
    {"OwnBook",                      "check",   0,          0,                 search_field<&S::own_book>,                     None},
    {"MultiPV",                      "spin",    1,          500,               search_field<&S::multi_pv>,                     None},
    {"Skill Level",                  "spin",    0,          20,                search_field<&S::skill_level>,                  None},
    {"Emergency Move Horizon",       "spin",    0,          50,                time_field<&T::emergency_move_horizon>,         None},
    {"Emergency Base Time",          "spin",    0,          30000,             time_field<&T::emergency_base_time>,            None},
    {"Emergency Move Time",          "spin",    0,          5000,              time_field<&T::emergency_move_time>,            None},
    {"Minimum Thinking Time",        "spin",    0,          5000,              time_field<&T::minimum_thinking_time>,          None},
    {"Slow Mover",                   "spin",    10,         1000,              time_field<&T::slow_mover>,                     None},
    {"UCI_Chess960",                 "check",   0,          0,                 shell_field<&V::chess960>,                      None,         OptionId::UciChess960},
    // The weights do not read it, but a change rebuilds them as it always has.
    {"UCI_AnalyseMode",              "check",   0,          0,                 search_field<&S::analyse_mode>,                 EvalWeights},
    {"UCI_LimitStrength",            "check",   0,          0,                 shell_field<&V::limit_strength>,                None},
    {"UCI_Elo",                      "spin",    EloLowest,  EloHighest,        shell_field<&V::elo>,                           None},
    {"UCI_ShowWDL",                  "check",   0,          0,                 search_field<&S::show_wdl>,                     None},
};
// clang-format on

constexpr const OptionRow* row_of(OptionId id) {
  for (const OptionRow& row : OptionRows)
    if (row.id == id) return &row;
  // Reached only for an id without a row. option_name dereferences the result unchecked, so a new
  // OptionId needs both a row and a term in the static_assert below.
  return nullptr;
}

// Counts the rows instead of stopping at the first, so that the assertion also fails for an id
// given to two rows, where row_of would silently pick the earlier one.
constexpr int rows_named(OptionId id) {
  int rows = 0;
  for (const OptionRow& row : OptionRows) rows += row.id == id;
  return rows;
}

// Every id names one row.
static_assert(rows_named(OptionId::Hash) == 1 && rows_named(OptionId::ClearHash) == 1 &&
              rows_named(OptionId::Threads) == 1 && rows_named(OptionId::UciChess960) == 1);

const OptionHandler& handler_for(HandlerKind kind, const OptionHandlers& handlers) {
  // Static because the function returns a reference, which must stay valid after the call. It is
  // an empty function, and assign tests for that before calling.
  static const OptionHandler none;
  switch (kind) {
    case DebugLog:
      return handlers.debug_log;
    case EvalWeights:
      return handlers.eval_weights;
    case PoolOptions:
      return handlers.thread_options;
    case HashResize:
      return handlers.hash_resize;
    case HashClear:
      return handlers.hash_clear;
    case None:
      break;
  }
  return none;
}

// The default arrives as text whatever the field's type, so a spin's is parsed back: the 32 of
// hash_megabytes becomes "32", then 32 again for EngineOption::spin.
EngineOption option_from_row(const OptionRow& row, const OptionHandler& handler) {
  std::string_view type = row.type;
  // Must come before the next statement, since default_text is null in a button's row.
  if (type == "button") return EngineOption::button(handler);
  const std::string value = row.field.default_text();
  if (type == "check") return EngineOption::check(value == "true", handler);
  if (type == "spin")
    return EngineOption::spin(std::atoi(value.c_str()), row.min_value, row.max_value, handler);
  return EngineOption::string(value, handler);
}

// Maps only the ASCII capitals, 'H' to 'h'; other bytes, those of UTF-8 text included, pass
// unchanged and the locale plays no part.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

EngineOption EngineOption::check(bool value, OptionHandler handler) {
  std::string text = value ? "true" : "false";
  // The values follow the member order of EngineOption: default, current, type, bounds, insertion
  // index, handler. The index is set by OptionTable::add.
  return {text, text, "check", 0, 0, 0, std::move(handler)};
}

EngineOption EngineOption::string(const std::string& value, OptionHandler handler) {
  return {value, value, "string", 0, 0, 0, std::move(handler)};
}

// The caller must pass a value between min and max; only assign compares against the bounds.
EngineOption EngineOption::spin(int value, int min, int max, OptionHandler handler) {
  std::string text = std::to_string(value);
  return {text, text, "spin", min, max, 0, std::move(handler)};
}

// Both texts stay empty because a button holds no value, and the listing prints no default for it.
EngineOption EngineOption::button(OptionHandler handler) {
  return {"", "", "button", 0, 0, 0, std::move(handler)};
}

int EngineOption::int_value() const {
  if (option_type == "spin") return std::atoi(current_value.c_str());
  return current_value == "true" ? 1 : 0;
}

// Every refusal returns before anything is stored, so a rejected value leaves the old text in
// place and the handler silent.
void EngineOption::assign(const std::string& v) {
  // Empty text is how a button is pressed; for the other types it counts as no value, so a string
  // option cannot be set back to empty through here.
  if (option_type != "button" && v.empty()) return;
  // The value, unlike the option's name, is compared with its letter case: "True" is refused.
  if (option_type == "check" && v != "true" && v != "false") return;
  if (option_type == "spin") {
    int n = std::atoi(v.c_str());
    // Both bounds are allowed: "Skill Level" runs from 0 to 20, so "20" is stored and "21" is
    // dropped.
    if (n < min_value || n > max_value) return;
  }
  // A button ignores the text it is given and goes straight to its handler.
  if (option_type != "button") current_value = v;
  // Runs after the store, so the handler reads the new value, and also when the text equals the
  // old one: setting "Hash" to its present size still calls the resize handler.
  if (on_change) on_change(*this);
}

bool CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    char x = lower(a[i]), y = lower(b[i]);
    if (x != y) return x < y;
  }
  // No difference within the common length: the shorter name sorts first. Equal lengths give false
  // in both directions, which is what makes the map treat "hash" and "Hash" as one key.
  return a.size() < b.size();
}

void OptionTable::add(const std::string& name, EngineOption option) {
  // Taken before the insertion, so the first option gets 0. Names must differ by more than letter
  // case: replacing an entry would give it an index equal to the unchanged size, one past the end
  // of the vector in names().
  option.insertion_index = options_.size();
  options_[name] = std::move(option);
}

bool OptionTable::contains(const std::string& name) const { return options_.count(name) != 0; }

// at() throws std::out_of_range for an unknown name, where the map's own operator[] would quietly
// insert a blank option. Ask contains() first when the name comes from input.
EngineOption& OptionTable::operator[](const std::string& name) { return options_.at(name); }

const EngineOption& OptionTable::operator[](const std::string& name) const { return options_.at(name); }

// Goes from the id to the row's name and then through the map, so the id and the text name reach
// the same entry.
EngineOption& OptionTable::operator[](OptionId id) { return options_.at(option_name(id)); }

const EngineOption& OptionTable::operator[](OptionId id) const { return options_.at(option_name(id)); }

const char* option_name(OptionId id) { return row_of(id)->name; }

std::vector<std::string> OptionTable::names() const {
  // The map iterates in name order, so each name is put into the slot of its insertion index. This
  // needs the indices to run from 0 to size - 1 without a gap.
  std::vector<std::string> names(options_.size());
  for (const auto& [name, option] : options_) names[option.insertion_index] = name;
  return names;
}

void OptionTable::write_listing(std::ostream& out) const {
  // Each pass searches the map for the option registered i-th, because the map itself is sorted by
  // name: "Write Debug Log" has index 0 and is listed first although its key sorts near the end.
  for (std::size_t i = 0; i < options_.size(); ++i)
    for (const auto& [name, option] : options_) {
      if (option.insertion_index != i) continue;
      out << "\noption name " << name << " type " << option.option_type;
      // Prints the default and not the current value, so the listing stays the same after a
      // setoption.
      if (option.option_type != "button") out << " default " << option.default_value;
      if (option.option_type == "spin") out << " min " << option.min_value << " max " << option.max_value;
      break;
    }
}

// Each option keeps its own copy of its handler, so the handlers struct may go away after the
// call; whatever the handlers refer to may not.
void register_options(OptionTable& table, const OptionHandlers& handlers) {
  for (const OptionRow& row : OptionRows)
    table.add(row.name, option_from_row(row, handler_for(row.handler, handlers)));
}

// Converts every option on each call and returns a snapshot: later assignments do not reach it.
// Every row's name must be in the table.
OptionValues option_values(const OptionTable& table) {
  OptionValues values;
  for (const OptionRow& row : OptionRows)
    if (row.field.store) row.field.store(values, table[row.name]);
  return values;
}

SearchOptions search_options_from(const OptionTable& table, TimeControl control) {
  const OptionValues values = option_values(table);
  SearchOptions options = values.search;
  // Starts from Skill Level and its weakness; with UCI_LimitStrength on, the pair derived from
  // UCI_Elo and the time control replaces both, and Skill Level has no effect.
  SkillSetting skill{options.skill_level, level_weakness(options.skill_level)};
  if (values.limit_strength) skill = skill_setting_for_elo(values.elo, control);
  // Level and weakness are written back together, so the search never gets the level of one
  // setting with the weakness of the other.
  options.skill_level = skill.level;
  options.skill_weakness = skill.weakness;
  return options;
}

EvalWeightOptions eval_weight_options_from(const OptionTable& table) { return option_values(table).weights; }

ThreadOptions thread_options_from(const OptionTable& table) { return option_values(table).threads; }
