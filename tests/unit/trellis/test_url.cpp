/*
 * Checks the URL parser with two tables, one of texts it must take apart and one of texts it must
 * refuse with trellis::Error. Each accepted text is parsed once and then compared part by part and
 * as the rebuilt string, so both the splitting and the normalising are covered.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "trellis/url.h"

namespace {

using trellis::Url;

TEST(UrlParse, SplitsAndNormalisesAbsoluteUrls) {
  struct Case {
    std::string text;
    std::string scheme, host;
    std::optional<std::uint16_t> port;
    std::string path, str;
  };
  const Case cases[] = {
      {"http://127.0.0.1:49152/", "http", "127.0.0.1", 49152, "/", "http://127.0.0.1:49152/"},
      {"HTTP://LocalHost:8080/Some/Path?q=A#F", "http", "localhost", 8080, "/Some/Path",
       "http://localhost:8080/Some/Path?q=A#F"},
      {"quarmo://localhost", "quarmo", "localhost", std::nullopt, "/", "quarmo://localhost/"},
      {"http://h?x", "http", "h", std::nullopt, "/", "http://h/?x"},
      {"http://[::1]:65535/a", "http", "[::1]", 65535, "/a", "http://[::1]:65535/a"},
      {"http://user@host:1/", "http", "host", 1, "/", "http://user@host:1/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Url url = Url::parse(c.text);
    EXPECT_EQ(url.scheme(), c.scheme);
    EXPECT_EQ(url.host(), c.host);
    EXPECT_EQ(url.port(), c.port);
    EXPECT_EQ(url.path(), c.path);
    EXPECT_EQ(url.str(), c.str);
  }
}

TEST(UrlParse, RejectsWhatIsNotAnAbsoluteUrl) {
  // Several entries sit just past a limit: port 65535 is accepted above, 65536 is not.
  const std::string cases[] = {
      "",
      "127.0.0.1:49152/",       // the "scheme" has digits first
      "/relative/path",
      "http:/127.0.0.1/",       // no authority
      "http:127.0.0.1",
      "ht tp://h/",
      "h_t://h/",
      "http:///path",           // empty host
      "http://:80/",
      "http://h:/",             // port: 1 to 5 digits up to 65535
      "http://h:65536/",
      "http://h:123456/",
      "http://h:8o/",
      "http://h/a b",
      "http://h/\x01",
      "http://h/\x7f",
      "http://h/\n",
      "http://[::1/",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_THROW(Url::parse(text), trellis::Error);
  }
}

}  // namespace
