/*
 * Cuts the text from left to right into views of scheme, authority and tail, and the tail into
 * path and the rest. Each check throws through fail at the first fault, so the Url is filled in
 * only after every check has passed. Its text is then rebuilt from the parts, with scheme and host
 * lower-cased and an empty path turned into "/".
 */
#include "trellis/url.h"

#include <string>

namespace trellis {

namespace {

[[noreturn]] void fail(std::string_view text, const char* problem) {
  throw Error("invalid URL \"" + std::string(text) + "\": " + problem);
}

bool is_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

Url Url::parse(std::string_view text) {
  // Unsigned, because a UTF-8 byte above 0x7f could be negative as a plain char and would then
  // count as a control character.
  for (unsigned char c : text)
    if (c <= 0x20 || c == 0x7f) fail(text, "it contains a blank or a control character");

  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) fail(text, "it has no scheme");
  std::string_view scheme = text.substr(0, colon);
  if (!is_alpha(scheme[0])) fail(text, "the scheme does not begin with a letter");
  for (char c : scheme)
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.')
      fail(text, "the scheme has an invalid character");

  std::string_view rest = text.substr(colon + 1);
  if (rest.substr(0, 2) != "//") fail(text, "it has no \"//\" authority");
  rest.remove_prefix(2);

  std::size_t authority_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authority_end);
  std::string_view tail = authority_end == std::string_view::npos ? std::string_view{} : rest.substr(authority_end);

  std::string_view userinfo;
  // The last "@" ends the userinfo: "a@b@host" gives the host "host".
  if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    userinfo = authority.substr(0, at + 1);  // kept with its "@"
    authority.remove_prefix(at + 1);
  }

  // The port follows the last ":" that is not inside an IPv6 literal ("[::1]:8080").
  std::string_view host = authority, port_text;
  bool has_port = false;
  std::size_t bracket = authority.rfind(']');
  std::size_t port_colon = authority.rfind(':');
  // In "[::1]" the last ":" (index 2) stands before the "]" (index 4), so there is no port.
  if (port_colon != std::string_view::npos && (bracket == std::string_view::npos || port_colon > bracket)) {
    host = authority.substr(0, port_colon);
    port_text = authority.substr(port_colon + 1);
    has_port = true;
  }
  if (host.empty()) fail(text, "the host is empty");
  // Also refuses text after the bracket, as in "[::1]x:80", where the host is "[::1]x".
  if (host.front() == '[' && host.back() != ']') fail(text, "the IPv6 host is not closed by \"]\"");

  std::optional<std::uint16_t> port;
  if (has_port) {
    // Five digits keep the value at 99999 or less, so the sum below cannot overflow before the
    // range check.
    if (port_text.empty() || port_text.size() > 5) fail(text, "the port is not 1 to 5 digits");
    unsigned value = 0;
    for (char c : port_text) {
      if (!is_digit(c)) fail(text, "the port is not 1 to 5 digits");
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 65535) fail(text, "the port is above 65535");
    port = static_cast<std::uint16_t>(value);
  }

  std::size_t path_end = tail.find_first_of("?#");
  std::string_view path = tail.substr(0, path_end);
  std::string_view suffix = path_end == std::string_view::npos ? std::string_view{} : tail.substr(path_end);

  Url url;
  url.scheme_ = lower(scheme);
  url.host_ = lower(host);
  url.port_ = port;
  url.path_ = path.empty() ? std::string("/") : std::string(path);
  url.text_ = url.scheme_ + "://" + std::string(userinfo) + url.host_;
  // The digits go back as written: "080" stays in the text while the port is 80.
  if (port) url.text_ += ':' + std::string(port_text);
  url.text_ += url.path_;
  url.text_ += suffix;
  return url;
}

}  // namespace trellis
