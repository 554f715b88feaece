/*
 * Checks the table of embedded, compressed assets and the splash page it holds. The lookup tests
 * cover exact paths, the one stored entry, damaged streams and the order of the script hashes,
 * building small tables of their own where the shipped one has no suitable data. The page tests
 * decode "/loading.html" and search its text for structure and style in document order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "manifest/asset_table.h"

namespace {

using namespace std::string_view_literals;

// Falls back to an empty text when decoding fails, so the page tests then stop at their own
// assertions instead of reading an empty optional.
std::string page() {
  std::optional<std::string> decoded = quarmo::AssetTable{}.get("/loading.html");
  return decoded.value_or("");
}

TEST(AssetTable, GetsTheSplashPageByItsExactPath) {
  quarmo::AssetTable table;
  std::optional<std::string> decoded = table.get("/loading.html");
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->size(), 1069u);
  // With 33 newlines and a newline as the last byte, the page is 33 complete lines.
  EXPECT_EQ(std::count(decoded->begin(), decoded->end(), '\n'), 33);
  EXPECT_EQ(decoded->back(), '\n');
  EXPECT_EQ(table.get("/loading.html"), decoded);  // each get decodes afresh

  // Each path is a near miss: no leading slash, other case, another file, a doubled slash, a
  // trailing slash, and nothing. The lookup must not normalise paths.
  for (std::string_view path : {"loading.html"sv, "/LOADING.HTML"sv, "/index.html"sv, "//loading.html"sv,
                                "/loading.html/"sv, ""sv}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(table.get(path).has_value());
  }
}

TEST(AssetTable, IteratesItsOneEntryAndHasNoHashes) {
  quarmo::AssetTable table;
  auto entries = table.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].first, "/loading.html");
  EXPECT_FALSE(entries[0].second.empty());
  EXPECT_LT(entries[0].second.size(), 1069u);  // stored compressed
  for (std::string_view path : {"/loading.html"sv, "/index.html"sv, ""sv}) EXPECT_TRUE(table.csp_hashes(path).empty());
}

TEST(AssetTable, AStreamThatDoesNotDecodeYieldsNothing) {
  // The view is used after the temporary table is gone, so the test relies on the stored bytes
  // outliving the table object.
  std::string_view good = quarmo::AssetTable{}.entries().at(0).second;
  std::string corrupt(good);
  // XOR with a non-zero value is certain to change the byte, and the length stays the same, so
  // only the content is wrong.
  corrupt[corrupt.size() / 2] ^= 0x5a;
  const std::string truncated(good.substr(0, good.size() - 1));
  // One surplus byte after a complete stream must also be refused: the decoder has to use up its
  // input exactly.
  const std::string trailing = std::string(good) + "x";
  for (const std::string& bytes : {corrupt, truncated, trailing}) {
    const quarmo::CompressedAsset assets[] = {{"/p", bytes}};
    EXPECT_FALSE(quarmo::AssetTable(assets, {}, {}).get("/p").has_value());
  }
  // The control case: the same path and the same kind of table, with undamaged bytes, do decode.
  // The refusals above are thus due to the bytes.
  const quarmo::CompressedAsset intact[] = {{"/p", good}};
  EXPECT_EQ(quarmo::AssetTable(intact, {}, {}).get("/p"), page());
}

TEST(AssetTable, HashesOfAPageAreTheGlobalOnesThenItsOwn) {
  const std::string_view global[] = {"'sha256-g'"};
  const std::string_view own[] = {"'sha256-a'", "'sha256-b'"};
  const quarmo::PageHashes pages[] = {{"/a.html", own}};
  quarmo::AssetTable table({}, global, pages);
  EXPECT_EQ(table.csp_hashes("/a.html"), (std::vector<std::string_view>{"'sha256-g'", "'sha256-a'", "'sha256-b'"}));
  // A page without an entry of its own still gets the global hashes, and the match is
  // case-sensitive here too.
  EXPECT_EQ(table.csp_hashes("/A.html"), (std::vector<std::string_view>{"'sha256-g'"}));
}

// The decoded page: what the splash window shows.
TEST(SplashPage, Structure) {
  const std::string p = page();
  auto has = [&p](std::string_view piece) { return p.find(piece) != std::string::npos; };
  // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
  // check.
  EXPECT_EQ(p.rfind("<!doctype html>\n", 0), 0u);
  EXPECT_TRUE(has("<html lang=\"zh-Hant\">"));
  EXPECT_TRUE(has("<meta charset=\"utf-8\" />"));
  EXPECT_TRUE(has("<title>Quarmo</title>"));
  EXPECT_FALSE(has("<script"));
  EXPECT_FALSE(has("src=") || has("href=") || has("url(") || has("@import"));  // loads nothing from outside

  const std::string mark = "<div class=\"mark\">Q</div>";
  const std::string spin = "<div class=\"spin\"></div>";
  const std::string hint = "<div class=\"hint\">正在啟動你的知識庫⋯（第一次開啟約需 10–30 秒）</div>";
  const std::size_t body = p.find("<body>");
  ASSERT_NE(body, std::string::npos);
  EXPECT_LT(p.find("</head>"), body);
  // The comparisons form a chain: body, mark, spinner, hint. Each piece must come after the one
  // before it.
  EXPECT_LT(body, p.find(mark));
  EXPECT_LT(p.find(mark), p.find(spin));
  EXPECT_LT(p.find(spin), p.find(hint));
  EXPECT_LT(p.find(hint), p.find("</body>"));
  // The midline ellipsis U+22EF, the full-width parentheses and the en dash, no look-alikes.
  EXPECT_TRUE(has("\xE2\x8B\xAF\xEF\xBC\x88") && has(" 10\xE2\x80\x93" "30 ") && has("\xEF\xBC\x89</div>"));
}

TEST(SplashPage, StyleDeclarationsInOrder) {
  const std::string p = page();
  const std::string_view declarations[] = {
      "html, body",
      "margin: 0; height: 100%;",
      "body {",
      "display: flex; flex-direction: column; align-items: center; justify-content: center;",
      "gap: 18px; background: #1e293b; color: #faf7f0;",
      "font-family: \"Segoe UI\", \"Microsoft JhengHei\", sans-serif;",
      "user-select: none; cursor: default;",
      ".mark",
      "width: 72px; height: 72px; border-radius: 18px; background: #faf7f0;",
      "color: #1e293b; font-size: 44px; font-weight: 700;",
      "display: flex; align-items: center; justify-content: center;",
      ".spin",
      "width: 26px; height: 26px; border-radius: 50%;",
      "border: 3px solid rgba(250,247,240,.25); border-top-color: #faf7f0;",
      "animation: r 0.9s linear infinite;",
      "@keyframes r",
      "to { transform: rotate(360deg); }",
      ".hint",
      "font-size: 13px; opacity: .75;",
      "</style>",
  };
  std::size_t at = p.find("<style>");
  ASSERT_NE(at, std::string::npos);
  for (std::string_view d : declarations) {
    SCOPED_TRACE(d);
    // Each search starts where the previous match ended, which enforces the order while tolerating
    // other text in between. Stepping past the match matters: "body {" would otherwise be found
    // inside "html, body {", and the separate body rule could go missing unnoticed.
    std::size_t next = p.find(d, at);
    ASSERT_NE(next, std::string::npos);
    at = next + d.size();
  }
}

}  // namespace
