#include "icon_art.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quarmo::tools {

namespace {

// The design on a 32 × 32 grid (units; 1 unit = size / 32 pixels), origin at the top left.
struct Tile {
  double edge = 1.99;    // the tile spans [edge, 32 - edge] both ways
  double radius = 6.25;  // corner radius
};
struct Letter {
  double cx = 16.0, cy = 15.5;            // centre of the bowl
  double outer_rx = 4.9, outer_ry = 5.4;  // the bowl's outline
  double inner_rx = 2.5, inner_ry = 3.0;  // its counter: the stroke is about 2.4 units
  double tail_x0 = 16.9, tail_y0 = 18.1;  // the tail: a stroke out of the bowl's lower right
  double tail_x1 = 20.3, tail_y1 = 21.5;
  double tail_half_width = 1.0;
  double max_x = 20.95, max_y = 21.95;  // the letter stays within columns 11..20, rows 10..21
};
constexpr Tile TILE;
constexpr Letter LETTER;

// The tile is drawn finely and scaled down with Lanczos-3, as a large master image would be:
// its sides stay sharp, with a faint fringe outside them and a few near-zero residues by the
// corners. At 32 × 32 that gives sides of alpha 241, a fringe of 20 and 152 fully transparent
// pixels; tests/unit/manifest/test_window_icon.cpp holds the window icon to it.
constexpr int LANCZOS_LOBES = 3;

double sinc(double x) {
  if (x == 0) return 1;
  double px = std::numbers::pi * x;
  return std::sin(px) / px;
}
double lanczos(double x) { return std::abs(x) < LANCZOS_LOBES ? sinc(x) * sinc(x / LANCZOS_LOBES) : 0; }

bool inside_tile(double x, double y) {
  double lo = TILE.edge, hi = 32 - TILE.edge, r = TILE.radius;
  if (x < lo || x > hi || y < lo || y > hi) return false;
  double dx = std::max({lo + r - x, x - (hi - r), 0.0});
  double dy = std::max({lo + r - y, y - (hi - r), 0.0});
  return dx * dx + dy * dy <= r * r;
}

bool inside_ellipse(double x, double y, double rx, double ry) {
  double u = (x - LETTER.cx) / rx, v = (y - LETTER.cy) / ry;
  return u * u + v * v <= 1;
}

bool inside_letter(double x, double y) {
  const Letter& q = LETTER;
  if (x > q.max_x || y > q.max_y) return false;
  bool ring = inside_ellipse(x, y, q.outer_rx, q.outer_ry) && !inside_ellipse(x, y, q.inner_rx, q.inner_ry);
  // The tail: points within half a stroke of the segment, ends cut square.
  double sx = q.tail_x1 - q.tail_x0, sy = q.tail_y1 - q.tail_y0;
  double length = std::hypot(sx, sy);
  double along = ((x - q.tail_x0) * sx + (y - q.tail_y0) * sy) / length;
  double across = std::abs((x - q.tail_x0) * sy - (y - q.tail_y0) * sx) / length;
  bool tail = along >= 0 && along <= length && across <= q.tail_half_width;
  return ring || tail;
}

// The tile's alpha: a fine mask, `fine` samples per pixel each way, resampled to `size` with a
// separable Lanczos filter and clamped to [0, 1].
std::vector<double> tile_alpha(unsigned size) {
  const unsigned fine = std::max(2u, 2048 / size);
  const unsigned n = size * fine;
  const double unit = 32.0 / n;
  std::vector<float> mask(static_cast<std::size_t>(n) * n);
  for (unsigned j = 0; j < n; ++j)
    for (unsigned i = 0; i < n; ++i) mask[std::size_t(j) * n + i] = inside_tile((i + 0.5) * unit, (j + 0.5) * unit);

  // Weights from fine samples to one output pixel, the same on both axes.
  struct Tap {
    unsigned first;
    std::vector<double> weights;
  };
  std::vector<Tap> taps(size);
  for (unsigned o = 0; o < size; ++o) {
    double centre = (o + 0.5) * fine;  // in fine samples
    double reach = LANCZOS_LOBES * fine;
    int first = std::max(0, static_cast<int>(std::floor(centre - reach)));
    int last = std::min(static_cast<int>(n) - 1, static_cast<int>(std::ceil(centre + reach)));
    Tap tap{static_cast<unsigned>(first), {}};
    double sum = 0;
    for (int s = first; s <= last; ++s) {
      double w = lanczos((s + 0.5 - centre) / fine);
      tap.weights.push_back(w);
      sum += w;
    }
    for (double& w : tap.weights) w /= sum;
    taps[o] = std::move(tap);
  }

  std::vector<double> rows(static_cast<std::size_t>(n) * size);  // horizontal pass
  for (unsigned j = 0; j < n; ++j)
    for (unsigned o = 0; o < size; ++o) {
      double v = 0;
      for (std::size_t k = 0; k < taps[o].weights.size(); ++k) v += taps[o].weights[k] * mask[std::size_t(j) * n + taps[o].first + k];
      rows[std::size_t(j) * size + o] = v;
    }
  std::vector<double> alpha(static_cast<std::size_t>(size) * size);  // vertical pass
  for (unsigned o = 0; o < size; ++o)
    for (unsigned x = 0; x < size; ++x) {
      double v = 0;
      for (std::size_t k = 0; k < taps[o].weights.size(); ++k) v += taps[o].weights[k] * rows[(taps[o].first + k) * size + x];
      alpha[std::size_t(o) * size + x] = std::clamp(v, 0.0, 1.0);
    }
  return alpha;
}

// The letter's coverage of each pixel: the share of a grid of samples inside it.
std::vector<double> letter_coverage(unsigned size) {
  const unsigned grid = std::max(4u, 512 / size);
  const double unit = 32.0 / size;
  std::vector<double> coverage(static_cast<std::size_t>(size) * size);
  for (unsigned y = 0; y < size; ++y)
    for (unsigned x = 0; x < size; ++x) {
      unsigned hits = 0;
      for (unsigned j = 0; j < grid; ++j)
        for (unsigned i = 0; i < grid; ++i)
          hits += inside_letter((x + (i + 0.5) / grid) * unit, (y + (j + 0.5) / grid) * unit);
      coverage[std::size_t(y) * size + x] = double(hits) / (grid * grid);
    }
  return coverage;
}

std::uint8_t to_byte(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); }

}  // namespace

std::vector<std::uint8_t> draw_icon(unsigned size) {
  std::vector<double> alpha = tile_alpha(size);
  std::vector<double> letter = letter_coverage(size);
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
  for (std::size_t p = 0; p < alpha.size(); ++p) {
    std::uint8_t* px = &rgba[p * 4];
    px[3] = to_byte(alpha[p] * 255);
    if (px[3] == 0) continue;  // fully transparent stays (0, 0, 0, 0)
    for (int c = 0; c < 3; ++c) px[c] = to_byte(TILE_RGB[c] + (LETTER_RGB[c] - TILE_RGB[c]) * letter[p]);
  }
  return rgba;
}

}  // namespace quarmo::tools
