// DEFAULT_WINDOW_ICON: the 32 × 32 window icon, straight RGBA, rows top to bottom. The build
// draws it from the same design as the bundle icons (tools/icon_gen).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quarmo {

inline constexpr std::uint32_t DEFAULT_WINDOW_ICON_WIDTH = 32;
inline constexpr std::uint32_t DEFAULT_WINDOW_ICON_HEIGHT = 32;
inline constexpr std::size_t DEFAULT_WINDOW_ICON_BYTES = 4'096;  // 32 × 32 × 4

extern const std::array<std::uint8_t, DEFAULT_WINDOW_ICON_BYTES> DEFAULT_WINDOW_ICON;

}  // namespace quarmo
