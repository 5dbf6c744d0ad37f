#include "shell/options.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <ostream>
#include <string_view>

#include "base/platform.h"
#include "search/strength.h"

namespace {

enum class HandlerKind { None, DebugLog, EvalWeights, ThreadOptions, HashResize, HashClear };

struct OptionRow {
  OptionId id;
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
    // id                               name                          type      default          min  max    handler
    {OptionId::WriteDebugLog,           "Write Debug Log",              "check",  "false",         0,   0,     DebugLog},
    {OptionId::WriteSearchLog,          "Write Search Log",             "check",  "false",         0,   0,     None},
    {OptionId::SearchLogFilename,       "Search Log Filename",          "string", "SearchLog.txt", 0,   0,     None},
    {OptionId::BookFile,                "Book File",                    "string", "book.bin",      0,   0,     None},
    {OptionId::BestBookMove,            "Best Book Move",               "check",  "false",         0,   0,     None},
    {OptionId::ContemptFactor,          "Contempt Factor",              "spin",   "0",             -50, 50,    None},
    {OptionId::MobilityMidgame,         "Mobility (Midgame)",           "spin",   "100",           0,   200,   EvalWeights},
    {OptionId::MobilityEndgame,         "Mobility (Endgame)",           "spin",   "100",           0,   200,   EvalWeights},
    {OptionId::PawnStructureMidgame,    "Pawn Structure (Midgame)",     "spin",   "100",           0,   200,   EvalWeights},
    {OptionId::PawnStructureEndgame,    "Pawn Structure (Endgame)",     "spin",   "100",           0,   200,   EvalWeights},
    {OptionId::PassedPawnsMidgame,      "Passed Pawns (Midgame)",       "spin",   "100",           0,   200,   EvalWeights},
    {OptionId::PassedPawnsEndgame,      "Passed Pawns (Endgame)",       "spin",   "100",           0,   200,   EvalWeights},
    {OptionId::Space,                   "Space",                        "spin",   "100",           0,   200,   EvalWeights},
    {OptionId::Aggressiveness,          "Aggressiveness",               "spin",   "100",           0,   200,   EvalWeights},
    {OptionId::Cowardice,               "Cowardice",                    "spin",   "100",           0,   200,   EvalWeights},
    {OptionId::MinSplitDepth,           "Min Split Depth",              "spin",   "0",             0,   12,    ThreadOptions},
    {OptionId::MaxThreadsPerSplitPoint, "Max Threads per Split Point",  "spin",   "5",             4,   8,     ThreadOptions},
    {OptionId::Threads,                 "Threads",                      "spin",   "1",             1,   MaxThreads, ThreadOptions},
    {OptionId::IdleThreadsSleep,        "Idle Threads Sleep",           "check",  "false",         0,   0,     None},
    {OptionId::Hash,                    "Hash",                         "spin",   "32",            1,   MaxHashMegabytes, HashResize},
    {OptionId::ClearHash,               "Clear Hash",                   "button", "",              0,   0,     HashClear},
    {OptionId::Ponder,                  "Ponder",                       "check",  "true",          0,   0,     None},
    {OptionId::OwnBook,                 "OwnBook",                      "check",  "false",         0,   0,     None},
    {OptionId::MultiPv,                 "MultiPV",                      "spin",   "1",             1,   500,   None},
    {OptionId::SkillLevel,              "Skill Level",                  "spin",   "20",            0,   20,    None},
    {OptionId::EmergencyMoveHorizon,    "Emergency Move Horizon",       "spin",   "40",            0,   50,    None},
    {OptionId::EmergencyBaseTime,       "Emergency Base Time",          "spin",   "60",            0,   30000, None},
    {OptionId::EmergencyMoveTime,       "Emergency Move Time",          "spin",   "30",            0,   5000,  None},
    {OptionId::MinimumThinkingTime,     "Minimum Thinking Time",        "spin",   "20",            0,   5000,  None},
    {OptionId::SlowMover,               "Slow Mover",                   "spin",   "70",            10,  1000,  None},
    {OptionId::UciChess960,             "UCI_Chess960",                 "check",  "false",         0,   0,     None},
    {OptionId::UciAnalyseMode,          "UCI_AnalyseMode",              "check",  "false",         0,   0,     EvalWeights},
    {OptionId::UciLimitStrength,        "UCI_LimitStrength",            "check",  "false",         0,   0,     None},
    {OptionId::UciElo,                  "UCI_Elo",                      "spin",   "3318",          EloLowest, EloHighest, None},
    {OptionId::UciShowWdl,              "UCI_ShowWDL",                  "check",  "false",         0,   0,     None},
};
// clang-format on

constexpr int decimal(std::string_view text) {
  int n = 0;
  for (char c : text) n = n * 10 + (c - '0');
  return n;
}

// Every id names its own row, so an id is the row's index.
constexpr bool rows_in_id_order() {
  for (std::size_t i = 0; i < std::size(OptionRows); ++i)
    if (std::size_t(OptionRows[i].id) != i) return false;
  return std::size(OptionRows) == std::size_t(OptionId::Count);
}
static_assert(rows_in_id_order());

constexpr const OptionRow& row_of(OptionId id) { return OptionRows[std::size_t(id)]; }

// A GUI offers the whole calibrated range and starts at full strength.
static_assert(decimal(row_of(OptionId::UciElo).default_value) == EloHighest);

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

EngineOption& OptionTable::operator[](OptionId id) { return options_.at(option_name(id)); }

const EngineOption& OptionTable::operator[](OptionId id) const { return options_.at(option_name(id)); }

const char* option_name(OptionId id) { return row_of(id).name; }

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
