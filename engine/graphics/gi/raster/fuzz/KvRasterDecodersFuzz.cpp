// libFuzzer target for the raster decoders: arbitrary bytes, and valid PNG, JPEG, TIFF and BMP
// files made here and then damaged by the input (byte edits and a cut), must decode or be refused,
// never crash, hang or take memory beyond the size limit.
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <vector>

#include <jpeglib.h>

#include "KvRxRasterServicesModule.h"

namespace kvrasterdecodersfuzz {

using Bytes = std::vector<uint8_t>;

Bytes makePng() {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 5;
  image.height = 3;
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(5 * 3 * 4);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = uint8_t(i * 37);
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  Bytes out(size);
  png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
  out.resize(size);
  return out;
}

Bytes makeJpeg() {
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* memory = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &memory, &size);
  info.image_width = 9;
  info.image_height = 7;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(9 * 3);
  while (info.next_scanline < info.image_height) {
    for (size_t i = 0; i < row.size(); ++i)
      row[i] = uint8_t(i * 11 + info.next_scanline * 29);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  Bytes out(memory, memory + size);
  jpeg_destroy_compress(&info);
  std::free(memory);
  return out;
}

// A little-endian baseline TIFF: 2 x 2 RGB pixels in one strip.
Bytes makeTiff() {
  Bytes out = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const uint16_t entries = 9;
  const uint32_t dataAt = 8 + 2 + entries * 12 + 4;
  auto put16 = [&](uint16_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); };
  auto put32 = [&](uint32_t v) {
    out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
  };
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    put16(tag);
    put16(type);
    put32(count);
    put32(value);
  };
  put16(entries);
  entry(256, 3, 1, 2);       // width
  entry(257, 3, 1, 2);       // height
  entry(258, 3, 1, 8);       // bits per sample (one value stands for all three)
  entry(259, 3, 1, 1);       // no compression
  entry(262, 3, 1, 2);       // RGB
  entry(273, 4, 1, dataAt);  // strip offset
  entry(277, 3, 1, 3);       // samples per pixel
  entry(278, 3, 1, 2);       // rows per strip
  entry(279, 4, 1, 12);      // strip bytes
  put32(0);
  for (int i = 0; i < 12; ++i)
    out.push_back(uint8_t(i * 21));
  return out;
}

// An 8-bit bitmap: 3 x 2 pixels of a four-colour palette, rows padded to four bytes.
Bytes makeBmp() {
  Bytes out = {'B', 'M'};
  auto put16 = [&](uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); };
  auto put32 = [&](uint32_t v) {
    out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
  };
  put32(14 + 40 + 16 + 8);
  put32(0);
  put32(14 + 40 + 16);
  put32(40);
  put32(3);
  put32(2);
  put16(1);
  put16(8);
  put32(0);
  put32(8);
  put32(0);
  put32(0);
  put32(4);
  put32(0);
  for (uint32_t c : {0x000000u, 0xFF0000u, 0x00FF00u, 0x0000FFu}) put32(c);
  for (uint8_t v : {0, 1, 2, 0, 3, 2, 1, 0}) out.push_back(v);
  return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Bytes seeds[] = {makePng(), makeJpeg(), makeTiff(), makeBmp()};
  kvgiDecodeRasterImage(data, size);
  if (size < 2) return 0;
  // The first byte picks a made file; each following pair puts a byte at a position; a last
  // odd byte cuts the file.
  Bytes file = seeds[data[0] % std::size(seeds)];
  size_t i = 1;
  for (; i + 1 < size; i += 2)
    file[data[i] % file.size()] = data[i + 1];
  if (i < size) file.resize(1 + data[i] % file.size());
  kvgiDecodeRasterImage(file.data(), file.size());
  return 0;
}

}  // namespace kvrasterdecodersfuzz
