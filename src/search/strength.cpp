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
// same settings, and the controls must grow.
constexpr bool tables_agree() {
  for (std::size_t c = 0; c < std::size(EloCalibrations); ++c) {
    const auto rows = EloCalibrations[c].rows;
    if (!table_is_ordered(rows) || rows.size() != EloCalibrations[0].rows.size()) return false;
    if (c > 0 && EloCalibrations[c].control_ms <= EloCalibrations[c - 1].control_ms) return false;
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].level != EloCalibrations[0].rows[i].level ||
          rows[i].weakness != EloCalibrations[0].rows[i].weakness)
        return false;
  }
  return true;
}

static_assert(tables_agree(), "every table ordered, with the same settings, controls fastest first");

constexpr std::size_t RowCount = std::size(EloAt4s);
using Table = std::array<CalibratedSetting, RowCount>;

// The ratings at control_ms: a calibrated table, or two neighbours' ratings
// interpolated by log(control); an order-preserving blend of ordered tables.
Table table_at(int64_t control_ms) {
  const CalibratedControl* low = std::begin(EloCalibrations);
  const CalibratedControl* last = std::end(EloCalibrations) - 1;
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

SkillSetting skill_setting_for_elo(int elo, int64_t control_ms) {
  return setting_in(table_at(control_ms), elo);
}

int64_t resembled_control_ms(const SearchLimits& limits, Color us) {
  constexpr int64_t MovesPerControl = 40;
  if (limits.movetime) return MovesPerControl * limits.movetime;
  if (limits.nodes) return MovesPerControl * limits.nodes / NodesPerMs;
  if (limits.depth) {
    const int depth = std::clamp(limits.depth, 1, 64);  // `go depth` may bring any 32-bit number
    const double nodes = NodesAtDepth12 * std::pow(NodesGrowthPerPly, depth - 12);
    return int64_t(MovesPerControl * nodes / NodesPerMs);
  }
  const int64_t time = limits.time[us], inc = limits.inc[us];
  if (!time && !inc) return EloCalibrations[0].control_ms;
  const int64_t period = limits.movestogo ? time * MovesPerControl / limits.movestogo : time;
  return period + MovesPerControl * inc;
}
