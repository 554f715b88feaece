// Quarmo's access tables behind the command bridge: every granted command is refused to the
// backend's page in the main window, whatever address the view shows, and reaches the bridge's
// commands from the splash page.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "manifest/app_manifest.h"
#include "trellis/bridge.h"

namespace {

using nlohmann::json;

constexpr std::array<std::uint8_t, 16> KEY = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
constexpr const char* KEY_HEX = "0102030405060708090a0b0c0d0e0f10";

class NoWindow final : public trellis::WindowHost {
 public:
  json window_query(std::string_view, const json&) override { return nullptr; }
};

// A call as the shell's own documents post it (with the run's key), or as every other
// document does (without).
std::string call(const std::string& cmd, bool keyed = true) {
  json message = {{"id", 7}, {"cmd", cmd}, {"args", json::object()}};
  if (keyed) message["key"] = KEY_HEX;
  return message.dump();
}

std::string refusal(const std::string& cmd) {
  return json{{"id", 7}, {"ok", false}, {"error", "command " + cmd + " not allowed"}}.dump();
}

TEST(BridgeRefusal, TheBackendPageIsRefusedEveryOneOfTheGrantedCommands) {
  const trellis::AppManifest manifest = quarmo::build_app_manifest(quarmo::AssetTable{});
  const trellis::Bridge bridge(manifest, KEY);
  NoWindow host;
  const trellis::InvokeOrigin backend{"main", "main", "http://127.0.0.1:49152/"};
  // The backend's page redirected to the shell's own address, still calling.
  const trellis::InvokeOrigin redirected{"main", "main", "quarmo://localhost/loading.html"};
  const trellis::InvokeOrigin splash{"splash", "splash", "quarmo://localhost/loading.html"};

  ASSERT_EQ(manifest.access.allowed_commands.size(), 92u);
  for (const auto& [cmd, grants] : manifest.access.allowed_commands) {
    SCOPED_TRACE(cmd);
    EXPECT_EQ(bridge.handle(call(cmd, false), backend, host), std::optional<std::string>(refusal(cmd)));
    EXPECT_EQ(bridge.handle(call(cmd, false), redirected, host), std::optional<std::string>(refusal(cmd)));
    // The same call from the shell's own page passes the tables (it may still be a command
    // this shell does not implement).
    const std::optional<std::string> from_splash = bridge.handle(call(cmd), splash, host);
    ASSERT_TRUE(from_splash.has_value());
    EXPECT_NE(*from_splash, refusal(cmd));
  }
}

}  // namespace
