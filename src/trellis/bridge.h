// The page-to-shell command bridge, toolkit-free.
//
// Every document gets the script bridge.js, which gives it
// window.__TRELLIS__.invoke(command, args) -> Promise. Each call posts one JSON message on the
// script message handler "trellis", and the shell's answer to that message settles the call:
//   {"key": "<32 hex digits of the run's key>", "id": <integer>, "cmd": "<command key>",
//    "args": <JSON value>}
// from the shell's own documents in the top frame, the only ones given the key, and
//   {"id": <integer>, "cmd": "<command key>", "args": <JSON value>}
// from every other document and frame. Authority comes from the key alone: only a call that
// carries it can ever count as the shell's own content, whatever address the web view shows
// when it arrives. A message that is neither shape, or carries another key, is dropped: no
// answer of the shell's, no crash. Every well-formed call is answered, allowed or refused, with
//   {"id": <the call's id>, "ok": true, "value": <JSON value>}
//   {"id": <the call's id>, "ok": false, "error": "<text>"}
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
  // The web view's address when the message arrived. It need not be the address of the
  // document that sent the message (a redirect, an error page, a frame), so it never makes a
  // call local; only remote grants look at it.
  std::string page_url;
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

  // Handles one raw message. Returns the answer to send back to the document that posted it
  // (JSON text, ASCII only), or nothing when the message is dropped.
  std::optional<std::string> handle(std::string_view message, const InvokeOrigin& origin,
                                    WindowHost& host) const;

  // The script for the shell's own documents in the top frame, with the key in it. It must
  // reach no other document or frame.
  std::string init_script() const;
  // The script for every other document and frame: the same bridge without the key, so that
  // their calls are answered, and refused wherever only local content is granted.
  std::string keyless_init_script() const;

 private:
  const AppManifest* manifest_;
  std::array<std::uint8_t, 16> key_;
};

}  // namespace trellis
