// The compiled-in application manifest of Quarmo.
#pragma once

#include <string_view>

#include "manifest/asset_table.h"
#include "trellis/manifest.h"

namespace quarmo {

// Builds the whole AppManifest from constants, taking the asset table by value. Throws
// (trellis::Error) when the version text or a window pattern does not parse.
trellis::AppManifest build_app_manifest(AssetTable assets);

// The same with another version text, for both the settings and the identity. The program
// always uses "1.0.0"; tests pass texts that do not parse.
trellis::AppManifest build_app_manifest_with_version(AssetTable assets, std::string_view version_text);

}  // namespace quarmo
