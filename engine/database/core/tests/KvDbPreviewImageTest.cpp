// The bitmap forms of a preview: the device-independent bitmap made from a raster image, the
// bitmap file built around one for the raster services, and the conversions without them.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "KvDbPreviewImage.h"
#include "KvFakeSystemServices.h"
#include "KvGiRasterImage.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRasterServicesModule.h"
#include "KvRxRuntime.h"

namespace kvdbpreviewimagetest {

namespace {

uint32_t le32(const KvArray<uint8_t>& b, int32_t at) {
  return uint32_t(b.data()[at]) | uint32_t(b.data()[at + 1]) << 8 |
         uint32_t(b.data()[at + 2]) << 16 | uint32_t(b.data()[at + 3]) << 24;
}

std::vector<uint8_t> tail(const KvArray<uint8_t>& b, int32_t from) {
  return std::vector<uint8_t>(b.begin() + from, b.end());
}

// An image of the depth whose pixel (x, y) has palette index (x + y) % entries, or for true
// colour the colour 0x010203 * (x + 1).
KvSmartPtr<KvGiRasterImageBuffer> imageOf(int32_t depth, int32_t width, int32_t height) {
  const KvSmartPtr<KvGiRasterImageBuffer> image = KvGiRasterImageBuffer::createNew();
  image->setColorDepth(depth);
  std::vector<KvGiPaletteEntry> palette;
  if (depth <= 8) {
    for (int32_t i = 0; i < (1 << depth); ++i)
      palette.push_back({uint8_t(i), uint8_t(2 * i), uint8_t(3 * i), 0});
    image->setPalette(palette);
  }
  image->setSize(width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      if (depth <= 8) {
        const KvGiPaletteEntry& e = palette[size_t((x + y) % int32_t(palette.size()))];
        image->setPixelColor(x, y, uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue);
      } else {
        image->setPixelColor(x, y, 0x010203u * uint32_t(x + 1));
      }
    }
  return image;
}

}  // namespace

TEST(KvDbPreviewImage, TheBitmapPacksEveryDepthIntoPaddedRowsBottomUp) {
  struct Case {
    int32_t depth, width, height;
    int32_t paletteBytes;
    std::vector<uint8_t> pixels;  // rows bottom up, each padded to 4 bytes
  };
  const Case cases[] = {
      // Indices (x + y) % 2: the bottom row (y 1) starts with 1.
      {1, 3, 2, 8, {0xA0, 0, 0, 0, 0x40, 0, 0, 0}},
      {4, 3, 2, 64, {0x12, 0x30, 0, 0, 0x01, 0x20, 0, 0}},
      {8, 5, 1, 1024, {0, 1, 2, 3, 4, 0, 0, 0}},
      // Blue, green, red per pixel.
      {24, 2, 1, 0, {3, 2, 1, 6, 4, 2, 0, 0}},
      {32, 1, 2, 0, {3, 2, 1, 0, 3, 2, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    const KvArray<uint8_t> b =
        kvdbDeviceIndependentBitmap(*imageOf(c.depth, c.width, c.height), true);
    ASSERT_EQ(b.length(), 40 + c.paletteBytes + int32_t(c.pixels.size()));
    EXPECT_EQ(le32(b, 0), 40u);
    EXPECT_EQ(le32(b, 4), uint32_t(c.width));
    EXPECT_EQ(le32(b, 8), uint32_t(c.height));
    EXPECT_EQ(le32(b, 12), 1u | uint32_t(c.depth) << 16);
    EXPECT_EQ(le32(b, 16), 0u);
    EXPECT_EQ(le32(b, 20), uint32_t(c.pixels.size()));
    EXPECT_EQ(tail(b, 40 + c.paletteBytes), c.pixels);
    if (c.paletteBytes > 0) EXPECT_EQ(le32(b, 40 + 4), 0x00030201u) << "blue, green, red, 0";
  }
  // A preview drawn for a save leaves the image size 0.
  EXPECT_EQ(le32(kvdbDeviceIndependentBitmap(*imageOf(8, 5, 1), false), 20), 0u);
  // No pixels, or a depth a bitmap cannot hold: nothing.
  EXPECT_TRUE(kvdbDeviceIndependentBitmap(*imageOf(8, 0, 0), true).isEmpty());
  const KvSmartPtr<KvGiRasterImageDesc> twelve = KvGiRasterImageDesc::createObject();
  twelve->setPixelWidth(2);
  twelve->setPixelHeight(2);
  twelve->setBitDepth(12);
  EXPECT_TRUE(kvdbDeviceIndependentBitmap(*twelve, true).isEmpty());
}

TEST(KvDbPreviewImage, TheBitmapFileHeaderPointsPastThePalette) {
  struct Case {
    int32_t depth, width, height;
    uint32_t pixelOffset;
  };
  for (const Case c :
       {Case{24, 2, 2, 14 + 40}, Case{8, 5, 1, 14 + 40 + 1024}, Case{1, 3, 2, 14 + 40 + 8}}) {
    SCOPED_TRACE(c.depth);
    const KvArray<uint8_t> bitmap =
        kvdbDeviceIndependentBitmap(*imageOf(c.depth, c.width, c.height), true);
    const KvArray<uint8_t> file = kvdbBitmapFileOf(bitmap);
    ASSERT_EQ(file.length(), 14 + bitmap.length());
    EXPECT_EQ(file.data()[0], 'B');
    EXPECT_EQ(file.data()[1], 'M');
    EXPECT_EQ(le32(file, 2), uint32_t(file.length()));
    EXPECT_EQ(le32(file, 6), 0u);
    EXPECT_EQ(le32(file, 10), c.pixelOffset);
    EXPECT_EQ(tail(file, 14), tail(bitmap, 0));
  }
}

TEST(KvDbPreviewImage, ABitmapThatPromisesMoreThanItHoldsMakesNoFile) {
  const KvArray<uint8_t> whole = kvdbDeviceIndependentBitmap(*imageOf(8, 5, 3), true);
  const auto edited = [&](int32_t at, uint32_t value) {
    KvArray<uint8_t> b = whole;
    for (int k = 0; k < 4; ++k)
      b.writableData()[at + k] = uint8_t(value >> (8 * k));
    return b;
  };
  KvArray<uint8_t> cut = whole;
  cut.resize(whole.length() - 1);
  KvArray<uint8_t> headerOnly = whole;
  headerOnly.resize(15);
  const KvArray<uint8_t> cases[] = {
      cut,
      headerOnly,
      edited(0, 0x7FFFFFF0),    // header size beyond the bytes
      edited(0, 8),             // header size too small to hold the fields read
      edited(4, 0xFFFFFFFF),    // negative width
      edited(8, 0x7FFFFFFF),    // rows beyond the bytes
      edited(12, 1 | 7 << 16),  // 7 bits per pixel
  };
  for (size_t k = 0; k < std::size(cases); ++k)
    EXPECT_TRUE(kvdbBitmapFileOf(cases[k]).isEmpty()) << k;
  // A top-down bitmap (negative height) is whole.
  EXPECT_FALSE(kvdbBitmapFileOf(edited(8, uint32_t(-3))).isEmpty());
}

TEST(KvDbPreviewImage, WithoutRasterServicesAConversionChangesNothing) {
  KvDbPreviewImage holder;
  holder.bitmap = kvdbDeviceIndependentBitmap(*imageOf(8, 2, 2), true);
  holder.png = {0x89, 'P', 'N', 'G'};
  const KvDbPreviewImage before = holder;
  EXPECT_FALSE(holder.convertBitmapToPng());
  EXPECT_FALSE(holder.convertPngToBitmap());
  EXPECT_TRUE(holder.bitmap == before.bitmap);
  EXPECT_TRUE(holder.png == before.png);
  KvDbPreviewImage empty;
  EXPECT_FALSE(empty.convertBitmapToPng());
  EXPECT_FALSE(empty.convertPngToBitmap());
  EXPECT_FALSE(empty.hasImage());
}

namespace {

// The converter's own raster services, loaded by name as the conversions load them.
constexpr KvRxStaticModuleRecord kPreviewRasterModules[] = {
    {kvgiRasterServicesModuleName, kvgiRasterServicesEntry},
    {nullptr, nullptr},
};

class KvDbPreviewImageConversion : public ::testing::Test {
 protected:
  void SetUp() override {
    kvrxSetStaticModuleTable(kPreviewRasterModules);
    ASSERT_TRUE(kvrxStartRuntime(&services));
  }
  void TearDown() override {
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  KvFakeSystemServices services;
};

// The colours of every pixel, row by row from the top.
std::vector<uint32_t> coloursOf(const KvGiRasterImage& image) {
  std::vector<uint32_t> colours;
  for (uint32_t y = 0; y < image.heightPixels(); ++y)
    for (uint32_t x = 0; x < image.widthPixels(); ++x)
      colours.push_back(image.pixelColor(int32_t(x), int32_t(y)) & 0xFFFFFF);
  return colours;
}

}  // namespace

// A bitmap preview becomes a PNG of the same pixels, and a PNG preview a bitmap with its 40-byte
// header, through the raster services: the source form is emptied.
TEST_F(KvDbPreviewImageConversion, FormsConvertThroughTheRasterServices) {
  const struct {
    int32_t depth, width, height;
  } cases[] = {{8, 5, 3}, {24, 4, 2}, {1, 9, 2}, {4, 3, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    const KvSmartPtr<KvGiRasterImageBuffer> source = imageOf(c.depth, c.width, c.height);
    const std::vector<uint32_t> expected = coloursOf(*source);

    KvDbPreviewImage holder;
    holder.bitmap = kvdbDeviceIndependentBitmap(*source, true);
    ASSERT_TRUE(holder.convertBitmapToPng());
    EXPECT_TRUE(holder.bitmap.isEmpty());
    ASSERT_FALSE(holder.png.isEmpty());
    const KvSmartPtr<KvGiRasterImage> png =
        kvgiDecodePng(holder.png.data(), size_t(holder.png.length()));
    ASSERT_TRUE(png);
    EXPECT_EQ(coloursOf(*png), expected);

    // And back: a bitmap whose header states its size, and whose file shows the same pixels.
    ASSERT_TRUE(holder.convertPngToBitmap());
    EXPECT_TRUE(holder.png.isEmpty());
    const KvArray<uint8_t>& bitmap = holder.bitmap;
    ASSERT_GE(bitmap.length(), 40);
    EXPECT_EQ(le32(bitmap, 0), 40u);
    EXPECT_EQ(le32(bitmap, 4), uint32_t(c.width));
    EXPECT_EQ(le32(bitmap, 8), uint32_t(c.height));
    EXPECT_EQ(bitmap.data()[12] | bitmap.data()[13] << 8, 1);  // planes
    const uint32_t bits = uint32_t(bitmap.data()[14] | bitmap.data()[15] << 8);
    EXPECT_EQ(le32(bitmap, 16), 0u);  // uncompressed
    EXPECT_EQ(le32(bitmap, 20), (uint32_t(c.width) * bits + 31) / 32 * 4 * uint32_t(c.height));
    for (int32_t at = 24; at < 40; at += 4) EXPECT_EQ(le32(bitmap, at), 0u);
    const KvArray<uint8_t> file = kvdbBitmapFileOf(bitmap);
    const KvSmartPtr<KvGiRasterImage> back = kvgiDecodeBmp(file.data(), size_t(file.length()));
    ASSERT_TRUE(back);
    EXPECT_EQ(coloursOf(*back), expected);
  }
}

// A form the services cannot read converts to nothing and loses nothing: both forms stay as
// they were, so that a save still has whatever preview the drawing held.
TEST_F(KvDbPreviewImageConversion, AnUnreadableFormLeavesBothForms) {
  KvDbPreviewImage holder;
  holder.png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0};
  holder.bitmap = {40, 0, 0, 0, 1, 2, 3};
  const KvDbPreviewImage before = holder;
  EXPECT_FALSE(holder.convertPngToBitmap());
  EXPECT_FALSE(holder.convertBitmapToPng());
  EXPECT_TRUE(holder.png == before.png);
  EXPECT_TRUE(holder.bitmap == before.bitmap);
}

}  // namespace kvdbpreviewimagetest
