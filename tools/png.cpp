/*
 * Writes RGBA pixels as a PNG held in a string: the signature, then a header chunk, one chunk with
 * all the compressed rows, and the end chunk.
 */
#include "png.h"

#include <zlib.h>

#include <stdexcept>

namespace quarmo::tools {

namespace {

void put_u32_be(std::string& out, std::uint32_t v) {
  // The highest byte goes first, as PNG requires: 258 becomes 00 00 01 02.
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
}

void put_chunk(std::string& out, const char type[4], const std::string& data) {
  put_u32_be(out, static_cast<std::uint32_t>(data.size()));
  // The length counts the data alone, while the checksum covers type and data together.
  std::string body = std::string(type, 4) + data;
  out += body;
  put_u32_be(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

}  // namespace

std::string encode_png(unsigned width, unsigned height, const std::vector<std::uint8_t>& rgba) {
  if (rgba.size() != std::size_t(width) * height * 4) throw std::invalid_argument("pixel count does not match");

  std::string header;
  put_u32_be(header, width);
  put_u32_be(header, height);
  // The explicit length is needed because the literal contains null bytes. It brings the header to
  // 4 + 4 + 5 = 13 bytes.
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter, no interlace

  std::string raw;  // each row after its filter byte 0 (none)
  raw.reserve(std::size_t(height) * (width * 4 + 1));
  for (unsigned y = 0; y < height; ++y) {
    raw += '\0';
    raw.append(reinterpret_cast<const char*>(&rgba[std::size_t(y) * width * 4]), width * 4);
  }
  // Worst-case size for the buffer. compress2 replaces it with the number of bytes written, to
  // which the string is then cut.
  uLongf size = compressBound(raw.size());
  std::string deflated(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(deflated.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                raw.size(), Z_BEST_COMPRESSION) != Z_OK)
    throw std::runtime_error("zlib failed");
  deflated.resize(size);

  std::string png("\x89PNG\r\n\x1a\n", 8);
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", deflated);
  put_chunk(png, "IEND", "");
  return png;
}

}  // namespace quarmo::tools
