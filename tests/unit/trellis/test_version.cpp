/*
 * Checks strict semantic version parsing from both sides. Accepted texts must give the expected
 * fields and turn back into exactly the same text, and refused ones must throw an error that names
 * the problem and quotes the input.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "trellis/version.h"

namespace {

using trellis::Version;

struct ValidCase {
  std::string text;
  Version expected;
};

TEST(VersionParse, AcceptsStrictSemanticVersions) {
  // Only the first hyphen before any plus starts the pre-release part: "1.0.0-x-y.0" yields "x-y"
  // and "0", and the hyphen in "+001.exp-sha" belongs to the build part. The largest number is
  // 2^64 - 1.
  const ValidCase cases[] = {
      {"1.0.0", {1, 0, 0, {}, {}}},
      {"0.0.0", {0, 0, 0, {}, {}}},
      {"1.2.3-alpha.1+build.5", {1, 2, 3, {"alpha", "1"}, {"build", "5"}}},
      {"1.0.0-x-y.0", {1, 0, 0, {"x-y", "0"}, {}}},
      {"1.0.0+001.exp-sha", {1, 0, 0, {}, {"001", "exp-sha"}}},  // build identifiers may lead with 0
      {"18446744073709551615.0.18446744073709551615",
       {18446744073709551615ull, 0, 18446744073709551615ull, {}, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Version v = Version::parse(c.text);
    EXPECT_EQ(v, c.expected);
    EXPECT_EQ(v.to_string(), c.text);
  }
}

TEST(VersionParse, RejectsAnythingElseNamingTheProblem) {
  struct Case {
    std::string text;
    std::string problem;  // part of the error's text
  };
  // "01" is refused as a pre-release identifier although "001" is fine in the build part.
  // 18446744073709551616 is one more than 64 bits can hold.
  const Case cases[] = {
      {"1.0", "three numbers"},
      {"1.0.0.0", "three numbers"},
      {"01.0.0", "leading zero"},
      {"1.00.0", "leading zero"},
      {"1.0.0-", "pre-release part is empty"},
      {"1.0.0+", "build part is empty"},
      {"1.0.0-01", "leading zero"},
      {"1..0", "minor number is missing"},
      {"", "three numbers"},
      {" 1.0.0", "major number is not a decimal"},
      {"1.0.0 ", "patch number is not a decimal"},
      {"18446744073709551616.0.0", "64 bits"},
      {"v1.0.0", "major number is not a decimal"},
      {"1.0.0-a..b", "empty identifier"},
      {"1.0.0-a_b", "[0-9A-Za-z-]"},
      {"1.0.0+a+b", "[0-9A-Za-z-]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      Version::parse(c.text);
      // Reached only if parse did not throw.
      ADD_FAILURE() << "parsed";
    } catch (const trellis::Error& error) {
      EXPECT_NE(std::string(error.what()).find(c.problem), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).find('"' + c.text + '"'), std::string::npos) << error.what();
    }
  }
}

}  // namespace
