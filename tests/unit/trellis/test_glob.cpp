/*
 * Pins the glob dialect of trellis::Pattern with tables of patterns and labels, one named test per
 * row. Valid patterns are compiled and matched against a whole label; malformed ones have to throw
 * while compiling, before any label is involved. The spelt helper turns each row into a test name,
 * and single tests cover broken UTF-8, the kept text and the error wording.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <string_view>

#include "trellis/glob.h"

namespace {

struct GlobCase {
  const char* pattern;
  const char* label;
  bool matches;
};

// GoogleTest finds this by its name and argument type, and prints a readable row in place of the
// struct's raw bytes.
void PrintTo(const GlobCase& c, std::ostream* os) { *os << '"' << c.pattern << "\" on \"" << c.label << '"'; }

// A pattern or label spelt as a test name: letters and digits as they are, each other
// character by a word ("[a-z]*" is "OpenaDashzCloseStar"), bytes above ASCII in hex.
std::string spelt(std::string_view text) {
  // Keeps the name readable for an empty text: "" on "main" becomes "Empty_on_main".
  if (text.empty()) return "Empty";
  std::string out;
  // Unsigned, because isalnum must not be given a negative value and the shift below needs the
  // byte as 0 to 255.
  for (unsigned char c : text) {
    if (std::isalnum(c)) {
      out += static_cast<char>(c);
      continue;
    }
    // GoogleTest wants parameter names that are unique and made of letters, digits and
    // underscores, so each punctuation mark gets a word of its own.
    switch (c) {
      case '*': out += "Star"; break;
      case '?': out += "Any"; break;
      case '[': out += "Open"; break;
      case ']': out += "Close"; break;
      case '!': out += "Not"; break;
      case '^': out += "Caret"; break;
      case '-': out += "Dash"; break;
      case '\\': out += "Esc"; break;
      case ' ': out += "Space"; break;
      default: {
        static constexpr char kHex[] = "0123456789ABCDEF";
        out += 'x';
        // High half first, then low half: "ê" is the bytes C3 AA in UTF-8 and becomes "xC3xAA".
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
    }
  }
  return out;
}

class GlobMatch : public ::testing::TestWithParam<GlobCase> {};

TEST_P(GlobMatch, MatchesWholeLabel) {
  const GlobCase& c = GetParam();
  EXPECT_EQ(trellis::Pattern::compile(c.pattern).matches(c.label), c.matches)
      << "pattern \"" << c.pattern << "\", label \"" << c.label << "\"";
}

// The row with "*a*a*a*a*b" on a long run of "a" can only fail after trying the stars, which makes
// it costly for a matcher that retries every split.
INSTANTIATE_TEST_SUITE_P(
    Dialect, GlobMatch,
    ::testing::Values(
        // No wildcard: only the identical label, byte for byte.
        GlobCase{"main", "main", true}, GlobCase{"main", "Main", false},
        GlobCase{"main", "mainx", false}, GlobCase{"main", "xmain", false},
        GlobCase{"main", "main ", false}, GlobCase{"main", "", false},
        GlobCase{"", "", true}, GlobCase{"", "main", false},
        GlobCase{"fenêtre", "fenêtre", true}, GlobCase{"fenêtre", "fenetre", false},
        // "*": any run, the empty one included; backtracking across several stars.
        GlobCase{"*", "", true}, GlobCase{"*", "anything", true},
        GlobCase{"main*", "main", true}, GlobCase{"main*", "main-2", true},
        GlobCase{"main*", "xmain", false}, GlobCase{"*-pane", "left-pane", true},
        GlobCase{"*-pane", "left-panel", false}, GlobCase{"a*b*c", "aXbYbZc", true},
        GlobCase{"a*b*c", "aXbYc-", false}, GlobCase{"**x", "x", true},
        GlobCase{"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        // "?": exactly one character, a multi-byte one counting as one.
        GlobCase{"w?n", "win", true}, GlobCase{"w?n", "wn", false}, GlobCase{"w?n", "wiin", false},
        GlobCase{"fen?tre", "fenêtre", true},
        // Classes: sets, ranges, negation, "]" first and "-" at the edges as literals.
        GlobCase{"[abc]", "b", true}, GlobCase{"[abc]", "d", false},
        GlobCase{"win[0-9]", "win7", true}, GlobCase{"win[0-9]", "winx", false},
        GlobCase{"win[0-9]", "win10", false}, GlobCase{"[a-cx-z]", "y", true},
        GlobCase{"[!x]", "y", true}, GlobCase{"[!x]", "x", false}, GlobCase{"[^x]", "x", false},
        GlobCase{"[!x]", "", false}, GlobCase{"[]]", "]", true}, GlobCase{"[!]]", "]", false},
        GlobCase{"[-a]", "-", true}, GlobCase{"[a-]", "-", true}, GlobCase{"[a-]", "b", false},
        GlobCase{"[ê]", "ê", true},
        // Escapes: the next character stands for itself, inside a class too.
        GlobCase{"\\*", "*", true}, GlobCase{"\\*", "x", false}, GlobCase{"a\\?", "a?", true},
        GlobCase{"a\\?", "ab", false}, GlobCase{"\\[x]", "[x]", true}, GlobCase{"\\\\", "\\", true},
        GlobCase{"[\\]]", "]", true}, GlobCase{"[a\\-z]", "-", true}, GlobCase{"[a\\-z]", "m", false}),
    [](const auto& info) { return spelt(info.param.pattern) + "_on_" + spelt(info.param.label); });

TEST(Glob, InvalidUtf8StandsForItselfByteForByte) {
  const std::string odd = "win\xff\xc3";  // a stray byte and a truncated sequence
  EXPECT_TRUE(trellis::Pattern::compile(odd).matches(odd));
  EXPECT_FALSE(trellis::Pattern::compile(odd).matches("win\xff"));
  EXPECT_TRUE(trellis::Pattern::compile("win??").matches(odd));
}

TEST(Glob, KeepsItsText) { EXPECT_EQ(trellis::Pattern::compile("win[0-9]*").text(), "win[0-9]*"); }

class GlobMalformed : public ::testing::TestWithParam<const char*> {};

TEST_P(GlobMalformed, Throws) {
  EXPECT_THROW(trellis::Pattern::compile(GetParam()), trellis::Error) << GetParam();
}

// A "]" straight after "[" or "[!" is a literal, so "[]" and "[!]" never close. In "[\\]" the
// escape uses up the bracket, and a pattern ending in a backslash has nothing left to escape.
INSTANTIATE_TEST_SUITE_P(Dialect, GlobMalformed,
                         ::testing::Values("[", "[abc", "win[0-9", "[]", "[!]", "[z-a]", "[9-0]", "\\",
                                           "main\\", "[a\\", "[\\]"),
                         [](const auto& info) { return spelt(info.param); });

TEST(Glob, ErrorNamesThePatternAndTheFault) {
  try {
    trellis::Pattern::compile("win[z-a]");
    // Reached only if compile returns. FAIL records the failure and returns from the test without
    // throwing, so the handler below does not see it.
    FAIL() << "no error";
  } catch (const trellis::Error& e) {
    EXPECT_STREQ(e.what(), "invalid glob pattern \"win[z-a]\": a range is reversed");
  }
}

}  // namespace
