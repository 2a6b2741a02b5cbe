#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "KvError.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiRasterImage.h"
#include "KvGiRasterImageWrappers.h"

namespace kvgirasterimagetest {

namespace {

KvSmartPtr<KvGiRasterImageBuffer> image(int32_t width, int32_t height,
                                      const std::vector<uint32_t>& colors) {
  const KvSmartPtr<KvGiRasterImageBuffer> result = KvGiRasterImageBuffer::createNew();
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
    const KvSmartPtr<KvGiRasterImageBuffer> target = KvGiRasterImageBuffer::createNew();
    target->setSize(1, 1);
    const KvSmartPtr<KvGiRasterImage> result = kvgiConvertRasterImage(
        *image(1, 1, {c.in}), target, c.brightness, c.contrast, c.fade, c.background);
    EXPECT_EQ(result->pixelColor(0, 0), c.out) << c.what;
  }
}

TEST(KvGiRasterImage, ConversionResamplesAndMapsToThePalette) {
  // 2x2 source drawn into 4x2: each source pixel covers two target pixels across.
  const KvSmartPtr<KvGiRasterImageBuffer> target = KvGiRasterImageBuffer::createNew();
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
  const KvSmartPtr<KvGiRasterImageBuffer> img = image(2, 1, {1, 2});
  EXPECT_EQ(raised([&] { img->pixelColor(2, 0); }), eInvalidIndex);
  EXPECT_EQ(raised([&] { img->setPixelColor(0, -1, 0); }), eInvalidIndex);
  EXPECT_EQ(raised([&] { img->paletteEntry(0); }), eInvalidIndex);
  EXPECT_EQ(raised([&] { img->setSize(-1, 2); }), eInvalidInput);
}

TEST(KvGiRasterImage, ASizeTooLargeToHoldIsAnEngineErrorAndKeepsTheImage) {
  const KvSmartPtr<KvGiRasterImageBuffer> img = image(2, 1, {1, 2});
  EXPECT_EQ(raised([&] { img->setSize(INT32_MAX, INT32_MAX); }), eOutOfMemory);
  EXPECT_EQ(img->widthPixels(), 2);
  EXPECT_EQ(img->heightPixels(), 1);
  EXPECT_EQ(img->pixelColor(1, 0), 2u);
}

TEST(KvGiRasterImage, PixelsPastAShrunkPaletteAreRefused) {
  const KvSmartPtr<KvGiRasterImageBuffer> img = KvGiRasterImageBuffer::createNew();
  img->setColorDepth(8);
  img->setPalette({{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 0, 255, 0}});
  img->setSize(1, 1);
  img->setPixelColor(0, 0, 0xFF0000);
  ASSERT_EQ(img->pixelValue(0, 0), 2u);
  img->setPalette({{0, 0, 0, 0}});
  EXPECT_EQ(raised([&] { img->pixelColor(0, 0); }), eInvalidIndex);
}

namespace {

// The layout a test gives a description, byte by byte.
KvGiPixelLayout layout(uint8_t ro, uint8_t rb, uint8_t go, uint8_t gb, uint8_t bo, uint8_t bb,
                       uint8_t ao, uint8_t ab, uint8_t bpp) {
  KvGiPixelLayout l;
  l.redOffset = ro, l.redBits = rb, l.greenOffset = go, l.greenBits = gb;
  l.blueOffset = bo, l.blueBits = bb, l.alphaOffset = ao, l.alphaBits = ab, l.bitsPerPixel = bpp;
  return l;
}

}  // namespace

TEST(KvGiRasterImage, ADescriptionOfABgraImageHasItsPropertiesAndNoRows) {
  const uint32_t pixels[6] = {0x11223344, 0x55667788, 0, 0, 0, 0xFFFFFFFF};
  const KvGiPixelBlockBGRA32 block{pixels, 3, 2};
  const KvSmartPtr<KvGiRasterImage> bgra = KvGiRasterImageBGRA32::create(&block, 2);
  const KvSmartPtr<KvGiRasterImageDesc> d = KvGiRasterImageDesc::createFrom(*bgra);
  EXPECT_EQ(d->widthPixels(), 3u);
  EXPECT_EQ(d->heightPixels(), 2u);
  EXPECT_EQ(d->bitDepth(), 32);
  EXPECT_EQ(d->rowAlignment(), 4);
  EXPECT_EQ(d->pixelLayout(), layout(16, 8, 8, 8, 0, 8, 24, 8, 32));
  EXPECT_EQ(d->originKind(), 11);
  EXPECT_EQ(d->alphaMode(), 2);
  EXPECT_EQ(d->paletteByteSize(), 0u);
  EXPECT_EQ(d->paletteCount(), 0);
  EXPECT_EQ(d->rowByteSize(), 0u);
  EXPECT_EQ(d->rowData(), nullptr);
  uint8_t row[12];
  EXPECT_EQ(raised([&] { d->copyRows(row, 0, 1); }), eNotApplicable);
  EXPECT_EQ(raised([&] { d->assignFrom(bgra.get()); }), eNotApplicable);
  EXPECT_EQ(raised([&] { bgra->assignFrom(d.get()); }), eNotApplicable);
}

TEST(KvGiRasterImage, ANewDescriptionIsEmptyAndACopiedOneHoldsItsOwnPalette) {
  const KvSmartPtr<KvGiRasterImageDesc> fresh = KvGiRasterImageDesc::createObject();
  double x = 9.0, y = 9.0;
  EXPECT_EQ(fresh->unitResolution(x, y), 0);
  EXPECT_EQ(x, 0.0);
  EXPECT_EQ(y, 0.0);
  EXPECT_EQ(fresh->widthPixels(), 0u);
  EXPECT_EQ(fresh->heightPixels(), 0u);
  EXPECT_EQ(fresh->bitDepth(), 0);
  EXPECT_EQ(fresh->rowAlignment(), 1);
  EXPECT_EQ(fresh->pixelLayout(), KvGiPixelLayout{});
  EXPECT_EQ(fresh->paletteByteSize(), 0u);
  EXPECT_EQ(fresh->transparentIndex(), -1);
  EXPECT_EQ(fresh->originKind(), -1);
  EXPECT_EQ(fresh->alphaMode(), -1);
  EXPECT_TRUE(fresh->originFileName().isEmpty());
  EXPECT_EQ(fresh->imageFlags(), 0);

  // A description of a described image: every property, and a palette of its own.
  std::vector<uint8_t> palette = {1, 2, 3, 4, 5, 6, 7, 8};
  fresh->setPixelWidth(5);
  fresh->setPixelHeight(7);
  fresh->setBitDepth(1);
  fresh->setRowAlignment(2);
  fresh->setPixelLayout(layout(16, 8, 8, 8, 0, 8, 24, 8, 32));
  fresh->setResolution(3, 11.5, 12.5);
  fresh->setPalette(palette.data(), 8, false);
  fresh->assignOriginKind(4);
  fresh->assignOriginFileName(KvString(u"f.bmp"));
  fresh->assignAlphaMode(1);
  const KvSmartPtr<KvGiRasterImageDesc> d = KvGiRasterImageDesc::createFrom(*fresh);
  EXPECT_EQ(d->widthPixels(), 5u);
  EXPECT_EQ(d->heightPixels(), 7u);
  EXPECT_EQ(d->bitDepth(), 1);
  EXPECT_EQ(d->rowAlignment(), 2);
  EXPECT_EQ(d->unitResolution(x, y), 3);
  EXPECT_EQ(x, 11.5);
  EXPECT_EQ(y, 12.5);
  EXPECT_EQ(d->originKind(), 4);
  EXPECT_EQ(d->originFileName(), KvString(u"f.bmp"));
  EXPECT_EQ(d->alphaMode(), 1);
  EXPECT_TRUE(d->holdsPaletteCopy());
  EXPECT_EQ(d->paletteByteSize(), 8u);
  const uint32_t before = d->paletteColor(1);
  palette[4] = 0xEE;
  EXPECT_EQ(d->paletteColor(1), before) << "the caller's bytes are not used";
  EXPECT_NE(fresh->paletteColor(1), before);
}

TEST(KvGiRasterImage, BgraImagesAnswerFromTheirBlock) {
  uint32_t pixels[4] = {0x80FF0000, 0xFF00FF00, 0x000000FF, 0x12345678};
  KvGiPixelBlockBGRA32 block{pixels, 2, 2};
  const KvSmartPtr<KvGiRasterImage> plain = KvGiRasterImageBGRA32::create(&block, 0);
  const KvSmartPtr<KvGiRasterImage> held = KvGiRasterImageBGRA32Holder::create(block, 2);
  for (const KvGiRasterImage* image : {plain.get(), held.get()}) {
    EXPECT_EQ(image->widthPixels(), 2u);
    EXPECT_EQ(image->bitDepth(), 32);
    EXPECT_EQ(image->paletteCount(), 0);
    EXPECT_EQ(image->paletteColor(5), 0xFF000000u);
    EXPECT_EQ(image->transparentIndex(), -1);
    EXPECT_EQ(image->rowByteSize(), 8u);
    EXPECT_EQ(image->rowAlignment(), 4);
    EXPECT_EQ(image->originKind(), 11);
    EXPECT_TRUE(image->originFileName().isEmpty());
    EXPECT_EQ(image->rowData(), reinterpret_cast<const uint8_t*>(pixels));
    uint8_t rows[16];
    image->copyRows(rows, 1, 1);
    EXPECT_EQ(std::memcmp(rows, pixels + 2, 8), 0);
    EXPECT_EQ(raised([&] { image->copyRows(rows, 1, 2); }), eInvalidIndex);
    // Blue in the low byte of the word: 0x80FF0000 is red.
    EXPECT_EQ(image->pixelColor(0, 0), 0xFF0000u);
    EXPECT_EQ(image->pixelColor(0, 1), 0x0000FFu);
    EXPECT_EQ(dynamic_cast<const KvGiRasterImageParam*>(image)->settableParams(), 0x2u);
  }
  EXPECT_EQ(plain->alphaMode(), 0);
  EXPECT_EQ(held->alphaMode(), 2);
  auto* param = dynamic_cast<KvGiRasterImageParam*>(plain.get());
  param->assignOriginKind(3);
  param->assignOriginFileName(KvString(u"x.png"));
  param->assignAlphaMode(7);
  EXPECT_EQ(plain->originKind(), 11) << "the origin kind is not settable";
  EXPECT_TRUE(plain->originFileName().isEmpty());
  EXPECT_EQ(plain->alphaMode(), 7);
  // The holder keeps its own copy of the block record; the plain image follows the caller's.
  block.width = 1;
  EXPECT_EQ(plain->widthPixels(), 1u);
  EXPECT_EQ(held->widthPixels(), 2u);
  const KvRxObjectPtr duplicate = held->duplicate();
  const auto* copy = dynamic_cast<const KvGiRasterImageBGRA32Holder*>(duplicate.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->widthPixels(), 2u);
  EXPECT_EQ(copy->rowData(), held->rowData());
}

TEST(KvGiRasterImage, PaletteColoursComeFromTheLayoutOfTheEntries) {
  // Four BGRA entries: 256 colours come from a 1024-byte palette the same way.
  std::vector<uint8_t> palette(1024);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = uint8_t(i * 7 + 1);
  const KvSmartPtr<KvGiRasterImageDesc> d = KvGiRasterImageDesc::createObject();
  d->setPixelLayout(layout(16, 8, 8, 8, 0, 8, 24, 8, 32));
  d->setPalette(palette.data(), uint32_t(palette.size()), false);
  EXPECT_FALSE(d->holdsPaletteCopy());
  ASSERT_EQ(d->paletteCount(), 256);
  for (int32_t i : {0, 1, 128, 255}) {
    const uint8_t* e = &palette[size_t(i) * 4];
    const uint32_t want = uint32_t(e[2]) | uint32_t(e[1]) << 8 | uint32_t(e[0]) << 16 |
                          uint32_t(e[3]) << 24;
    EXPECT_EQ(d->paletteColor(i), want) << i;
  }
  EXPECT_EQ(raised([&] { d->paletteColor(256); }), eInvalidIndex);
  EXPECT_EQ(raised([&] { d->paletteColor(-1); }), eInvalidIndex);
  // Channels of fewer bits: a 16-bit entry 0x7C1F holds red 31, green 0, blue 31 in 5-5-5.
  const uint8_t small[4] = {0x1F, 0x7C, 0xE0, 0x03};
  d->setPixelLayout(layout(10, 5, 5, 5, 0, 5, 0, 0, 16));
  d->setPalette(small, 4, true);
  EXPECT_TRUE(d->holdsPaletteCopy());
  ASSERT_EQ(d->paletteCount(), 2);
  EXPECT_EQ(d->paletteColor(0), 31u | 0u << 8 | 31u << 16);
  EXPECT_EQ(d->paletteColor(1), 0u | 31u << 8 | 0u << 16);
  d->setPixelLayout(layout(0, 0, 0, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(d->paletteCount(), 0) << "no bits per entry";
  EXPECT_EQ(raised([&] { d->setPalette(small, 3, true); }), eInvalidInput);
  // A duplicate copies a private palette again and shares a borrowed one.
  d->setPixelLayout(layout(16, 8, 8, 8, 0, 8, 24, 8, 32));
  const KvRxObjectPtr copied = d->duplicate();
  const auto* copy = dynamic_cast<const KvGiRasterImageDesc*>(copied.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->holdsPaletteCopy());
  EXPECT_EQ(copy->paletteColor(0), d->paletteColor(0));
  d->setPalette(palette.data(), 8, false);
  const KvRxObjectPtr sharedCopy = d->duplicate();
  const auto* shared = dynamic_cast<const KvGiRasterImageDesc*>(sharedCopy.get());
  ASSERT_NE(shared, nullptr);
  EXPECT_FALSE(shared->holdsPaletteCopy());
  palette[0] = 0xAB;
  EXPECT_EQ(shared->paletteColor(0) >> 16 & 0xFF, 0xABu) << "still the caller's bytes";
}

TEST(KvGiRasterImage, RowSizes) {
  struct Case {
    uint32_t width;
    int32_t depth, alignment;
    uint32_t rowSize, dibRowSize;
  } cases[] = {
      {3, 24, 4, 12, 12}, {5, 1, 1, 1, 4}, {0, 32, 4, 0, 0}, {9, 1, 2, 2, 4},
      {1, 8, 1, 1, 4},    {7, 4, 8, 8, 4}, {100, 32, 1, 400, 400},
  };
  for (const Case& c : cases) {
    const KvSmartPtr<KvGiRasterImageDesc> d = KvGiRasterImageDesc::createObject();
    d->setPixelWidth(c.width);
    d->setBitDepth(c.depth);
    d->setRowAlignment(c.alignment);
    // The description itself answers 0: the interface's default computes the size.
    EXPECT_EQ(d->KvGiRasterImage::rowByteSize(), c.rowSize) << c.width << " " << c.depth;
    EXPECT_EQ(kvgiDibRowSize(c.width, uint32_t(c.depth)), c.dibRowSize) << c.width;
  }
  EXPECT_EQ(raised([] { kvgiDibRowSize(0xFFFFFFFF, 32); }), eInvalidInput);
  EXPECT_EQ(kvgiDibRowSize(5, 0), 0u);
}

TEST(KvGiRasterImage, HeldPixelsArePackedIntoTheirDepthAndReadBack) {
  // Three pixels of a palette of four: indices 1, 3, 2.
  const std::vector<KvGiPaletteEntry> palette = {
      {0, 0, 0, 0}, {0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}};
  const uint32_t colours[3] = {0xFF0000, 0x0000FF, 0x00FF00};
  struct Case {
    int32_t depth;
    bool palette;
    std::vector<uint8_t> row;
  } cases[] = {
      {1, true, {0xC0, 0, 0, 0}},  // indices kept to their lowest bit: 1, 1, 0
      {2, true, {0x78, 0, 0, 0}},
      {4, true, {0x13, 0x20, 0, 0}},
      {8, true, {1, 3, 2, 0}},
      {24, false, {0, 0, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0}},
      {32, false, {0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0, 0xFF, 0, 0xFF}},
      {16, false, {0x00, 0xF8, 0x1F, 0x00, 0xE0, 0x07, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    const KvSmartPtr<KvGiRasterImageBuffer> b = KvGiRasterImageBuffer::createNew();
    b->setColorDepth(c.depth);
    if (c.palette) b->setPalette(palette);
    b->setSize(3, 2);
    for (int32_t x = 0; x < 3; ++x) b->setPixelColor(x, 1, colours[x]);
    ASSERT_EQ(b->rowByteSize(), uint32_t(c.row.size()));
    std::vector<uint8_t> rows(2 * c.row.size(), 0xEE);
    b->copyRows(rows.data(), 0, 2);
    EXPECT_EQ(std::vector<uint8_t>(rows.begin() + ptrdiff_t(c.row.size()), rows.end()), c.row);
    if (c.palette)
      EXPECT_EQ(std::vector<uint8_t>(rows.begin(), rows.begin() + ptrdiff_t(c.row.size())),
                std::vector<uint8_t>(c.row.size(), 0)) << "first row: index 0";
    // Read back through the rows, the colours are the ones stored (to the depth's precision).
    if (c.depth >= 2) {
      KvGiRasterRowReader reader(*b);
      for (uint32_t x = 0; x < 3; ++x) EXPECT_EQ(reader.colorAt(x, 1), colours[x]) << x;
    }
  }
}

TEST(KvGiRasterImage, OriginsAreSetWhereTheyCanBeAndWrappedElsewhere) {
  const KvSmartPtr<KvGiRasterImageDesc> d = KvGiRasterImageDesc::createObject();
  EXPECT_EQ(d->settableParams(), 0x7u);
  const KvString name(u"C:/images/a.png");
  KvSmartPtr<KvGiRasterImage> same = d->withOrigin(-1, nullptr);
  EXPECT_EQ(same.get(), d.get()) << "already from there";
  KvSmartPtr<KvGiRasterImage> named = d->withOrigin(4, &name);
  EXPECT_EQ(named.get(), d.get()) << "the description itself is told";
  EXPECT_EQ(d->originKind(), 4);
  EXPECT_EQ(d->originFileName(), name);

  const uint32_t pixel = 0;
  const KvGiPixelBlockBGRA32 block{&pixel, 1, 1};
  const KvSmartPtr<KvGiRasterImage> bgra = KvGiRasterImageBGRA32::create(&block, 2);
  EXPECT_EQ(bgra->withOrigin(11, nullptr).get(), bgra.get());
  const KvSmartPtr<KvGiRasterImage> source = bgra->withOrigin(5, nullptr);
  ASSERT_NE(source.get(), bgra.get());
  EXPECT_EQ(source->originKind(), 5);
  EXPECT_EQ(bgra->originKind(), 11);
  auto* wrapper = dynamic_cast<KvGiRasterImageParam*>(source.get());
  ASSERT_NE(wrapper, nullptr);
  EXPECT_EQ(wrapper->settableParams(), 0x3u);
  wrapper->assignOriginKind(6);
  EXPECT_EQ(source->originKind(), 6);
  EXPECT_EQ(bgra->originKind(), 11);
  const KvSmartPtr<KvGiRasterImage> withName = bgra->withOrigin(5, &name);
  EXPECT_EQ(withName->originKind(), 5);
  EXPECT_EQ(withName->originFileName(), name);
  EXPECT_EQ(dynamic_cast<KvGiRasterImageParam*>(withName.get())->settableParams(), 0x7u);
  EXPECT_EQ(withName->pixelColor(0, 0), 0u) << "the pixels are the wrapped image's";
  // A source wrapper takes a new kind itself, but not a file name (settable 0x3): asked for one,
  // it is wrapped again, and keeps its own kind.
  EXPECT_EQ(source->withOrigin(8, nullptr).get(), source.get());
  EXPECT_EQ(source->originKind(), 8);
  const KvSmartPtr<KvGiRasterImage> renamed = source->withOrigin(9, &name);
  ASSERT_NE(renamed.get(), source.get());
  EXPECT_EQ(renamed->originKind(), 9);
  EXPECT_EQ(renamed->originFileName(), name);
  EXPECT_EQ(source->originKind(), 8);
}

TEST(KvGiRasterImage, ConversionWithoutTheRasterProcessorIsNotThatKindOfClass) {
  kvgi_pipeline_test::Runtime runtime;
  ASSERT_TRUE(runtime.started());
  const uint32_t pixel = 0;
  const KvGiPixelBlockBGRA32 block{&pixel, 1, 1};
  const KvSmartPtr<KvGiRasterImage> bgra = KvGiRasterImageBGRA32::create(&block, 2);
  EXPECT_EQ(raised([&] {
              bgra->convertImage(false, 50.0, 50.0, 0.0, 0, false, false, false, false, nullptr);
            }),
            eNotThatKindOfClass);
}

}  // namespace kvgirasterimagetest
