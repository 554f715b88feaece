// bridge-probe: a small trellis application for the command bridge's end-to-end test.
//
// Its one window, "probe", shows the page /probe.html from its own asset table. The page calls
// a list of commands through window.__TRELLIS__.invoke and reports the answers by loading
// quarmo://localhost/report/<the answers as JSON, percent-encoded>; the asset table prints
// that JSON as one line on standard output. The access tables grant some of the commands to
// the window "probe" for local content and leave the others out.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "trellis/builder.h"

namespace {

constexpr const char* kPage = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>probe</title></head>
<body style="margin:0;background:#204060">
<script>
const calls = [
  ["plugin:window|title"],
  ["plugin:window|inner_size"],
  ["plugin:window|is_decorated"],
  ["plugin:window|get_all_windows"],
  ["plugin:window|scale_factor"],
  ["plugin:window|activity_name"],
  ["plugin:window|is_focused"],
  ["plugin:app|version"],
  ["plugin:event|listen", {event: "x", handler: 1}],
];
(async () => {
  const answers = {};
  for (const [cmd, args] of calls) {
    try {
      answers[cmd] = {ok: true, value: await window.__TRELLIS__.invoke(cmd, args)};
    } catch (e) {
      answers[cmd] = {ok: false, error: String(e.message)};
    }
  }
  new Image().src = "quarmo://localhost/report/" + encodeURIComponent(JSON.stringify(answers));
})();
</script></body></html>
)html";

class ProbeAssets final : public trellis::Assets {
 public:
  void setup(const trellis::AppHandle&) override {}
  std::optional<std::string> get(std::string_view path) const override {
    if (path == "/probe.html") return kPage;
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
  manifest.assets = std::make_unique<ProbeAssets>();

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

}  // namespace

int main() {
  try {
    trellis::Builder::prepare().run(probe_manifest());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bridge-probe: %s\n", error.what());
    return 101;
  }
}
