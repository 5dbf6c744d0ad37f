/*
 * Checks that argument_string joins the arguments after the program name, putting one blank after
 * each, so the text ends in a blank unless there were no arguments at all.
 */
#include "shell/engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Startup, ArgumentString) {
  struct Case {
    std::vector<const char*> argv;
    const char* args;
  };
  // clang-format off
  const Case cases[] = {
      {{"ormolith"}, ""},
      {{"ormolith", "bench"}, "bench "},
      {{"ormolith", "bench", "16", "1"}, "bench 16 1 "},
      {{"ormolith", "setoption name", "Hash value 1"}, "setoption name Hash value 1 "},  // blanks kept, no quoting
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(argument_string(int(c.argv.size()), c.argv.data()), c.args);
}

}  // namespace
