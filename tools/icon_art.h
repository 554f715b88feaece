// The Quarmo icon, drawn procedurally at any size: a slate rounded tile (#1e293b) carrying a
// white bold capital "Q".
#pragma once

#include <cstdint>
#include <vector>

namespace quarmo::tools {

inline constexpr std::uint8_t TILE_RGB[3] = {0x1e, 0x29, 0x3b};
inline constexpr std::uint8_t LETTER_RGB[3] = {0xff, 0xff, 0xff};

// size × size pixels of straight (not premultiplied) RGBA, rows top to bottom. Fully
// transparent pixels are (0, 0, 0, 0); partly transparent ones keep the tile's colour.
std::vector<std::uint8_t> draw_icon(unsigned size);

}  // namespace quarmo::tools
