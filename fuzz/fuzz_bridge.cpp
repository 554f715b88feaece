// The command bridge's decoding of a document's message, with Quarmo's own access tables: the
// first input byte picks the calling window and the address its view shows, the rest is the
// message as the document posted it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "manifest/app_manifest.h"
#include "trellis/bridge.h"

namespace {

// The run's key as the seeds spell it: "000102030405060708090a0b0c0d0e0f".
constexpr std::array<std::uint8_t, 16> KEY = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr const char* KEY_HEX = "000102030405060708090a0b0c0d0e0f";

const trellis::InvokeOrigin ORIGINS[] = {
    {"splash", "splash", "quarmo://localhost/loading.html"},  // the shell's own page
    {"main", "main", "http://127.0.0.1:49152/"},              // the backend's page
    {"main", "main", "quarmo://localhost/loading.html"},      // the backend's page, redirected
    {"other", "other", "quarmo://localhost/loading.html"},    // a window no grant names
};

// Answers with the call's own arguments, so that whatever the document sent comes back in the
// answer; fails when they are a string.
class EchoHost final : public trellis::WindowHost {
 public:
  nlohmann::json window_query(std::string_view, const nlohmann::json& args) override {
    if (args.is_string()) throw trellis::Error(args.get<std::string>());
    return args;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const trellis::AppManifest manifest = quarmo::build_app_manifest(quarmo::AssetTable{});
  static const trellis::Bridge bridge(manifest, KEY);
  if (size == 0) return 0;

  const trellis::InvokeOrigin& origin = ORIGINS[data[0] % std::size(ORIGINS)];
  const std::string_view message(reinterpret_cast<const char*>(data + 1), size - 1);
  EchoHost host;
  const std::optional<std::string> reply = bridge.handle(message, origin, host);
  if (!reply) return 0;

  // An answer is ASCII JSON: {"id": integer, "ok": true, "value": ...} or
  // {"id": integer, "ok": false, "error": text}.
  for (char c : *reply)
    if (static_cast<unsigned char>(c) >= 0x80) std::abort();
  const nlohmann::json answer = nlohmann::json::parse(*reply, nullptr, /*allow_exceptions=*/false);
  if (!answer.is_object() || answer.size() != 3 || !answer.contains("id") || !answer["id"].is_number_integer() ||
      !answer.contains("ok") || !answer["ok"].is_boolean())
    std::abort();
  const bool ok = answer["ok"].get<bool>();
  if (ok ? !answer.contains("value") : !(answer.contains("error") && answer["error"].is_string())) std::abort();

  // Only a message with the run's key, from a window the grants name, may run anything,
  // whatever address the view shows. (A message that got an answer is JSON with a "cmd".)
  const nlohmann::json sent = nlohmann::json::parse(message);
  if (answer["id"] != sent["id"]) std::abort();
  const bool keyed = sent.contains("key") && sent["key"] == KEY_HEX;
  const bool refused = !ok && answer["error"] == "command " + sent["cmd"].get<std::string>() + " not allowed";
  const bool granted_window = origin.window_label == "main" || origin.window_label == "splash";
  if (!refused && !(keyed && granted_window)) std::abort();
  return 0;
}
