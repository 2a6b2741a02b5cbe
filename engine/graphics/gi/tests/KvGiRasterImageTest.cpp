#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "KvError.h"
#include "KvGiRasterImage.h"

namespace kvgirasterimagetest {

namespace {

KvSmartPtr<KvGiRasterImageDesc> image(int32_t width, int32_t height,
                                      const std::vector<uint32_t>& colors) {
  const KvSmartPtr<KvGiRasterImageDesc> result = KvGiRasterImageDesc::createNew();
  result->setColorDepth(32);
  result->setSize(width, height);
  for (int32_t i = 0; i < width * height; ++i)
    result->setPixelColor(i % width, i / width, colors[size_t(i)]);
  return result;
}

KvResult raised(const std::function<void()>& f) {
  try {
    f();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

}  // namespace

TEST(KvGiRasterImage, ConversionAdjustsEachChannel) {
  struct Case {
    const char* what;
    int32_t brightness, contrast, fade;
    uint32_t background, in, out;
  };
  const Case cases[] = {
      {"neutral settings keep the colour", 50, 50, 0, 0xFFFFFF, 0x10C0FF, 0x10C0FF},
      {"full fade gives the background", 50, 50, 100, 0x203040, 0x10C0FF, 0x203040},
      {"half fade lies halfway", 50, 50, 50, 0x000000, 0x80FF00, 0x408000},
      {"no contrast gives mid grey", 50, 0, 0, 0, 0x10C0FF, 0x808080},
      {"full brightness lifts by half the range", 100, 50, 0, 0, 0x000010, 0x808090},
      {"channels stay within a byte", 100, 100, 0, 0, 0x40C0FF, 0x80FFFF},
  };
  for (const Case& c : cases) {
    const KvSmartPtr<KvGiRasterImageDesc> target = KvGiRasterImageDesc::createNew();
    target->setSize(1, 1);
    const KvSmartPtr<KvGiRasterImage> result = kvgiConvertRasterImage(
        *image(1, 1, {c.in}), target, c.brightness, c.contrast, c.fade, c.background);
    EXPECT_EQ(result->pixelColor(0, 0), c.out) << c.what;
  }
}

TEST(KvGiRasterImage, ConversionResamplesAndMapsToThePalette) {
  // 2x2 source drawn into 4x2: each source pixel covers two target pixels across.
  const KvSmartPtr<KvGiRasterImageDesc> target = KvGiRasterImageDesc::createNew();
  target->setColorDepth(8);
  target->setPalette({{0, 0, 0, 0}, {0, 0, 255, 0}, {255, 0, 0, 0}});
  target->setSize(4, 2);
  kvgiConvertRasterImage(*image(2, 2, {0xF00000, 0x000000, 0x0000F0, 0xF00000}), target, 50, 50, 0,
                         0);
  const std::vector<uint32_t> expected{1, 1, 0, 0, 2, 2, 1, 1};
  std::vector<uint32_t> indices;
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 4; ++x)
      indices.push_back(target->pixelValue(x, y));
  EXPECT_EQ(indices, expected);
  EXPECT_EQ(target->pixelColor(0, 1), 0x0000FFu);  // read back through the palette
}

TEST(KvGiRasterImage, PixelsOutsideTheImageAreRefused) {
  const KvSmartPtr<KvGiRasterImageDesc> img = image(2, 1, {1, 2});
  EXPECT_EQ(raised([&] { img->pixelColor(2, 0); }), eInvalidIndex);
  EXPECT_EQ(raised([&] { img->setPixelColor(0, -1, 0); }), eInvalidIndex);
  EXPECT_EQ(raised([&] { img->paletteEntry(0); }), eInvalidIndex);
  EXPECT_EQ(raised([&] { img->setSize(-1, 2); }), eInvalidInput);
}

TEST(KvGiRasterImage, ASizeTooLargeToHoldIsAnEngineErrorAndKeepsTheImage) {
  const KvSmartPtr<KvGiRasterImageDesc> img = image(2, 1, {1, 2});
  EXPECT_EQ(raised([&] { img->setSize(INT32_MAX, INT32_MAX); }), eOutOfMemory);
  EXPECT_EQ(img->pixelWidth(), 2);
  EXPECT_EQ(img->pixelHeight(), 1);
  EXPECT_EQ(img->pixelColor(1, 0), 2u);
}

TEST(KvGiRasterImage, PixelsPastAShrunkPaletteAreRefused) {
  const KvSmartPtr<KvGiRasterImageDesc> img = KvGiRasterImageDesc::createNew();
  img->setPalette({{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 0, 255, 0}});
  img->setSize(1, 1);
  img->setPixelColor(0, 0, 0xFF0000);
  ASSERT_EQ(img->pixelValue(0, 0), 2u);
  img->setPalette({{0, 0, 0, 0}});
  EXPECT_EQ(raised([&] { img->pixelColor(0, 0); }), eInvalidIndex);
}

}  // namespace kvgirasterimagetest
