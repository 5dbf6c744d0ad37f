/*
 * Builds the engine's name and identity line from the version label, falling back on the build
 * date when that label is empty.
 */
#include "shell/identity.h"

#include <iomanip>
#include <sstream>

#include "base/cpu.h"

namespace {
constexpr std::string_view Months = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec";
constexpr std::string_view AuthorCredit = "Velkrand";
}  // namespace

std::string version_text(std::string_view version, std::string_view build_date) {
  if (!version.empty()) return std::string(version);
  std::istringstream date{std::string(build_date)};
  std::string month, day, year;
  date >> month >> day >> year;
  // Names are four characters apart: "Mar" is found at 8, and 8 / 4 + 1 = 3. An empty month would
  // match at 0, so it is excluded first.
  std::size_t at = month.empty() ? std::string_view::npos : Months.find(month);
  int month_number = at == std::string_view::npos ? 0 : int(at / 4 + 1);
  std::ostringstream label;
  // setw holds for one output only, so it is repeated.
  label << std::setfill('0') << std::setw(2) << day << std::setw(2) << month_number
        << (year.size() > 2 ? year.substr(2) : year);
  return label.str();
}

std::string engine_name() { return "Ormolith " + version_text(VersionLabel, __DATE__); }

std::string engine_identity(bool uci_form) {
  std::string text = engine_name() + " 64";
  text += CpuExtensionLabel;
  text += uci_form ? "\nid author " : " by ";
  text += AuthorCredit;
  return text;
}
