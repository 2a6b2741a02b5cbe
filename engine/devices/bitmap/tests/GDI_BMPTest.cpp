#include "GDI_BMP.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "KvError.h"
#include "KvGiRasterImage.h"
#include "KvMemoryDrawing.h"
#include "KvResult.h"
#include "KvRxObject.h"

namespace gdibmptest {

namespace {

// Counts what the image makes and deletes, and fails what it is told to.
class CountingDrawing : public KvMemoryDrawing {
 public:
  KvMemoryDC* createContext() override {
    if (failContext) return nullptr;
    ++contextsMade;
    return KvMemoryDrawing::createContext();
  }
  void deleteContext(KvMemoryDC* context) override {
    ++contextsDeleted;
    KvMemoryDrawing::deleteContext(context);
  }
  KvDibSection* createSection(KvMemoryDC* context, const KvBitmapInfoHeader& header) override {
    if (failSection) return nullptr;
    KvDibSection* made = KvMemoryDrawing::createSection(context, header);
    if (made) ++sectionsMade;
    return made;
  }
  void deleteSection(KvDibSection* bitmap) override {
    ++sectionsDeleted;
    KvMemoryDrawing::deleteSection(bitmap);
  }
  bool failContext = false, failSection = false;
  int contextsMade = 0, contextsDeleted = 0, sectionsMade = 0, sectionsDeleted = 0;
};

// The bytes of a 24-bit row padded to 4.
uint32_t paddedRow(uint32_t width) {
  uint32_t bytes = width * 3;
  while (bytes % 4 != 0)
    ++bytes;
  return bytes;
}

// Paints pixel (x, y) with a colour made from its place, so every pixel differs.
uint32_t colourAt(int32_t x, int32_t y) { return uint32_t(0x102030 + x * 0x010700 + y * 0x0B0005); }

void paint(KvMemoryDC& dc, int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      dc.setPixel(x, y, colourAt(x, y));
}

// The rows the painted picture must give, bottom row first, written out byte by byte.
std::vector<uint8_t> expectedRows(int32_t width, int32_t height) {
  const uint32_t stride = paddedRow(uint32_t(width));
  std::vector<uint8_t> rows(size_t(stride) * size_t(height), 0);
  for (int32_t y = 0; y < height; ++y) {
    const size_t row = size_t(height - 1 - y) * stride;
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t c = colourAt(x, y) & 0xFFFFFF;
      rows[row + size_t(x) * 3 + 0] = uint8_t(c & 0xFF);
      rows[row + size_t(x) * 3 + 1] = uint8_t((c >> 8) & 0xFF);
      rows[row + size_t(x) * 3 + 2] = uint8_t(c >> 16);
    }
  }
  return rows;
}

std::vector<uint8_t> allRows(const KvGiRasterImage& image) {
  std::vector<uint8_t> rows(size_t(image.rowByteSize()) * image.heightPixels());
  image.copyRows(rows.data(), 0, image.heightPixels());
  return rows;
}

// A duplicate as the image class it is.
KvSmartPtr<GDI_BMP> asImage(const KvRxObjectPtr& object) {
  return KvSmartPtr<GDI_BMP>(dynamic_cast<GDI_BMP*>(object.get()));
}

KvResult codeOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

}  // namespace

TEST(GdiBmp, CreateSizesRowsToMultiplesOfFour) {
  const struct {
    int32_t width, height;
  } cases[] = {{1, 1}, {3, 2}, {4, 1}, {5, 3}, {7, 4}, {64, 2}};
  for (const auto& c : cases) {
    KvSmartPtr<GDI_BMP> image = GDI_BMP::createObject();
    ASSERT_TRUE(image->create(c.width, c.height));
    EXPECT_EQ(image->widthPixels(), uint32_t(c.width));
    EXPECT_EQ(image->heightPixels(), uint32_t(c.height));
    EXPECT_EQ(image->bitDepth(), 24);
    EXPECT_EQ(image->rowByteSize(), paddedRow(uint32_t(c.width))) << c.width;
    EXPECT_EQ(image->header().size, 40u);
    EXPECT_EQ(image->header().planes, 1);
    EXPECT_NE(image->memoryContext(), nullptr);
    EXPECT_NE(image->rowData(), nullptr);
  }
}

TEST(GdiBmp, RowsComeOutBottomUpInBlueGreenRed) {
  const struct { int32_t width, height; } cases[] = {{3, 2}, {1, 3}, {6, 5}};
  for (const auto& c : cases) {
    KvSmartPtr<GDI_BMP> image = GDI_BMP::createObject();
    ASSERT_TRUE(image->create(c.width, c.height));
    paint(*image->memoryContext(), c.width, c.height);
    EXPECT_EQ(allRows(*image), expectedRows(c.width, c.height)) << c.width << "x" << c.height;
    // The first row handed out is the bottom one of the window.
    EXPECT_EQ(image->pixelColor(0, 0), colourAt(0, c.height - 1) & 0xFFFFFF);
    EXPECT_EQ(image->pixelColor(c.width - 1, c.height - 1), colourAt(c.width - 1, 0) & 0xFFFFFF);
  }
}

TEST(GdiBmp, ReadingRowsCopiesExactlyTheirBytes) {
  KvSmartPtr<GDI_BMP> image = GDI_BMP::createObject();
  ASSERT_TRUE(image->create(3, 2));
  paint(*image->memoryContext(), 3, 2);
  const std::vector<uint8_t> expected = expectedRows(3, 2);
  ASSERT_EQ(expected.size(), 24u);
  std::vector<uint8_t> buffer(32, 0xCD);
  image->copyRows(buffer.data(), 0, 2);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 24), expected);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 24, buffer.end()), std::vector<uint8_t>(8, 0xCD));
  std::vector<uint8_t> second(12, 0);
  image->copyRows(second.data(), 1, 1);
  EXPECT_EQ(second, std::vector<uint8_t>(expected.begin() + 12, expected.end()));
  const struct { uint32_t first, count; } outside[] = {{0, 3}, {2, 1}, {1, 2}, {0xFFFFFFFF, 2}};
  for (const auto& o : outside)
    EXPECT_EQ(codeOf([&] { image->copyRows(buffer.data(), o.first, o.count); }), eInvalidIndex)
        << o.first << "+" << o.count;
}

TEST(GdiBmp, AnswersTheImageQueries) {
  KvSmartPtr<GDI_BMP> image = GDI_BMP::createObject();
  ASSERT_TRUE(image->create(2, 2));
  double x = 3.5, y = 4.5;
  EXPECT_EQ(image->unitResolution(x, y), 0);
  EXPECT_EQ(x, 3.5);
  EXPECT_EQ(y, 4.5);
  EXPECT_EQ(image->paletteCount(), 0);
  EXPECT_EQ(image->paletteByteSize(), 0u);
  for (int32_t index : {0, 1, 255, -1})
    EXPECT_EQ(image->paletteColor(index), 0u);
  EXPECT_EQ(image->transparentIndex(), -1);
  EXPECT_EQ(image->rowAlignment(), 4);
  EXPECT_EQ(image->originKind(), 1);
  EXPECT_EQ(image->alphaMode(), -1);
  const KvGiPixelLayout layout = image->pixelLayout();
  EXPECT_EQ(layout.redOffset, 16);
  EXPECT_EQ(layout.greenOffset, 8);
  EXPECT_EQ(layout.blueOffset, 0);
  EXPECT_EQ(layout.redBits + layout.greenBits + layout.blueBits, 24);
  EXPECT_EQ(layout.alphaBits, 0);
  EXPECT_EQ(layout.alphaOffset, 0);
  EXPECT_EQ(layout.bitsPerPixel, 24);
}

TEST(GdiBmp, ADuplicateKeepsItsOwnPixels) {
  KvSmartPtr<GDI_BMP> original = GDI_BMP::createObject();
  ASSERT_TRUE(original->create(5, 3));
  paint(*original->memoryContext(), 5, 3);
  KvSmartPtr<GDI_BMP> copy = asImage(original->duplicate());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->memoryContext(), nullptr);
  EXPECT_NE(copy->rowData(), original->rowData());
  EXPECT_EQ(copy->widthPixels(), 5u);
  EXPECT_EQ(copy->heightPixels(), 3u);
  EXPECT_EQ(allRows(*copy), allRows(*original));
  // Painting the original afterwards leaves the copy as it was, and the copy outlives it.
  original->memoryContext()->fillRect(0, 0, 5, 3, 0xFFFFFF);
  EXPECT_EQ(allRows(*copy), expectedRows(5, 3));
  original = nullptr;
  EXPECT_EQ(allRows(*copy), expectedRows(5, 3));
  // A copy of a copy copies again.
  KvSmartPtr<GDI_BMP> again = asImage(copy->duplicate());
  EXPECT_NE(again->rowData(), copy->rowData());
  EXPECT_EQ(allRows(*again), expectedRows(5, 3));
}

TEST(GdiBmp, CreatingAgainDeletesTheBitmapAndContextBefore) {
  CountingDrawing drawing;
  {
    KvSmartPtr<GDI_BMP> image = GDI_BMP::createObject(drawing);
    ASSERT_TRUE(image->create(3, 2));
    ASSERT_TRUE(image->create(8, 1));
    EXPECT_EQ(drawing.contextsMade, 2);
    EXPECT_EQ(drawing.contextsDeleted, 1);
    EXPECT_EQ(drawing.sectionsMade, 2);
    EXPECT_EQ(drawing.sectionsDeleted, 1);
    EXPECT_EQ(image->widthPixels(), 8u);
    EXPECT_EQ(image->rowByteSize(), paddedRow(8));
    paint(*image->memoryContext(), 8, 1);
    EXPECT_EQ(allRows(*image), expectedRows(8, 1));
  }
  EXPECT_EQ(drawing.contextsDeleted, 2);
  EXPECT_EQ(drawing.sectionsDeleted, 2);
}

TEST(GdiBmp, AFailedCreateHoldsNoBitmap) {
  const struct {
    bool failContext, failSection;
    int32_t width, height;
    uint32_t reportedWidth, reportedHeight;
  } cases[] = {
      {true, false, 4, 3, 0, 0},   // no context: the header stays reset
      {false, true, 4, 3, 4, 3},   // no bitmap: the header keeps the size asked for
      {false, false, 0, 3, 0, 3},  // a size no bitmap has
      {false, false, 4, -3, 4, 0},
  };
  for (const auto& c : cases) {
    CountingDrawing drawing;
    KvSmartPtr<GDI_BMP> image = GDI_BMP::createObject(drawing);
    ASSERT_TRUE(image->create(2, 2));
    drawing.failContext = c.failContext;
    drawing.failSection = c.failSection;
    EXPECT_FALSE(image->create(c.width, c.height));
    EXPECT_EQ(image->widthPixels(), c.reportedWidth);
    EXPECT_EQ(image->heightPixels(), c.reportedHeight);
    EXPECT_EQ(image->rowData(), nullptr);
    EXPECT_EQ(drawing.sectionsMade - drawing.sectionsDeleted, 0) << "the old bitmap is gone";
    std::vector<uint8_t> buffer(64, 0);
    if (c.reportedHeight > 0)
      EXPECT_EQ(codeOf([&] { image->copyRows(buffer.data(), 0, 1); }), eInvalidIndex);
    // A copy of an image without pixels has none either.
    KvSmartPtr<GDI_BMP> copy = asImage(image->duplicate());
    EXPECT_EQ(copy->rowData(), nullptr);
    EXPECT_EQ(copy->heightPixels(), c.reportedHeight);
  }
}

TEST(GdiBmp, TheContextPaintsOnlyInsideItsBitmap) {
  constexpr int32_t kWidth = 5, kHeight = 3;
  KvSmartPtr<GDI_BMP> image = GDI_BMP::createObject();
  ASSERT_TRUE(image->create(kWidth, kHeight));
  KvMemoryDC& dc = *image->memoryContext();
  dc.fillRect(-5, -5, 100, 100, 0x0000FF);
  dc.setPixel(-1, 0, 0xFFFFFF);
  dc.setPixel(kWidth, 0, 0xFFFFFF);
  dc.setPixel(0, kHeight, 0xFFFFFF);
  dc.fillRect(1, 1, 3, 2, 0x00FF00);
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      const bool inner = x >= 1 && x < 3 && y == 1;
      EXPECT_EQ(dc.pixel(x, y), inner ? 0x00FF00u : 0x0000FFu) << x << "," << y;
      EXPECT_EQ(image->pixelColor(x, kHeight - 1 - y), inner ? 0x00FF00u : 0x0000FFu);
    }
  EXPECT_EQ(dc.pixel(kWidth, 0), 0u);
  // 15 bytes of pixels per row, then one byte of padding that stays clear.
  const std::vector<uint8_t> rows = allRows(*image);
  ASSERT_EQ(rows.size(), size_t(16 * kHeight));
  for (size_t row = 0; row < size_t(kHeight); ++row) {
    EXPECT_EQ(rows[row * 16 + 15], 0) << row;
    EXPECT_EQ(rows[row * 16 + 12], 0xFF) << "the blue byte of the row's last pixel";
  }
}

}  // namespace gdibmptest
