#include "trellis/bridge.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>

#include "trellis/acl.h"

namespace trellis {

namespace detail {
extern const std::string_view kBridgeScript;  // bridge.js, compiled in by the build
}

namespace {

// Larger messages and deeper nesting are dropped unread: no command of the shell takes
// anything near this, and it keeps a hostile page from making the shell parse, hold or
// recursively walk arbitrary amounts of JSON.
constexpr std::size_t kMaxMessageBytes = 1 << 20;
constexpr int kMaxNesting = 64;

constexpr std::string_view kKeyPlaceholder = "__TRELLIS_RUN_KEY__";

// The window plug-in's commands that the toolkit backend answers through WindowHost.
constexpr std::string_view kWindowQueries[] = {
    "activity_name",      "available_monitors", "current_monitor",  "cursor_position",
    "get_all_windows",    "inner_position",     "inner_size",       "internal_toggle_maximize",
    "is_always_on_top",   "is_closable",        "is_decorated",     "is_enabled",
    "is_focused",         "is_fullscreen",      "is_maximizable",   "is_maximized",
    "is_minimizable",     "is_minimized",       "is_resizable",     "is_visible",
    "monitor_from_point", "outer_position",     "outer_size",       "primary_monitor",
    "scale_factor",       "scene_identifier",   "theme",            "title",
};

std::string hex(const std::array<std::uint8_t, 16>& key) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : key) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  return out;
}

// Compares without stopping at the first difference, so the time taken tells a page nothing
// about how much of a guessed key was right.
bool same_key(std::string_view given, std::string_view expected) {
  if (given.size() != expected.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < given.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ expected[i]);
  return diff == 0;
}

// Whether arrays and objects nest deeper than `limit`, counting brackets outside strings. A
// cheap look before parsing, whatever the text's validity.
bool nests_deeper_than(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

struct Call {
  bool keyed;  // carries the run's key: sent by one of the shell's own top-frame documents
  nlohmann::json id;
  std::string cmd;
  nlohmann::json args;
};

// The call in a message of exactly the shape {"key", "id", "cmd", "args"} with this run's key,
// or {"id", "cmd", "args"} without a key; nothing for anything else.
std::optional<Call> parse_call(std::string_view message, std::string_view key) {
  if (message.size() > kMaxMessageBytes || nests_deeper_than(message, kMaxNesting)) return std::nullopt;
  nlohmann::json json;
  try {
    json = nlohmann::json::parse(message, nullptr, /*allow_exceptions=*/false);
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  if (!json.is_object()) return std::nullopt;
  auto key_field = json.find("key"), id = json.find("id"), cmd = json.find("cmd"), args = json.find("args");
  const bool keyed = key_field != json.end();
  if (json.size() != (keyed ? 4u : 3u)) return std::nullopt;
  if (id == json.end() || cmd == json.end() || args == json.end()) return std::nullopt;
  if (keyed && (!key_field->is_string() || !same_key(key_field->get_ref<const std::string&>(), key)))
    return std::nullopt;
  if (!id->is_number_integer() || !cmd->is_string()) return std::nullopt;
  return Call{keyed, std::move(*id), std::move(cmd->get_ref<std::string&>()), std::move(*args)};
}

// The answer's text: ASCII only, so that it is valid UTF-8 whatever bytes the page sent.
std::string answer(const nlohmann::json& id, bool ok, const nlohmann::json& value) {
  nlohmann::json reply = {{"id", id}, {"ok", ok}, {ok ? "value" : "error", value}};
  return reply.dump(-1, ' ', /*ensure_ascii=*/true, nlohmann::json::error_handler_t::replace);
}

// The app plug-in's commands that the shell answers itself; nothing for the others.
std::optional<nlohmann::json> app_command(std::string_view name, const AppManifest& manifest) {
  if (name == "version") return manifest.package.version.to_string();
  if (name == "name") return manifest.package.name;
  if (name == "identifier") return manifest.settings.identifier;
  if (name == "trellis_version") return kTrellisVersion;
  // The shell does not know which installer, if any, put it on the machine, and reads
  // nothing at run time that would say so: no bundle type.
  if (name == "bundle_type") return nlohmann::json(nullptr);
  // The shell emits no application events, so a listener is accepted and never called.
  if (name == "register_listener" || name == "remove_listener") return nlohmann::json(nullptr);
  if (name == "supports_multiple_windows") return true;
  return std::nullopt;
}

bool is_window_query(std::string_view name) {
  return std::find(std::begin(kWindowQueries), std::end(kWindowQueries), name) != std::end(kWindowQueries);
}

}  // namespace

Bridge::Bridge(const AppManifest& manifest, std::array<std::uint8_t, 16> key) : manifest_(&manifest), key_(key) {}

std::optional<std::string> Bridge::handle(std::string_view message, const InvokeOrigin& origin,
                                          WindowHost& host) const {
  std::optional<Call> call = parse_call(message, hex(key_));
  if (!call) return std::nullopt;
  const std::string& cmd = call->cmd;

  // Local only with the key: the view's address tells nothing about who sent the message.
  if (authorize(manifest_->access, cmd, origin.window_label, origin.webview_label, call->keyed,
                origin.page_url)
          .empty())
    return answer(call->id, false, "command " + cmd + " not allowed");

  constexpr std::string_view kApp = "plugin:app|", kWindow = "plugin:window|";
  std::string_view name(cmd);
  if (name.starts_with(kApp)) {
    if (std::optional<nlohmann::json> value = app_command(name.substr(kApp.size()), *manifest_))
      return answer(call->id, true, *value);
  } else if (name.starts_with(kWindow) && is_window_query(name.substr(kWindow.size()))) {
    try {
      return answer(call->id, true, host.window_query(name.substr(kWindow.size()), call->args));
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& e) {
      return answer(call->id, false, "command " + cmd + " failed: " + e.what());
    }
  }
  return answer(call->id, false, "command " + cmd + " is not supported by this shell");
}

namespace {

std::string bridge_script(std::string_view key) {
  std::string script(detail::kBridgeScript);
  std::size_t at = script.find(kKeyPlaceholder);
  if (at != std::string::npos) script.replace(at, kKeyPlaceholder.size(), key);
  return script;
}

}  // namespace

std::string Bridge::init_script() const { return bridge_script(hex(key_)); }

std::string Bridge::keyless_init_script() const { return bridge_script(""); }

}  // namespace trellis
