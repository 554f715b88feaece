// What the shell answers on its own scheme: the asset table, and nothing from disk or network.
#pragma once

#include <string>
#include <string_view>

#include "trellis/manifest.h"

namespace trellis {

struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::string body;
};

// Answers a request for `uri` ("quarmo://localhost/loading.html?query#fragment"). Only the host
// "localhost" serves; the URL path, percent-escapes decoded, is the asset key exactly
// ("/loading.html"). Anything else gets a small HTML page with status 404.
AssetResponse answer_asset_request(const Assets& assets, std::string_view uri);

// The content type of an asset, from its file extension; "application/octet-stream" when it
// is not known.
std::string_view content_type_for(std::string_view path);

}  // namespace trellis
