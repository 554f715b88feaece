// The glob compiler and matcher: input "PATTERN\0LABEL" (without a zero byte, the whole input
// is both the pattern and the label).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "trellis/glob.h"

namespace {

constexpr std::string_view SPECIAL = "*?[\\";

std::optional<trellis::Pattern> compile(std::string_view text) {
  try {
    return trellis::Pattern::compile(text);
  } catch (const trellis::Error&) {
    return std::nullopt;  // the one way a pattern is refused
  }
}

// `text` as a pattern that stands only for itself.
std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (SPECIAL.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t zero = input.find('\0');
  const std::string_view pattern = input.substr(0, zero);
  const std::string_view label = zero == std::string_view::npos ? input : input.substr(zero + 1);

  if (const auto compiled = compile(pattern)) {
    const bool matched = compiled->matches(label);
    // Without wildcard characters a pattern matches only the identical label, byte for byte.
    if (pattern.find_first_of(SPECIAL) == std::string_view::npos && matched != (pattern == label))
      std::abort();
  }

  // Any label, escaped, compiles and matches itself and nothing longer.
  const auto literal = compile(escaped(label));
  if (!literal || !literal->matches(label) || literal->matches(std::string(label) + "x"))
    std::abort();
  if (!compile("*")->matches(label)) std::abort();
  return 0;
}
