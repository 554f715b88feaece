/*
 * Turns a constant list of plug-in command names into the table that says who may call each one.
 * GRANTED holds the names grouped by plug-in; the builder walks it, joins each full key and stores
 * a vector with one fresh grant from local_grant. Every listed command thus gets the same terms,
 * and a command absent from GRANTED gets no entry here.
 */
#include "manifest/allowed_commands.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace quarmo {

namespace {

// The commands of the nine core default permission groups, per plug-in in key order. Each
// becomes the key "plugin:" + plug-in + "|" + command.
struct PluginGrants {
  std::string_view plugin;
  // An initializer_list does not own its elements; GRANTED has static storage, so the arrays
  // behind its braces live as long as it does.
  std::initializer_list<std::string_view> commands;
};

// clang-format off
const PluginGrants GRANTED[] = {
    {"app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
             "supports_multiple_windows", "trellis_version", "version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items",
              "new", "popup", "prepend", "remove", "remove_at", "set_accelerator",
              "set_as_app_menu", "set_as_help_menu_for_nsapp", "set_as_window_menu",
              "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
              "set_text", "text"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
              "resolve_directory"}},
    {"resources", {"close"}},
    {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
              "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
              "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position",
                 "webview_size"}},
    {"window", {"activity_name", "available_monitors", "current_monitor", "cursor_position",
                "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize",
                "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused",
                "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
                "is_minimized", "is_resizable", "is_visible", "monitor_from_point",
                "outer_position", "outer_size", "primary_monitor", "scale_factor",
                "scene_identifier", "theme", "title"}},
};
// clang-format on

// Local content in the windows "main" and "splash"; each grant compiles its own patterns.
trellis::CommandGrant local_grant() {
  trellis::CommandGrant grant;
  grant.context = trellis::LocalContext{};
  // These repeat the texts of MAIN_WINDOW_LABEL and SPLASH_WINDOW_LABEL, so a label changed there
  // must change here too, or that window loses its grants.
  grant.windows.push_back(trellis::Pattern::compile("main"));
  grant.windows.push_back(trellis::Pattern::compile("splash"));
  return grant;
}

}  // namespace

trellis::CommandTable build_allowed_command_table() {
  trellis::CommandTable table;
  for (const PluginGrants& group : GRANTED)
    for (std::string_view command : group.commands) {
      // For example, "app" and "version" give "plugin:app|version".
      std::string key = "plugin:" + std::string(group.plugin) + "|" + std::string(command);
      // A name listed twice in one group would replace its entry with an equal one, not add a
      // second grant.
      table.insert_or_assign(std::move(key), std::vector<trellis::CommandGrant>{local_grant()});
    }
  return table;
}

}  // namespace quarmo
