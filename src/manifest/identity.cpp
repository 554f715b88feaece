/*
 * Assembles the package identity, taking over the product name's string and parsing the version,
 * which throws on bad text.
 */
#include "manifest/identity.h"

#include <utility>

namespace quarmo {

// Counts UTF-8 bytes, not characters.
static_assert(PACKAGE_DESCRIPTION.size() == 89);

trellis::PackageIdentity build_package_identity(std::string product_name, std::string_view version_text) {
  return trellis::PackageIdentity{
      .name = std::move(product_name),
      .version = trellis::Version::parse(version_text),
      .authors = PACKAGE_AUTHORS,
      .description = PACKAGE_DESCRIPTION,
      .package_name = PACKAGE_NAME,
  };
}

}  // namespace quarmo
