#include "shell/options.h"

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string_view>

#include "base/platform.h"
#include "search/strength.h"

namespace {

enum class HandlerKind { None, DebugLog, EvalWeights, ThreadOptions, HashResize, HashClear };

struct OptionRow {
  const char* name;
  const char* type;
  const char* default_value;  // "true"/"false" for checks, decimal for spins
  int min_value;
  int max_value;
  HandlerKind handler;
};

using enum HandlerKind;

// Registration order is listing order.
// clang-format off
constexpr OptionRow OptionRows[] = {
    // name                          type      default          min  max    handler
    {"Write Debug Log",              "check",  "false",         0,   0,     DebugLog},
    {"Write Search Log",             "check",  "false",         0,   0,     None},
    {"Search Log Filename",          "string", "SearchLog.txt", 0,   0,     None},
    {"Book File",                    "string", "book.bin",      0,   0,     None},
    {"Best Book Move",               "check",  "false",         0,   0,     None},
    {"Contempt Factor",              "spin",   "0",             -50, 50,    None},
    {"Mobility (Midgame)",           "spin",   "100",           0,   200,   EvalWeights},
    {"Mobility (Endgame)",           "spin",   "100",           0,   200,   EvalWeights},
    {"Pawn Structure (Midgame)",     "spin",   "100",           0,   200,   EvalWeights},
    {"Pawn Structure (Endgame)",     "spin",   "100",           0,   200,   EvalWeights},
    {"Passed Pawns (Midgame)",       "spin",   "100",           0,   200,   EvalWeights},
    {"Passed Pawns (Endgame)",       "spin",   "100",           0,   200,   EvalWeights},
    {"Space",                        "spin",   "100",           0,   200,   EvalWeights},
    {"Aggressiveness",               "spin",   "100",           0,   200,   EvalWeights},
    {"Cowardice",                    "spin",   "100",           0,   200,   EvalWeights},
    {"Min Split Depth",              "spin",   "0",             0,   12,    ThreadOptions},
    {"Max Threads per Split Point",  "spin",   "5",             4,   8,     ThreadOptions},
    {"Threads",                      "spin",   "1",             1,   64,    ThreadOptions},
    {"Idle Threads Sleep",           "check",  "false",         0,   0,     None},
    {"Hash",                         "spin",   "32",            1,   MaxHashMegabytes, HashResize},
    {"Clear Hash",                   "button", "",              0,   0,     HashClear},
    {"Ponder",                       "check",  "true",          0,   0,     None},
    {"OwnBook",                      "check",  "false",         0,   0,     None},
    {"MultiPV",                      "spin",   "1",             1,   500,   None},
    {"Skill Level",                  "spin",   "20",            0,   20,    None},
    {"Emergency Move Horizon",       "spin",   "40",            0,   50,    None},
    {"Emergency Base Time",          "spin",   "60",            0,   30000, None},
    {"Emergency Move Time",          "spin",   "30",            0,   5000,  None},
    {"Minimum Thinking Time",        "spin",   "20",            0,   5000,  None},
    {"Slow Mover",                   "spin",   "70",            10,  1000,  None},
    {"UCI_Chess960",                 "check",  "false",         0,   0,     None},
    {"UCI_AnalyseMode",              "check",  "false",         0,   0,     EvalWeights},
    {"UCI_LimitStrength",            "check",  "false",         0,   0,     None},
    {"UCI_Elo",                      "spin",   "3318",          EloLowest, EloHighest, None},
    {"UCI_ShowWDL",                  "check",  "false",         0,   0,     None},
};
// clang-format on

constexpr int decimal(std::string_view text) {
  int n = 0;
  for (char c : text) n = n * 10 + (c - '0');
  return n;
}

// A GUI offers the whole calibrated range and starts at full strength.
static_assert(std::string_view(OptionRows[33].name) == "UCI_Elo" &&
              decimal(OptionRows[33].default_value) == EloHighest);

const OptionHandler& handler_for(HandlerKind kind, const OptionHandlers& handlers) {
  static const OptionHandler none;
  switch (kind) {
    case DebugLog:
      return handlers.debug_log;
    case EvalWeights:
      return handlers.eval_weights;
    case ThreadOptions:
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

EngineOption option_from_row(const OptionRow& row, const OptionHandler& handler) {
  std::string_view type = row.type;
  if (type == "check") return EngineOption::check(std::string_view(row.default_value) == "true", handler);
  if (type == "spin")
    return EngineOption::spin(std::atoi(row.default_value), row.min_value, row.max_value, handler);
  if (type == "button") return EngineOption::button(handler);
  return EngineOption::string(row.default_value, handler);
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

EngineOption EngineOption::check(bool value, OptionHandler handler) {
  std::string text = value ? "true" : "false";
  return {text, text, "check", 0, 0, 0, std::move(handler)};
}

EngineOption EngineOption::string(const std::string& value, OptionHandler handler) {
  return {value, value, "string", 0, 0, 0, std::move(handler)};
}

EngineOption EngineOption::spin(int value, int min, int max, OptionHandler handler) {
  std::string text = std::to_string(value);
  return {text, text, "spin", min, max, 0, std::move(handler)};
}

EngineOption EngineOption::button(OptionHandler handler) {
  return {"", "", "button", 0, 0, 0, std::move(handler)};
}

int EngineOption::int_value() const {
  if (option_type == "spin") return std::atoi(current_value.c_str());
  return current_value == "true" ? 1 : 0;
}

void EngineOption::assign(const std::string& v) {
  if (option_type != "button" && v.empty()) return;
  if (option_type == "check" && v != "true" && v != "false") return;
  if (option_type == "spin") {
    int n = std::atoi(v.c_str());
    if (n < min_value || n > max_value) return;
  }
  if (option_type != "button") current_value = v;
  if (on_change) on_change(*this);
}

bool CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    char x = lower(a[i]), y = lower(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

void OptionTable::add(const std::string& name, EngineOption option) {
  option.insertion_index = options_.size();
  options_[name] = std::move(option);
}

bool OptionTable::contains(const std::string& name) const { return options_.count(name) != 0; }

EngineOption& OptionTable::operator[](const std::string& name) { return options_.at(name); }

const EngineOption& OptionTable::operator[](const std::string& name) const { return options_.at(name); }

void OptionTable::write_listing(std::ostream& out) const {
  for (std::size_t i = 0; i < options_.size(); ++i)
    for (const auto& [name, option] : options_) {
      if (option.insertion_index != i) continue;
      out << "\noption name " << name << " type " << option.option_type;
      if (option.option_type != "button") out << " default " << option.default_value;
      if (option.option_type == "spin") out << " min " << option.min_value << " max " << option.max_value;
      break;
    }
}

void register_options(OptionTable& table, const OptionHandlers& handlers) {
  for (const OptionRow& row : OptionRows)
    table.add(row.name, option_from_row(row, handler_for(row.handler, handlers)));
}
