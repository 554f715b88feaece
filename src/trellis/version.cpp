/*
 * Takes a version apart from its end: the build part is cut off first, then the pre-release part,
 * and what remains is split at its two dots. parse_number and parse_identifiers check the pieces;
 * they are given the whole text as well so that an error can quote it. to_string joins the pieces
 * in the same order and, as leading zeros in the three numbers are refused, gives back exactly the
 * text that was parsed.
 */
#include "trellis/version.h"

#include <charconv>
#include <string>
#include <system_error>

namespace trellis {

namespace {

[[noreturn]] void fail(std::string_view text, const std::string& problem) {
  throw Error("invalid version \"" + std::string(text) + "\": " + problem);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

// True for an empty string, so callers must deal with that case themselves.
bool all_digits(std::string_view s) {
  for (char c : s)
    if (!is_digit(c)) return false;
  return true;
}

std::uint64_t parse_number(std::string_view text, std::string_view part, const char* name) {
  if (part.empty()) fail(text, std::string("the ") + name + " number is missing");
  if (!all_digits(part)) fail(text, std::string("the ") + name + " number is not a decimal number");
  // A lone "0" passes; "01" does not.
  if (part.size() > 1 && part[0] == '0')
    fail(text, std::string("the ") + name + " number has a leading zero");
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  // The largest number that fits is 18446744073709551615; one more ends here instead of wrapping
  // round.
  if (error == std::errc::result_out_of_range)
    fail(text, std::string("the ") + name + " number does not fit in 64 bits");
  if (error != std::errc{} || end != part.data() + part.size())
    fail(text, std::string("the ") + name + " number is not a decimal number");
  return value;
}

// Splits a pre-release or build part into its dot-separated identifiers.
std::vector<std::string> parse_identifiers(std::string_view text, std::string_view part,
                                           const char* name, bool numeric_without_leading_zero) {
  if (part.empty()) fail(text, std::string("the ") + name + " part is empty");
  std::vector<std::string> identifiers;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = part.find('.', start);
    std::string_view id = part.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Catches a leading, doubled or trailing dot. After the dot of "a." the start equals the size,
    // for which substr gives an empty view and does not throw.
    if (id.empty()) fail(text, std::string("the ") + name + " part has an empty identifier");
    for (char c : id)
      if (!is_identifier_char(c))
        fail(text, std::string("the ") + name + " part has a character other than [0-9A-Za-z-]");
    // For a pre-release "0" and "01a" pass but "01" fails; a build part may hold "001".
    if (numeric_without_leading_zero && id.size() > 1 && id[0] == '0' && all_digits(id))
      fail(text, std::string("the numeric ") + name + " identifier \"" + std::string(id) +
                     "\" has a leading zero");
    identifiers.emplace_back(id);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return identifiers;
}

}  // namespace

Version Version::parse(std::string_view text) {
  // The build part is everything after the first "+"; the pre-release part runs from the
  // first "-" before it. "-" is also an identifier character, so only the first one counts.
  std::string_view core = text;
  std::string_view pre, build;
  // The flags tell "1.0.0-", whose part is present but empty and must fail, from "1.0.0", which
  // has none.
  bool has_pre = false, has_build = false;
  // The "+" has to be cut first: in "1.0.0+a-b" the "-" belongs to the build and must not start a
  // pre-release. "1.2.3-rc.1+7" gives the build "7", then the pre-release "rc.1", then the core
  // "1.2.3".
  if (std::size_t plus = core.find('+'); plus != std::string_view::npos) {
    build = core.substr(plus + 1);
    core = core.substr(0, plus);
    has_build = true;
  }
  if (std::size_t dash = core.find('-'); dash != std::string_view::npos) {
    pre = core.substr(dash + 1);
    core = core.substr(0, dash);
    has_pre = true;
  }

  std::size_t first_dot = core.find('.');
  // Without a first dot the search is skipped, since npos + 1 would wrap to 0.
  std::size_t second_dot = first_dot == std::string_view::npos ? first_dot : core.find('.', first_dot + 1);
  if (second_dot == std::string_view::npos)
    fail(text, "expected three numbers MAJOR.MINOR.PATCH");
  if (core.find('.', second_dot + 1) != std::string_view::npos)
    fail(text, "expected exactly three numbers MAJOR.MINOR.PATCH");

  Version version;
  version.major = parse_number(text, core.substr(0, first_dot), "major");
  // In "1.20.3" the dots are at 1 and 4, so the length is 4 - 1 - 1 = 2.
  version.minor = parse_number(text, core.substr(first_dot + 1, second_dot - first_dot - 1), "minor");
  version.patch = parse_number(text, core.substr(second_dot + 1), "patch");
  if (has_pre) version.pre_release = parse_identifiers(text, pre, "pre-release", true);
  if (has_build) version.build = parse_identifiers(text, build, "build", false);
  return version;
}

std::string Version::to_string() const {
  std::string text = std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
  auto append = [&text](char introducer, const std::vector<std::string>& identifiers) {
    // No identifiers, no introducer: a bare "-" would not parse again.
    if (identifiers.empty()) return;
    text += introducer;
    for (std::size_t i = 0; i < identifiers.size(); ++i) {
      if (i) text += '.';
      text += identifiers[i];
    }
  };
  append('-', pre_release);
  append('+', build);
  return text;
}

}  // namespace trellis
