/*
 * Feeds asset URLs to trellis::answer_asset_request over a small in-memory asset store and checks
 * status, content type and body. A second table checks content_type_for on its own, with paths
 * that need not exist in any store.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "trellis/asset_response.h"

namespace {

class TwoAssets final : public trellis::Assets {
 public:
  void setup(const trellis::AppHandle&) override {}
  // The lookup is exact, byte for byte, so any decoding or trimming of the URL has to happen
  // before this call.
  std::optional<std::string> get(std::string_view path) const override {
    const auto it = files_.find(std::string(path));
    if (it == files_.end()) return std::nullopt;
    return it->second;
  }
  std::vector<std::pair<std::string_view, std::string_view>> entries() const override { return {}; }
  std::vector<std::string_view> csp_hashes(std::string_view) const override { return {}; }

 private:
  std::map<std::string, std::string> files_{{"/loading.html", "<p>page</p>"},
                                            {"/a b.js", "code"}};
};

// Query and fragment are cut off and "%20" is decoded, so "/a%20b.js" finds the key "/a b.js".
// Host case and port do not matter, but path case, a doubled slash and a trailing slash each lead
// to 404.
TEST(AssetResponse, ServesTheAssetWhoseKeyIsTheUrlPath) {
  const TwoAssets assets;
  struct Case {
    const char* uri;
    int status;
    const char* content_type;
    const char* body;  // nullptr: the not-found page
  } cases[] = {
      {"quarmo://localhost/loading.html", 200, "text/html", "<p>page</p>"},
      {"quarmo://localhost/loading.html?x=1#top", 200, "text/html", "<p>page</p>"},
      {"quarmo://LOCALHOST:99/loading.html", 200, "text/html", "<p>page</p>"},
      {"quarmo://localhost/a%20b.js", 200, "text/javascript", "code"},
      {"quarmo://localhost/LOADING.html", 404, "text/html", nullptr},
      {"quarmo://localhost//loading.html", 404, "text/html", nullptr},
      {"quarmo://localhost/loading.html/", 404, "text/html", nullptr},
      {"quarmo://localhost/", 404, "text/html", nullptr},
      {"quarmo://localhost", 404, "text/html", nullptr},
      {"quarmo://example.com/loading.html", 404, "text/html", nullptr},
      {"quarmo:loading.html", 404, "text/html", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    const auto reply = trellis::answer_asset_request(assets, c.uri);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.content_type, c.content_type);
    if (c.body) {
      EXPECT_EQ(reply.body, c.body);
    } else {
      // Only the title is pinned, so the rest of the not-found page can change freely.
      EXPECT_NE(reply.body.find("<title>Not found</title>"), std::string::npos);
    }
  }
}

// The extension ignores case ("app.JS") and is sought in the last path segment only: the dot in
// "/dir.d/noext" does not count.
TEST(AssetResponse, ContentTypesFollowTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/loading.html", "text/html"},       {"/x/app.JS", "text/javascript"},
      {"/s.css", "text/css"},               {"/i.svg", "image/svg+xml"},
      {"/p.png", "image/png"},              {"/f.woff2", "font/woff2"},
      {"/d.json", "application/json"},      {"/noext", "application/octet-stream"},
      {"/dir.d/noext", "application/octet-stream"}, {"/x.unknown", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(trellis::content_type_for(path), type) << path;
}

}  // namespace
