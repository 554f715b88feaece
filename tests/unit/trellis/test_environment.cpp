/*
 * Checks that program_environment follows the live environment until a snapshot is kept, and
 * afterwards returns that snapshot whatever setenv and unsetenv do.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "trellis/environment.h"

namespace {

std::vector<std::string> as_vector(char* const* environment) {
  std::vector<std::string> entries;
  // The array ends with a null pointer, not a count.
  for (; *environment != nullptr; ++environment) entries.emplace_back(*environment);
  return entries;
}

TEST(ProgramEnvironment, IsTheCurrentOneUntilKeptThenTheKeptCopy) {
  ::setenv("TRELLIS_TEST_STARTED", "yes", 1);
  // Has to run before the keep call below, which nothing here undoes.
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
