#include "shell/identity.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Identity, LabelAndForms) {
  EXPECT_EQ(version_text("", "Mar  5 2014"), "050314");
  EXPECT_EQ(version_text("", "Dec 31 2026"), "311226");
  EXPECT_EQ(version_text("", "Jan 10 2000"), "100100");
  EXPECT_EQ(version_text("2.1", "Jan 10 2000"), "2.1");
  // A date the compiler never writes still gives a label: month 00, a year
  // of two digits or fewer kept whole.
  EXPECT_EQ(version_text("", "Xyz  5 2014"), "050014");
  EXPECT_EQ(version_text("", "Mar  5 14"), "050314");
  EXPECT_EQ(version_text("", "Mar  5 914"), "05034");

  std::string label = version_text(VersionLabel, __DATE__);
  EXPECT_EQ(engine_identity(false), "Ormolith " + label + " 64 SSE4.2 by Velkrand");
  EXPECT_EQ(engine_identity(true), "Ormolith " + label + " 64 SSE4.2\nid author Velkrand");
}

}  // namespace
