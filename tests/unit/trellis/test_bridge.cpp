/*
 * Drives trellis::Bridge with raw message texts and checks the JSON text it answers with, or that
 * it gives no answer. The fixture fills a manifest with grants, and a fake host records what
 * reaches the window side. Messages come in two forms, with the run's key and without it, because
 * the key decides whether a call counts as local. Three outcomes are kept apart: a value, an error
 * answer carrying the call's id, and a dropped message. The last test looks at the scripts that
 * carry the key, or leave it out, on their way into documents.
 */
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
// Has to stay the lowercase hex form of kKey, two digits a byte. The letters in it matter: an
// uppercase spelling of the same bytes is one of the dropped cases below.
constexpr const char* kKeyHex = "000102030405060708090a0b0c0d0eff";

const trellis::InvokeOrigin kSplash{"splash", "splash", "quarmo://localhost/loading.html"};

// Stands in for the window side. An empty calls list is how the tests prove that a command was
// answered or refused without reaching the host.
class FakeHost : public trellis::WindowHost {
 public:
  json window_query(std::string_view command, const json& args) override {
    // Recorded before the throw below, so a failing query is listed too.
    calls.emplace_back(std::string(command), args);
    if (command == "theme") throw trellis::Error("the theme is not known");
    return "Quarmo";
  }
  std::vector<std::pair<std::string, json>> calls;
};

// Grants the listed commands to the windows "main" and "splash". The grants keep their default
// context, which the tests expect to cover local calls and no remote ones.
class BridgeTest : public ::testing::Test {
 protected:
  BridgeTest() {
    manifest_.package.name = "Quarmo";
    manifest_.package.version = trellis::Version{1, 0, 0, {}, {}};
    manifest_.settings.identifier = "app.quarmo.desktop";
    // "plugin:menu|new" and "plugin:webview|webview_size" are granted although the bridge does not
    // implement them, so that a test can tell "not supported" from "not allowed".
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

  // A call as the bridge's script posts it: with the run's key from the shell's own top-frame
  // documents, without a key from every other document.
  static std::string message(const json& id, const std::string& cmd, const json& args = json::object()) {
    return json{{"key", kKeyHex}, {"id", id}, {"cmd", cmd}, {"args", args}}.dump();
  }
  // Differs from message only in the absent "key" member. A key that is present but null or empty
  // is a different case, and is dropped.
  static std::string keyless(const json& id, const std::string& cmd, const json& args = json::object()) {
    return json{{"id", id}, {"cmd", cmd}, {"args", args}}.dump();
  }

  std::optional<std::string> handle(const std::string& raw, const trellis::InvokeOrigin& origin = kSplash) {
    return bridge_.handle(raw, origin, host_);
  }
  // The answer as JSON; nothing when the message is dropped.
  std::optional<json> reply(const std::string& raw, const trellis::InvokeOrigin& origin = kSplash) {
    std::optional<std::string> text = handle(raw, origin);
    if (!text) return std::nullopt;
    return json::parse(*text);
  }

  // Has to be declared before bridge_, which is initialised from it. The constructor body fills
  // the manifest after bridge_ exists, so the tests also rely on the bridge seeing those later
  // changes.
  trellis::AppManifest manifest_;
  trellis::Bridge bridge_{manifest_, kKey};
  FakeHost host_;
};

// The name of the last member depends on ok: answer(3, true, "Quarmo") is
// {"id":3,"ok":true,"value":"Quarmo"}, and with ok false the same value sits under "error".
json answer(int id, bool ok, const json& value) { return {{"id", id}, {"ok", ok}, {ok ? "value" : "error", value}}; }

json refusal(int id, const std::string& cmd) { return answer(id, false, "command " + cmd + " not allowed"); }

TEST_F(BridgeTest, AnswersTheAppCommandsItself) {
  // The second column is JSON text, parsed before comparing: the quotes inside R"("1.0.0")" make
  // it a string, while null and true are bare JSON values.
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
  for (const auto& [cmd, value] : cases) EXPECT_EQ(reply(message(7, cmd)), answer(7, true, json::parse(value))) << cmd;
  EXPECT_TRUE(host_.calls.empty());
}

TEST_F(BridgeTest, HandsWindowQueriesToTheHost) {
  EXPECT_EQ(reply(message(3, "plugin:window|title", {{"label", "splash"}})), answer(3, true, "Quarmo"));
  ASSERT_EQ(host_.calls.size(), 1u);
  // The host receives the bare command, without the "plugin:window|" prefix, and the arguments
  // unchanged.
  EXPECT_EQ(host_.calls[0].first, "title");
  EXPECT_EQ(host_.calls[0].second, json({{"label", "splash"}}));

  // An error thrown by the host becomes an ordinary failed answer that keeps the call's id and
  // names the full command.
  EXPECT_EQ(reply(message(4, "plugin:window|theme")),
            answer(4, false, "command plugin:window|theme failed: the theme is not known"));
}

TEST_F(BridgeTest, RefusesWhatNoGrantCovers) {
  const trellis::InvokeOrigin backend{"main", "main", "http://127.0.0.1:41234/"};
  struct Case {
    const char* cmd;
    bool keyed;
    trellis::InvokeOrigin origin;
  } cases[] = {
      {"plugin:window|close", true, kSplash},  // not granted at all
      {"plugin:window|title", false, backend},  // remote content
      {"plugin:app|version", false, backend},
      // A document without the key while the view shows the shell's own address, as when a
      // remote page is redirected there and goes on calling: still remote content.
      {"plugin:app|version", false, kSplash},
      {"plugin:window|title", false, {"main", "main", "quarmo://localhost/loading.html"}},
      {"plugin:app|version", true, {"other", "other", "quarmo://localhost/loading.html"}},
      {"core:app|version", true, kSplash},
  };
  for (const Case& c : cases)
    EXPECT_EQ(reply(c.keyed ? message(9, c.cmd) : keyless(9, c.cmd), c.origin), refusal(9, c.cmd))
        << c.cmd << (c.keyed ? " with" : " without") << " the key from " << c.origin.window_label;
  // The refusal has to come before dispatch: the window queries among the cases must leave no
  // trace at the host.
  EXPECT_TRUE(host_.calls.empty());
}

TEST_F(BridgeTest, TheKeyNotTheViewsAddressMakesACallLocal) {
  // The shell's own document in the main window, whatever address the view shows.
  for (const char* url : {"http://127.0.0.1:41234/", "about:blank", "quarmo://localhost/loading.html"})
    EXPECT_EQ(reply(message(2, "plugin:app|version"), {"main", "main", url}), answer(2, true, "1.0.0")) << url;
}

// Passing the grant check is not enough, and the different error text shows which of the two
// checks stopped the call.
TEST_F(BridgeTest, RejectsGrantedCommandsItDoesNotImplement) {
  for (const char* cmd : {"plugin:menu|new", "plugin:webview|webview_size"})
    EXPECT_EQ(reply(message(5, cmd)), answer(5, false, "command " + std::string(cmd) + " is not supported by this shell"));
}

TEST_F(BridgeTest, AnswerIsAsciiWhateverThePageSent) {
  // Used as the command name because a refusal quotes that name, which carries the text into the
  // answer. The last three bytes are U+2028 again, this time written as raw UTF-8.
  const std::string hostile = "x</script><script>alert(1)//\u2028\u2029\xe2\x80\xa8";
  std::optional<std::string> text = handle(message(1, hostile));
  ASSERT_TRUE(text);
  // The loop variable has to be unsigned: where char is signed, a byte such as 0xe2 would be
  // negative and pass the comparison.
  for (unsigned char c : *text) EXPECT_LT(c, 0x80) << *text;
  // The escaped form still decodes to the text the page sent.
  EXPECT_EQ(json::parse(*text), refusal(1, hostile));
}

// Dropping is stricter than refusing: handle returns nullopt, so the sender learns nothing. The
// cases cover wrong, misspelt and mistyped keys, absent or extra members, ids that are not
// integers, broken JSON or UTF-8, and excess size or depth.
TEST_F(BridgeTest, DropsEverythingButAWellFormedCallWithTheRunsKeyOrNone) {
  // Joined into its message as text further down, so the test itself never builds or dumps a value
  // nested this deeply.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // Already 1 MiB by itself, so the members around it push the message over the limit.
  const std::string huge_args(1 << 20, 'a');
  const std::string cases[] = {
      json{{"key", "00000000000000000000000000000000"}, {"id", 1}, {"cmd", "plugin:app|version"}, {"args", {}}}.dump(),
      json{{"key", "000102030405060708090A0B0C0D0EFF"}, {"id", 1}, {"cmd", "plugin:app|version"}, {"args", {}}}.dump(),
      json{{"key", "000102030405060708090a0b0c0d0ef"}, {"id", 1}, {"cmd", "plugin:app|version"}, {"args", {}}}.dump(),
      json{{"key", nullptr}, {"id", 1}, {"cmd", "plugin:app|version"}, {"args", {}}}.dump(),
      json{{"key", ""}, {"id", 1}, {"cmd", "plugin:app|version"}, {"args", {}}}.dump(),
      json{{"id", 1}, {"cmd", "plugin:app|version"}, {"args", {}}, {"x", 1}}.dump(),
      json{{"id", 1}, {"cmd", "plugin:app|version"}}.dump(),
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
  // The failure text is cut to 120 characters because some cases are megabytes long.
  for (const std::string& raw : cases) EXPECT_EQ(handle(raw), std::nullopt) << raw.substr(0, 120);
  EXPECT_TRUE(host_.calls.empty());
}

TEST_F(BridgeTest, AcceptsLargeButBoundedCalls) {
  // Just inside both limits: the outer object plus 63 nested arrays, and a message of 1 MiB.
  EXPECT_TRUE(handle(message(1, "plugin:app|version", json::parse(std::string(63, '[') + std::string(63, ']')))));
  // The first message is built only to measure it. The text around the filler takes 86 bytes, so
  // raw is 1048662 bytes long, and shortening the filler by 86 brings it to exactly 1048576. This
  // works because each "a" takes one byte in the dumped JSON.
  std::string filler(1 << 20, 'a');
  std::string raw = message(1, "plugin:app|version", filler);
  filler.resize(filler.size() - (raw.size() - (1 << 20)));
  raw = message(1, "plugin:app|version", filler);
  // Without this check, a change to the message's form could leave the test short of the limit
  // unnoticed.
  ASSERT_EQ(raw.size(), std::size_t{1} << 20);
  EXPECT_EQ(reply(raw), answer(1, true, "1.0.0"));
}

TEST_F(BridgeTest, InitScriptCarriesTheRunsKeyOnce) {
  const std::string script = bridge_.init_script();
  std::size_t at = script.find(kKeyHex);
  ASSERT_NE(at, std::string::npos);
  // Searching again from one past the first hit proves that there is no second copy.
  EXPECT_EQ(script.find(kKeyHex, at + 1), std::string::npos);
  // The placeholder has to be gone from this script, and from the keyless one below as well.
  EXPECT_EQ(script.find("__TRELLIS_RUN_KEY__"), std::string::npos);
  EXPECT_NE(script.find("window.webkit.messageHandlers"), std::string::npos);

  trellis::Bridge other(manifest_, {});
  EXPECT_NE(other.init_script().find("00000000000000000000000000000000"), std::string::npos);

  // The script for every other document: the same bridge, without any key.
  const std::string keyless = bridge_.keyless_init_script();
  EXPECT_EQ(keyless.find(kKeyHex), std::string::npos);
  EXPECT_EQ(keyless.find("__TRELLIS_RUN_KEY__"), std::string::npos);
  EXPECT_NE(keyless.find("window.webkit.messageHandlers"), std::string::npos);
}

}  // namespace
