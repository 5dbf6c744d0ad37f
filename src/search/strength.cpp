#include "search/strength.h"

#include <iterator>

namespace {

constexpr bool ascending() {
  for (std::size_t i = 1; i < std::size(EloCalibration); ++i)
    if (EloCalibration[i].level <= EloCalibration[i - 1].level ||
        EloCalibration[i].elo <= EloCalibration[i - 1].elo)
      return false;
  return true;
}

static_assert(ascending(), "the mapping is monotone only over an ascending table");
static_assert(EloCalibration[std::size(EloCalibration) - 1].level == 20,
              "the top rating plays at full strength");

}  // namespace

SkillSetting skill_setting_for_elo(int elo) {
  const CalibratedLevel* low = std::begin(EloCalibration);
  const CalibratedLevel* last = std::end(EloCalibration) - 1;
  if (elo <= low->elo) return {low->level, level_weakness(low->level)};
  if (elo >= last->elo) return {last->level, level_weakness(last->level)};
  while (elo >= (low + 1)->elo) ++low;
  const CalibratedLevel* high = low + 1;
  // Rounded down, so a setting never plays above the rating asked for.
  const int half_levels =
      2 * low->level + 2 * (high->level - low->level) * (elo - low->elo) / (high->elo - low->elo);
  return {half_levels / 2, uint32_t(120 - half_levels)};
}
