// The constant tables behind AssetTable. The build generates their definitions from ui/
// (tools/asset_gen.cpp); tests may build tables of their own.
#pragma once

#include <span>
#include <string_view>

namespace quarmo {

// One asset: its path in the front-end directory with a leading "/", and its Brotli stream.
struct CompressedAsset {
  std::string_view path;
  std::string_view brotli;
};

// The content-security-policy hashes of one page's inline scripts and styles.
struct PageHashes {
  std::string_view path;
  std::span<const std::string_view> hashes;
};

namespace generated {

extern const std::span<const CompressedAsset> ASSET_MAP;     // in path order, byte by byte
extern const std::span<const std::string_view> GLOBAL_CSP_HASHES;
extern const std::span<const PageHashes> INLINE_CSP_HASHES;  // in path order, byte by byte

}  // namespace generated

}  // namespace quarmo
