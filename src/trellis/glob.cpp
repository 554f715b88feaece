#include "trellis/glob.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace trellis {

namespace {

// Patterns and labels are compared character by character, a character being one UTF-8 code
// point. A byte that is not part of valid UTF-8 stands for itself, mapped into the surrogate
// range, which valid UTF-8 never yields; so the decoding loses nothing and a literal pattern
// still matches exactly the identical bytes.
std::vector<char32_t> decode(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    char32_t cp = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
    bool valid = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      if ((byte(i + k) & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (valid && (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
    if (valid) {
      out.push_back(cp);
      i += length;
    } else {
      out.push_back(0xDC00 + lead);
      i += 1;
    }
  }
  return out;
}

struct Range {
  char32_t first, last;
};

struct Token {
  enum Kind { Literal, AnyRun, AnyOne, Class };
  Kind kind = Literal;
  char32_t literal = 0;
  bool negated = false;
  std::vector<Range> ranges;

  bool matches(char32_t c) const {
    switch (kind) {
      case Literal:
        return c == literal;
      case AnyOne:
        return true;
      case Class: {
        bool inside = false;
        for (const Range& r : ranges)
          if (c >= r.first && c <= r.last) inside = true;
        return inside != negated;
      }
      case AnyRun:
        break;
    }
    return false;
  }
};

Token make_token(Token::Kind kind, char32_t literal = 0) {
  Token token;
  token.kind = kind;
  token.literal = literal;
  return token;
}

[[noreturn]] void fail(std::string_view text, const char* problem) {
  throw Error("invalid glob pattern \"" + std::string(text) + "\": " + problem);
}

// Parses the class that starts after "[" at `i`; leaves `i` after its "]".
Token parse_class(std::string_view text, const std::vector<char32_t>& p, std::size_t& i) {
  Token token = make_token(Token::Class);
  if (i < p.size() && (p[i] == '!' || p[i] == '^')) {
    token.negated = true;
    ++i;
  }
  const std::size_t body = i;
  // One member character, plain or escaped ("\]", "\-" and "\\" stand for themselves).
  auto member = [&]() -> char32_t {
    if (p[i] == '\\' && ++i == p.size()) fail(text, "it ends with \"\\\"");
    return p[i++];
  };
  while (true) {
    if (i == p.size()) fail(text, i == body + 1 && p[body] == ']' ? "a class is empty" : "a \"[\" is not closed");
    if (p[i] == ']' && i != body) {
      ++i;
      return token;
    }
    char32_t first = member();
    char32_t last = first;
    if (i + 1 < p.size() && p[i] == '-' && p[i + 1] != ']') {
      ++i;
      last = member();
      if (last < first) fail(text, "a range is reversed");
    }
    token.ranges.push_back({first, last});
  }
}

}  // namespace

struct Pattern::Compiled {
  std::vector<Token> tokens;
};

Pattern::Pattern(std::string text, std::shared_ptr<const Compiled> compiled)
    : text_(std::move(text)), compiled_(std::move(compiled)) {}

Pattern Pattern::compile(std::string_view text) {
  const std::vector<char32_t> p = decode(text);
  auto compiled = std::make_shared<Compiled>();
  std::size_t i = 0;
  while (i < p.size()) {
    char32_t c = p[i++];
    if (c == '*') {
      // A run of stars means the same as one, and one is cheaper to match.
      if (compiled->tokens.empty() || compiled->tokens.back().kind != Token::AnyRun)
        compiled->tokens.push_back(make_token(Token::AnyRun));
    } else if (c == '?') {
      compiled->tokens.push_back(make_token(Token::AnyOne));
    } else if (c == '[') {
      compiled->tokens.push_back(parse_class(text, p, i));
    } else if (c == '\\') {
      if (i == p.size()) fail(text, "it ends with \"\\\"");
      compiled->tokens.push_back(make_token(Token::Literal, p[i++]));
    } else {
      compiled->tokens.push_back(make_token(Token::Literal, c));
    }
  }
  return Pattern(std::string(text), std::move(compiled));
}

bool Pattern::matches(std::string_view label) const {
  const std::vector<Token>& t = compiled_->tokens;
  const std::vector<char32_t> s = decode(label);
  // Greedy matching that, on a mismatch, lets the last "*" take one more character. Only the
  // last star needs revisiting, so this is linear in the label times the pattern, never
  // exponential.
  std::size_t ti = 0, si = 0;
  std::size_t star_t = SIZE_MAX, star_s = 0;
  while (si < s.size()) {
    if (ti < t.size() && t[ti].kind == Token::AnyRun) {
      star_t = ti++;
      star_s = si;
    } else if (ti < t.size() && t[ti].matches(s[si])) {
      ++ti;
      ++si;
    } else if (star_t != SIZE_MAX) {
      ti = star_t + 1;
      si = ++star_s;
    } else {
      return false;
    }
  }
  while (ti < t.size() && t[ti].kind == Token::AnyRun) ++ti;
  return ti == t.size();
}

}  // namespace trellis
