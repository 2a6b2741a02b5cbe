#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <typeinfo>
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

// 0x00RRGGBB as a palette colour gives it: red in the low byte.
uint32_t asPaletteColour(uint32_t rgb) {
  return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
}

// A 1-bit image of 8 x 2 pixels whose first row alternates entry 0 and entry 1.
KvSmartPtr<KvGiRasterImageBuffer> twoColourImage(uint32_t first, uint32_t second) {
  KvSmartPtr<KvGiRasterImageBuffer> image = KvGiRasterImageBuffer::createNew();
  image->setColorDepth(1);
  image->setPalette({entry(first), entry(second)});
  image->setSize(8, 2);
  for (int32_t x = 0; x < 8; x += 2)
    image->setPixelColor(x + 1, 0, second);
  return image;
}

// A true-colour image whose pixel (x, y) has the colour 0x00YYXX.
KvSmartPtr<KvGiRasterImageBuffer> numberedImage(int32_t width, int32_t height) {
  KvSmartPtr<KvGiRasterImageBuffer> image = KvGiRasterImageBuffer::createNew();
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
    opaque->setUp(image.get(), asPaletteColour(kRed), asPaletteColour(kBlue), false);
    EXPECT_EQ(opaque->transparentIndex(), -1);
    EXPECT_EQ(opaque->paletteCount(), 2);
    EXPECT_EQ(opaque->paletteColor(0), asPaletteColour(c.out0));
    EXPECT_EQ(opaque->paletteColor(1), asPaletteColour(c.out1));
    // The palette bytes read blue, green, red, 0 for each entry.
    ASSERT_EQ(opaque->paletteByteSize(), 8u);
    uint8_t bytes[8];
    opaque->copyPalette(bytes);
    const uint32_t outs[2] = {c.out0, c.out1};
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(bytes[4 * i], uint8_t(outs[i])) << i;
      EXPECT_EQ(bytes[4 * i + 1], uint8_t(outs[i] >> 8)) << i;
      EXPECT_EQ(bytes[4 * i + 2], uint8_t(outs[i] >> 16)) << i;
      EXPECT_EQ(bytes[4 * i + 3], 0) << i;
    }

    const auto clear = KvGiBitonalRasterTransformer::createObject();
    clear->setUp(image.get(), asPaletteColour(kRed), asPaletteColour(kBlue), true);
    EXPECT_EQ(clear->transparentIndex(), c.transparent);
    // The size and depth stay the wrapped image's.
    EXPECT_EQ(clear->widthPixels(), 8u);
    EXPECT_EQ(clear->bitDepth(), 1);
  }
}

TEST(KvGiRasterImageWrappers, BitonalPixelsTakeTheColourOfTheirEntry) {
  const auto image = twoColourImage(kWhite, kBlack);
  const auto bitonal = KvGiBitonalRasterTransformer::createObject();
  bitonal->setUp(image.get(), asPaletteColour(kRed), asPaletteColour(kBlue), false);
  // The 1-bit indices are the wrapped image's; their colours are the transformer's.
  EXPECT_EQ(bitonal->pixelColor(0, 0), kBlue);
  EXPECT_EQ(bitonal->pixelColor(1, 0), kRed);
  EXPECT_EQ(bitonal->pixelColor(1, 1), kBlue);
  const KvGiPixelLayout format = bitonal->pixelLayout();
  EXPECT_EQ(format.redOffset, 16);
  EXPECT_EQ(format.alphaOffset, 24);
  EXPECT_EQ(format.bitsPerPixel, 32);
  EXPECT_EQ(errorRaisedBy([&] { bitonal->paletteColor(2); }), eInvalidIndex);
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
    EXPECT_EQ(crop->widthPixels(), c.outWidth);
    EXPECT_EQ(crop->heightPixels(), c.outHeight);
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
  EXPECT_EQ(wrapper->widthPixels(), 8u);
  EXPECT_EQ(wrapper->heightPixels(), 2u);
  EXPECT_EQ(wrapper->paletteCount(), 2);
  EXPECT_EQ(wrapper->paletteColor(1), asPaletteColour(kBlack));
  EXPECT_EQ(wrapper->pixelColor(1, 0), kBlack);
  EXPECT_EQ(wrapper->settableParams(), image->settableParams());
  const auto crop = KvGiRasterImageCropWrapper::create(image.get(), 1, 0, 3, 1);
  EXPECT_EQ(crop->paletteColor(0), asPaletteColour(kWhite));
  EXPECT_EQ(crop->bitDepth(), 1);
  EXPECT_EQ(errorRaisedBy([] { KvGiRasterImageCropWrapper::create(nullptr, 0, 0, 1, 1); }),
            eNullObjectPointer);
}

// Crops of a 1-bit image start each row at the most significant bit of its first byte, taking
// the bits that follow from the next source byte.
// Rows packed without padding, so that a crop's last pixels may lie one byte further on.
class TightImage : public KvGiRasterImageBuffer {
 public:
  int32_t rowAlignment() const override { return alignment; }
  int32_t alignment = 4;
};

TEST(KvGiRasterImageWrappers, CropsOfPackedRowsShiftTheirBits) {
  for (int32_t alignment : {4, 1}) {
  SCOPED_TRACE(alignment);
  const KvSmartPtr<TightImage> image = KvRxObjectImpl<TightImage>::createObject();
  image->alignment = alignment;
  image->setColorDepth(1);
  image->setPalette({entry(kWhite), entry(kBlack)});
  image->setSize(24, 3);
  // A pattern no shift maps onto itself: pixel (x, y) is black when (x * 5 + y) % 7 < 3.
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 24; ++x)
      if ((x * 5 + y) % 7 < 3) image->setPixelColor(x, y, kBlack);
  struct Case {
    uint32_t x, y, width, height;
  } cases[] = {{3, 0, 10, 3}, {8, 1, 16, 2}, {0, 0, 24, 3}, {7, 2, 17, 1}, {1, 0, 5, 1},
               {3, 0, 8, 3},  {11, 1, 13, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    const auto crop = KvGiRasterImageCropWrapper::create(image.get(), c.x, c.y, c.width, c.height);
    const uint32_t rowSize = crop->rowByteSize();
    EXPECT_EQ(rowSize, ((c.width + 7) / 8 + uint32_t(alignment) - 1) / uint32_t(alignment) *
                           uint32_t(alignment));
    std::vector<uint8_t> rows(size_t(rowSize) * c.height, 0xEE);
    crop->copyRows(rows.data(), 0, c.height);
    for (uint32_t y = 0; y < c.height; ++y)
      for (uint32_t x = 0; x < c.width; ++x) {
        const bool bit = rows[size_t(y) * rowSize + x / 8] >> (7 - x % 8) & 1;
        ASSERT_EQ(bit, image->pixelValue(int32_t(c.x + x), int32_t(c.y + y)) == 1) << x << " " << y;
      }
    // Whole-image crops hand out the wrapped image's rows; others have none in memory.
    EXPECT_EQ(crop->rowData(), c.x == 0 && c.width == 24 && c.height == 3 ? image->rowData() : nullptr);
  }
  const auto empty = KvGiRasterImageCropWrapper::create(image.get(), 24, 0, 5, 1);
  EXPECT_EQ(empty->widthPixels(), 0u);
  uint8_t untouched[4] = {1, 2, 3, 4};
  empty->copyRows(untouched, 0, 1);
  EXPECT_EQ(untouched[0], 1);
  EXPECT_EQ(untouched[3], 4);
  }
}

TEST(KvGiRasterImageWrappers, CropsOfBgraImagesShareTheirRowsWhenWhole) {
  const uint32_t pixels[6] = {1, 2, 3, 4, 5, 6};
  const KvGiPixelBlockBGRA32 block{pixels, 3, 2};
  const KvSmartPtr<KvGiRasterImage> bgra = KvGiRasterImageBGRA32::create(&block, 2);
  const KvSmartPtr<KvGiRasterImage> whole = bgra->cropTo(0, 0, 3, 2);
  EXPECT_EQ(whole->rowData(), bgra->rowData());
  const KvSmartPtr<KvGiRasterImage> part = bgra->cropTo(1, 1, 5, 5);
  EXPECT_EQ(part->rowData(), nullptr);
  EXPECT_EQ(part->widthPixels(), 2u);
  EXPECT_EQ(part->heightPixels(), 1u);
  uint32_t row[2] = {};
  part->copyRows(reinterpret_cast<uint8_t*>(row), 0, 1);
  EXPECT_EQ(row[0], 5u);
  EXPECT_EQ(row[1], 6u);
}

namespace {

// Not a raster image at all.
class NotAnImage : public KvRxObject {};

// A description whose copies are something else.
class DuplicatesAsNoImage : public KvGiRasterImageDesc {
 public:
  KvRxObjectPtr duplicate() const override {
    return KvRxObjectPtr(KvRxObjectImpl<NotAnImage>::createObject().get());
  }
};

}  // namespace

TEST(KvGiRasterImageWrappers, DuplicatesWrapADuplicateOfTheWrappedImageAndKeepTheirOwnFields) {
  const KvSmartPtr<KvGiRasterImageDesc> d = KvGiRasterImageDesc::createObject();
  d->setPixelWidth(9);
  d->setPixelHeight(4);
  d->setBitDepth(1);
  const uint8_t palette[8] = {0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0};
  d->setPixelLayout(kvgiLayoutBGRA32);
  d->setPalette(palette, 8, true);
  const KvString name(u"C:/images/b.tif");

  const auto plain = KvGiRasterImageWrapper::createObject();
  plain->assignWrapped(d.get());
  const auto bitonal = KvGiBitonalRasterTransformer::createObject();
  bitonal->setUp(d.get(), kRed, kBlue, true);
  const KvSmartPtr<KvGiRasterImage> crop = KvGiRasterImageCropWrapper::create(d.get(), 2, 1, 5, 2);
  const KvSmartPtr<KvGiRasterImage> source = KvGiRasterImageSourceWrapper::create(d.get(), 5);
  const KvSmartPtr<KvGiRasterImage> named =
      KvGiRasterImageSourceWithFileNameWrapper::create(d.get(), 6, name);
  const KvGiRasterImage* wrappers[] = {plain.get(), bitonal.get(), crop.get(), source.get(),
                                       named.get()};
  for (const KvGiRasterImage* w : wrappers) {
    SCOPED_TRACE(typeid(*w).name());
    const KvRxObjectPtr copied = w->duplicate();
    ASSERT_NE(copied.get(), nullptr);
    EXPECT_NE(copied.get(), static_cast<const KvRxObject*>(w));
    EXPECT_EQ(typeid(*copied), typeid(*w)) << "a wrapper of the same class";
    const auto* copy = dynamic_cast<const KvGiRasterImageWrapper*>(copied.get());
    ASSERT_NE(copy, nullptr);
    const auto* inner = dynamic_cast<const KvGiRasterImageDesc*>(copy->wrapped());
    ASSERT_NE(inner, nullptr);
    EXPECT_NE(inner, d.get()) << "the wrapped image is duplicated too";
    EXPECT_EQ(inner->widthPixels(), 9u);
    EXPECT_TRUE(inner->holdsPaletteCopy());
    EXPECT_EQ(copy->widthPixels(), w->widthPixels());
    EXPECT_EQ(copy->heightPixels(), w->heightPixels());
    EXPECT_EQ(copy->transparentIndex(), w->transparentIndex());
    EXPECT_EQ(copy->paletteColor(0), w->paletteColor(0));
    EXPECT_EQ(copy->paletteColor(1), w->paletteColor(1));
    EXPECT_EQ(copy->originKind(), w->originKind());
    EXPECT_EQ(copy->originFileName(), w->originFileName());
  }
  const KvRxObjectPtr cropCopy = crop->duplicate();
  const auto* copiedCrop = dynamic_cast<const KvGiRasterImageCropWrapper*>(cropCopy.get());
  ASSERT_NE(copiedCrop, nullptr);
  EXPECT_EQ(copiedCrop->cropX(), 2u);
  EXPECT_EQ(copiedCrop->cropY(), 1u);

  // A wrapper over nothing copies into a wrapper over nothing.
  const KvRxObjectPtr empty = KvGiRasterImageWrapper::createObject()->duplicate();
  const auto* emptyCopy = dynamic_cast<const KvGiRasterImageWrapper*>(empty.get());
  ASSERT_NE(emptyCopy, nullptr);
  EXPECT_EQ(emptyCopy->wrapped(), nullptr);

  // A wrapped image that copies into something else is refused, naming what it became.
  const KvSmartPtr<KvGiRasterImageDesc> odd(
      KvRxObjectImpl<DuplicatesAsNoImage>::createObject().get());
  const KvSmartPtr<KvGiRasterImage> oddSource = KvGiRasterImageSourceWrapper::create(odd.get(), 1);
  EXPECT_EQ(errorRaisedBy([&] { oddSource->duplicate(); }), eNotThatKindOfClass);
}

TEST(KvGiRasterImageWrappers, SettersLandOnTheWrapperOnlyWhereItKeepsTheValue) {
  const KvString name(u"C:/images/c.png");
  const KvString given(u"D:/given.png");
  struct Case {
    const char* wrapper;
    bool ownKind, ownName;
    uint32_t settable;
  } cases[] = {
      {"plain", false, false, 0x7}, {"bitonal", false, false, 0x7}, {"crop", false, false, 0x7},
      {"source", true, false, 0x7}, {"named", true, true, 0x7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wrapper);
    const KvSmartPtr<KvGiRasterImageDesc> d = KvGiRasterImageDesc::createObject();
    d->setPixelWidth(4);
    d->setPixelHeight(4);
    d->setBitDepth(1);
    const uint8_t palette[8] = {0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0};
    d->setPixelLayout(kvgiLayoutBGRA32);
    d->setPalette(palette, 8, true);
    d->assignOriginKind(3);
    d->assignOriginFileName(name);
    KvSmartPtr<KvGiRasterImage> w;
    const std::string kind = c.wrapper;
    if (kind == "plain") {
      const auto p = KvGiRasterImageWrapper::createObject();
      p->assignWrapped(d.get());
      w = KvSmartPtr<KvGiRasterImage>(p.get());
    } else if (kind == "bitonal") {
      const auto b = KvGiBitonalRasterTransformer::createObject();
      b->setUp(d.get(), kRed, kBlue, false);
      w = KvSmartPtr<KvGiRasterImage>(b.get());
    } else if (kind == "crop") {
      w = d->cropTo(0, 0, 2, 2);
    } else if (kind == "source") {
      w = KvGiRasterImageSourceWrapper::create(d.get(), 8);
    } else {
      w = KvGiRasterImageSourceWithFileNameWrapper::create(d.get(), 8, given);
    }
    auto* param = dynamic_cast<KvGiRasterImageParam*>(w.get());
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(param->settableParams(), c.settable);
    EXPECT_EQ(w->originKind(), c.ownKind ? 8 : 3);
    EXPECT_EQ(w->originFileName(), c.ownName ? given : name);
    param->assignOriginKind(9);
    param->assignOriginFileName(KvString(u"E:/set.png"));
    param->assignAlphaMode(4);
    EXPECT_EQ(w->originKind(), 9);
    EXPECT_EQ(w->originFileName(), KvString(u"E:/set.png"));
    EXPECT_EQ(w->alphaMode(), 4);
    EXPECT_EQ(d->originKind(), c.ownKind ? 3 : 9) << "the wrapped image is told unless kept";
    EXPECT_EQ(d->originFileName(), c.ownName ? name : KvString(u"E:/set.png"));
    EXPECT_EQ(d->alphaMode(), 4) << "the alpha mode always passes on";
  }
  // Over an image whose only settable value is the alpha mode, the origin kind set on a plain
  // wrapper is lost, and a source wrapper keeps its own.
  const uint32_t pixel = 0;
  const KvGiPixelBlockBGRA32 block{&pixel, 1, 1};
  const KvSmartPtr<KvGiRasterImage> bgra = KvGiRasterImageBGRA32::create(&block, 2);
  const auto plain = KvGiRasterImageWrapper::createObject();
  plain->assignWrapped(bgra.get());
  EXPECT_EQ(plain->settableParams(), 0x2u);
  plain->assignOriginKind(5);
  EXPECT_EQ(plain->originKind(), 11);
  const KvSmartPtr<KvGiRasterImage> named =
      KvGiRasterImageSourceWithFileNameWrapper::create(bgra.get(), 5, given);
  EXPECT_EQ(dynamic_cast<KvGiRasterImageParam*>(named.get())->settableParams(), 0x7u);
  EXPECT_EQ(named->originKind(), 5);
  EXPECT_EQ(bgra->originKind(), 11);
}

}  // namespace kvgirasterimagewrapperstest
