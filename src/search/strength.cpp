#include "search/strength.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "search/search_limits.h"

namespace {

// The mapping is monotone (a higher rating never plays a weaker setting) only
// over a table whose rows grow stronger as their ratings grow.
constexpr bool table_is_ordered(std::span<const CalibratedSetting> rows) {
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const CalibratedSetting &a = rows[i - 1], &b = rows[i];
    if (b.elo <= a.elo || b.level < a.level) return false;
    if (b.level == a.level && b.weakness >= a.weakness) return false;
    if (b.level != a.level && b.level < 20 && b.weakness != level_weakness(b.level)) return false;
  }
  return rows.front().weakness == level_weakness(rows.front().level) && rows.back().level == 20;
}

// Interpolating between controls pairs the rows of two tables: they must name the
// same settings, and the controls of a kind must grow.
constexpr bool tables_agree(std::span<const CalibratedControl> controls) {
  for (std::size_t c = 0; c < controls.size(); ++c) {
    const auto rows = controls[c].rows;
    if (!table_is_ordered(rows) || rows.size() != std::size(EloAt4s)) return false;
    if (c > 0 && controls[c].control_ms <= controls[c - 1].control_ms) return false;
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].level != EloAt4s[i].level || rows[i].weakness != EloAt4s[i].weakness) return false;
  }
  return true;
}

static_assert(tables_agree(EloCalibrations) && tables_agree(EloMoveTimeCalibrations),
              "every table ordered, with the same settings, controls fastest first");

constexpr std::size_t RowCount = std::size(EloAt4s);
using Table = std::array<CalibratedSetting, RowCount>;

// The ratings at control_ms among the controls of one kind: a calibrated table, or
// two neighbours' ratings interpolated by log(control); an order-preserving blend
// of ordered tables.
Table table_at(std::span<const CalibratedControl> controls, int64_t control_ms) {
  const CalibratedControl* low = controls.data();
  const CalibratedControl* last = controls.data() + controls.size() - 1;
  Table table;
  if (control_ms <= low->control_ms || low == last) {
    std::copy(low->rows.begin(), low->rows.end(), table.begin());
    return table;
  }
  if (control_ms >= last->control_ms) {
    std::copy(last->rows.begin(), last->rows.end(), table.begin());
    return table;
  }
  while (control_ms >= (low + 1)->control_ms) ++low;
  const CalibratedControl* high = low + 1;
  const double t = std::log(double(control_ms) / double(low->control_ms)) /
                   std::log(double(high->control_ms) / double(low->control_ms));
  for (std::size_t i = 0; i < RowCount; ++i) {
    table[i] = low->rows[i];
    table[i].elo = int(std::lround(low->rows[i].elo + t * (high->rows[i].elo - low->rows[i].elo)));
  }
  return table;
}

SkillSetting setting_in(const Table& rows, int elo) {
  const CalibratedSetting* low = rows.data();
  const CalibratedSetting* last = rows.data() + rows.size() - 1;
  if (elo <= low->elo) return {low->level, low->weakness};
  if (elo >= last->elo) return {last->level, level_weakness(last->level)};
  while (elo >= (low + 1)->elo) ++low;
  const CalibratedSetting* high = low + 1;
  const int span = high->elo - low->elo, above = elo - low->elo;
  if (low->level == high->level) {  // rounded toward the weaker row
    const int drop = int(low->weakness - high->weakness) * above / span;
    return {low->level, low->weakness - uint32_t(drop)};
  }
  if (low->weakness != level_weakness(low->level)) return {low->level, low->weakness};
  const int half_levels = 2 * low->level + 2 * (high->level - low->level) * above / span;  // rounded down
  return {half_levels / 2, uint32_t(120 - half_levels)};
}

// One thread's speed where the tables were measured, and the nodes it searches to
// reach a depth (the benchmark positions' mean: about 169,000 at depth 12, growing
// 1.6 times a ply), to read node and depth limits as move times.
constexpr int64_t NodesPerMs = 2000;
constexpr double NodesAtDepth12 = 169000, NodesGrowthPerPly = 1.6;

}  // namespace

SkillSetting skill_setting_for_elo(int elo, TimeControl control) {
  using Controls = std::span<const CalibratedControl>;
  const Controls controls =
      control.kind == TimeControl::PerMove ? Controls(EloMoveTimeCalibrations) : Controls(EloCalibrations);
  return setting_in(table_at(controls, control.ms), elo);
}

TimeControl resembled_control(const SearchLimits& limits, Color us) {
  if (limits.movetime) return {TimeControl::PerMove, limits.movetime};
  if (limits.nodes) return {TimeControl::PerMove, limits.nodes / NodesPerMs};
  if (limits.depth) {
    const int depth = std::clamp(limits.depth, 1, 64);  // `go depth` may bring any 32-bit number
    const double nodes = NodesAtDepth12 * std::pow(NodesGrowthPerPly, depth - 12);
    return {TimeControl::PerMove, int64_t(nodes / NodesPerMs)};
  }
  constexpr int64_t MovesPerControl = 40;
  const int64_t time = limits.time[us], inc = limits.inc[us];
  if (!time && !inc) return {TimeControl::Clock, EloCalibrations[0].control_ms};
  const int64_t period = limits.movestogo ? time * MovesPerControl / limits.movestogo : time;
  return {TimeControl::Clock, period + MovesPerControl * inc};
}

TimeControl GameControl::read(const SearchLimits& limits, Color us, int game_ply) {
  if (game_ply < last_ply_) new_game();
  last_ply_ = game_ply;
  TimeControl control = resembled_control(limits, us);
  const bool clock = limits.time[us] || limits.inc[us];
  if (control.kind != TimeControl::Clock || !clock) return control;
  clock_ms_ = std::max(clock_ms_, control.ms);
  control.ms = clock_ms_;
  return control;
}
