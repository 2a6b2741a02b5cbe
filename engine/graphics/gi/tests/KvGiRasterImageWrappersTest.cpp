#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "KvError.h"
#include "KvGiRasterImage.h"
#include "KvGiRasterImageWrappers.h"
#include "KvTestSupport.h"

namespace kvgirasterimagewrapperstest {

namespace {

constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000, kRed = 0xFF0000, kBlue = 0x0000FF;

KvGiPaletteEntry entry(uint32_t rgb) {
  return {uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16), 0};
}

// A 1-bit image of 8 x 2 pixels whose first row alternates entry 0 and entry 1.
KvSmartPtr<KvGiRasterImageDesc> twoColourImage(uint32_t first, uint32_t second) {
  KvSmartPtr<KvGiRasterImageDesc> image = KvGiRasterImageDesc::createNew();
  image->setColorDepth(1);
  image->setPalette({entry(first), entry(second)});
  image->setSize(8, 2);
  for (int32_t x = 0; x < 8; x += 2)
    image->setPixelColor(x + 1, 0, second);
  return image;
}

// A true-colour image whose pixel (x, y) has the colour 0x00YYXX.
KvSmartPtr<KvGiRasterImageDesc> numberedImage(int32_t width, int32_t height) {
  KvSmartPtr<KvGiRasterImageDesc> image = KvGiRasterImageDesc::createNew();
  image->setColorDepth(32);
  image->setSize(width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      image->setPixelColor(x, y, uint32_t(y) << 8 | uint32_t(x));
  return image;
}

}  // namespace

TEST(KvGiRasterImageWrappers, BitonalInkGoesToTheDarkerEntry) {
  const struct {
    const char* what;
    uint32_t entry0, entry1;
    uint32_t out0, out1;
    int32_t transparent;  // the background's entry
  } cases[] = {
      {"white then black", kWhite, kBlack, kBlue, kRed, 0},
      {"black then white", kBlack, kWhite, kRed, kBlue, 1},
      {"equal weights", 0x808080, 0x808080, kRed, kBlue, 1},
      {"grey darker second", 0x808080, 0x7F7F7F, kBlue, kRed, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto image = twoColourImage(c.entry0, c.entry1);
    const auto opaque = KvGiBitonalRasterTransformer::createObject();
    opaque->setUp(image.get(), kRed, kBlue, false);
    EXPECT_EQ(opaque->transparentIndex(), -1);
    EXPECT_EQ(opaque->paletteSize(), 2);
    EXPECT_EQ(opaque->paletteEntry(0), entry(c.out0));
    EXPECT_EQ(opaque->paletteEntry(1), entry(c.out1));

    const auto clear = KvGiBitonalRasterTransformer::createObject();
    clear->setUp(image.get(), kRed, kBlue, true);
    EXPECT_EQ(clear->transparentIndex(), c.transparent);
    // The size and depth stay the wrapped image's.
    EXPECT_EQ(clear->pixelWidth(), 8);
    EXPECT_EQ(clear->colorDepth(), 1);
  }
}

TEST(KvGiRasterImageWrappers, BitonalPixelsTakeTheColourOfTheirEntry) {
  const auto image = twoColourImage(kWhite, kBlack);
  const auto bitonal = KvGiBitonalRasterTransformer::createObject();
  bitonal->setUp(image.get(), kRed, kBlue, false);
  EXPECT_EQ(bitonal->pixelColor(0, 0), kBlue);
  EXPECT_EQ(bitonal->pixelColor(1, 0), kRed);
  EXPECT_EQ(bitonal->pixelColor(1, 1), kBlue);
  const KvGiPixelFormat format = bitonal->pixelFormat();
  EXPECT_EQ(format.redOffset, 16);
  EXPECT_EQ(format.alphaOffset, 24);
  EXPECT_EQ(format.bitsPerPixel, 32);
  EXPECT_EQ(errorRaisedBy([&] { bitonal->paletteEntry(2); }), eInvalidIndex);
}

TEST(KvGiRasterImageWrappers, BitonalSetUpRefusesImagesWithoutTwoEntries) {
  const auto colour = numberedImage(2, 2);
  const auto bitonal = KvGiBitonalRasterTransformer::createObject();
  EXPECT_EQ(errorRaisedBy([&] { bitonal->setUp(colour.get(), kRed, kBlue, true); }),
            eNotApplicable);
  EXPECT_EQ(bitonal->wrapped(), colour.get());
  EXPECT_EQ(bitonal->transparentIndex(), -1);
}

TEST(KvGiRasterImageWrappers, CropRectanglesEndAtTheImageEdge) {
  const struct {
    const char* what;
    uint32_t x, y, width, height;
    uint32_t outX, outY, outWidth, outHeight;
  } cases[] = {
      {"inside", 3, 1, 4, 2, 3, 1, 4, 2},
      {"past the right edge", 8, 0, 5, 4, 8, 0, 2, 4},
      {"at the right edge", 10, 0, 5, 1, 10, 0, 0, 1},
      {"beyond both edges", 12, 5, 1, 1, 10, 4, 0, 0},
      {"whole image", 0, 0, 10, 4, 0, 0, 10, 4},
      // x + width wraps around 32 bits: still only what is left of the row.
      {"huge width", 4, 0, 0xFFFFFFFE, 1, 4, 0, 6, 1},
      {"huge height", 0, 3, 1, 0xFFFFFFFF, 0, 3, 1, 1},
  };
  const auto image = numberedImage(10, 4);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto crop = KvGiRasterImageCropWrapper::create(image.get(), c.x, c.y, c.width, c.height);
    EXPECT_EQ(crop->cropX(), c.outX);
    EXPECT_EQ(crop->cropY(), c.outY);
    EXPECT_EQ(crop->pixelWidth(), int32_t(c.outWidth));
    EXPECT_EQ(crop->pixelHeight(), int32_t(c.outHeight));
    // Every pixel of the rectangle is the wrapped image's pixel at the offset, none beyond.
    for (uint32_t y = 0; y < c.outHeight; ++y)
      for (uint32_t x = 0; x < c.outWidth; ++x)
        ASSERT_EQ(crop->pixelColor(int32_t(x), int32_t(y)), (c.outY + y) << 8 | (c.outX + x));
    EXPECT_EQ(errorRaisedBy([&] { crop->pixelColor(int32_t(c.outWidth), 0); }), eInvalidIndex);
    EXPECT_EQ(errorRaisedBy([&] { crop->pixelColor(0, -1); }), eInvalidIndex);
  }
}

TEST(KvGiRasterImageWrappers, WrappersPassOtherQueriesThrough) {
  const auto image = twoColourImage(kWhite, kBlack);
  const auto wrapper = KvGiRasterImageWrapper::createObject();
  wrapper->assignWrapped(image.get());
  EXPECT_EQ(wrapper->pixelWidth(), 8);
  EXPECT_EQ(wrapper->pixelHeight(), 2);
  EXPECT_EQ(wrapper->paletteSize(), 2);
  EXPECT_EQ(wrapper->paletteEntry(1), entry(kBlack));
  EXPECT_EQ(wrapper->pixelColor(1, 0), kBlack);
  const auto crop = KvGiRasterImageCropWrapper::create(image.get(), 1, 0, 3, 1);
  EXPECT_EQ(crop->paletteEntry(0), entry(kWhite));
  EXPECT_EQ(crop->colorDepth(), 1);
  EXPECT_EQ(errorRaisedBy([] { KvGiRasterImageCropWrapper::create(nullptr, 0, 0, 1, 1); }),
            eNullObjectPointer);
}

}  // namespace kvgirasterimagewrapperstest
