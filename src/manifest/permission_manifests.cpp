/*
 * Turns a fixed table of command names into permission manifests, one for each plug-in row plus an
 * aggregate one under "core". A row passes through plugin_manifest, which makes the allow and deny
 * entries and then a default group that refers to the allow entries by identifier. The core
 * manifest has no entries of its own, only a group that names the other manifests' default groups.
 * Group members are plain text that nothing here checks against the entries, so a key renamed in
 * the table must be renamed in the core group as well.
 */
#include "manifest/permission_manifests.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

namespace quarmo {

namespace {

// One core plug-in of the window shell: the commands its default group allows, in the
// group's stored order, and its other commands. Every command gets an "allow-" and a "deny-"
// entry; the group names only the "allow-" entries of its own commands.
struct PluginCommands {
  // Becomes the manifest's key in the result, and must be unique: a second row with the same key
  // would silently replace the first.
  std::string_view key;
  // An initializer_list only refers to its elements. That holds here because the rows are
  // initialized in a static table, whose backing arrays last as long as the table; a row filled by
  // assignment from a temporary list would dangle.
  std::initializer_list<std::string_view> default_commands;
  std::initializer_list<std::string_view> other_commands;
};

// clang-format off
const PluginCommands PLUGINS[] = {
    {"core:app",
     {"version", "name", "trellis_version", "identifier", "bundle_type", "register_listener",
      "remove_listener", "supports_multiple_windows"},
     {"app_hide", "app_show", "default_window_icon", "fetch_data_store_identifiers",
      "remove_data_store", "set_app_theme", "set_dock_visibility"}},
    {"core:event",
     {"listen", "unlisten", "emit", "emit_to"},
     {}},
    {"core:image",
     {"new", "from_bytes", "from_path", "rgba", "size"},
     {}},
    {"core:menu",
     {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
      "create_default", "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled",
      "set_enabled", "set_accelerator", "set_as_windows_menu_for_nsapp",
      "set_as_help_menu_for_nsapp", "is_checked", "set_checked", "set_icon"},
     {}},
    {"core:path",
     {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
      "is_absolute"},
     {}},
    {"core:resources",
     {"close"},
     {}},
    {"core:tray",
     {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
      "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template",
      "set_show_menu_on_left_click"},
     {}},
    {"core:webview",
     {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"},
     {"clear_all_browsing_data", "create_webview", "create_webview_window", "print", "reparent",
      "set_webview_auto_resize", "set_webview_background_color", "set_webview_focus",
      "set_webview_position", "set_webview_size", "set_webview_zoom", "webview_close",
      "webview_hide", "webview_show"}},
    {"core:window",
     {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size",
      "outer_size", "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated",
      "is_resizable", "is_maximizable", "is_minimizable", "is_closable", "is_visible",
      "is_enabled", "title", "current_monitor", "primary_monitor", "monitor_from_point",
      "available_monitors", "cursor_position", "theme", "is_always_on_top", "activity_name",
      "scene_identifier", "internal_toggle_maximize"},
     {"center", "close", "create", "destroy", "hide", "maximize", "minimize",
      "request_user_attention", "set_always_on_bottom", "set_always_on_top",
      "set_background_color", "set_badge_count", "set_badge_label", "set_closable",
      "set_content_protected", "set_cursor_grab", "set_cursor_icon", "set_cursor_position",
      "set_cursor_visible", "set_decorations", "set_effects", "set_enabled", "set_focus",
      "set_focusable", "set_fullscreen", "set_icon", "set_ignore_cursor_events", "set_max_size",
      "set_maximizable", "set_min_size", "set_minimizable", "set_overlay_icon", "set_position",
      "set_progress_bar", "set_resizable", "set_shadow", "set_simple_fullscreen", "set_size",
      "set_size_constraints", "set_skip_taskbar", "set_theme", "set_title",
      "set_title_bar_style", "set_visible_on_all_workspaces", "show", "start_dragging",
      "start_resize_dragging", "toggle_maximize", "unmaximize", "unminimize"}},
};

// The "core" manifest's default group gathers the plug-ins' default groups, in this order.
const std::string_view CORE_DEFAULT_GROUP[] = {
    "core:path:default", "core:event:default", "core:window:default",
    "core:webview:default", "core:app:default", "core:image:default",
    "core:resources:default", "core:menu:default", "core:tray:default",
};
// clang-format on

// "allow-" or "deny-", then the command's name with "-" for "_".
std::string permission_identifier(std::string_view verb, std::string_view command) {
  std::string id(verb);
  id += '-';
  // Identifiers stay distinct only while no two commands of a plug-in differ just in "_" against
  // "-"; no name in the table contains "-". Example: "allow" and "get_by_id" give
  // "allow-get-by-id".
  for (char c : command) id += c == '_' ? '-' : c;
  return id;
}

// Only the identifier is rewritten; the command list keeps the command's own spelling. So "deny"
// with "app_hide" gives the identifier "deny-app-hide" and the denied command "app_hide". A verb
// other than "allow" lands in the denied list.
trellis::PermissionEntry permission_entry(std::string_view verb, std::string_view command) {
  trellis::PermissionEntry entry;
  entry.identifier = permission_identifier(verb, command);
  (verb == "allow" ? entry.allowed_commands : entry.denied_commands).emplace_back(command);
  return entry;
}

// Keeps the members in the order given, which is the order the group is stored in.
trellis::PermissionGroup default_group(std::vector<std::string> members) {
  return trellis::PermissionGroup{.identifier = "default", .description = "", .permissions = std::move(members)};
}

// For "core:app", 8 default and 7 other commands give 30 entries, 15 for each verb, and a group of
// 8 members.
trellis::PermissionManifest plugin_manifest(const PluginCommands& plugin) {
  std::vector<std::string_view> commands(plugin.default_commands);
  commands.insert(commands.end(), plugin.other_commands.begin(), plugin.other_commands.end());
  // Sorted by the raw command name, before "_" becomes "-", so within each verb the entries are
  // added in that order whichever list a command came from.
  std::sort(commands.begin(), commands.end());

  trellis::PermissionManifest manifest;
  for (std::string_view verb : {"allow", "deny"})
    for (std::string_view command : commands) {
      trellis::PermissionEntry entry = permission_entry(verb, command);
      // The identifier serves both as map key and as a field of the entry, so it is copied before
      // the entry is moved away.
      std::string key = entry.identifier;
      manifest.permissions.insert_or_assign(std::move(key), std::move(entry));
    }

  std::vector<std::string> members;
  // Reads the row's own list rather than the sorted one, because the group must keep its stored
  // order.
  for (std::string_view command : plugin.default_commands) members.push_back(permission_identifier("allow", command));
  manifest.default_group = default_group(std::move(members));
  return manifest;
}

}  // namespace

// Builds a fresh map on each call, and the caller owns it; the strings are copies, so nothing in
// the keys refers back to the table.
std::map<std::string, trellis::PermissionManifest> build_permission_manifests() {
  std::map<std::string, trellis::PermissionManifest> manifests;

  trellis::PermissionManifest core;
  // The names are copied as they stand, in array order; each is a table key followed by
  // ":default".
  core.default_group = default_group(std::vector<std::string>(std::begin(CORE_DEFAULT_GROUP), std::end(CORE_DEFAULT_GROUP)));
  manifests.insert_or_assign("core", std::move(core));

  for (const PluginCommands& plugin : PLUGINS) manifests.insert_or_assign(std::string(plugin.key), plugin_manifest(plugin));
  return manifests;
}

}  // namespace quarmo
