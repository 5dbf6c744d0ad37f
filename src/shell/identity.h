#pragma once

#include <string>
#include <string_view>

// Release label of this build; when empty the identity shows the build date instead.
#ifndef ORMOLITH_VERSION
#define ORMOLITH_VERSION "1.0"
#endif
inline constexpr std::string_view VersionLabel = ORMOLITH_VERSION;

// The label shown after the product name: the version label, or for an empty
// one the build date (as "Mmm dd yyyy") written as ddmmyy.
std::string version_text(std::string_view version, std::string_view build_date);

// "Ormolith <label>": product and version, as an annotator signs its work.
std::string engine_name();

// "Ormolith <label> 64 SSE4.2" (" SSE4.2" only in builds for x86-64), then
// " by <credit>" or, in the UCI form, "\nid author <credit>".
std::string engine_identity(bool uci_form);
