/*
 * Builds access tables by hand, passes them through trellis::authorize and compares the grants
 * that come back with the expected ones. The helpers turn plain strings into compiled patterns, so
 * a table row reads as context, window patterns, webview patterns. Whether an address is local is
 * settled first by is_local_content, and that answer goes into authorize beside the address
 * itself. The first test pins that decision alone; the others pin how context, labels and the
 * denied table narrow the result.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "trellis/acl.h"

namespace {

using trellis::CommandGrant;

constexpr const char* kLocal = "quarmo://localhost/loading.html";
constexpr const char* kRemote = "http://127.0.0.1:41234/";

// Leaving out webviews gives a grant that can apply through its window patterns only.
CommandGrant grant(trellis::ExecutionContext context, std::vector<const char*> windows,
                   std::vector<const char*> webviews = {}) {
  CommandGrant g;
  g.context = std::move(context);
  for (const char* w : windows) g.windows.push_back(trellis::Pattern::compile(w));
  for (const char* w : webviews) g.webviews.push_back(trellis::Pattern::compile(w));
  return g;
}

// Stores the pattern's text beside its compiled form. The last test fills the same struct with a
// null pointer to separate the two.
trellis::RemoteContext remote(const char* pattern) {
  return {pattern, std::make_shared<const trellis::Pattern>(trellis::Pattern::compile(pattern))};
}

TEST(LocalContent, OnlyTheShellsOwnSchemeAndHost) {
  struct Case {
    const char* url;
    bool local;
  } cases[] = {
      {"quarmo://localhost/", true},
      {"quarmo://localhost/loading.html", true},
      {"quarmo://localhost/deep/page.html?x=1#top", true},
      {"QUARMO://LocalHost/loading.html", true},  // scheme and host ignore case
      {"quarmo://localhost", true},
      {"quarmo://localhost.example.com/", false},
      {"quarmo://other/", false},
      {"quarmo:localhost/", false},
      {"http://localhost/", false},
      {"http://127.0.0.1:41234/", false},
      {"https://quarmo.localhost/", false},
      {"about:blank", false},
      {"loading.html", false},  // the web view always reports an absolute address
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(trellis::is_local_content(c.url), c.local) << c.url;
}

TEST(Authorize, AppliesGrantsByContextAndLabel) {
  trellis::AccessTables tables;
  tables.allowed_commands["plugin:app|version"].push_back(grant(trellis::LocalContext{}, {"main", "splash"}));
  tables.allowed_commands["plugin:web|fetch"].push_back(grant(remote("http://127.0.0.1:*/*"), {"main"}));
  // With no window patterns, only the webview label can match: webview "pane-left" is allowed in
  // window "anything", while window "pane-left" with webview "left" is refused.
  tables.allowed_commands["plugin:pane|show"].push_back(grant(trellis::LocalContext{}, {}, {"pane-*"}));
  tables.allowed_commands["plugin:app|name"].push_back(grant(trellis::LocalContext{}, {"main"}));
  // operator[] inserts the key with a default value, so its mere presence has to refuse the
  // command.
  tables.denied_commands["plugin:app|name"];  // named in the denied table: wins over the grant

  struct Case {
    const char* key;
    const char* window;
    const char* webview;
    const char* url;
    bool allowed;
  } cases[] = {
      {"plugin:app|version", "splash", "splash", kLocal, true},
      {"plugin:app|version", "main", "main", kLocal, true},
      {"plugin:app|version", "main", "main", kRemote, false},
      {"plugin:app|version", "other", "splash", kLocal, false},  // only window patterns here
      {"plugin:app|version", "Main", "Main", kLocal, false},
      {"plugin:app|Version", "splash", "splash", kLocal, false},
      {"plugin:app|version ", "splash", "splash", kLocal, false},
      {"plugin:app|nothing", "splash", "splash", kLocal, false},
      {"plugin:web|fetch", "main", "main", kRemote, true},
      {"plugin:web|fetch", "main", "main", "http://example.com/", false},
      {"plugin:web|fetch", "main", "main", kLocal, false},  // a remote grant never covers local
      {"plugin:pane|show", "anything", "pane-left", kLocal, true},
      {"plugin:pane|show", "pane-left", "left", kLocal, false},
      {"plugin:app|name", "main", "main", kLocal, false},
  };
  for (const Case& c : cases) {
    auto applying = trellis::authorize(tables, c.key, c.window, c.webview, trellis::is_local_content(c.url), c.url);
    EXPECT_EQ(!applying.empty(), c.allowed) << c.key << " from " << c.window << "/" << c.webview << " at " << c.url;
  }
}

TEST(Authorize, ReturnsOnlyTheApplyingGrants) {
  trellis::AccessTables tables;
  auto& grants = tables.allowed_commands["plugin:app|version"];
  grants.push_back(grant(trellis::LocalContext{}, {"splash"}));
  // The pattern "*" would match the address, but the call below is local, so this grant has to be
  // left out.
  grants.push_back(grant(remote("*"), {"splash"}));
  grants.push_back(grant(trellis::LocalContext{}, {"main", "splash"}));
  grants.push_back(grant(trellis::LocalContext{}, {"main"}));

  auto applying = trellis::authorize(tables, "plugin:app|version", "splash", "splash", true, kLocal);
  ASSERT_EQ(applying.size(), 2u);
  // The result points into the table itself. The addresses are taken after the last push_back,
  // since a further one could move the grants.
  EXPECT_EQ(applying[0], &grants[0]);
  EXPECT_EQ(applying[1], &grants[2]);
}

TEST(Authorize, RemoteGrantWithoutCompiledPatternCoversNothing) {
  trellis::AccessTables tables;
  // Both texts are "*", so an empty result shows that the address is matched through the compiled
  // pattern and not through its text.
  tables.allowed_commands["plugin:web|fetch"].push_back(grant(trellis::RemoteContext{"*", nullptr}, {"*"}));
  EXPECT_TRUE(trellis::authorize(tables, "plugin:web|fetch", "main", "main", false, kRemote).empty());
}

}  // namespace
