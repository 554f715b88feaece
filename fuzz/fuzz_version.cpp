// The semantic-version parser on any text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "trellis/version.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  trellis::Version version;
  try {
    version = trellis::Version::parse(text);
  } catch (const trellis::Error&) {
    return 0;  // the one way a text is refused; anything else escaping is a finding
  }
  // The parser is strict, so what it accepts is already canonical: written out again, it is
  // the same text, and that text parses to the same version.
  if (version.to_string() != text) std::abort();
  if (!(trellis::Version::parse(version.to_string()) == version)) std::abort();
  return 0;
}
