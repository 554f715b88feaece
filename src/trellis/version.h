// Semantic versions (Semantic Versioning 2.0.0).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "trellis/error.h"

namespace trellis {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers after "-"
  std::vector<std::string> build;        // dot-separated identifiers after "+"

  // Strict parse: "MAJOR.MINOR.PATCH[-PRE][+BUILD]", each number fitting in 64 bits and without
  // a leading zero, identifiers non-empty and of [0-9A-Za-z-], numeric pre-release identifiers
  // without a leading zero. Anything else throws trellis::Error naming what is wrong.
  static Version parse(std::string_view text);

  std::string to_string() const;
  friend bool operator==(const Version&, const Version&) = default;
};

}  // namespace trellis
