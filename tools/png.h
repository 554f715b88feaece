// Minimal PNG encoder: 8-bit straight RGBA, no ancillary chunks, so the output depends on the
// pixels alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarmo::tools {

std::string encode_png(unsigned width, unsigned height, const std::vector<std::uint8_t>& rgba);

}  // namespace quarmo::tools
