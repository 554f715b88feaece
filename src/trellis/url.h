// Absolute URLs, as the window builder takes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "trellis/error.h"

namespace trellis {

class Url {
 public:
  // Parses an absolute URL ("scheme://host[:port]/path[?query][#fragment]") without a base.
  // Throws trellis::Error when the text is not one: no scheme, an invalid scheme character,
  // no "//" authority, an empty host, a port that is not 1 to 5 digits up to 65535, or a
  // control character or blank anywhere.
  static Url parse(std::string_view text);

  const std::string& str() const { return text_; }
  const std::string& scheme() const { return scheme_; }  // lower-cased
  const std::string& host() const { return host_; }      // lower-cased
  std::optional<std::uint16_t> port() const { return port_; }
  const std::string& path() const { return path_; }  // "/" when the text has none

 private:
  std::string text_, scheme_, host_, path_;
  std::optional<std::uint16_t> port_;
};

}  // namespace trellis
