#ifndef KV_TEST_PNG_DECODER_H
#define KV_TEST_PNG_DECODER_H

// A PNG reader of the tests' own, apart from the engine's raster services and from libpng: the
// chunks walked with their CRCs checked, the image data inflated through zlib and the five row
// filters undone here, so that what the engine writes is judged by code that shares nothing with
// it. Non-interlaced images of 8-bit grey, RGB, grey with alpha and RGBA, and palette images of
// 1, 2, 4 and 8 bits; anything else, or damage, gives no image and says why.

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

struct KvTestPngImage {
  uint32_t width = 0, height = 0;
  uint8_t bitDepth = 0, colourType = 0;
  // 0x00RRGGBB of each pixel, row after row from the top; alpha is dropped.
  std::vector<uint32_t> rgb;
  std::string failure;  // empty when decoded
  bool ok() const { return failure.empty(); }
  uint32_t at(uint32_t x, uint32_t y) const { return rgb[size_t(y) * width + x]; }
};

namespace kvtestpng {

inline uint32_t be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

inline int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

inline bool inflateAll(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, size_t expected) {
  out.assign(expected, 0);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = uInt(in.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  const int result = inflate(&z, Z_FINISH);
  const bool whole = result == Z_STREAM_END && z.total_out == expected;
  inflateEnd(&z);
  return whole;
}

}  // namespace kvtestpng

inline KvTestPngImage kvTestDecodePng(const uint8_t* data, size_t size) {
  using namespace kvtestpng;
  KvTestPngImage image;
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size < 8 || std::memcmp(data, kSignature, 8) != 0) {
    image.failure = "no PNG signature";
    return image;
  }
  std::vector<uint8_t> compressed, palette;
  bool header = false, ended = false;
  uint8_t interlace = 0;
  for (size_t at = 8; at < size && !ended;) {
    if (size - at < 12) {
      image.failure = "a chunk runs past the end";
      return image;
    }
    const uint32_t length = be32(data + at);
    if (length > size - at - 12) {
      image.failure = "a chunk runs past the end";
      return image;
    }
    const uint8_t* type = data + at + 4;
    const uint8_t* body = data + at + 8;
    const uint32_t stored = be32(body + length);
    if (uint32_t(crc32(0, type, uInt(length + 4))) != stored) {
      image.failure = "bad CRC in chunk " + std::string(reinterpret_cast<const char*>(type), 4);
      return image;
    }
    if (std::memcmp(type, "IHDR", 4) == 0 && length == 13) {
      image.width = be32(body);
      image.height = be32(body + 4);
      image.bitDepth = body[8];
      image.colourType = body[9];
      interlace = body[12];
      header = true;
    } else if (std::memcmp(type, "PLTE", 4) == 0) {
      palette.assign(body, body + length);
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      compressed.insert(compressed.end(), body, body + length);
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      ended = true;
    }
    at += size_t(length) + 12;
  }
  if (!header || !ended) {
    image.failure = header ? "no IEND chunk" : "no IHDR chunk";
    return image;
  }
  if (image.width == 0 || image.height == 0 || uint64_t(image.width) * image.height > (1u << 26)) {
    image.failure = "a size this reader does not take";
    return image;
  }
  if (interlace != 0) {
    image.failure = "interlaced";
    return image;
  }
  int channels = 0;
  switch (image.colourType) {
    case 0:
      channels = 1;
      break;
    case 2:
      channels = 3;
      break;
    case 3:
      channels = 1;
      break;
    case 4:
      channels = 2;
      break;
    case 6:
      channels = 4;
      break;
    default:
      break;
  }
  const bool indexed = image.colourType == 3;
  const bool depthOk = indexed ? (image.bitDepth == 1 || image.bitDepth == 2 ||
                                  image.bitDepth == 4 || image.bitDepth == 8)
                               : image.bitDepth == 8;
  if (channels == 0 || !depthOk) {
    image.failure = "a colour type or depth this reader does not take";
    return image;
  }
  const size_t bitsPerPixel = size_t(channels) * image.bitDepth;
  const size_t stride = (size_t(image.width) * bitsPerPixel + 7) / 8;
  const size_t step = (bitsPerPixel + 7) / 8;  // the filters' byte distance
  std::vector<uint8_t> raw;
  if (!inflateAll(compressed, raw, (stride + 1) * image.height)) {
    image.failure = "the image data do not inflate to the rows";
    return image;
  }
  std::vector<uint8_t> previous(stride, 0), row(stride);
  image.rgb.resize(size_t(image.width) * image.height);
  for (uint32_t y = 0; y < image.height; ++y) {
    const uint8_t* line = raw.data() + size_t(y) * (stride + 1);
    const uint8_t filter = line[0];
    for (size_t i = 0; i < stride; ++i) {
      const int a = i >= step ? row[i - step] : 0;
      const int b = previous[i];
      const int c = i >= step ? previous[i - step] : 0;
      int predicted = 0;
      switch (filter) {
        case 0:
          predicted = 0;
          break;
        case 1:
          predicted = a;
          break;
        case 2:
          predicted = b;
          break;
        case 3:
          predicted = (a + b) / 2;
          break;
        case 4:
          predicted = paeth(a, b, c);
          break;
        default:
          image.failure = "unknown row filter";
          image.rgb.clear();
          return image;
      }
      row[i] = uint8_t(line[1 + i] + predicted);
    }
    for (uint32_t x = 0; x < image.width; ++x) {
      uint32_t colour = 0;
      if (indexed) {
        const size_t bit = size_t(x) * image.bitDepth;
        const uint32_t index =
            uint32_t(row[bit / 8] >> (8 - image.bitDepth - bit % 8)) & ((1u << image.bitDepth) - 1);
        if (3 * size_t(index) + 2 >= palette.size()) {
          image.failure = "an index past the palette";
          image.rgb.clear();
          return image;
        }
        colour = uint32_t(palette[3 * index]) << 16 | uint32_t(palette[3 * index + 1]) << 8 |
                 palette[3 * index + 2];
      } else {
        const uint8_t* p = row.data() + size_t(x) * channels;
        colour = channels >= 3 ? uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]
                               : uint32_t(p[0]) * 0x010101u;
      }
      image.rgb[size_t(y) * image.width + x] = colour;
    }
    previous.swap(row);
  }
  return image;
}

#endif  // KV_TEST_PNG_DECODER_H
