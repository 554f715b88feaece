// bridge-probe: a small trellis application for the command bridge's end-to-end tests.
//
//   bridge-probe           its own window "probe" and its own access tables (below)
//   bridge-probe splash    Quarmo's whole manifest, access tables and identity included, with
//                          the splash window showing a probe page instead of loading.html
//   bridge-probe forged    the same, with a page that also posts messages that are not the
//                          bridge's own
//   bridge-probe hostile   the same, with a page that posts everything a hostile page might,
//                          then floods the bridge with calls of its own
//
// The page calls commands through window.__TRELLIS__.invoke and reports the answers by
// loading quarmo://localhost/report/<the answers as JSON, percent-encoded>; the asset table
// prints that JSON as one line on standard output.

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "manifest/app_manifest.h"
#include "manifest/asset_table.h"
#include "trellis/builder.h"

namespace {

// Shared by the pages: report(answers) sends the answers back to the probe program.
constexpr const char* kReport = R"js(
function report(answers) {
  new Image().src = "quarmo://localhost/report/" + encodeURIComponent(JSON.stringify(answers));
}
async function answer(cmd, args) {
  try {
    return {ok: true, value: await window.__TRELLIS__.invoke(cmd, args)};
  } catch (e) {
    return {ok: false, error: String(e.message)};
  }
}
async function answers(calls) {
  const all = {};
  for (const [cmd, args] of calls) all[cmd] = await answer(cmd, args);
  return all;
}
)js";

// The probe's own tables: window "probe", some commands granted.
constexpr const char* kProbePage = R"js(
answers([
  ["plugin:window|title"],
  ["plugin:window|inner_size"],
  ["plugin:window|is_decorated"],
  ["plugin:window|get_all_windows"],
  ["plugin:window|scale_factor"],
  ["plugin:window|activity_name"],
  ["plugin:window|is_focused"],
  ["plugin:app|version"],
  ["plugin:event|listen", {event: "x", handler: 1}],
]).then(report);
)js";

// Quarmo's tables, from the splash window.
constexpr const char* kSplashPage = R"js(
answers([
  ["plugin:app|version"],
  ["plugin:window|title"],
  ["plugin:window|get_all_windows"],
  ["plugin:window|close"],
]).then(report);
)js";

// Messages that do not carry this run's key, posted straight to the message handler. The
// bridge numbers its calls 1, 2, 3, ... and answers by number, so forged messages numbered
// like the page's own calls, posted just before them, would settle those calls first if the
// shell answered them: each would then resolve to the forged command's "Quarmo" instead of
// its own answer.
constexpr const char* kForgedPage = R"js(
const handler = window.webkit.messageHandlers.trellis;
for (let id = 1; id <= 16; id++) {
  handler.postMessage(JSON.stringify(
      {key: "0123456789abcdef0123456789abcdef", id: id, cmd: "plugin:app|name", args: {}}));
  handler.postMessage(JSON.stringify({id: id, cmd: "plugin:app|name", args: {}}));
}
// Called in the same turn as the posts, so that both calls wait while those are handled.
const first = Promise.all([answer("plugin:app|version"), answer("plugin:app|identifier")]);
(async () => {
  // Time for any late answer to the forged messages, then one more call of the page's own.
  await new Promise(resolve => setTimeout(resolve, 1000));
  report({first: await first, later: await answer("plugin:window|title")});
})();
)js";

// Malformed, forged, huge and deeply nested messages, which get no answer, then 10,000 calls
// of the page's own at once, each of which must get its own answer. A forged message numbered
// like one of those calls would, if answered, settle it with the forged command's "Quarmo".
constexpr const char* kHostilePage = R"js(
const handler = window.webkit.messageHandlers.trellis;
const forged = "0123456789abcdef0123456789abcdef";
const call = fields => JSON.stringify(Object.assign({id: 1, cmd: "plugin:app|name", args: {}}, fields));
handler.postMessage(call({key: forged}));
handler.postMessage(call({}));
handler.postMessage('{"key": "' + forged + '", "id": 1, "cmd": ');
handler.postMessage("\ud800\udfff\u0000");
handler.postMessage("[".repeat(1 << 20));
handler.postMessage(call({key: forged, args: "x".repeat(4 << 20)}));
handler.postMessage({not: "a string"});
for (let id = 1; id <= 10000; id++) handler.postMessage(call({key: forged, id: id}));
const flood = Promise.all(Array.from({length: 10000}, () => answer("plugin:app|version")));
(async () => {
  const answers = await flood;
  report({flood: answers.length,
          answered: answers.filter(a => a.ok && a.value === "1.0.0").length,
          later: await answer("plugin:window|title")});
})();
)js";

std::string page(const char* script) {
  return std::string(R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>probe</title></head>
<body style="margin:0;background:#204060">
<script>)html") + kReport + script + "</script></body></html>\n";
}

class ProbeAssets final : public trellis::Assets {
 public:
  explicit ProbeAssets(std::map<std::string, std::string, std::less<>> pages) : pages_(std::move(pages)) {}

  void setup(const trellis::AppHandle&) override {}
  std::optional<std::string> get(std::string_view path) const override {
    if (auto it = pages_.find(path); it != pages_.end()) return it->second;
    if (path.starts_with("/report/")) {
      path.remove_prefix(8);
      std::printf("%.*s\n", static_cast<int>(path.size()), path.data());
      std::fflush(stdout);
      return "";
    }
    return std::nullopt;
  }
  std::vector<std::pair<std::string_view, std::string_view>> entries() const override { return {}; }
  std::vector<std::string_view> csp_hashes(std::string_view) const override { return {}; }

 private:
  std::map<std::string, std::string, std::less<>> pages_;
};

trellis::AppManifest probe_manifest() {
  trellis::AppManifest manifest;
  manifest.package.name = "Probe";
  manifest.package.version = trellis::Version::parse("1.2.3");
  trellis::WindowDefinition window;
  window.label = "probe";
  window.page = trellis::AppPage{"probe.html"};
  window.title = "Bridge probe";
  window.width = 400;
  window.height = 300;
  manifest.settings.app.windows.push_back(window);
  manifest.assets = std::make_unique<ProbeAssets>(
      std::map<std::string, std::string, std::less<>>{{"/probe.html", page(kProbePage)}});

  trellis::CommandGrant grant;  // local content only
  grant.windows.push_back(trellis::Pattern::compile("probe"));
  for (const char* command :
       {"plugin:window|title", "plugin:window|inner_size", "plugin:window|is_decorated",
        "plugin:window|get_all_windows", "plugin:window|scale_factor",
        "plugin:window|activity_name", "plugin:app|version", "plugin:event|listen"}) {
    manifest.access.allowed_commands[command].push_back(grant);
  }
  return manifest;
}

// Quarmo's own manifest, as the program builds it; only the splash window's page is the
// probe's, served from the probe's asset table under the same address.
trellis::AppManifest quarmo_manifest(const char* script) {
  trellis::AppManifest manifest = quarmo::build_app_manifest(quarmo::AssetTable{});
  for (trellis::WindowDefinition& window : manifest.settings.app.windows) {
    if (window.label == "splash") window.page = trellis::AppPage{"probe.html"};
  }
  manifest.assets = std::make_unique<ProbeAssets>(
      std::map<std::string, std::string, std::less<>>{{"/probe.html", page(script)}});
  return manifest;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  try {
    if (mode.empty()) {
      trellis::Builder::prepare().run(probe_manifest());
    } else if (mode == "splash" || mode == "forged" || mode == "hostile") {
      trellis::Builder::prepare().run(quarmo_manifest(
          mode == "splash" ? kSplashPage : mode == "forged" ? kForgedPage : kHostilePage));
    } else {
      std::fprintf(stderr, "usage: bridge-probe [splash|forged|hostile]\n");
      return 2;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bridge-probe: %s\n", error.what());
    return 101;
  }
}
