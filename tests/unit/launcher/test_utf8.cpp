// UTF-8 checks of backend replies and repair of system error texts.

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "launcher/os_error.h"
#include "launcher/utf8.h"

namespace quarmo {
namespace {

struct Utf8Case {
  std::string bytes;
  bool valid;
  std::string repaired;
};

class Utf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8, ValidatesAndRepairs) {
  EXPECT_EQ(is_valid_utf8(GetParam().bytes), GetParam().valid);
  EXPECT_EQ(to_valid_utf8(GetParam().bytes), GetParam().repaired);
}

const std::string FFFD = "\xEF\xBF\xBD";

INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8,
    ::testing::Values(Utf8Case{"", true, ""}, Utf8Case{"ok 200", true, "ok 200"},
                      Utf8Case{"後端", true, "後端"},
                      Utf8Case{"\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},
                      Utf8Case{"a\xFF" "b", false, "a" + FFFD + "b"},
                      Utf8Case{"\xE5\xBE", false, FFFD},            // cut at the end
                      Utf8Case{"\xE5\xBE" "x", false, FFFD + "x"},  // cut before ASCII
                      Utf8Case{"\xC0\xAF", false, FFFD + FFFD},     // overlong
                      Utf8Case{"\xED\xA0\x80", false, FFFD + FFFD + FFFD},  // surrogate
                      Utf8Case{"\xF4\x90\x80\x80", false, FFFD + FFFD + FFFD + FFFD},
                      Utf8Case{"\x80", false, FFFD}));

TEST(OsError, DescribesTheNumberAndItsText) {
  EXPECT_EQ(describe_os_error(EACCES), "Permission denied (os error 13)");
  EXPECT_EQ(describe_os_error(ENOENT), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace quarmo
