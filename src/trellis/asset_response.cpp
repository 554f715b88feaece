/*
 * Answers asset requests from the in-memory table. A URI is split into host and path, the host is
 * checked, and the decoded path then serves as both the lookup key and the source of the content
 * type. A URI that cannot be split, a different host and an unknown key all end in the same 404
 * page.
 */
#include "trellis/asset_response.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>

namespace trellis {

namespace {

constexpr std::string_view kServedHost = "localhost";

constexpr std::string_view kNotFoundPage =
    "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>Not found</title></head>\n"
    "<body><h1>Not found</h1><p>This application has no such page.</p></body></html>\n";

constexpr std::pair<std::string_view, std::string_view> kContentTypes[] = {
    {"css", "text/css"},         {"gif", "image/gif"},         {"htm", "text/html"},
    {"html", "text/html"},       {"ico", "image/x-icon"},      {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},       {"js", "text/javascript"},    {"json", "application/json"},
    {"mjs", "text/javascript"},  {"png", "image/png"},         {"svg", "image/svg+xml"},
    {"ttf", "font/ttf"},         {"txt", "text/plain"},        {"wasm", "application/wasm"},
    {"webp", "image/webp"},      {"woff", "font/woff"},        {"woff2", "font/woff2"},
};

// The value 0 to 15, or -1 for a character that is not a hex digit.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%2F" -> "/"; a "%" not followed by two hex digits stays as it is.
std::string percent_decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: "%2F" at the end passes (2 < 3), a trailing "%2" is
    // copied as it is.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        // Skips the two digits, and the loop steps past the "%". Output is not decoded again, so
        // "%252F" becomes "%2F".
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Views into the URI given to split_uri, valid only as long as its text.
struct HostAndPath {
  std::string_view host;
  std::string_view path;
};

// Splits "scheme://host[:port]/path?query#fragment"; nothing when there is no authority.
std::optional<HostAndPath> split_uri(std::string_view uri) {
  const auto scheme_end = uri.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  std::string_view rest = uri.substr(scheme_end + 3);
  // Cut before the search for "/", so that a slash inside a query or fragment cannot be taken for
  // the start of the path.
  rest = rest.substr(0, rest.find_first_of("?#"));
  const auto path_start = rest.find('/');
  std::string_view authority = rest.substr(0, path_start);
  std::string_view path = path_start == std::string_view::npos ? "/" : rest.substr(path_start);
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority = authority.substr(at + 1);
  }
  // Drops the port: "localhost:80" gives "localhost".
  return HostAndPath{authority.substr(0, authority.find(':')), path};
}

// Texts of different length compare unequal. The casts matter because tolower is undefined for
// negative char values.
bool same_ascii_case_insensitive(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

std::string_view content_type_for(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // A dot before the last slash belongs to a folder name: in "/v1.2/readme" the dot is at 3 and
  // the slash at 5, so there is no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  const std::string_view extension = path.substr(dot + 1);
  for (const auto& [known, type] : kContentTypes) {
    if (same_ascii_case_insensitive(known, extension)) return type;
  }
  return "application/octet-stream";
}

AssetResponse answer_asset_request(const Assets& assets, std::string_view uri) {
  if (const auto parts = split_uri(uri); parts && same_ascii_case_insensitive(parts->host, kServedHost)) {
    // Decoded only after the split, so an escaped "%3F" becomes part of the key instead of
    // starting a query.
    const std::string key = percent_decoded(parts->path);
    if (auto body = assets.get(key)) {
      return {200, std::string(content_type_for(key)), std::move(*body)};
    }
  }
  return {404, "text/html", std::string(kNotFoundPage)};
}

}  // namespace trellis
