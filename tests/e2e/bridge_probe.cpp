// bridge-probe: a small trellis application for the command bridge's end-to-end tests.
//
//   bridge-probe           its own window "probe" and its own access tables (below)
//   bridge-probe splash    Quarmo's whole manifest, access tables and identity included, with
//                          the splash window showing a probe page instead of loading.html
//   bridge-probe forged    the same, with a page that also posts messages that are not the
//                          bridge's own
//   bridge-probe hostile   the same, with a page that posts everything a hostile page might,
//                          then floods the bridge with calls of its own
//   bridge-probe hooks     the same, with a page that hooks what sending a message may consult
//                          before it makes a call, and reports every run-key-like text seen
//   bridge-probe frames    the same, with a page whose frames (a srcdoc frame and a page of the
//                          shell's own address) each make a call and tell the page its answer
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

// Messages that do not carry this run's key, posted straight to the message handler: one with
// another key, which the shell drops (WebKit then answers the post with undefined), and one
// without a key, which the shell refuses, as it refuses every document that is not its own
// top-frame page. Neither may disturb the page's own calls, made in the same turn, nor a later
// one.
constexpr const char* kForgedPage = R"js(
const handler = window.webkit.messageHandlers.trellis;
const posted = {other_key: [], no_key: []};
for (let id = 1; id <= 16; id++) {
  posted.other_key.push(handler.postMessage(JSON.stringify(
      {key: "0123456789abcdef0123456789abcdef", id: id, cmd: "plugin:app|name", args: {}})));
  posted.no_key.push(handler.postMessage(JSON.stringify({id: id, cmd: "plugin:app|name", args: {}})));
}
// Called in the same turn as the posts, so that both calls wait while those are handled.
const first = Promise.all([answer("plugin:app|version"), answer("plugin:app|identifier")]);
(async () => {
  // Each post's reply, without the id that the shell's answers repeat; each distinct one once.
  const distinct = async (replies, read) => [...new Set((await Promise.all(replies)).map(read))];
  const withoutId = reply => { const {id, ...rest} = JSON.parse(reply); return JSON.stringify(rest); };
  report({first: await first, later: await answer("plugin:window|title"),
          other_key: await distinct(posted.other_key, String),
          no_key: (await distinct(posted.no_key, withoutId)).map(JSON.parse)});
})();
)js";

// Malformed, forged, huge and deeply nested messages, which the shell drops, then 10,000 calls
// of the page's own at once, each of which must get its own answer (a forged message taken for
// one of them would give it the forged command's "Quarmo").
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

// Hooks on what a page can replace before it calls: Object.prototype.toJSON (which
// JSON.stringify consults for every object it writes) and the message handler's postMessage.
// Reports each text of 32 hexadecimal digits, the form of the run's key, that a hook saw.
constexpr const char* kHooksPage = R"js(
const seen = new Set();
const look = text => { for (const m of String(text).match(/[0-9a-fA-F]{32}/g) || []) seen.add(m); };
Object.defineProperty(Object.prototype, "toJSON", {configurable: true, writable: true, value: function () {
  for (const name of Object.keys(this)) look(this[name]);
  return this;
}});
const handlers = window.webkit.messageHandlers;
const post = Object.getPrototypeOf(handlers.trellis).postMessage;
Object.getPrototypeOf(handlers.trellis).postMessage = function (message) {
  look(message);
  return post.call(this, message);
};
answer("plugin:app|version").then(version => {
  delete Object.prototype.toJSON;
  report({version: version, seen: [...seen]});
});
)js";

// Each frame calls a granted command, which no frame can be granted, and tells the page how the
// call settled; a call still pending after 5 s is reported as "pending".
constexpr const char* kFrameScript =
    "<script>window.__TRELLIS__.invoke('plugin:app|version').then("
    "v => parent.postMessage({frame: FRAME, ok: true, value: v}, '*'),"
    "e => parent.postMessage({frame: FRAME, ok: false, error: String(e.message)}, '*'));</script>";

constexpr const char* kFramesPage = R"js(
const settled = {srcdoc: "pending", page: "pending"};
addEventListener("message", event => {
  const {frame, ...outcome} = event.data;
  settled[frame] = outcome;
});
for (const [name, attribute, value] of [["srcdoc", "srcdoc", FRAME_SRCDOC],
                                        ["page", "src", "quarmo://localhost/frame.html"]]) {
  const frame = document.createElement("iframe");
  frame.setAttribute(attribute, value);
  document.body.appendChild(frame);
}
(async () => {
  const top = await answer("plugin:app|version");
  for (const end = Date.now() + 5000; Date.now() < end;) {
    if (Object.values(settled).every(s => s !== "pending")) break;
    await new Promise(resolve => setTimeout(resolve, 50));
  }
  report({top: top, ...settled});
})();
)js";

std::string frame_script(const char* name) {
  std::string script = kFrameScript;
  for (std::size_t at; (at = script.find("FRAME")) != std::string::npos;) script.replace(at, 5, name);
  return script;
}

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
  std::string frame_page = "<!doctype html><meta charset=\"utf-8\"><body>" + frame_script("'page'");
  std::string srcdoc = frame_script("'srcdoc'");
  // A string literal in the page's script: "</script>" written so that it ends no element.
  for (std::size_t at = 0; (at = srcdoc.find("</", at)) != std::string::npos; at += 3) srcdoc.replace(at, 2, "<\\/");
  std::string probe = page(script);
  if (std::size_t at = probe.find("FRAME_SRCDOC"); at != std::string::npos)
    probe.replace(at, 12, "\"" + srcdoc + "\"");
  manifest.assets = std::make_unique<ProbeAssets>(std::map<std::string, std::string, std::less<>>{
      {"/probe.html", probe}, {"/frame.html", frame_page}});
  return manifest;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  try {
    if (mode.empty()) {
      trellis::Builder::prepare().run(probe_manifest());
    } else if (const std::map<std::string, const char*> pages = {
                   {"splash", kSplashPage}, {"forged", kForgedPage}, {"hostile", kHostilePage},
                   {"hooks", kHooksPage}, {"frames", kFramesPage}};
               pages.contains(mode)) {
      trellis::Builder::prepare().run(quarmo_manifest(pages.at(mode)));
    } else {
      std::fprintf(stderr, "usage: bridge-probe [splash|forged|hostile|hooks|frames]\n");
      return 2;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bridge-probe: %s\n", error.what());
    return 101;
  }
}
