// Glob patterns for window and web-view labels.
//
// Dialect: "*" matches any run of characters, "?" any one character, "[...]" a bracket class
// ("[abc]", "[a-z]", "[!x]" or "[^x]" negated, "]" first is literal), "\" escapes the next
// character. A pattern without any of these matches only the identical label, byte for byte.
// Labels are matched whole, case-sensitively.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "trellis/error.h"

namespace trellis {

class Pattern {
 public:
  // Throws trellis::Error for a malformed pattern (an unclosed "[", an empty class, a
  // reversed range, a trailing "\").
  static Pattern compile(std::string_view text);

  bool matches(std::string_view label) const;
  const std::string& text() const { return text_; }

  struct Compiled;  // the parsed form; opaque to callers

 private:
  Pattern(std::string text, std::shared_ptr<const Compiled> compiled);
  std::string text_;
  std::shared_ptr<const Compiled> compiled_;
};

}  // namespace trellis
