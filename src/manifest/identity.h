// The package identity of Quarmo: product name, version, and three compiled-in texts.
#pragma once

#include <string>
#include <string_view>

#include "trellis/manifest.h"

namespace quarmo {

inline constexpr std::string_view PACKAGE_AUTHORS = "";
// One line of 89 bytes: the product, a personal knowledge tool, and what this program is.
inline constexpr std::string_view PACKAGE_DESCRIPTION =
    "Quarmo — 個人知識工具 Quarmopedia（桌面版外殼，啟動後端並開視窗）";
inline constexpr std::string_view PACKAGE_NAME = "quarmo-desktop";

// The identity with its own copy of the product name and the parsed version. Throws
// trellis::Error when `version_text` is not a semantic version.
trellis::PackageIdentity build_package_identity(std::string product_name, std::string_view version_text);

}  // namespace quarmo
