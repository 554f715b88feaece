// The page-to-shell command bridge, toolkit-free.
//
// Every web view gets the script bridge.js, which gives the page
// window.__TRELLIS__.invoke(command, args) -> Promise. The page posts a JSON message on the
// script message handler "trellis":
//   {"key": "<32 hex digits of the run's key>", "id": <integer>, "cmd": "<command key>",
//    "args": <JSON value>}
// A message that is not that shape, or carries another key, is dropped: no reply, no crash.
// Every well-formed message is answered, allowed or refused, by a script that resolves or
// rejects the page's promise.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "trellis/manifest.h"

namespace trellis {

// trellis's own version, the answer to "plugin:app|trellis_version".
inline constexpr const char* kTrellisVersion = "1.0.0";

// Where a message came from.
struct InvokeOrigin {
  std::string window_label;
  std::string webview_label;
  std::string page_url;  // the page's address as the web view reports it
};

// What the toolkit backend answers for the calling window: the queries of the window plug-in
// ("title", "inner_size", "is_focused", "available_monitors", …, without the "plugin:window|"
// prefix). Throws trellis::Error when it cannot answer.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual nlohmann::json window_query(std::string_view command, const nlohmann::json& args) = 0;
};

class Bridge {
 public:
  Bridge(const AppManifest& manifest, std::array<std::uint8_t, 16> key);

  // Handles one raw message. Returns the script to evaluate in the calling web view, or
  // nothing when the message is dropped.
  std::optional<std::string> handle(std::string_view message, const InvokeOrigin& origin,
                                    WindowHost& host) const;

  // The script that every web view gets before its page's own scripts, with the key in it.
  std::string init_script() const;

 private:
  const AppManifest* manifest_;
  std::array<std::uint8_t, 16> key_;
};

}  // namespace trellis
