#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "manifest/window_icon.h"

namespace {

using Pixel = std::array<int, 4>;

Pixel at(int column, int row) {
  const std::uint8_t* p = &quarmo::DEFAULT_WINDOW_ICON[(row * 32 + column) * 4];
  return {p[0], p[1], p[2], p[3]};
}
int alpha(int column, int row) { return at(column, row)[3]; }

constexpr Pixel TILE = {30, 41, 59, 255};  // #1e293b
bool is_tile_colour(const Pixel& p) { return p[0] == 30 && p[1] == 41 && p[2] == 59; }

TEST(DefaultWindowIcon, NamedPixels) {
  EXPECT_EQ(at(0, 0), (Pixel{0, 0, 0, 0}));
  EXPECT_EQ(at(5, 16), TILE);
  EXPECT_LT(alpha(1, 16), 32);
  EXPECT_LT(alpha(30, 16), 32);
}

TEST(DefaultWindowIcon, TransparentBackground) {
  int transparent = 0;
  for (int row = 0; row < 32; ++row)
    for (int column = 0; column < 32; ++column) {
      Pixel p = at(column, row);
      if (p[3] == 0) {
        ++transparent;
        EXPECT_EQ(p, (Pixel{0, 0, 0, 0})) << column << "," << row;
      } else if (p[3] < 255) {
        EXPECT_TRUE(is_tile_colour(p)) << column << "," << row;  // straight alpha keeps the colour
      }
    }
  EXPECT_EQ(transparent, 152);
  for (int i = 0; i < 32; ++i)  // the outermost ring holds at most antialiasing residues
    for (int a : {alpha(i, 0), alpha(i, 31), alpha(0, i), alpha(31, i)}) EXPECT_LE(a, 5) << i;
}

TEST(DefaultWindowIcon, RoundedTileWithSoftStraightSides) {
  for (int i = 8; i <= 23; ++i) {
    SCOPED_TRACE(i);
    for (int a : {alpha(i, 2), alpha(i, 29), alpha(2, i), alpha(29, i)}) {  // outermost row/column of the tile
      EXPECT_GE(a, 239);
      EXPECT_LE(a, 243);
    }
    for (int a : {alpha(i, 1), alpha(i, 30), alpha(1, i), alpha(30, i)}) {  // the faint fringe
      EXPECT_GE(a, 17);
      EXPECT_LE(a, 23);
    }
  }
  for (int row = 5; row <= 26; ++row)  // opaque inside
    for (int column = 5; column <= 26; ++column) EXPECT_EQ(alpha(column, row), 255) << column << "," << row;

  // The corners fall off towards the end of each side: a radius of about 6.
  EXPECT_GT(alpha(23, 2), alpha(24, 2));
  EXPECT_GT(alpha(24, 2), alpha(25, 2));
  EXPECT_GT(alpha(25, 2), alpha(26, 2));
  EXPECT_GE(alpha(26, 2), 60);
  EXPECT_LE(alpha(26, 2), 120);
  EXPECT_LE(alpha(27, 2), 5);
  for (auto [column, row] : {std::pair{2, 2}, {29, 2}, {2, 29}, {29, 29}}) EXPECT_LE(alpha(column, row), 5);
}

TEST(DefaultWindowIcon, WhiteBoldQCentredOnTheTile) {
  int top = 32, bottom = -1, left = 32, right = -1, white = 0, blended = 0;
  for (int row = 0; row < 32; ++row)
    for (int column = 0; column < 32; ++column) {
      Pixel p = at(column, row);
      if (p[3] == 0 || is_tile_colour(p)) continue;
      EXPECT_EQ(p[3], 255) << column << "," << row;
      // Antialiased into the tile: every letter pixel lies between the tile colour and white.
      double t = (p[0] - 30) / 225.0;
      EXPECT_NEAR(p[1], 41 + t * 214, 1.0);
      EXPECT_NEAR(p[2], 59 + t * 196, 1.0);
      (p == Pixel{255, 255, 255, 255} ? white : blended)++;
      top = std::min(top, row), bottom = std::max(bottom, row);
      left = std::min(left, column), right = std::max(right, column);
    }
  EXPECT_EQ(top, 10);
  EXPECT_EQ(bottom, 21);
  EXPECT_EQ(left, 11);
  EXPECT_EQ(right, 20);
  EXPECT_GT(white, 20);  // bold: a solid stroke, not only edges
  EXPECT_GT(blended, 0);
  // The counter of the "Q" shows the tile through it.
  EXPECT_EQ(at(15, 15), TILE);
  EXPECT_EQ(at(16, 16), TILE);
}

}  // namespace
