// The raster processor: images converted into a description's size, depth and palette through
// the conversion extension it registers while loaded. Expected indices are those of the palette
// entries the source colours were chosen beside.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGiClasses.h"
#include "KvGiRasterImage.h"
#include "KvLargestAllocation.h"
#include "KvRasterProcessorModule.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

namespace kvrasterprocessortest {

namespace {

constexpr KvRxStaticModuleRecord kProcessorModules[] = {
    {kvgiRasterProcessorModuleName, &kvgiRasterProcessorEntry}, {nullptr, nullptr}};

// A runtime whose module table holds only the raster processor.
class RasterProcessorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool classes = (kvgiInstallClassRegistration(), true);
    (void)classes;
    kvrxSetStaticModuleTable(kProcessorModules);
    ASSERT_TRUE(kvrxStartRuntime(&system_));
  }
  void TearDown() override {
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  KvFakeSystemServices system_;
};

KvResult raisedBy(const std::function<void()>& f) {
  try {
    f();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

// A true-colour image of the colours, row after row.
KvSmartPtr<KvGiRasterImage> imageOf(int32_t width, const std::vector<uint32_t>& colours) {
  const KvSmartPtr<KvGiRasterImageBuffer> image = KvGiRasterImageBuffer::createNew();
  image->setColorDepth(32);
  const auto height = int32_t(colours.size()) / width;
  image->setSize(width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      image->setPixelColor(x, y, colours[size_t(y * width + x)]);
  return KvSmartPtr<KvGiRasterImage>(image.get());
}

// A description of the size and depth with the palette (0x00RRGGBB words, copied).
KvSmartPtr<KvGiRasterImageDesc> described(uint32_t width, uint32_t height, int32_t depth,
                                          const std::vector<uint32_t>& palette) {
  const KvSmartPtr<KvGiRasterImageDesc> target = KvGiRasterImageDesc::createObject();
  target->setPixelWidth(width);
  target->setPixelHeight(height);
  target->setBitDepth(depth);
  target->setRowAlignment(4);
  target->setPixelLayout(kvgiLayoutBGRA32);
  if (!palette.empty())
    target->setPalette(reinterpret_cast<const uint8_t*>(palette.data()),
                       uint32_t(4 * palette.size()), true);
  return target;
}

struct Converted {
  KvSmartPtr<KvGiRasterImageBuffer> image;
  std::vector<uint32_t> values;  // stored value of each pixel, row after row
};

Converted convert(const KvGiRasterImage& source, const KvGiRasterImage& target, double fade = 0.0,
                  uint32_t background = 0, bool monochrome = false, bool grayscale = false,
                  bool flipX = false, bool flipY = false) {
  Converted c;
  const KvSmartPtr<KvGiRasterImage> made = source.convertImage(
      false, 50.0, 50.0, fade, background, monochrome, grayscale, flipX, flipY, &target);
  c.image = KvSmartPtr<KvGiRasterImageBuffer>(dynamic_cast<KvGiRasterImageBuffer*>(made.get()));
  if (!c.image) return c;
  for (int32_t y = 0; y < int32_t(c.image->heightPixels()); ++y)
    for (int32_t x = 0; x < int32_t(c.image->widthPixels()); ++x)
      c.values.push_back(c.image->pixelValue(x, y));
  return c;
}

uint32_t rgbOfEntry(const KvGiRasterImageBuffer& image, int32_t index) {
  const KvGiPaletteEntry& e = image.paletteEntry(index);
  return uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue;
}

// Black, red, green, blue, white.
const std::vector<uint32_t> kFive = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

}  // namespace

// Each colour takes the entry it lies beside; the result has the description's size, depth and
// palette, and a colour met again takes the same entry.
TEST_F(RasterProcessorTest, ColoursTakeTheirNearestPaletteEntry) {
  const KvSmartPtr<KvGiRasterImage> source = imageOf(4, {0xF01010, 0x20E020, 0x101010, 0xEEEEEE,  //
                                                         0x1010F0, 0xF01010, 0x303030, 0xE0E0C0});
  const Converted c = convert(*source, *described(4, 2, 8, kFive));
  ASSERT_TRUE(c.image);
  EXPECT_EQ(c.image->bitDepth(), 8);
  EXPECT_EQ(c.image->widthPixels(), 4u);
  EXPECT_EQ(c.image->heightPixels(), 2u);
  ASSERT_EQ(c.image->paletteCount(), 5);
  for (int32_t i = 0; i < 5; ++i)
    EXPECT_EQ(rgbOfEntry(*c.image, i), kFive[size_t(i)]) << i;
  EXPECT_EQ(c.values, (std::vector<uint32_t>{1, 2, 0, 4, 3, 1, 0, 4}));
}

// Mirroring, grey levels, black and white at half level, and a full fade to the background.
TEST_F(RasterProcessorTest, FlipsGreysMonochromeAndFadeChangeWhatIsMatched) {
  // Two rows: red, then dark grey; then blue, then light grey.
  const KvSmartPtr<KvGiRasterImage> source = imageOf(2, {0xFF0000, 0x404040, 0x0000FF, 0xC0C0C0});
  const KvSmartPtr<KvGiRasterImageDesc> target = described(2, 2, 8, kFive);
  const struct {
    const char* name;
    double fade;
    uint32_t background;
    bool monochrome, grayscale, flipX, flipY;
    std::vector<uint32_t> expected;
  } cases[] = {
      {"as it is", 0, 0, false, false, false, false, {1, 0, 3, 4}},
      {"flipped across", 0, 0, false, false, true, false, {0, 1, 4, 3}},
      {"flipped down", 0, 0, false, false, false, true, {3, 4, 1, 0}},
      {"both", 0, 0, false, false, true, true, {4, 3, 0, 1}},
      // Luma of pure red is 76 and of pure blue 29: both nearer black than white.
      {"grey", 0, 0, false, true, false, false, {0, 0, 0, 4}},
      // At half level red (76), dark grey (64) and blue (29) turn black, light grey white.
      {"black and white", 0, 0, true, false, false, false, {0, 0, 0, 4}},
      {"faded to green", 100, 0x00FF00, false, false, false, false, {2, 2, 2, 2}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const Converted c = convert(*source, *target, k.fade, k.background, k.monochrome, k.grayscale,
                                k.flipX, k.flipY);
    ASSERT_TRUE(c.image);
    EXPECT_EQ(c.values, k.expected);
  }
}

// A palette longer than the depth can index is cut to it; a depth without one takes an even
// grey ramp; 1-bit rows pack eight pixels a byte from the high bit.
TEST_F(RasterProcessorTest, PalettesAreCutToTheDepthOrMadeAsAGreyRamp) {
  std::vector<uint32_t> many;
  for (uint32_t i = 0; i < 40; ++i)
    many.push_back(i * 0x060606);
  const KvSmartPtr<KvGiRasterImage> one = imageOf(1, {0x000000});
  EXPECT_EQ(convert(*one, *described(1, 1, 4, many)).image->paletteCount(), 16);

  const Converted ramp =
      convert(*imageOf(4, {0x000000, 0x505050, 0xB0B0B0, 0xFFFFFF}), *described(4, 1, 2, {}));
  ASSERT_TRUE(ramp.image);
  ASSERT_EQ(ramp.image->paletteCount(), 4);
  const uint32_t levels[4] = {0, 85, 170, 255};
  for (int32_t i = 0; i < 4; ++i)
    EXPECT_EQ(rgbOfEntry(*ramp.image, i), levels[i] * 0x010101u) << i;
  EXPECT_EQ(ramp.values, (std::vector<uint32_t>{0, 1, 2, 3}));

  // Nine pixels: white, black, white, white, black, black, black, white | white.
  const Converted bits =
      convert(*imageOf(9, {0xFFFFFF, 0, 0xFFFFFF, 0xFFFFFF, 0, 0, 0, 0xFFFFFF, 0xFFFFFF}),
              *described(9, 1, 1, {0x000000, 0xFFFFFF}));
  ASSERT_TRUE(bits.image);
  ASSERT_GE(bits.image->rowByteSize(), 2u);
  std::vector<uint8_t> row(bits.image->rowByteSize());
  bits.image->copyRows(row.data(), 0, 1);
  EXPECT_EQ(row[0], 0b10110001);
  EXPECT_EQ(row[1] & 0x80, 0x80);
}

// A true-colour description keeps the colours; a larger one samples the nearest source pixel.
TEST_F(RasterProcessorTest, TrueColourTargetsKeepTheColoursAtTheirSize) {
  const KvSmartPtr<KvGiRasterImage> source = imageOf(2, {0x123456, 0xABCDEF, 0x010203, 0xFEDCBA});
  const Converted same = convert(*source, *described(2, 2, 24, {}));
  ASSERT_TRUE(same.image);
  EXPECT_EQ(same.image->bitDepth(), 24);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 2; ++x)
      EXPECT_EQ(same.image->pixelColor(x, y), source->pixelColor(x, y));
  const Converted twice = convert(*source, *described(4, 4, 32, {}));
  ASSERT_TRUE(twice.image);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x)
      EXPECT_EQ(twice.image->pixelColor(x, y), source->pixelColor(x / 2, y / 2)) << x << "," << y;
}

// No pixels, too many pixels, a depth no image holds and no description are refused, the first
// two before any pixel memory is taken.
TEST_F(RasterProcessorTest, EmptyOversizedAndUnknownTargetsAreRefused) {
  const KvSmartPtr<KvGiRasterImage> source = imageOf(1, {0xFFFFFF});
  const auto attempt = [&](const KvGiRasterImage* target) {
    return raisedBy([&] {
      source->convertImage(false, 50.0, 50.0, 0.0, 0, false, false, false, false, target);
    });
  };
  EXPECT_EQ(attempt(described(0, 5, 8, kFive).get()), eInvalidInput);
  EXPECT_EQ(attempt(described(5, 0, 8, kFive).get()), eInvalidInput);
  EXPECT_EQ(attempt(described(4, 4, 5, kFive).get()), eInvalidInput);
  EXPECT_EQ(attempt(nullptr), eNullPtr);
  if (!KvLargestAllocation::available()) GTEST_SKIP() << "allocations cannot be watched here";
  const KvLargestAllocation watch;
  EXPECT_EQ(attempt(described(100000, 100000, 8, kFive).get()), eOutOfMemory);
  EXPECT_EQ(attempt(described(0x7FFFFFFF, 1, 24, {}).get()), eOutOfMemory);
  EXPECT_LT(watch.bytes(), size_t(1) << 20);
}

// The conversion exists while the module is loaded; a conversion registered before it comes back
// when it unloads.
TEST_F(RasterProcessorTest, TheModuleRegistersTheConversionWhileLoaded) {
  const KvSmartPtr<KvGiRasterImage> source = imageOf(1, {0xFFFFFF});
  const KvSmartPtr<KvGiRasterImageDesc> target = described(1, 1, 8, kFive);
  const KvRxClass* extension = KvRasterConvertPE::staticClass();
  KvRxClass* images = KvGiRasterImage::staticClass();
  ASSERT_TRUE(extension && images);
  KvStaticRxObject<KvRasterProcessorConvert> earlier;
  images->addExtension(extension, &earlier);
  KvRxDynamicLinker* linker = kvrxDynamicLinker();
  ASSERT_TRUE(linker->openModule(KvString(kvgiRasterProcessorModuleName), false));
  EXPECT_NE(images->getExtension(extension).get(), &earlier);
  EXPECT_EQ(convert(*source, *target).values, (std::vector<uint32_t>{4}));
  EXPECT_TRUE(linker->closeModule(KvString(kvgiRasterProcessorModuleName)));
  EXPECT_EQ(images->getExtension(extension).get(), &earlier);
  images->removeExtension(extension);
  EXPECT_FALSE(images->getExtension(extension));
  // Loaded by the conversion itself, as the bitmap device's pictures ask for it.
  EXPECT_EQ(convert(*source, *target).values, (std::vector<uint32_t>{4}));
  EXPECT_TRUE(images->getExtension(extension));
  EXPECT_TRUE(linker->closeModule(KvString(kvgiRasterProcessorModuleName)));
  EXPECT_FALSE(images->getExtension(extension));
}

}  // namespace kvrasterprocessortest
