#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "trellis/bridge.h"

namespace {

using nlohmann::json;

constexpr std::array<std::uint8_t, 16> kKey = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                               0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0xff};
constexpr const char* kKeyHex = "000102030405060708090a0b0c0d0eff";

const trellis::InvokeOrigin kSplash{"splash", "splash", "quarmo://localhost/loading.html"};

class FakeHost : public trellis::WindowHost {
 public:
  json window_query(std::string_view command, const json& args) override {
    calls.emplace_back(std::string(command), args);
    if (command == "theme") throw trellis::Error("the theme is not known");
    return "Quarmo";
  }
  std::vector<std::pair<std::string, json>> calls;
};

class BridgeTest : public ::testing::Test {
 protected:
  BridgeTest() {
    manifest_.package.name = "Quarmo";
    manifest_.package.version = trellis::Version{1, 0, 0, {}, {}};
    manifest_.settings.identifier = "app.quarmo.desktop";
    for (const char* key : {"plugin:app|bundle_type", "plugin:app|identifier", "plugin:app|name",
                            "plugin:app|register_listener", "plugin:app|remove_listener",
                            "plugin:app|supports_multiple_windows", "plugin:app|trellis_version",
                            "plugin:app|version", "plugin:menu|new", "plugin:webview|webview_size",
                            "plugin:window|theme", "plugin:window|title"}) {
      trellis::CommandGrant grant;
      grant.windows.push_back(trellis::Pattern::compile("main"));
      grant.windows.push_back(trellis::Pattern::compile("splash"));
      manifest_.access.allowed_commands[key].push_back(std::move(grant));
    }
  }

  static std::string message(const json& id, const std::string& cmd, const json& args = json::object()) {
    return json{{"key", kKeyHex}, {"id", id}, {"cmd", cmd}, {"args", args}}.dump();
  }

  std::optional<std::string> handle(const std::string& raw, const trellis::InvokeOrigin& origin = kSplash) {
    return bridge_.handle(raw, origin, host_);
  }

  trellis::AppManifest manifest_;
  trellis::Bridge bridge_{manifest_, kKey};
  FakeHost host_;
};

std::string settle(int id, bool ok, const std::string& value_json) {
  return "window.__TRELLIS__.__settle(" + std::to_string(id) + ", " + (ok ? "true" : "false") + ", " + value_json + ");";
}

TEST_F(BridgeTest, AnswersTheAppCommandsItself) {
  const std::pair<const char*, const char*> cases[] = {
      {"plugin:app|version", R"("1.0.0")"},
      {"plugin:app|name", R"("Quarmo")"},
      {"plugin:app|identifier", R"("app.quarmo.desktop")"},
      {"plugin:app|trellis_version", R"("1.0.0")"},
      {"plugin:app|bundle_type", "null"},
      {"plugin:app|register_listener", "null"},
      {"plugin:app|remove_listener", "null"},
      {"plugin:app|supports_multiple_windows", "true"},
  };
  for (const auto& [cmd, value] : cases) EXPECT_EQ(handle(message(7, cmd)), settle(7, true, value)) << cmd;
  EXPECT_TRUE(host_.calls.empty());
}

TEST_F(BridgeTest, HandsWindowQueriesToTheHost) {
  EXPECT_EQ(handle(message(3, "plugin:window|title", {{"label", "splash"}})), settle(3, true, R"("Quarmo")"));
  ASSERT_EQ(host_.calls.size(), 1u);
  EXPECT_EQ(host_.calls[0].first, "title");
  EXPECT_EQ(host_.calls[0].second, json({{"label", "splash"}}));

  EXPECT_EQ(handle(message(4, "plugin:window|theme")),
            settle(4, false, R"("command plugin:window|theme failed: the theme is not known")"));
}

TEST_F(BridgeTest, RefusesWhatNoGrantCovers) {
  struct Case {
    const char* cmd;
    trellis::InvokeOrigin origin;
  } cases[] = {
      {"plugin:window|close", kSplash},  // not granted at all
      {"plugin:window|title", {"main", "main", "http://127.0.0.1:41234/"}},  // remote content
      {"plugin:app|version", {"main", "main", "http://127.0.0.1:41234/"}},
      {"plugin:app|version", {"other", "other", "quarmo://localhost/loading.html"}},
      {"core:app|version", kSplash},
  };
  for (const Case& c : cases)
    EXPECT_EQ(handle(message(9, c.cmd), c.origin), settle(9, false, "\"command " + std::string(c.cmd) + " not allowed\""))
        << c.cmd << " from " << c.origin.window_label;
  EXPECT_TRUE(host_.calls.empty());
}

TEST_F(BridgeTest, RejectsGrantedCommandsItDoesNotImplement) {
  for (const char* cmd : {"plugin:menu|new", "plugin:webview|webview_size"})
    EXPECT_EQ(handle(message(5, cmd)), settle(5, false, "\"command " + std::string(cmd) + " is not supported by this shell\""));
}

TEST_F(BridgeTest, ReplyIsSafeInsideAScriptWhateverThePageSent) {
  const std::string hostile = "x</script><script>alert(1)//\u2028\u2029\xe2\x80\xa8";
  std::optional<std::string> script = handle(message(1, hostile));
  ASSERT_TRUE(script);
  EXPECT_EQ(script->find("</"), std::string::npos);
  for (unsigned char c : *script) EXPECT_LT(c, 0x80) << *script;
  // The escaped form still decodes to the text the page sent.
  std::string literal = script->substr(script->find('"'), script->rfind('"') - script->find('"') + 1);
  EXPECT_EQ(json::parse(literal), "command " + hostile + " not allowed");
}

TEST_F(BridgeTest, DropsEverythingButAWellFormedCallWithTheRunsKey) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::string huge_args(1 << 20, 'a');
  const std::string cases[] = {
      json{{"key", "00000000000000000000000000000000"}, {"id", 1}, {"cmd", "plugin:app|version"}, {"args", {}}}.dump(),
      json{{"key", "000102030405060708090A0B0C0D0EFF"}, {"id", 1}, {"cmd", "plugin:app|version"}, {"args", {}}}.dump(),
      json{{"key", "000102030405060708090a0b0c0d0ef"}, {"id", 1}, {"cmd", "plugin:app|version"}, {"args", {}}}.dump(),
      json{{"id", 1}, {"cmd", "plugin:app|version"}, {"args", {}}}.dump(),
      json{{"key", 1}, {"id", 1}, {"cmd", "plugin:app|version"}, {"args", {}}}.dump(),
      json{{"key", kKeyHex}, {"cmd", "plugin:app|version"}, {"args", {}}}.dump(),
      json{{"key", kKeyHex}, {"id", "1"}, {"cmd", "plugin:app|version"}, {"args", {}}}.dump(),
      json{{"key", kKeyHex}, {"id", 1.5}, {"cmd", "plugin:app|version"}, {"args", {}}}.dump(),
      json{{"key", kKeyHex}, {"id", nullptr}, {"cmd", "plugin:app|version"}, {"args", {}}}.dump(),
      json{{"key", kKeyHex}, {"id", 1}, {"args", {}}}.dump(),
      json{{"key", kKeyHex}, {"id", 1}, {"cmd", {"plugin:app|version"}}, {"args", {}}}.dump(),
      json{{"key", kKeyHex}, {"id", 1}, {"cmd", "plugin:app|version"}}.dump(),
      json{{"key", kKeyHex}, {"id", 1}, {"cmd", "plugin:app|version"}, {"args", {}}, {"x", 1}}.dump(),
      json::array({kKeyHex, 1, "plugin:app|version", {}}).dump(),
      R"("plugin:app|version")",
      "",
      "{",
      "null",
      message(1, "plugin:app|version") + " trailing",
      message(1, "plugin:app|version").substr(1),
      "{\"key\":\"" + std::string(kKeyHex) + "\",\"id\":1,\"cmd\":\"plugin:app|version\xff\",\"args\":{}}",
      message(1, "plugin:app|version", huge_args),
      message(1, "plugin:app|version", json::parse(std::string(64, '[') + std::string(64, ']'))),
      "{\"key\":\"" + std::string(kKeyHex) + "\",\"id\":1,\"cmd\":\"plugin:app|version\",\"args\":" + deep + "}",
      std::string(1 << 22, '{'),
  };
  for (const std::string& raw : cases) EXPECT_EQ(handle(raw), std::nullopt) << raw.substr(0, 120);
  EXPECT_TRUE(host_.calls.empty());
}

TEST_F(BridgeTest, AcceptsLargeButBoundedCalls) {
  // Just inside both limits: the outer object plus 63 nested arrays, and a message of 1 MiB.
  EXPECT_TRUE(handle(message(1, "plugin:app|version", json::parse(std::string(63, '[') + std::string(63, ']')))));
  std::string filler(1 << 20, 'a');
  std::string raw = message(1, "plugin:app|version", filler);
  filler.resize(filler.size() - (raw.size() - (1 << 20)));
  raw = message(1, "plugin:app|version", filler);
  ASSERT_EQ(raw.size(), std::size_t{1} << 20);
  EXPECT_EQ(handle(raw), settle(1, true, R"("1.0.0")"));
}

TEST_F(BridgeTest, InitScriptCarriesTheRunsKeyOnce) {
  const std::string script = bridge_.init_script();
  std::size_t at = script.find(kKeyHex);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(script.find(kKeyHex, at + 1), std::string::npos);
  EXPECT_EQ(script.find("__TRELLIS_RUN_KEY__"), std::string::npos);
  EXPECT_NE(script.find("window.webkit.messageHandlers"), std::string::npos);

  trellis::Bridge other(manifest_, {});
  EXPECT_NE(other.init_script().find("00000000000000000000000000000000"), std::string::npos);
}

}  // namespace
