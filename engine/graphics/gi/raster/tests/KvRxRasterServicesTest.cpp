#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "KvFakeSystemServices.h"
#include "KvLargestAllocation.h"
#include "KvMemoryStream.h"
#include "KvRxRasterServicesModule.h"
#include "KvRxRuntime.h"
#include "KvTestPngDecoder.h"

namespace kvrxrasterservicestest {

namespace {

using Bytes = std::vector<uint8_t>;

// A 4 x 3 picture: red, green, blue and white columns, darker in each row down.
uint32_t sampleColor(int x, int y) {
  const uint32_t level = 255 - 60 * uint32_t(y);
  switch (x) {
    case 0:
      return level << 16;
    case 1:
      return level << 8;
    case 2:
      return level;
    default:
      return level << 16 | level << 8 | level;
  }
}
constexpr int kWidth = 4;
constexpr int kHeight = 3;

Bytes samplePng() {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kWidth;
  image.height = kHeight;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t c = sampleColor(x, y);
      rgb.insert(rgb.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    }
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr));
  Bytes out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr));
  out.resize(size);
  return out;
}

// Solid 8 x 8 blocks keep JPEG's loss to a few levels; 300 dots per inch.
Bytes sampleJpeg(int width = 16, int height = 8) {
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* memory = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &memory, &size);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  info.density_unit = 1;
  info.X_density = 300;
  info.Y_density = 300;
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(size_t(width) * 3);
  while (info.next_scanline < info.image_height) {
    for (int x = 0; x < width; ++x) {
      const bool left = x < 8;
      row[3 * x] = left ? 200 : 10;
      row[3 * x + 1] = left ? 30 : 220;
      row[3 * x + 2] = left ? 40 : 90;
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  Bytes out(memory, memory + size);
  jpeg_destroy_compress(&info);
  std::free(memory);
  return out;
}

// A TIFF of the sample picture, 200 dots per centimetre.
Bytes sampleTiff() {
  const std::string path =
      ::testing::TempDir() + "kv_raster_" + std::to_string(::getpid()) + ".tif";
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  EXPECT_NE(tiff, nullptr);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(kWidth));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(kHeight));
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(kHeight));
  TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_CENTIMETER));
  TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 200.0f);
  TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 200.0f);
  for (int y = 0; y < kHeight; ++y) {
    std::vector<uint8_t> row;
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t c = sampleColor(x, y);
      row.insert(row.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    }
    TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0);
  }
  TIFFClose(tiff);
  std::ifstream in(path, std::ios::binary);
  Bytes out{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::filesystem::remove(path);
  return out;
}

void putBig32(Bytes& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes[at + i] = uint8_t(value >> (24 - 8 * i));
}

// The size in a PNG's header chunk, with the chunk's CRC made right again (libpng checks it).
void setPngSize(Bytes& png, uint32_t width, uint32_t height) {
  // IHDR's width and height follow the signature, the chunk length and its type.
  putBig32(png, 16, width);
  putBig32(png, 20, height);
  uLong fixed = crc32(0L, Z_NULL, 0);
  fixed = crc32(fixed, png.data() + 12, 17);
  putBig32(png, 29, uint32_t(fixed));
}

// The size in a JPEG's SOF0 segment: FF C0, length, precision, then height and width.
void setJpegSize(Bytes& jpeg, uint16_t width, uint16_t height) {
  size_t sof = 0;
  for (size_t i = 2; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      sof = i;
      break;
    }
  ASSERT_NE(sof, 0u);
  jpeg[sof + 5] = uint8_t(height >> 8);
  jpeg[sof + 6] = uint8_t(height);
  jpeg[sof + 7] = uint8_t(width >> 8);
  jpeg[sof + 8] = uint8_t(width);
}

// A little-endian TIFF written by hand: one strip of `stored` bytes (announced as `announced`)
// for an image of the given size, samples, bits and coding.
Bytes handTiff(uint32_t width, uint32_t height, uint16_t compression, uint16_t samples,
               uint16_t bits, uint32_t stored, uint32_t announced) {
  Bytes out = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const uint16_t entries = 9;
  const uint32_t dataAt = 8 + 2 + entries * 12 + 4;
  const auto put16 = [&](uint16_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); };
  const auto put32 = [&](uint32_t v) {
    out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
  };
  const auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
    put16(tag);
    put16(type);
    put32(1);
    put32(value);
  };
  put16(entries);
  entry(TIFFTAG_IMAGEWIDTH, TIFF_LONG, width);
  entry(TIFFTAG_IMAGELENGTH, TIFF_LONG, height);
  // One value stands for every sample.
  entry(TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, bits);
  entry(TIFFTAG_COMPRESSION, TIFF_SHORT, compression);
  entry(TIFFTAG_PHOTOMETRIC, TIFF_SHORT, samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE);
  entry(TIFFTAG_STRIPOFFSETS, TIFF_LONG, dataAt);
  entry(TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, samples);
  entry(TIFFTAG_ROWSPERSTRIP, TIFF_LONG, height);
  entry(TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, announced);
  put32(0);
  for (uint32_t i = 0; i < stored; ++i)
    out.push_back(uint8_t(i * 37 + 11));
  return out;
}

// A TIFF of one colour written by the library in its coding; bilevel ones are white.
Bytes flatTiff(uint32_t width, uint32_t height, uint16_t compression, bool bilevel) {
  const std::string path =
      ::testing::TempDir() + "kv_raster_flat_" + std::to_string(::getpid()) + ".tif";
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  EXPECT_NE(tiff, nullptr);
  const uint16_t samples = bilevel ? 1 : 3;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(bilevel ? 1 : 8));
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
               uint16_t(bilevel ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_RGB));
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
  const size_t rowBytes = bilevel ? (width + 7) / 8 : size_t(width) * 3;
  const std::vector<uint8_t> row(rowBytes, bilevel ? 0 : 0x40);
  for (uint32_t y = 0; y < height; ++y)
    TIFFWriteScanline(tiff, const_cast<uint8_t*>(row.data()), y, 0);
  TIFFClose(tiff);
  std::ifstream in(path, std::ios::binary);
  Bytes out{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::filesystem::remove(path);
  return out;
}

// A JPEG of one grey in arithmetic coding: the coder spends nothing on what it can foresee, so
// the file is its headers and a few bytes whatever the size.
Bytes flatArithmeticJpeg(int width, int height) {
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* memory = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &memory, &size);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  info.arith_code = TRUE;
  jpeg_start_compress(&info, TRUE);
  const std::vector<uint8_t> row(size_t(width) * 3, 128);
  while (info.next_scanline < info.image_height) {
    JSAMPROW rows[1] = {const_cast<uint8_t*>(row.data())};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  Bytes out(memory, memory + size);
  jpeg_destroy_compress(&info);
  std::free(memory);
  return out;
}

}  // namespace

// Each format decodes to the picture it was made of.
TEST(RasterServices, DecodesPngJpegAndTiffToTheirPixels) {
  const struct {
    const char* name;
    Bytes bytes;
    uint32_t tag;
  } files[] = {{"PNG", samplePng(), kvgiRasterTagPng}, {"TIFF", sampleTiff(), kvgiRasterTagTiff}};
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    EXPECT_EQ(kvgiRasterFormatOf(file.bytes.data(), file.bytes.size()), file.tag);
    KvRasterDecodeStatus status = KvRasterDecodeStatus::kDamaged;
    const KvSmartPtr<KvGiRasterImage> image =
        kvgiDecodeRasterImage(file.bytes.data(), file.bytes.size(), &status);
    ASSERT_TRUE(image);
    EXPECT_EQ(status, KvRasterDecodeStatus::kOk);
    ASSERT_EQ(image->widthPixels(), kWidth);
    ASSERT_EQ(image->heightPixels(), kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        EXPECT_EQ(image->pixelColor(x, y) & 0xFFFFFF, sampleColor(x, y)) << x << "," << y;
  }
  const Bytes jpeg = sampleJpeg();
  const KvSmartPtr<KvGiRasterImage> image = kvgiDecodeJpeg(jpeg.data(), jpeg.size());
  ASSERT_TRUE(image);
  ASSERT_EQ(image->widthPixels(), 16);
  ASSERT_EQ(image->heightPixels(), 8);
  const auto near = [](uint32_t color, int r, int g, int b) {
    return std::abs(int(color >> 16 & 0xFF) - r) <= 3 &&
           std::abs(int(color >> 8 & 0xFF) - g) <= 3 && std::abs(int(color & 0xFF) - b) <= 3;
  };
  EXPECT_TRUE(near(image->pixelColor(2, 3), 200, 30, 40)) << std::hex << image->pixelColor(2, 3);
  EXPECT_TRUE(near(image->pixelColor(13, 5), 10, 220, 90)) << std::hex << image->pixelColor(13, 5);
}

// The resolution a file states comes with its raster unit: 300 per inch (5), 200 per
// centimetre (2); a PNG without pHYs states none.
TEST(RasterServices, ImagesReportTheResolutionOfTheirFile) {
  double x = -1;
  double y = -1;
  const Bytes jpeg = sampleJpeg();
  EXPECT_EQ(kvgiDecodeJpeg(jpeg.data(), jpeg.size())->unitResolution(x, y), 5);
  EXPECT_EQ(x, 300.0);
  EXPECT_EQ(y, 300.0);
  const Bytes tiff = sampleTiff();
  EXPECT_EQ(kvgiDecodeTiff(tiff.data(), tiff.size())->unitResolution(x, y), 2);
  EXPECT_EQ(x, 200.0);
  const Bytes png = samplePng();
  EXPECT_EQ(kvgiDecodePng(png.data(), png.size())->unitResolution(x, y), 0);
  EXPECT_EQ(x, 0.0);
}

// A header that states an image above 256 MiB of pixels is refused before anything is taken
// for them (the sanitizer would stop a 1.6 GB request), and so is a header cut short.
TEST(RasterServices, OversizedAndTruncatedHeadersAreRefused) {
  Bytes png = samplePng();
  setPngSize(png, 20000, 20000);
  KvRasterDecodeStatus status = KvRasterDecodeStatus::kOk;
  EXPECT_FALSE(kvgiDecodePng(png.data(), png.size(), &status));
  EXPECT_EQ(status, KvRasterDecodeStatus::kTooLarge);

  Bytes jpeg = sampleJpeg();
  // 32768 x 32768: within what the format holds, far above the limit.
  setJpegSize(jpeg, 0x8000, 0x8000);
  EXPECT_FALSE(kvgiDecodeJpeg(jpeg.data(), jpeg.size(), &status));
  EXPECT_EQ(status, KvRasterDecodeStatus::kTooLarge);

  const struct {
    Bytes whole;
    size_t kept;
  } cuts[] = {{samplePng(), 20}, {sampleJpeg(), 30}, {sampleTiff(), 12}};
  for (const auto& cut : cuts) {
    const Bytes bytes(cut.whole.begin(), cut.whole.begin() + long(cut.kept));
    EXPECT_FALSE(kvgiDecodeRasterImage(bytes.data(), bytes.size(), &status));
    EXPECT_EQ(status, KvRasterDecodeStatus::kDamaged);
  }
  const Bytes none = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
  EXPECT_FALSE(kvgiDecodeRasterImage(none.data(), none.size(), &status));
  EXPECT_EQ(status, KvRasterDecodeStatus::kUnknownFormat);
}

// 4000 x 4000 pixels, within the limit, claimed by files of a few hundred bytes: their data could
// not hold so many, and no memory is taken for the pixels.
TEST(RasterServices, SizesTheirDataCannotHoldTakeNoPixelMemory) {
  Bytes png = samplePng();
  setPngSize(png, 4000, 4000);
  Bytes jpeg = sampleJpeg();
  setJpegSize(jpeg, 4000, 4000);
  if (!KvLargestAllocation::available()) GTEST_SKIP() << "allocations cannot be watched here";
  for (const Bytes* bytes : {&png, &jpeg}) {
    SCOPED_TRACE(bytes == &png ? "png" : "jpeg");
    const KvLargestAllocation watch;
    KvRasterDecodeStatus status = KvRasterDecodeStatus::kOk;
    EXPECT_FALSE(kvgiDecodeRasterImage(bytes->data(), bytes->size(), &status));
    EXPECT_EQ(status, KvRasterDecodeStatus::kDamaged);
    EXPECT_LT(watch.bytes(), size_t(1) << 20);
  }
}

// 4000 x 4000 pixels claimed by TIFFs of a strip of 16 bytes, in each coding whose growth is
// bounded: no coding makes so many pixels of so few bytes, and no memory is taken for them.
TEST(RasterServices, TiffStripsTooShortForTheirImageTakeNoPixelMemory) {
  const struct {
    const char* name;
    uint16_t compression;
    uint16_t samples;
    uint16_t bits;
    uint32_t announced;
  } kCases[] = {
      {"uncompressed", COMPRESSION_NONE, 3, 8, 16},
      {"uncompressed, announcing the whole strip", COMPRESSION_NONE, 3, 8, 48000000},
      {"PackBits", COMPRESSION_PACKBITS, 3, 8, 16},
      {"LZW", COMPRESSION_LZW, 3, 8, 16},
      {"Deflate", COMPRESSION_ADOBE_DEFLATE, 3, 8, 16},
      {"CCITT group 4", COMPRESSION_CCITTFAX4, 1, 1, 16},
      {"CCITT group 3", COMPRESSION_CCITTFAX3, 1, 1, 16},
  };
  if (!KvLargestAllocation::available()) GTEST_SKIP() << "allocations cannot be watched here";
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Bytes tiff = handTiff(4000, 4000, c.compression, c.samples, c.bits, 16, c.announced);
    const KvLargestAllocation watch;
    KvRasterDecodeStatus status = KvRasterDecodeStatus::kOk;
    EXPECT_FALSE(kvgiDecodeRasterImage(tiff.data(), tiff.size(), &status));
    EXPECT_EQ(status, KvRasterDecodeStatus::kDamaged);
    EXPECT_LT(watch.bytes(), size_t(1) << 20);
  }
}

// The bounds leave room for the most a coding makes of its bytes: images of one colour, the
// smallest each coding writes, decode whole. An arithmetic-coded JPEG of 1024 x 1024 pixels
// takes a few hundred bytes, headers included, so JPEG's bound holds for Huffman coding only.
TEST(RasterServices, ImagesOfOneColourInTheTightestCodingsDecodeWhole) {
  constexpr uint32_t kSide = 1024;
  const struct {
    const char* name;
    Bytes bytes;
    uint32_t colour;
  } kFiles[] = {
      {"PackBits", flatTiff(kSide, kSide, COMPRESSION_PACKBITS, false), 0x404040},
      {"LZW", flatTiff(kSide, kSide, COMPRESSION_LZW, false), 0x404040},
      {"Deflate", flatTiff(kSide, kSide, COMPRESSION_ADOBE_DEFLATE, false), 0x404040},
      {"CCITT group 4", flatTiff(kSide, kSide, COMPRESSION_CCITTFAX4, true), 0xFFFFFF},
      {"arithmetic JPEG", flatArithmeticJpeg(int(kSide), int(kSide)), 0x808080},
  };
  for (const auto& file : kFiles) {
    SCOPED_TRACE(file.name);
    KvRasterDecodeStatus status = KvRasterDecodeStatus::kDamaged;
    const KvSmartPtr<KvGiRasterImage> image =
        kvgiDecodeRasterImage(file.bytes.data(), file.bytes.size(), &status);
    ASSERT_TRUE(image) << file.bytes.size() << " bytes";
    EXPECT_EQ(status, KvRasterDecodeStatus::kOk);
    ASSERT_EQ(image->widthPixels(), int32_t(kSide));
    ASSERT_EQ(image->heightPixels(), int32_t(kSide));
    for (const int32_t at : {0, int32_t(kSide) / 2, int32_t(kSide) - 1})
      EXPECT_EQ(image->pixelColor(at, at) & 0xFFFFFF, file.colour) << at;
  }
}

TEST(RasterServices, SizeLimitIsWidthTimesHeightTimesFourBytes) {
  EXPECT_TRUE(kvgiRasterSizeAllowed(8192, 8192));
  EXPECT_FALSE(kvgiRasterSizeAllowed(8192, 8193));
  EXPECT_FALSE(kvgiRasterSizeAllowed(0, 10));
  EXPECT_FALSE(kvgiRasterSizeAllowed(uint64_t(1) << 40, 1));
}

// Reading a file through the module is shown by the image definition's load in the converter's
// tests.
namespace {

// A bitmap file laid out by hand: file header, 40-byte information header, the palette and the
// rows, each padded to four bytes. pixel(x, y) gives a row's value for (x, y), y from the top.
struct BmpHeader {
  int32_t width;
  int32_t height;  // negative: top-down rows
  uint16_t depth;
  uint32_t compression = 0;
  uint32_t coloursUsed = 0;
  std::vector<uint32_t> palette;  // 0x00RRGGBB
};
Bytes handMadeBmp(const BmpHeader& header, const std::function<uint32_t(int, int)>& pixel) {
  const int32_t rows = std::abs(header.height);
  const size_t stride = (size_t(header.width) * header.depth + 31) / 32 * 4;
  const size_t offset = 14 + 40 + 4 * header.palette.size();
  Bytes out;
  const auto u32 = [&](uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(uint8_t(v >> (8 * k)));
  };
  const auto u16 = [&](uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); };
  out.insert(out.end(), {'B', 'M'});
  u32(uint32_t(offset + stride * size_t(rows)));
  u32(0);
  u32(uint32_t(offset));
  u32(40);
  u32(uint32_t(header.width));
  u32(uint32_t(header.height));
  u16(1);
  u16(header.depth);
  u32(header.compression);
  u32(uint32_t(stride * size_t(rows)));
  u32(2835);  // 72 dots per inch, in pixels per metre
  u32(2835);
  u32(header.coloursUsed);
  u32(0);
  for (const uint32_t c : header.palette) u32(c);
  for (int32_t r = 0; r < rows; ++r) {
    const int y = header.height > 0 ? rows - 1 - r : r;  // the file's row r shows image row y
    std::vector<uint8_t> row(stride, 0);
    for (int x = 0; x < header.width; ++x) {
      const uint32_t v = pixel(x, y);
      if (header.depth < 8) {
        const int bit = x * header.depth;
        row[size_t(bit / 8)] |= uint8_t(v << (8 - header.depth - bit % 8));
      } else {
        for (int k = 0; k < header.depth / 8; ++k)
          row[size_t(x * header.depth / 8 + k)] = uint8_t(v >> (8 * k));
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

// The sample's colours stored as the file takes them: blue, green, red from the low byte.
uint32_t sampleAsStored(int x, int y) { return sampleColor(x, y); }

}  // namespace

// Bitmaps of every uncompressed depth decode to their colours, bottom-up and top-down rows,
// padded rows and a palette of fewer entries than the depth allows included.
TEST(RasterServices, DecodesBitmapsOfEveryUncompressedDepth) {
  const std::vector<uint32_t> grays = {0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF};
  std::vector<uint32_t> ramp;
  for (uint32_t i = 0; i < 256; ++i) ramp.push_back(i << 16 | (255 - i) << 8 | (i / 2));
  const auto five = [](uint32_t c) {  // the colour as five bits a channel, widened back
    const auto w = [](uint32_t v) { const uint32_t f = v >> 3; return f << 3 | f >> 2; };
    return w(c >> 16 & 0xFF) << 16 | w(c >> 8 & 0xFF) << 8 | w(c & 0xFF);
  };
  const struct {
    const char* name;
    BmpHeader header;
    std::function<uint32_t(int, int)> stored;  // the value written for (x, y)
    std::function<uint32_t(int, int)> colour;  // the colour expected at (x, y)
    int32_t depth;                             // the image's depth
  } cases[] = {
      {"24 bottom-up", {kWidth, kHeight, 24}, sampleAsStored, sampleColor, 32},
      {"24 top-down", {kWidth, -kHeight, 24}, sampleAsStored, sampleColor, 32},
      {"32", {kWidth, kHeight, 32}, sampleAsStored, sampleColor, 32},
      {"16 five bits a channel",
       {kWidth, kHeight, 16},
       [](int x, int y) {
         const uint32_t c = sampleColor(x, y);
         return (c >> 19 & 0x1F) << 10 | (c >> 11 & 0x1F) << 5 | (c >> 3 & 0x1F);
       },
       [&](int x, int y) { return five(sampleColor(x, y)); }, 32},
      {"8 with a full palette", {5, 3, 8, 0, 0, ramp},
       [](int x, int y) { return uint32_t(x * 50 + y); },
       [&](int x, int y) { return ramp[size_t(x * 50 + y)]; }, 8},
      {"4 with four colours used", {7, 2, 4, 0, 4, grays},
       [](int x, int y) { return uint32_t((x + y) % 4); },
       [&](int x, int y) { return grays[size_t((x + y) % 4)]; }, 4},
      {"1 across a padded row", {37, 2, 1, 0, 0, {0x000000, 0xFFFFFF}},
       [](int x, int y) { return uint32_t((x * 3 + y) % 2); },
       [](int x, int y) { return (x * 3 + y) % 2 ? 0xFFFFFFu : 0u; }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = handMadeBmp(c.header, c.stored);
    EXPECT_EQ(kvgiRasterFormatOf(file.data(), file.size()), kvgiRasterTagBmp);
    KvRasterDecodeStatus status = KvRasterDecodeStatus::kDamaged;
    const KvSmartPtr<KvGiRasterImage> image =
        kvgiDecodeRasterImage(file.data(), file.size(), &status);
    ASSERT_TRUE(image);
    EXPECT_EQ(status, KvRasterDecodeStatus::kOk);
    ASSERT_EQ(int32_t(image->widthPixels()), c.header.width);
    ASSERT_EQ(int32_t(image->heightPixels()), std::abs(c.header.height));
    EXPECT_EQ(image->bitDepth(), c.depth);
    if (c.header.depth <= 8) EXPECT_EQ(image->paletteCount(), int32_t(c.header.palette.size()));
    double xPerUnit = 0, yPerUnit = 0;
    EXPECT_EQ(image->unitResolution(xPerUnit, yPerUnit), 3);  // per metre
    EXPECT_EQ(xPerUnit, 2835.0);
    for (int y = 0; y < std::abs(c.header.height); ++y)
      for (int x = 0; x < c.header.width; ++x)
        ASSERT_EQ(image->pixelColor(x, y) & 0xFFFFFF, c.colour(x, y)) << x << "," << y;
  }
}

// A bitmap that is compressed, of a depth without rows, with more colours than its depth holds,
// or shorter than its header promises is refused, before its pixels are taken.
TEST(RasterServices, DamagedBitmapsAreRefused) {
  const auto zero = [](int, int) { return 0u; };
  const Bytes good = handMadeBmp({kWidth, kHeight, 24}, zero);
  const auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
    Bytes b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + std::ptrdiff_t(at));
    return b;
  };
  const struct {
    const char* name;
    Bytes bytes;
    KvRasterDecodeStatus status;
  } cases[] = {
      {"run-length compressed", handMadeBmp({kWidth, kHeight, 8, 1, 0, {0, 0}}, zero),
       KvRasterDecodeStatus::kDamaged},
      {"seven bits a pixel", patched(28, {7, 0}), KvRasterDecodeStatus::kDamaged},
      {"more colours than 1 bit holds",
       handMadeBmp({8, 1, 1, 0, 3, {0, 0, 0}}, zero), KvRasterDecodeStatus::kDamaged},
      {"no width", patched(18, {0, 0, 0, 0}), KvRasterDecodeStatus::kDamaged},
      {"no height", patched(22, {0, 0, 0, 0}), KvRasterDecodeStatus::kDamaged},
      {"a core header", patched(14, {12, 0, 0, 0}), KvRasterDecodeStatus::kDamaged},
      {"rows cut short", Bytes(good.begin(), good.end() - 1), KvRasterDecodeStatus::kDamaged},
      {"rows past the end", patched(10, {0xF0, 0xFF, 0, 0}), KvRasterDecodeStatus::kDamaged},
      {"a header past the end", Bytes(good.begin(), good.begin() + 40),
       KvRasterDecodeStatus::kDamaged},
      {"a size beyond the limit", patched(18, {0xFF, 0xFF, 0xFF, 0x7F}),
       KvRasterDecodeStatus::kTooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvRasterDecodeStatus status = KvRasterDecodeStatus::kOk;
    EXPECT_FALSE(kvgiDecodeBmp(c.bytes.data(), c.bytes.size(), &status));
    EXPECT_EQ(status, c.status);
  }
  KvRasterDecodeStatus status = KvRasterDecodeStatus::kOk;
  EXPECT_FALSE(kvgiDecodeBmp(good.data() + 1, good.size() - 1, &status));
  EXPECT_EQ(status, KvRasterDecodeStatus::kUnknownFormat);
}

// The module reads the four formats and writes PNG and BMP: an image saved in either reads back
// with its colours; JPEG and TIFF are not written, and nothing is written without an image or
// a stream.
TEST(RasterServices, TheModuleReadsFourFormatsAndWritesPngAndBmp) {
  KvFakeSystemServices system;
  ASSERT_TRUE(kvrxStartRuntime(&system));
  struct Stop {
    ~Stop() { kvrxStopRuntime(); }
  } stop;
  // Only the linker deletes module objects: this one is destroyed by hand.
  const std::unique_ptr<KvRxModule, void (*)(KvRxModule*)> module(
      kvgiRasterServicesEntry(KvString(kvgiRasterServicesModuleName)),
      [](KvRxModule* m) { m->destroyModule(); });
  auto* services = dynamic_cast<KvRxRasterServices*>(module.get());
  ASSERT_NE(services, nullptr);
  for (uint32_t tag : {kvgiRasterTagPng, kvgiRasterTagJpeg, kvgiRasterTagTiff, kvgiRasterTagBmp})
    EXPECT_TRUE(services->isFormatSupported(tag));
  EXPECT_FALSE(services->isFormatSupported(0x20464947));  // "GIF "
  const Bytes png = samplePng();
  const KvSmartPtr<KvGiRasterImage> image = kvgiDecodePng(png.data(), png.size());
  ASSERT_TRUE(image);
  for (const uint32_t tag : {kvgiRasterTagPng, kvgiRasterTagBmp}) {
    SCOPED_TRACE(tag);
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(2048);
    ASSERT_TRUE(services->saveImage(image.get(), stream.get(), tag));
    stream->moveTo(0, KvStreamBuf::kBegin);
    Bytes saved(size_t(stream->size()));
    stream->readBytes(saved.data(), uint32_t(saved.size()));
    EXPECT_EQ(kvgiRasterFormatOf(saved.data(), saved.size()), tag);
    stream->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvGiRasterImage> back = services->loadImage(stream.get());
    ASSERT_TRUE(back);
    ASSERT_EQ(back->widthPixels(), kWidth);
    ASSERT_EQ(back->heightPixels(), kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        EXPECT_EQ(back->pixelColor(x, y) & 0xFFFFFF, sampleColor(x, y)) << x << "," << y;
    if (tag == kvgiRasterTagBmp) {
      // Twelve colours: an 8-bit file, the rows after the two headers and the palette of 256
      // entries, four bytes for four pixels.
      EXPECT_EQ(saved.size(), 14u + 40u + 1024u + 4u * kHeight);
      EXPECT_EQ(saved[10] | saved[11] << 8, 54 + 1024);
      EXPECT_EQ(saved[28], 8);
    }
  }
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(2048);
  EXPECT_FALSE(services->saveImage(image.get(), stream.get(), kvgiRasterTagJpeg));
  EXPECT_FALSE(services->saveImage(image.get(), stream.get(), kvgiRasterTagTiff));
  EXPECT_FALSE(services->saveImage(nullptr, stream.get(), kvgiRasterTagPng));
  EXPECT_FALSE(services->saveImage(image.get(), nullptr, kvgiRasterTagPng));
  EXPECT_EQ(stream->size(), 0u);
}

// Pictures written as PNG read back, through a decoder of the test's own, with every pixel's
// colour: true colour of any width (rows of every padding), palette images of 8 and 1 bits, and a
// 32-bit picture whose alpha a PNG of RGB drops.
TEST(RasterServices, WrittenPngFilesDecodeIndependentlyToTheirPixels) {
  const auto colourAt = [](uint32_t x, uint32_t y) {
    return (x * 37 + y * 11) % 256 << 16 | (x * 5 + 90) % 256 << 8 | (y * 29 + x) % 256;
  };
  struct Case {
    const char* name;
    KvSmartPtr<KvGiRasterImage> image;
    std::function<uint32_t(uint32_t, uint32_t)> expected;
  };
  std::vector<Case> cases;
  for (const int32_t width : {1, 3, 17, 64}) {
    const KvSmartPtr<KvGiRasterImageBuffer> image = KvGiRasterImageBuffer::createNew();
    image->setColorDepth(24);
    image->setSize(width, 5);
    for (uint32_t y = 0; y < 5; ++y)
      for (uint32_t x = 0; x < uint32_t(width); ++x)
        image->setPixelColor(int32_t(x), int32_t(y), colourAt(x, y));
    cases.push_back({"true colour", KvSmartPtr<KvGiRasterImage>(image.get()), colourAt});
  }
  // Index (x + y) % 4 of four entries; 1 bit: white where x is odd.
  const uint32_t four[4] = {0x102030, 0xFF0000, 0x00FF80, 0xFFFFFF};
  for (const int32_t depth : {8, 1}) {
    const KvSmartPtr<KvGiRasterImageBuffer> image = KvGiRasterImageBuffer::createNew();
    image->setColorDepth(depth);
    std::vector<KvGiPaletteEntry> palette;
    for (int i = 0; i < (depth == 8 ? 4 : 2); ++i) {
      const uint32_t c = depth == 8 ? four[i] : (i ? 0xFFFFFFu : 0u);
      palette.push_back({uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0});
    }
    image->setPalette(palette);
    image->setSize(11, 3);
    for (uint32_t y = 0; y < 3; ++y)
      for (uint32_t x = 0; x < 11; ++x)
        image->setPixelColor(int32_t(x), int32_t(y),
                             depth == 8 ? four[(x + y) % 4] : (x % 2 ? 0xFFFFFFu : 0u));
    cases.push_back({depth == 8 ? "8-bit palette" : "1-bit palette",
                     KvSmartPtr<KvGiRasterImage>(image.get()),
                     [depth, four](uint32_t x, uint32_t y) {
                       return depth == 8 ? four[(x + y) % 4] : (x % 2 ? 0xFFFFFFu : 0u);
                     }});
  }
  std::vector<uint32_t> words(6 * 4);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 6; ++x)
      words[y * 6 + x] = uint32_t(x * 40) << 24 | colourAt(x, y);
  const KvGiPixelBlockBGRA32 block{words.data(), 6, 4};
  cases.push_back({"32-bit with alpha", KvGiRasterImageBGRA32::create(&block, 2), colourAt});

  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.image->widthPixels()));
    const std::vector<uint8_t> file = kvgiEncodePng(*c.image);
    const KvTestPngImage back = kvTestDecodePng(file.data(), file.size());
    ASSERT_TRUE(back.ok()) << back.failure;
    ASSERT_EQ(back.width, c.image->widthPixels());
    ASSERT_EQ(back.height, c.image->heightPixels());
    int wrong = 0;
    for (uint32_t y = 0; y < back.height; ++y)
      for (uint32_t x = 0; x < back.width; ++x)
        if (back.at(x, y) != c.expected(x, y) && ++wrong <= 3)
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << back.at(x, y)
                        << " for " << c.expected(x, y);
    EXPECT_EQ(wrong, 0);
  }
}

// An uncompressed bitmap file read here, apart from the decoder under test: the headers, the
// palette and the rows bottom up; what it holds of the file named in failure when it cannot.
struct TestBitmap {
  uint32_t depth = 0, width = 0, height = 0, paletteEntries = 0;
  uint64_t pixelOffset = 0;
  std::vector<uint32_t> rgb;  // rows from the top
  std::string failure;
};

TestBitmap readTestBitmap(const Bytes& file) {
  TestBitmap b;
  const auto u32 = [&file](size_t at) {
    return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 |
           uint32_t(file[at + 3]) << 24;
  };
  if (file.size() < 54 || file[0] != 'B' || file[1] != 'M' || u32(14) != 40) {
    b.failure = "no bitmap headers";
    return b;
  }
  if (u32(2) != file.size()) b.failure = "a file size other than the file's";
  b.pixelOffset = u32(10);
  b.width = u32(18);
  b.height = u32(22);
  b.depth = uint32_t(file[28] | file[29] << 8);
  const uint32_t used = u32(46);
  b.paletteEntries = b.depth <= 8 ? (used ? used : 1u << b.depth) : 0;
  if (u32(30) != 0 || (b.depth != 8 && b.depth != 24) || b.width == 0 || b.height == 0 ||
      b.height > 0x7FFFFFFF || b.pixelOffset != 54 + 4 * uint64_t(b.paletteEntries)) {
    b.failure = "a bitmap this reader does not take";
    return b;
  }
  const uint64_t stride = (uint64_t(b.width) * b.depth + 31) / 32 * 4;
  if (b.pixelOffset + stride * b.height != file.size() || u32(34) != stride * b.height) {
    b.failure = "rows other than the file holds";
    return b;
  }
  for (uint32_t y = 0; y < b.height; ++y) {
    const uint8_t* row = file.data() + b.pixelOffset + stride * (b.height - 1 - y);
    for (uint32_t x = 0; x < b.width; ++x) {
      const uint8_t* p = row + x * b.depth / 8;
      if (b.depth == 8) {
        if (*p >= b.paletteEntries) {
          b.failure = "an index past the palette";
          return b;
        }
        p = file.data() + 54 + 4 * size_t(*p);
      }
      b.rgb.push_back(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
    }
  }
  return b;
}

// A bitmap is written in its smallest uncompressed form that keeps every colour: 8 bits with a
// full palette up to 256 colours, 24 bits past them; every width pads its rows to 4 bytes, and
// the decoder reads each picture back whole.
TEST(RasterServices, WrittenBitmapsTakeAPaletteWhenTheColoursFit) {
  const struct {
    uint32_t width, height, colours, depth;
  } cases[] = {
      {1, 1, 1, 8},      {3, 2, 6, 8},       {17, 16, 256, 8}, {16, 16, 256, 8},
      {17, 17, 257, 24}, {5, 300, 1500, 24}, {64, 4, 2, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", " +
                 std::to_string(c.colours) + " colours");
    // Colours spread over all three channels, each pixel the colour of its number modulo the
    // count, so that every colour appears.
    const auto colourOf = [&c](uint32_t x, uint32_t y) {
      const uint32_t n = (y * c.width + x) % c.colours;
      return (n * 2654435761u) & 0xFFFFFFu;
    };
    const KvSmartPtr<KvGiRasterImageBuffer> image = KvGiRasterImageBuffer::createNew();
    image->setColorDepth(24);
    image->setSize(int32_t(c.width), int32_t(c.height));
    for (uint32_t y = 0; y < c.height; ++y)
      for (uint32_t x = 0; x < c.width; ++x)
        image->setPixelColor(int32_t(x), int32_t(y), colourOf(x, y));
    const Bytes file = kvgiEncodeBmp(*image);
    const TestBitmap read = readTestBitmap(file);
    ASSERT_TRUE(read.failure.empty()) << read.failure;
    EXPECT_EQ(read.depth, c.depth);
    EXPECT_EQ(read.paletteEntries, c.depth == 8 ? 256u : 0u);
    ASSERT_EQ(read.width, c.width);
    ASSERT_EQ(read.height, c.height);
    const KvSmartPtr<KvGiRasterImage> decoded = kvgiDecodeBmp(file.data(), file.size());
    ASSERT_TRUE(decoded);
    int wrong = 0;
    for (uint32_t y = 0; y < c.height; ++y)
      for (uint32_t x = 0; x < c.width; ++x) {
        const uint32_t want = colourOf(x, y);
        if ((read.rgb[y * c.width + x] != want ||
             (decoded->pixelColor(int32_t(x), int32_t(y)) & 0xFFFFFF) != want) &&
            ++wrong <= 3)
          ADD_FAILURE() << "pixel " << x << "," << y;
      }
    EXPECT_EQ(wrong, 0);
  }
}

// Pictures without pixels, or with more than the decoders' limit, are refused from their size
// alone: nothing is written and no memory is taken for their rows.
TEST(RasterServices, EmptyAndOversizedPicturesAreNotWritten) {
  const struct {
    uint32_t width, height;
  } sizes[] = {{0, 10}, {10, 0}, {0, 0}, {100000, 100000}, {0x7FFFFFFF, 1}, {1, 0x7FFFFFFF}};
  const bool watched = KvLargestAllocation::available();
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    // A description has a size but no rows: reading one would raise.
    const KvSmartPtr<KvGiRasterImageDesc> picture = KvGiRasterImageDesc::createObject();
    picture->setPixelWidth(size.width);
    picture->setPixelHeight(size.height);
    picture->setBitDepth(24);
    const KvLargestAllocation watch;
    EXPECT_TRUE(kvgiEncodePng(*picture).empty());
    EXPECT_TRUE(kvgiEncodeBmp(*picture).empty());
    if (watched) EXPECT_LT(watch.bytes(), size_t(1) << 20);
  }
}

// A bitmap file inside a longer stream is read to the length its header states, leaving the
// stream just after it; a stated length past the stream's end, or below the headers (unset),
// decides too.
TEST(RasterServices, ABitmapInsideALongerStreamIsReadAloneToItsStatedLength) {
  KvFakeSystemServices system;
  ASSERT_TRUE(kvrxStartRuntime(&system));
  struct Stop {
    ~Stop() { kvrxStopRuntime(); }
  } stop;
  const std::unique_ptr<KvRxModule, void (*)(KvRxModule*)> module(
      kvgiRasterServicesEntry(KvString(kvgiRasterServicesModuleName)),
      [](KvRxModule* m) { m->destroyModule(); });
  auto* services = dynamic_cast<KvRxRasterServices*>(module.get());
  ASSERT_NE(services, nullptr);
  const Bytes png = samplePng();
  const KvSmartPtr<KvGiRasterImage> image = kvgiDecodePng(png.data(), png.size());
  ASSERT_TRUE(image);
  const Bytes bmp = kvgiEncodeBmp(*image);
  ASSERT_GT(bmp.size(), 54u);
  const Bytes lead = {9, 8, 7};
  const Bytes trail = {'T', 'A', 'I', 'L', 0};
  const auto streamOf = [&](const Bytes& file) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(512);
    Bytes all = lead;
    all.insert(all.end(), file.begin(), file.end());
    all.insert(all.end(), trail.begin(), trail.end());
    stream->writeBytes(all.data(), uint32_t(all.size()));
    stream->moveTo(int64_t(lead.size()), KvStreamBuf::kBegin);
    return stream;
  };
  const auto withStatedLength = [&](uint32_t length) {
    Bytes file = bmp;
    for (int k = 0; k < 4; ++k)
      file[2 + size_t(k)] = uint8_t(length >> (8 * k));
    return file;
  };
  const uint64_t beyond = lead.size() + bmp.size() + trail.size();
  const struct {
    const char* label;
    Bytes file;
    bool read;
    uint64_t positionAfter;
  } cases[] = {
      {"stated length", bmp, true, lead.size() + bmp.size()},
      {"unset length", withStatedLength(0), true, beyond},
      {"length past the end", withStatedLength(uint32_t(bmp.size() + trail.size() + 1)), false,
       lead.size()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const KvSmartPtr<KvMemoryStream> stream = streamOf(c.file);
    const KvSmartPtr<KvGiRasterImage> back = services->loadImage(stream.get());
    ASSERT_EQ(bool(back), c.read);
    EXPECT_EQ(stream->position(), c.positionAfter);
    if (!back) continue;
    EXPECT_EQ(back->widthPixels(), image->widthPixels());
    EXPECT_EQ(back->pixelColor(1, 1) & 0xFFFFFF, image->pixelColor(1, 1) & 0xFFFFFF);
  }
  // What follows the image is still there to read.
  const KvSmartPtr<KvMemoryStream> stream = streamOf(bmp);
  ASSERT_TRUE(services->loadImage(stream.get()));
  Bytes rest(trail.size());
  stream->readBytes(rest.data(), uint32_t(rest.size()));
  EXPECT_EQ(rest, trail);
}

// System services that hold one file, "/images/photo.png", in memory.
class OneFileServices : public KvFakeSystemServices {
 public:
  bool accessFile(const KvString& name, uint32_t) override {
    return name == KvString(u"/images/photo.png");
  }
  KvSmartPtr<KvStreamBuf> createFile(const KvString& name, uint32_t access, uint32_t,
                                     uint32_t) override {
    ++opened;
    if (!accessFile(name, access)) return {};
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    return KvSmartPtr<KvStreamBuf>(stream.get());
  }
  Bytes bytes;
  int opened = 0;
};

// A file named by a drawing is opened through the system services and read only as image data;
// a name the services do not have, or no name, gives no image without opening anything.
TEST(RasterServices, FilesAreReadThroughTheSystemServices) {
  OneFileServices files;
  files.bytes = samplePng();
  ASSERT_TRUE(kvrxStartRuntime(&files));
  {
    const std::unique_ptr<KvRxModule, void (*)(KvRxModule*)> module(
        kvgiRasterServicesEntry(KvString(kvgiRasterServicesModuleName)),
        [](KvRxModule* m) { m->destroyModule(); });
    auto* services = dynamic_cast<KvRxRasterServices*>(module.get());
    ASSERT_NE(services, nullptr);
    const KvSmartPtr<KvGiRasterImage> image =
        kvgiReadRasterFile(*services, KvString(u"/images/photo.png"));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->widthPixels(), kWidth);
    EXPECT_EQ(image->heightPixels(), kHeight);
    EXPECT_EQ(files.opened, 1);
    EXPECT_FALSE(kvgiReadRasterFile(*services, KvString(u"/images/other.png")));
    EXPECT_FALSE(kvgiReadRasterFile(*services, KvString()));
    EXPECT_EQ(files.opened, 1);
  }
  kvrxStopRuntime();
}

}  // namespace kvrxrasterservicestest
