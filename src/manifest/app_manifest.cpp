#include "manifest/app_manifest.h"

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "manifest/allowed_commands.h"
#include "manifest/identity.h"
#include "manifest/permission_manifests.h"
#include "manifest/settings.h"
#include "manifest/window_icon.h"

namespace quarmo {

trellis::AppManifest build_app_manifest(AssetTable assets) {
  return build_app_manifest_with_version(std::move(assets), VERSION_TEXT);
}

trellis::AppManifest build_app_manifest_with_version(AssetTable assets, std::string_view version_text) {
  // 1-2. The settings, from their own three texts.
  trellis::ManifestSettings settings = build_manifest_settings(
      std::string(PRODUCT_NAME), std::string(version_text), std::string(APP_IDENTIFIER));

  // 3. The asset table moves into a box of its own.
  std::unique_ptr<trellis::Assets> boxed_assets = std::make_unique<AssetTable>(std::move(assets));

  // 4. The identity's own copy of the name, and the version parsed from a temporary text.
  std::string identity_name(PRODUCT_NAME);
  std::string temporary_version(version_text);
  trellis::PackageIdentity package = build_package_identity(std::move(identity_name), temporary_version);

  // 5-6. The permission tables.
  std::map<std::string, trellis::PermissionManifest> manifests = build_permission_manifests();
  trellis::CommandTable allowed = build_allowed_command_table();

  // 7. Final assembly: nothing denied, no scopes.
  trellis::AppManifest manifest{
      .settings = std::move(settings),
      .package = std::move(package),
      .app_icon = std::nullopt,
      .default_window_icon = trellis::Image{DEFAULT_WINDOW_ICON, DEFAULT_WINDOW_ICON_WIDTH, DEFAULT_WINDOW_ICON_HEIGHT},
      .access = {.manifests = std::move(manifests),
                 .allowed_commands = std::move(allowed),
                 .denied_commands = {},
                 .scopes = {}},
      .pattern = trellis::ContentPattern::Plain,
      .assets = std::move(boxed_assets),
      .plugin_init_scripts = std::nullopt,
  };
  return manifest;  // the temporary version text goes with this scope
}

}  // namespace quarmo
