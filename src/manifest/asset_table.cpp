#include "manifest/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace quarmo {

namespace {

// Keys match only when equal byte for byte: no case folding, no added or removed "/".
template <class Entry>
const Entry* find_entry(std::span<const Entry> entries, std::string_view path) {
  auto it = std::find_if(entries.begin(), entries.end(), [path](const Entry& e) { return e.path == path; });
  return it == entries.end() ? nullptr : &*it;
}

// The whole of `compressed` as one Brotli stream, or nothing when it does not decode
// (corrupt, truncated, or followed by stray bytes). The buffer starts at the compressed
// length and doubles whenever the decoder asks for more room.
std::optional<std::string> brotli_decode(std::string_view compressed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;

  std::string out(std::max<std::size_t>(compressed.size(), 1), '\0');
  auto next_in = reinterpret_cast<const std::uint8_t*>(compressed.data());
  std::size_t available_in = compressed.size();
  std::size_t written = 0;
  while (true) {
    auto next_out = reinterpret_cast<std::uint8_t*>(out.data()) + written;
    std::size_t available_out = out.size() - written;
    BrotliDecoderResult result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                               &available_out, &next_out, nullptr);
    written = out.size() - available_out;
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      if (available_in != 0) return std::nullopt;
      out.resize(written);
      return out;
    }
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return std::nullopt;  // corrupt or truncated
    out.resize(out.size() * 2);
  }
}

}  // namespace

AssetTable::AssetTable()
    : AssetTable(generated::ASSET_MAP, generated::GLOBAL_CSP_HASHES, generated::INLINE_CSP_HASHES) {}

AssetTable::AssetTable(std::span<const CompressedAsset> assets, std::span<const std::string_view> global_hashes,
                       std::span<const PageHashes> page_hashes)
    : assets_(assets), global_hashes_(global_hashes), page_hashes_(page_hashes) {}

void AssetTable::setup(const trellis::AppHandle&) {}

std::optional<std::string> AssetTable::get(std::string_view path) const {
  const CompressedAsset* asset = find_entry(assets_, path);
  if (!asset) return std::nullopt;
  return brotli_decode(asset->brotli);
}

std::vector<std::pair<std::string_view, std::string_view>> AssetTable::entries() const {
  std::vector<std::pair<std::string_view, std::string_view>> out;
  out.reserve(assets_.size());
  for (const CompressedAsset& asset : assets_) out.emplace_back(asset.path, asset.brotli);
  return out;
}

std::vector<std::string_view> AssetTable::csp_hashes(std::string_view path) const {
  std::vector<std::string_view> out(global_hashes_.begin(), global_hashes_.end());
  if (const PageHashes* page = find_entry(page_hashes_, path)) out.insert(out.end(), page->hashes.begin(), page->hashes.end());
  return out;
}

}  // namespace quarmo
