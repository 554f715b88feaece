// UTF-8 checks of backend replies and repair of system error texts.

#include <cerrno>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "launcher/os_error.h"
#include "launcher/utf8.h"

namespace quarmo {
namespace {

// Each row pairs raw bytes with both expected answers. For a valid text the repaired form equals
// the input, so the repair must leave good text unchanged.
struct Utf8Case {
  const char* name;
  std::string bytes;
  bool valid;
  std::string repaired;
};

void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

class Utf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8, ValidatesAndRepairs) {
  EXPECT_EQ(is_valid_utf8(GetParam().bytes), GetParam().valid);
  EXPECT_EQ(to_valid_utf8(GetParam().bytes), GetParam().repaired);
}

const std::string FFFD = "\xEF\xBF\xBD";

// One replacement stands for a whole cut-off prefix, but bytes that can never begin a sequence
// together are replaced singly. So E5 BE gives one U+FFFD, C0 AF two, and ED A0 80 three, because
// A0 may not follow ED. The literals are split after \xFF and \xBE where a following letter could
// otherwise be read as part of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8,
    ::testing::Values(Utf8Case{"Empty", "", true, ""}, Utf8Case{"Ascii", "ok 200", true, "ok 200"},
                      Utf8Case{"Chinese", "後端", true, "後端"},
                      Utf8Case{"FourBytes", "\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},
                      Utf8Case{"StrayByte", "a\xFF" "b", false, "a" + FFFD + "b"},
                      Utf8Case{"CutAtTheEnd", "\xE5\xBE", false, FFFD},
                      Utf8Case{"CutBeforeAscii", "\xE5\xBE" "x", false, FFFD + "x"},
                      Utf8Case{"Overlong", "\xC0\xAF", false, FFFD + FFFD},
                      Utf8Case{"Surrogate", "\xED\xA0\x80", false, FFFD + FFFD + FFFD},
                      Utf8Case{"AboveTheLastCodePoint", "\xF4\x90\x80\x80", false,
                               FFFD + FFFD + FFFD + FFFD},
                      Utf8Case{"LoneContinuation", "\x80", false, FFFD}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OsError, DescribesTheNumberAndItsText) {
  // The number in brackets is the Linux errno value, here 13 for EACCES.
  EXPECT_EQ(describe_os_error(EACCES), "Permission denied (os error 13)");
  EXPECT_EQ(describe_os_error(ENOENT), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace quarmo
