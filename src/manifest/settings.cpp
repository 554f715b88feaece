#include "manifest/settings.h"

#include <utility>

namespace quarmo {

namespace {

// The splash window: the eight properties that differ from the shell's defaults. Everything
// else (created at start, visible, focused, shadow, scripts on, ...) stays at the default.
trellis::WindowDefinition splash_window(std::string title) {
  return {
      .label = "splash",
      .page = trellis::AppPage{std::string(SPLASH_PAGE)},
      .title = std::move(title),
      .width = 420,
      .height = 280,
      .center = true,
      .resizable = false,
      .decorations = false,
      .always_on_top = true,
  };
}

// Every field absent, empty or off; messages between page and shell use the plain pattern.
trellis::SecuritySettings security_settings() {
  return {
      .csp = std::nullopt,
      .dev_csp = std::nullopt,
      .headers = std::nullopt,
      .capabilities = {},  // the command permissions come from the access tables instead
      .asset_protocol = {.enable = false, .scope = {}},
      .pattern = trellis::ContentPattern::Plain,
      .freeze_prototype = false,
      .disable_csp_modification = false,
  };
}

trellis::BuildSettings build_settings() {
  return {
      .frontend = trellis::FrontendDirectory{std::string(FRONTEND_DIR)},
      .dev_url = std::nullopt,
      .runner = std::nullopt,
      .before_dev_command = std::nullopt,
      .before_build_command = std::nullopt,
      .before_bundle_command = std::nullopt,
      .features = std::nullopt,
      .additional_watch_folders = {},
      .remove_unused_commands = false,
  };
}

trellis::BundleSettings bundle_settings() {
  return {
      .active = true,
      .targets = trellis::AllTargets{},
      .icons = {BUNDLE_ICONS.begin(), BUNDLE_ICONS.end()},
      .resources = std::nullopt,
      .external_binaries = std::nullopt,
      .file_associations = std::nullopt,
      .publisher = std::nullopt,
      .homepage = std::nullopt,
      .copyright = std::nullopt,
      .license = std::nullopt,
      .license_file = std::nullopt,
      .category = std::nullopt,
      .short_description = std::nullopt,
      .long_description = std::nullopt,
      // The bundle's minimum, below the macOS 11 that the executable itself requires.
      .macos = {.minimum_system_version = "10.13",
                .dmg = {.window_size = {660, 400},
                        .app_position = {180, 170},
                        .applications_folder_position = {480, 170}}},
      // windows, linux, ios, android: the shell's defaults; nothing here depends on them.
  };
}

}  // namespace

trellis::ManifestSettings build_manifest_settings(std::string product_name, std::string version,
                                                  std::string identifier) {
  std::string title = product_name;
  return {
      .schema = std::nullopt,
      .product_name = std::move(product_name),
      .main_binary_name = std::nullopt,
      .version = std::move(version),
      .identifier = std::move(identifier),
      .app = {.windows = {splash_window(std::move(title))},
              .security = security_settings(),
              .tray_icon = std::nullopt,
              .global_script_object = false,
              .macos_private_api = false},
      .build = build_settings(),
      .bundle = bundle_settings(),
      .plugins = {},
  };
}

}  // namespace quarmo
