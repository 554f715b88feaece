#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "trellis/environment.h"

namespace {

TEST(EnvironmentSnapshot, RestoreUndoesAddedChangedAndRemovedVariables) {
  ::setenv("TRELLIS_TEST_KEPT", "same", 1);
  ::setenv("TRELLIS_TEST_CHANGED", "before", 1);
  ::setenv("TRELLIS_TEST_REMOVED", "there", 1);
  ::setenv("TRELLIS_TEST_EMPTY", "", 1);
  ::unsetenv("TRELLIS_TEST_ADDED");
  const auto snapshot = trellis::EnvironmentSnapshot::capture();

  ::setenv("TRELLIS_TEST_ADDED", "UTF-8", 1);  // as a toolkit does while it starts
  ::setenv("TRELLIS_TEST_CHANGED", "after", 1);
  ::unsetenv("TRELLIS_TEST_REMOVED");
  ::unsetenv("TRELLIS_TEST_EMPTY");
  snapshot.restore();

  EXPECT_EQ(std::getenv("TRELLIS_TEST_ADDED"), nullptr);
  EXPECT_STREQ(std::getenv("TRELLIS_TEST_CHANGED"), "before");
  EXPECT_STREQ(std::getenv("TRELLIS_TEST_REMOVED"), "there");
  EXPECT_STREQ(std::getenv("TRELLIS_TEST_EMPTY"), "");
  EXPECT_STREQ(std::getenv("TRELLIS_TEST_KEPT"), "same");
  // The same variables; their order in the environment may differ.
  auto now = trellis::EnvironmentSnapshot::capture().entries();
  auto then = snapshot.entries();
  std::sort(now.begin(), now.end());
  std::sort(then.begin(), then.end());
  EXPECT_EQ(now, then);
}

std::vector<std::string> as_vector(char* const* environment) {
  std::vector<std::string> entries;
  for (; *environment != nullptr; ++environment) entries.emplace_back(*environment);
  return entries;
}

TEST(ProgramEnvironment, IsTheCurrentOneUntilKeptThenTheKeptCopy) {
  ::setenv("TRELLIS_TEST_STARTED", "yes", 1);
  EXPECT_EQ(as_vector(trellis::program_environment()),
            trellis::EnvironmentSnapshot::capture().entries());

  const auto started = trellis::EnvironmentSnapshot::capture();
  trellis::keep_program_environment(started);
  ::setenv("TRELLIS_TEST_SHELL_ONLY", "1", 1);  // what the shell sets for itself afterwards
  ::unsetenv("TRELLIS_TEST_STARTED");
  EXPECT_EQ(as_vector(trellis::program_environment()), started.entries());
  ::unsetenv("TRELLIS_TEST_SHELL_ONLY");
}

}  // namespace
