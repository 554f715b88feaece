// The command bridge's decoding of a page's message, with Quarmo's own access tables: the
// first input byte picks the calling page, the rest is the message as the page posted it.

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

const trellis::InvokeOrigin ORIGINS[] = {
    {"splash", "splash", "quarmo://localhost/loading.html"},  // the shell's own page
    {"main", "main", "http://127.0.0.1:49152/"},              // the backend's page
    {"other", "other", "quarmo://localhost/loading.html"},    // a window no grant names
};

// Answers with the call's own arguments, so that whatever the page sent comes back in the
// reply; fails when they are a string.
class EchoHost final : public trellis::WindowHost {
 public:
  nlohmann::json window_query(std::string_view, const nlohmann::json& args) override {
    if (args.is_string()) throw trellis::Error(args.get<std::string>());
    return args;
  }
};

bool is_refusal(std::string_view reply) {
  constexpr std::string_view PREFIX = "window.__TRELLIS__.__settle(";
  if (!reply.starts_with(PREFIX)) return false;
  std::size_t i = PREFIX.size();
  if (i < reply.size() && reply[i] == '-') ++i;
  while (i < reply.size() && reply[i] >= '0' && reply[i] <= '9') ++i;
  return reply.substr(i).starts_with(", false, ");
}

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

  // A reply is one call of the page's settle function, safe as script text: ASCII only and
  // no "</" that could end an enclosing script element.
  if (!reply->starts_with("window.__TRELLIS__.__settle(") || !reply->ends_with(");")) std::abort();
  for (char c : *reply)
    if (static_cast<unsigned char>(c) >= 0x80) std::abort();
  if (reply->find("</") != std::string::npos) std::abort();

  // Only the shell's own page in a window the grants name may run anything.
  if (&origin != &ORIGINS[0] && !is_refusal(*reply)) std::abort();
  return 0;
}
