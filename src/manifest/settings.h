// The settings part of Quarmo's manifest: identity texts, the one declared window (the
// splash), security, build and bundle settings.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "trellis/manifest.h"

namespace quarmo {

inline constexpr std::string_view PRODUCT_NAME = "Quarmo";
inline constexpr std::string_view VERSION_TEXT = "1.0.0";
inline constexpr std::string_view APP_IDENTIFIER = "app.quarmo.desktop";

inline constexpr std::string_view SPLASH_PAGE = "loading.html";
inline constexpr std::string_view FRONTEND_DIR = "../ui";  // relative to the project folder

inline constexpr std::array<std::string_view, 5> BUNDLE_ICONS = {
    "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico",
};

// The settings record, built from its three texts; the product name also titles the splash.
trellis::ManifestSettings build_manifest_settings(std::string product_name, std::string version,
                                                  std::string identifier);

}  // namespace quarmo
