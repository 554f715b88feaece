// The application manifest: everything the shell needs to know about an application before it
// runs. The application fills these records in code and hands the whole AppManifest to run().
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "trellis/glob.h"
#include "trellis/version.h"

namespace trellis {

class AppHandle;

// ---- settings ---------------------------------------------------------------------------

enum class Theme { Light, Dark };
enum class ContentPattern { Plain, Isolation };

// What a window shows: a page of the asset table (a path relative to the front-end directory)
// or an external address.
struct AppPage {
  std::string path;
};
struct ExternalPage {
  std::string url;
};
using WindowPage = std::variant<AppPage, ExternalPage>;

struct WindowDefinition {
  std::string label = "main";
  WindowPage page = AppPage{"index.html"};
  std::string title;
  double width = 800;
  double height = 600;
  bool center = false;
  bool resizable = true;
  bool decorations = true;
  bool always_on_top = false;

  bool create = true;  // created by the shell when its event loop starts
  bool visible = true;
  bool focus = true;
  bool focusable = true;
  bool closable = true;
  bool minimizable = true;
  bool maximizable = true;
  bool shadow = true;
  bool drag_drop = true;
  bool link_previews = true;
  bool autofill = true;
  bool scripts = true;
  bool fullscreen = false;
  bool maximized = false;
  bool transparent = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  bool hidden_title = false;
  std::optional<double> x, y;
  std::optional<double> min_width, min_height, max_width, max_height;
  std::optional<Theme> theme;
  std::optional<std::uint32_t> background_color;  // 0xRRGGBBAA
  std::optional<std::string> title_bar_style, user_agent, proxy_url, data_directory,
      data_store_identifier, parent, window_effects, tabbing_identifier,
      additional_browser_args;
  std::optional<bool> incognito, zoom_hotkeys, browser_extensions, devtools,
      background_throttling;
};

struct AssetProtocolSettings {
  bool enable = false;
  std::vector<std::string> scope;
};

struct SecuritySettings {
  std::optional<std::string> csp;
  std::optional<std::string> dev_csp;
  std::optional<std::map<std::string, std::string>> headers;
  std::vector<std::string> capabilities;
  AssetProtocolSettings asset_protocol;
  ContentPattern pattern = ContentPattern::Plain;
  bool freeze_prototype = false;
  bool disable_csp_modification = false;
};

struct TrayIconSettings {
  std::string id;
  std::string icon_path;
  bool icon_as_template = false;
  std::optional<std::string> title, tooltip;
};

struct ApplicationSettings {
  std::vector<WindowDefinition> windows;
  SecuritySettings security;
  std::optional<TrayIconSettings> tray_icon;
  bool global_script_object = false;
  bool macos_private_api = false;
};

struct FrontendDirectory {
  std::string path;
};
struct FrontendFiles {
  std::vector<std::string> files;
};
struct FrontendUrl {
  std::string url;
};
using FrontendLocation = std::variant<FrontendDirectory, FrontendFiles, FrontendUrl>;

struct BuildSettings {
  std::optional<FrontendLocation> frontend;
  std::optional<std::string> dev_url, runner, before_dev_command, before_build_command,
      before_bundle_command;
  std::optional<std::vector<std::string>> features;
  std::vector<std::string> additional_watch_folders;
  bool remove_unused_commands = false;
};

struct AllTargets {};
using BundleTargets = std::variant<AllTargets, std::string, std::vector<std::string>>;
using BundleResources =
    std::variant<std::vector<std::string>, std::map<std::string, std::string>>;

struct FileAssociation {
  std::vector<std::string> extensions;
  std::optional<std::string> name, description, mime_type;
};

struct Point {
  std::uint32_t x = 0, y = 0;
};
struct Size {
  std::uint32_t width = 0, height = 0;
};

struct DiskImageSettings {
  Size window_size{660, 400};
  Point app_position{180, 170};
  Point applications_folder_position{480, 170};
};

struct MacOsBundleSettings {
  std::optional<std::string> minimum_system_version = "10.13";
  DiskImageSettings dmg;
};

// Sub-records of the other platforms; the program runs on macOS and relies on none of them.
struct WindowsBundleSettings {
  std::optional<std::string> certificate_thumbprint, digest_algorithm, timestamp_url;
  bool allow_downgrades = true;
};
struct LinuxBundleSettings {
  std::vector<std::string> depends;
};
struct IosBundleSettings {
  std::optional<std::string> minimum_system_version = "14.0";
};
struct AndroidBundleSettings {
  std::uint32_t min_sdk_version = 24;
};

struct BundleSettings {
  bool active = false;
  BundleTargets targets = AllTargets{};
  std::vector<std::string> icons;
  std::optional<BundleResources> resources;
  std::optional<std::vector<std::string>> external_binaries;
  std::optional<std::vector<FileAssociation>> file_associations;
  std::optional<std::string> publisher, homepage, copyright, license, license_file, category,
      short_description, long_description;
  MacOsBundleSettings macos;
  WindowsBundleSettings windows;
  LinuxBundleSettings linux;
  IosBundleSettings ios;
  AndroidBundleSettings android;
  bool use_local_tools_dir = false;
  bool create_updater_artifacts = false;
};

struct ManifestSettings {
  std::optional<std::string> schema;
  std::optional<std::string> product_name;
  std::optional<std::string> main_binary_name;
  std::optional<std::string> version;
  std::string identifier;
  ApplicationSettings app;
  BuildSettings build;
  BundleSettings bundle;
  std::unordered_map<std::string, nlohmann::json> plugins;
};

// ---- identity and icons -----------------------------------------------------------------

struct PackageIdentity {
  std::string name;
  Version version;
  std::string_view authors;  // these three refer to compiled-in text
  std::string_view description;
  std::string_view package_name;
};

// Straight (not premultiplied) RGBA pixels, rows top to bottom; refers to compiled-in data.
struct Image {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// ---- command permissions ----------------------------------------------------------------

struct PermissionGroup {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;  // identifiers of this manifest, or "manifest:group"
};

enum class TargetPlatform { Linux, MacOs, Windows, Android, Ios };

struct PermissionEntry {
  std::string identifier;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
  std::optional<std::string> description;
  std::optional<std::vector<nlohmann::json>> scope_allow;
  std::optional<std::vector<nlohmann::json>> scope_deny;
  std::optional<std::vector<TargetPlatform>> platforms;
  std::uint64_t version = 0;
};

struct PermissionManifest {
  std::optional<PermissionGroup> default_group;
  std::optional<nlohmann::json> json;
  std::map<std::string, PermissionEntry> permissions;
  std::map<std::string, PermissionGroup> groups;
};

// Where a grant applies: content the shell serves itself, or remote pages whose address
// matches a pattern. Copies of a grant share the compiled pattern.
struct LocalContext {};
struct RemoteContext {
  std::string url_pattern;
  std::shared_ptr<const Pattern> compiled;
};
using ExecutionContext = std::variant<LocalContext, RemoteContext>;

struct CommandGrant {
  ExecutionContext context = LocalContext{};
  std::vector<Pattern> windows;
  std::vector<Pattern> webviews;
  std::optional<std::uint64_t> scope;
};

using CommandTable = std::map<std::string, std::vector<CommandGrant>>;

struct ScopeEntry {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

struct ScopeTables {
  std::map<std::uint64_t, ScopeEntry> command_scopes;
  ScopeEntry global;
};

struct AccessTables {
  std::map<std::string, PermissionManifest> manifests;
  CommandTable allowed_commands;
  CommandTable denied_commands;
  ScopeTables scopes;
};

// ---- embedded assets --------------------------------------------------------------------

// The compiled-in front-end assets, as the shell reads them. Implementations are read-only
// after construction and safe to call from any thread.
class Assets {
 public:
  virtual ~Assets() = default;
  // Called once at start, after the declared windows exist and before the set-up hook.
  virtual void setup(const AppHandle& app) = 0;
  // The decoded asset at exactly `path` ("/loading.html"), or nothing.
  virtual std::optional<std::string> get(std::string_view path) const = 0;
  // Each entry once, in table order: the asset path and its stored (compressed) bytes.
  virtual std::vector<std::pair<std::string_view, std::string_view>> entries() const = 0;
  // Content-security-policy hashes for a page: the global ones, then the page's own.
  virtual std::vector<std::string_view> csp_hashes(std::string_view path) const = 0;
};

// ---- the whole record -------------------------------------------------------------------

struct AppManifest {
  ManifestSettings settings;
  PackageIdentity package;
  std::optional<std::vector<std::uint8_t>> app_icon;
  std::optional<Image> default_window_icon;
  AccessTables access;
  ContentPattern pattern = ContentPattern::Plain;
  std::unique_ptr<Assets> assets;
  std::optional<std::vector<std::string>> plugin_init_scripts;
};

}  // namespace trellis
