#include "search/strength.h"

#include <iterator>

namespace {

// The mapping is monotone (a higher rating never plays a weaker setting) only
// over a table whose rows grow stronger as their ratings grow.
constexpr bool table_is_ordered() {
  for (std::size_t i = 1; i < std::size(EloCalibration); ++i) {
    const CalibratedSetting &a = EloCalibration[i - 1], &b = EloCalibration[i];
    if (b.elo <= a.elo || b.level < a.level) return false;
    if (b.level == a.level && b.weakness >= a.weakness) return false;
    if (b.level != a.level && b.level < 20 && b.weakness != level_weakness(b.level)) return false;
  }
  return true;
}

static_assert(table_is_ordered());
static_assert(EloCalibration[0].weakness == level_weakness(EloCalibration[0].level));
static_assert(EloCalibration[std::size(EloCalibration) - 1].level == 20,
              "the top rating plays at full strength");

}  // namespace

SkillSetting skill_setting_for_elo(int elo) {
  const CalibratedSetting* low = std::begin(EloCalibration);
  const CalibratedSetting* last = std::end(EloCalibration) - 1;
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
