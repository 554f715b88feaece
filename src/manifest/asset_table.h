// The compiled-in front-end assets: asset path -> Brotli-compressed bytes, generated at build
// time from ui/.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "manifest/asset_data.h"
#include "trellis/manifest.h"

namespace quarmo {

class AssetTable final : public trellis::Assets {
 public:
  AssetTable();  // refers to the generated constant tables
  // Refers to the given tables, which must outlive it.
  AssetTable(std::span<const CompressedAsset> assets, std::span<const std::string_view> global_hashes,
             std::span<const PageHashes> page_hashes);

  void setup(const trellis::AppHandle& app) override;
  std::optional<std::string> get(std::string_view path) const override;
  std::vector<std::pair<std::string_view, std::string_view>> entries() const override;
  std::vector<std::string_view> csp_hashes(std::string_view path) const override;

 private:
  std::span<const CompressedAsset> assets_;          // the asset map
  std::span<const std::string_view> global_hashes_;  // hashes for every page
  std::span<const PageHashes> page_hashes_;          // the inline-script hash map
};

}  // namespace quarmo
