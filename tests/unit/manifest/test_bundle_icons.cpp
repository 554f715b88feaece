// The committed bundle icons: valid files of the sizes the bundle lists, drawn from the same
// design as the compiled-in window icon (regenerate them with `ninja icons`).
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "manifest/window_icon.h"

namespace {

// The path comes from a macro set by the build and leads into the source tree, so the committed
// files are tested wherever the test runs.
const std::filesystem::path ICONS = std::filesystem::path(QUARMO_SOURCE_DIR) / "icons";

// A file that cannot be opened reads as an empty string. The callers then fail on their size
// checks.
std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads a big-endian number, as PNG and ICNS store them. The casts to an unsigned byte keep values
// from 0x80 up from being sign-extended into the higher bits. The caller must make sure that four
// bytes are there.
std::uint32_t be32(const std::string& s, std::size_t at) {
  return std::uint32_t(std::uint8_t(s[at])) << 24 | std::uint32_t(std::uint8_t(s[at + 1])) << 16 |
         std::uint32_t(std::uint8_t(s[at + 2])) << 8 | std::uint8_t(s[at + 3]);
}
// Little-endian, as ICO stores its numbers, built from the last byte down. The bytes 20 00 give
// 0x0020 = 32. At most four bytes fit the result.
std::uint32_t le(const std::string& s, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | std::uint8_t(s[at + i]);
  return v;
}

struct Png {
  // Zero sizes double as the sign of a failed parse, since no expected icon has them.
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // filled when the rows are unfiltered (as icon_gen writes them)
};

// Reads a PNG with its chunk CRCs checked; the pixels only for 8-bit RGBA.
Png parse_png(const std::string& s) {
  Png png;
  if (s.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return png;
  std::string idat;
  bool ended = false;
  // A chunk is a length, a type, the data and a CRC. The parts around the data take 4 + 4 + 4 = 12
  // bytes.
  for (std::size_t at = 8; at + 12 <= s.size() && !ended;) {
    std::uint32_t length = be32(s, at);
    std::string type = s.substr(at + 4, 4);
    if (at + 12 + length > s.size()) return {};
    // The CRC covers the type and the data but not the length field, hence the start at +4 and the
    // 4 extra bytes.
    auto crc = crc32(0, reinterpret_cast<const Bytef*>(&s[at + 4]), length + 4);
    if (crc != be32(s, at + 8 + length)) return {};
    if (type == "IHDR") {
      png.width = be32(s, at + 8);
      png.height = be32(s, at + 12);
      // The header data starts at +8. After width and height come the bit depth at +16 and the
      // colour type at +17, where 6 means RGBA.
      if (s[at + 16] != 8 || s[at + 17] != 6) return {};
    } else if (type == "IDAT") {
      // Several IDAT chunks form one zlib stream, so they are joined before inflating.
      idat += s.substr(at + 8, length);
    } else if (type == "IEND") {
      ended = true;
    }
    at += 12 + length;
  }
  if (!ended) return {};
  // Every row begins with a filter byte. A 32 x 32 image needs 32 * (32 * 4 + 1) = 4128 bytes.
  std::vector<std::uint8_t> raw(std::size_t(png.height) * (png.width * 4 + 1));
  uLongf size = raw.size();
  if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(idat.data()), idat.size()) != Z_OK ||
      size != raw.size())
    return {};
  for (std::uint32_t y = 0; y < png.height; ++y) {
    const std::uint8_t* row = &raw[y * (png.width * 4 + 1)];
    // A filtered row ends the reading but keeps the sizes. That is enough for the ICNS and ICO
    // tests, while the PNG test also counts the pixels.
    if (row[0] != 0) return png;
    png.rgba.insert(png.rgba.end(), row + 1, row + 1 + png.width * 4);
  }
  return png;
}

TEST(BundleIcons, PngsHaveTheirSizesAndTheDesign) {
  const std::map<std::string, std::uint32_t> files = {{"32x32.png", 32}, {"128x128.png", 128}, {"128x128@2x.png", 256}};
  for (const auto& [name, size] : files) {
    SCOPED_TRACE(name);
    Png png = parse_png(read(ICONS / name));
    EXPECT_EQ(png.width, size);
    EXPECT_EQ(png.height, size);
    EXPECT_EQ(png.rgba.size(), std::size_t(size) * size * 4);
  }
  Png small = parse_png(read(ICONS / "32x32.png"));
  EXPECT_TRUE(std::equal(small.rgba.begin(), small.rgba.end(), quarmo::DEFAULT_WINDOW_ICON.begin(),
                         quarmo::DEFAULT_WINDOW_ICON.end()))
      << "icons/ is out of date: run `ninja icons`";
}

TEST(BundleIcons, IcnsHoldsPngElements) {
  // Several types share a pixel size, such as icp5 and ic11 with 32, so the map goes from type to
  // size.
  const std::map<std::string, std::uint32_t> pixels = {{"icp4", 16}, {"icp5", 32},  {"icp6", 64},  {"ic07", 128},
                                                       {"ic08", 256}, {"ic09", 512}, {"ic10", 1024}, {"ic11", 32},
                                                       {"ic12", 64},  {"ic13", 256}, {"ic14", 512}};
  const std::string s = read(ICONS / "icon.icns");
  ASSERT_GE(s.size(), 8u);
  EXPECT_EQ(s.substr(0, 4), "icns");
  EXPECT_EQ(be32(s, 4), s.size());
  std::size_t at = 8, elements = 0;
  while (at + 8 <= s.size()) {
    std::string type = s.substr(at, 4);
    std::uint32_t length = be32(s, at + 4);
    // The length includes the element's own 8-byte header. A smaller value would make the
    // subtraction below wrap around, and zero would keep the loop from advancing.
    ASSERT_GE(length, 8u);
    ASSERT_LE(at + length, s.size());
    SCOPED_TRACE(type);
    ASSERT_TRUE(pixels.count(type));
    Png png = parse_png(s.substr(at + 8, length - 8));
    EXPECT_EQ(png.width, pixels.at(type));
    EXPECT_EQ(png.height, pixels.at(type));
    at += length;
    ++elements;
  }
  // The last element must end exactly at the end of the file.
  EXPECT_EQ(at, s.size());
  EXPECT_EQ(elements, pixels.size());
}

TEST(BundleIcons, IcoHoldsPngImages) {
  const std::string s = read(ICONS / "icon.ico");
  ASSERT_GE(s.size(), 6u);
  EXPECT_EQ(le(s, 0, 2), 0u);  // reserved
  EXPECT_EQ(le(s, 2, 2), 1u);  // an icon
  const std::uint32_t count = le(s, 4, 2);
  EXPECT_GE(count, 1u);
  bool has_256 = false;
  for (std::uint32_t i = 0; i < count; ++i) {
    // The directory follows a 6-byte header with 16 bytes for each image, so the second entry
    // starts at 22.
    const std::size_t entry = 6 + 16 * i;
    ASSERT_LE(entry + 16, s.size());
    // The width has one byte, and 0 stands for 256.
    std::uint32_t width = std::uint8_t(s[entry]) ? std::uint8_t(s[entry]) : 256;
    std::uint32_t size = le(s, entry + 8, 4), offset = le(s, entry + 12, 4);
    // Widened before adding, so that a large offset and size cannot wrap around in 32 bits and
    // slip past the check.
    ASSERT_LE(std::size_t(offset) + size, s.size());
    SCOPED_TRACE(width);
    Png png = parse_png(s.substr(offset, size));
    EXPECT_EQ(png.width, width);
    EXPECT_EQ(png.height, width);
    EXPECT_EQ(le(s, entry + 6, 2), 32u);  // bits per pixel
    has_256 = has_256 || width == 256;
  }
  EXPECT_TRUE(has_256);
}

}  // namespace
