// The rasteriser's primitives on a small device: blending, the row a device y lands in, spans,
// discs, one-pixel lines and their clipping, smooth lines, thick segments and the clip mask.
// Expected pixels are worked out here from the geometry, never read back from the rasteriser.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "KvError.h"
#include "KvGsBitmapVectorizeDevice.h"

namespace kvgsbitmaprasterpixelstest {
namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBackground = 0x00000000;  // black

// A device of width x height pixels cleared to black.
KvSmartPtr<KvGsBitmapVectorizeDevice> makeDevice(int32_t width, int32_t height,
                                                 uint32_t background = kBackground) {
  KvSmartPtr<KvGsBitmapVectorizeDevice> device = KvGsBitmapVectorizeDevice::createNew();
  device->resize(KvGsDCRect{0, height, width, 0});
  device->assignBackgroundColor(background);
  device->prepareRaster();
  return device;
}

// The blue, green, red bytes of a pixel by memory row, addressed the way the buffer is laid out:
// rows of 3-byte pixels, each row padded to a multiple of 4 bytes.
struct Bgr {
  uint8_t b, g, r;
  bool operator==(const Bgr&) const = default;
};
Bgr pixelAt(const KvGsBitmapVectorizeDevice& device, int32_t column, int32_t row) {
  const size_t stride = (size_t(device.width()) * 3 + 3) / 4 * 4;
  const uint8_t* p = device.pixels() + size_t(row) * stride + size_t(column) * 3;
  return {p[0], p[1], p[2]};
}

// Every (column, memory row) that is not black.
std::set<std::pair<int32_t, int32_t>> inked(const KvGsBitmapVectorizeDevice& device) {
  std::set<std::pair<int32_t, int32_t>> result;
  for (int32_t row = 0; row < device.height(); ++row)
    for (int32_t column = 0; column < device.width(); ++column)
      if (!(pixelAt(device, column, row) == Bgr{0, 0, 0})) result.insert({column, row});
  return result;
}

TEST(BitmapRasterPixels, BlendMovesEachChannelTowardTheSourceWithAFlooringShift) {
  const struct {
    uint8_t c, s, alpha;
  } cases[] = {{255, 0, 128}, {0, 255, 1},   {200, 10, 255},  {10, 200, 0},
               {17, 240, 77}, {240, 17, 77}, {100, 100, 200}, {0, 255, 255}};
  for (const auto& k : cases) {
    // The blend written out with real division: floor of the signed product over 256.
    const double moved = std::floor((double(k.c) - double(k.s)) * k.alpha / 256.0);
    const uint8_t expected = uint8_t(double(k.c) - moved);
    uint8_t r = 0, g = 0, b = 0;
    kvBlendBytes(k.c, k.c, k.c, k.s, k.s, k.s, k.alpha, r, g, b);
    EXPECT_EQ(r, expected) << int(k.c) << " toward " << int(k.s) << " by " << int(k.alpha);
    EXPECT_EQ(g, expected);
    EXPECT_EQ(b, expected);
  }
  uint8_t r, g, b;
  kvBlendBytes(255, 255, 255, 0, 0, 0, 128, r, g, b);
  EXPECT_EQ(r, 128);
  kvBlendBytes(0, 0, 0, 255, 255, 255, 1, r, g, b);
  EXPECT_EQ(r, 1);
}

TEST(BitmapRasterPixels, DeviceCoordinatesRoundHalfUpAndSaturate) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double v;
    int32_t expected;
  } cases[] = {{0.0, 0},
               {-0.0, 0},
               {0.5, 1},
               {0.49999999999999994, 0},
               {-0.5, 0},
               {-0.5000000000000001, -1},
               {-1.5, -1},
               {2.5, 3},
               {-2.4, -2},
               {1e-300, 0},
               {-1e-300, 0},
               {1023.9999999, 1024},
               {2147483646.4, 2147483646},
               {2147483646.5, INT32_MAX},
               {2147483647.0, INT32_MAX},
               {1e300, INT32_MAX},
               {inf, INT32_MAX},
               {-2147483647.5, -2147483647},
               {-2147483648.0, INT32_MIN},
               {-2147483648.4, INT32_MIN},
               {-1e300, INT32_MIN},
               {-inf, INT32_MIN},
               {nan, INT32_MIN}};
  for (const auto& c : cases)
    EXPECT_EQ(kvBitmapRoundHalfUp(c.v), c.expected) << std::setprecision(17) << c.v;
  // Over the whole range, fractions near the half included: floor, plus one from the half up.
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 200000; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const double whole = double(int64_t(state >> 32) - (int64_t(1) << 31));
    const double fraction = double(state & 0xFFFF) / 65536.0;
    for (const double v :
         {whole + fraction, whole - fraction, whole + 0.5, std::nextafter(whole + 0.5, whole)}) {
      const double f = std::floor(v);
      const double up = v - f >= 0.5 ? f + 1 : f;
      const int32_t expected = up >= 2147483647.0   ? INT32_MAX
                               : up <= -2147483648.0 ? INT32_MIN
                                                     : int32_t(up);
      ASSERT_EQ(kvBitmapRoundHalfUp(v), expected) << std::setprecision(17) << v;
    }
  }
}

TEST(BitmapRasterPixels, RowsAreWholeWordsAndTheRasterFaceDescribesThreeBytePixels) {
  for (int32_t width : {1, 2, 3, 4, 5, 7, 100, 333}) {
    const KvSmartPtr<KvGsBitmapVectorizeDevice> device = makeDevice(width, 2);
    // Three bytes a pixel, padded up to the next multiple of four.
    int32_t expected = width * 3;
    while (expected % 4)
      ++expected;
    EXPECT_EQ(device->stride(), expected) << width;
    EXPECT_EQ(int32_t(device->rasterImage().rowByteSize()), expected) << width;
  }
  const KvSmartPtr<KvGsBitmapVectorizeDevice> device = makeDevice(3, 2);
  EXPECT_EQ(device->stride(), 12);
  const KvGiRasterImage& image = device->rasterImage();
  EXPECT_EQ(image.bitDepth(), 24);
  EXPECT_EQ(image.rowAlignment(), 4);
  EXPECT_EQ(image.paletteCount(), 0);
  EXPECT_EQ(image.transparentIndex(), -1);
  const KvGiPixelLayout layout = image.pixelLayout();
  EXPECT_EQ(layout.bitsPerPixel, 24);
  EXPECT_EQ(layout.alphaBits, 0);
  EXPECT_EQ(layout.redOffset, 16);
  EXPECT_EQ(layout.greenOffset, 8);
  EXPECT_EQ(layout.blueOffset, 0);
  // A consumer reading whole rows by the layout stays inside each row.
  EXPECT_LE(uint32_t(layout.bitsPerPixel) * image.widthPixels() / 8, image.rowByteSize());
}

TEST(BitmapRasterPixels, ClearingFillsWithTheBackgroundAndRowsCopyOut) {
  const KvSmartPtr<KvGsBitmapVectorizeDevice> device = makeDevice(3, 2, 0x00332211);
  for (int32_t row = 0; row < 2; ++row)
    for (int32_t column = 0; column < 3; ++column)
      EXPECT_EQ(pixelAt(*device, column, row), (Bgr{0x33, 0x22, 0x11}));
  device->plotPixel(1, 1, 0xFF0000FF);  // red, second memory row
  std::vector<uint8_t> rows(24);
  device->rasterImage().copyRows(rows.data(), 0, 2);
  EXPECT_EQ(rows[12 + 3], 0);
  EXPECT_EQ(rows[12 + 5], 0xFF);
  EXPECT_EQ(rows[0], 0x33);
  EXPECT_THROW(device->rasterImage().copyRows(rows.data(), 1, 2), KvError);
}

TEST(BitmapRasterPixels, PointsLandInRowHeightMinusYAndFilledShapesOneRowLower) {
  const int32_t height = 10;
  const struct { int32_t x, y; } points[] = {{0, 1}, {4, 5}, {9, 10}, {3, 7}};
  for (const auto& p : points) {
    const KvSmartPtr<KvGsBitmapVectorizeDevice> device = makeDevice(10, height);
    device->plotPointPixel(p.x, p.y, kWhite);
    EXPECT_EQ(inked(*device), (std::set<std::pair<int32_t, int32_t>>{{p.x, height - p.y}}));
  }
  // y = 0 would be memory row 10, past the buffer.
  const KvSmartPtr<KvGsBitmapVectorizeDevice> device = makeDevice(10, height);
  device->plotPointPixel(4, 0, kWhite);
  EXPECT_TRUE(inked(*device).empty());
  // A flat triangle whose rows run from y = 2 to 5 covers memory rows height - 1 - y.
  device->fillTriangle(2, 2, 8, 2, 2, 6, kWhite);
  std::set<int32_t> rows;
  for (const auto& [column, row] : inked(*device))
    rows.insert(row);
  EXPECT_EQ(rows,
            (std::set<int32_t>{height - 1 - 2, height - 1 - 3, height - 1 - 4, height - 1 - 5}));
}

TEST(BitmapRasterPixels, AlphaZeroSkipsAlphaFullStoresOthersBlend) {
  const struct {
    uint32_t color;
    Bgr expected;
  } cases[] = {
      {0x00FFFFFF, {0, 0, 0}},
      {0xFF102030, {0x10, 0x20, 0x30}},
      // 0 toward 255 with alpha 128: 0 - ((-255 * 128) >> 8) = 128.
      {0x80FFFFFF, {128, 128, 128}},
  };
  for (const auto& c : cases) {
    const KvSmartPtr<KvGsBitmapVectorizeDevice> device = makeDevice(6, 3);
    device->fillSpan(1, 1, 4, c.color);
    for (int32_t column = 1; column <= 4; ++column)
      EXPECT_EQ(pixelAt(*device, column, 1), c.expected) << std::hex << c.color;
    EXPECT_EQ(pixelAt(*device, 0, 1), (Bgr{0, 0, 0}));
    EXPECT_EQ(pixelAt(*device, 5, 1), (Bgr{0, 0, 0}));
  }
}

TEST(BitmapRasterPixels, SpansAreInclusiveOrderedAndClipped) {
  const struct {
    int32_t row, x1, x2;
    KvGsDCRect clip;      // device coordinates
    int32_t first, last;  // inked columns, last < first for none
  } cases[] = {
      {2, 1, 4, {0, 10, 8, 0}, 1, 4},
      {2, 4, 1, {0, 10, 8, 0}, 1, 4},
      {2, -5, 20, {0, 10, 8, 0}, 0, 7},
      {2, 1, 6, {3, 10, 5, 0}, 3, 5},
      // Memory row 2 is device y 8; a clip of y 0 to 7 leaves it out.
      {2, 1, 6, {0, 7, 8, 0}, 1, 0},
  };
  for (const auto& c : cases) {
    const KvSmartPtr<KvGsBitmapVectorizeDevice> device = makeDevice(8, 10);
    device->setClipRect(c.clip);
    device->fillSpan(c.row, c.x1, c.x2, kWhite);
    std::set<std::pair<int32_t, int32_t>> expected;
    for (int32_t x = c.first; x <= c.last; ++x)
      expected.insert({x, c.row});
    EXPECT_EQ(inked(*device), expected) << c.x1 << ".." << c.x2;
  }
}

TEST(BitmapRasterPixels, ClipRectanglesBecomeOrderedMemoryRowsWithinTheBuffer) {
  const struct {
    KvGsDCRect rect;
    int32_t minColumn, minRow, maxColumn, maxRow;
  } cases[] = {
      {{0, 20, 10, 0}, 0, 0, 9, 19},
      {{2, 5, 7, 15}, 2, 5, 7, 15},
      {{7, 15, 2, 5}, 2, 5, 7, 15},
      {{-4, 30, 40, -3}, 0, 0, 9, 19},
  };
  for (const auto& c : cases) {
    const KvSmartPtr<KvGsBitmapVectorizeDevice> device = makeDevice(10, 20);
    device->setClipRect(c.rect);
    EXPECT_EQ(device->clipMinColumn(), c.minColumn);
    EXPECT_EQ(device->clipMaxColumn(), c.maxColumn);
    // Rows are height - y of the two y values.
    EXPECT_EQ(device->clipMinRow(), c.minRow);
    EXPECT_EQ(device->clipMaxRow(), c.maxRow);
  }
}

TEST(BitmapRasterPixels, ThinLinesDrawBothEndsAndOnePixelPerMajorStepNearTheLine) {
  const struct {
    int32_t x0, y0, x1, y1;
  } lines[] = {{10, 5, 2, 5},  {1, 1, 18, 7}, {3, 17, 6, 2},
               {15, 15, 0, 1}, {4, 4, 4, 4},  {0, 3, 19, 4}};
  const int32_t height = 20;
  for (const auto& l : lines) {
    const KvSmartPtr<KvGsBitmapVectorizeDevice> device = makeDevice(20, height);
    device->drawThinLine(l.x0, l.y0, l.x1, l.y1, kWhite);
    const auto pixels = inked(*device);
    const int32_t r0 = height - l.y0, r1 = height - l.y1;
    const int32_t dx = std::abs(l.x1 - l.x0), dy = std::abs(r1 - r0);
    EXPECT_EQ(int32_t(pixels.size()), std::max(dx, dy) + 1) << l.x0 << "," << l.y0;
    EXPECT_TRUE(pixels.count({l.x0, r0}));
    EXPECT_TRUE(pixels.count({l.x1, r1}));
    // Each pixel lies within half a pixel of the ideal line along the minor axis.
    for (const auto& [column, row] : pixels) {
      if (dx >= dy && dx > 0) {
        const double ideal = r0 + double(r1 - r0) * (column - l.x0) / (l.x1 - l.x0);
        EXPECT_LE(std::fabs(row - ideal), 0.5 + 1e-9);
      } else if (dy > 0) {
        const double ideal = l.x0 + double(l.x1 - l.x0) * (row - r0) / (r1 - r0);
        EXPECT_LE(std::fabs(column - ideal), 0.5 + 1e-9);
      }
    }
  }
  // A horizontal line from x = 10 back to 2 draws the 9 pixels between them.
  const KvSmartPtr<KvGsBitmapVectorizeDevice> device = makeDevice(20, height);
  device->drawThinLine(10, 5, 2, 5, kWhite);
  EXPECT_EQ(inked(*device).size(), 9u);
}

TEST(BitmapRasterPixels, LinesAreClippedByExactWideArithmetic) {
  const int32_t width = 100, height = 100;
  const struct {
    int32_t x0, y0, x1, y1;
    bool drawn;
  } cases[] = {
      {-50, 10, -1, 90, false},         // both ends left of the clip
      {120, 10, 101, 90, false},        // both ends right of it
      {10, -30, 90, -1, false},         // both ends above the top edge
      {-2000000000, 0, 50, 100, true},  // a product beyond 32 bits
      {-1000, 17, 60, 83, true},       {50, -2000000000, 51, 2000000000, true},
  };
  for (const auto& c : cases) {
    const KvSmartPtr<KvGsBitmapVectorizeDevice> device = makeDevice(width, height);
    device->drawThinLine(c.x0, c.y0, c.x1, c.y1, kWhite);
    const auto pixels = inked(*device);
    EXPECT_EQ(!pixels.empty(), c.drawn) << c.x0 << "," << c.y0;
    if (!c.drawn || c.x0 >= 0) continue;
    // The cut point at column 0: the start row plus the line's rise to the clip column,
    // truncated toward zero, worked out in long double from the memory rows height - y.
    const long double r0 = height - c.y0, r1 = height - c.y1;
    const long double rise = (0.0L - c.x0) * (r1 - r0) / (long double)(c.x1 - c.x0);
    const int32_t row = int32_t(r0 + std::trunc(rise));
    if (row >= 0 && row < height) {
      EXPECT_TRUE(pixels.count({0, row})) << "cut row " << row;
    }
    for (const auto& [column, r] : pixels) {
      EXPECT_GE(column, 0);
      EXPECT_LT(column, width);
    }
  }
}

TEST(BitmapRasterPixels, DiscsSpanTwoRPlusOneRowsCentredOneRowBelowThePoint) {
  const int32_t height = 40;
  const struct {
    double radius;
    int32_t r;  // n / 2 with n = 2 × radius rounded half up
  } cases[] = {{2.5, 2}, {1.0, 1}, {3.2, 3}, {6.0, 6}, {4.75, 5}};
  for (const auto& c : cases) {
    const KvSmartPtr<KvGsBitmapVectorizeDevice> device = makeDevice(40, height);
    const int32_t x = 20, y = 18;
    device->drawDisc(x, y, c.radius, kWhite);
    std::set<int32_t> rows;
    int32_t widest = 0;
    std::map<int32_t, std::pair<int32_t, int32_t>> extent;
    for (const auto& [column, row] : inked(*device)) {
      rows.insert(row);
      auto& e = extent.try_emplace(row, column, column).first->second;
      e.first = std::min(e.first, column);
      e.second = std::max(e.second, column);
    }
    const int32_t centre = height - y - 1;
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(*rows.begin(), centre - c.r) << c.radius;
    EXPECT_EQ(*rows.rbegin(), centre + c.r) << c.radius;
    EXPECT_EQ(int32_t(rows.size()), 2 * c.r + 1);
    for (const auto& [row, e] : extent)
      widest = std::max(widest, e.second - e.first + 1);
    // The widest row is the diameter plus one.
    EXPECT_EQ(widest, 2 * c.r + 1) << c.radius;
  }
  // Below two pixels across, a disc is the point.
  const KvSmartPtr<KvGsBitmapVectorizeDevice> device = makeDevice(10, 10);
  device->drawDisc(4, 3, 0.5, kWhite);
  EXPECT_EQ(inked(*device), (std::set<std::pair<int32_t, int32_t>>{{4, 7}}));
  // A disc at y = 0 is centred on the last row.
  const KvSmartPtr<KvGsBitmapVectorizeDevice> top = makeDevice(10, 10);
  top->drawDisc(5, 0, 1.0, kWhite);
  EXPECT_TRUE(inked(*top).count({5, 9}));
}

TEST(BitmapRasterPixels, CoverageScalesTheAlphaBeforeBlending) {
  // White drawn over the black background.
  const struct {
    uint32_t alpha;
    double coverage;
  } cases[] = {{200, 0.5}, {255, 1.0}, {255, 0.0}, {128, 1.0}, {10, 0.05}, {255, 0.7}};
  for (const auto& c : cases) {
    const KvSmartPtr<KvGsBitmapVectorizeDevice> device = makeDevice(4, 4);
    device->plotCoverage(1, 1, 255, 255, 255, uint8_t(c.alpha), c.coverage);
    // g = trunc(alpha × coverage); 0 - ((0 - 255) × g >> 8) by the flooring shift.
    const int32_t g = int32_t(c.alpha * c.coverage);
    const uint8_t expected = g >= 255 ? 255 : g <= 0 ? 0 : uint8_t(-std::floor(-255.0 * g / 256.0));
    EXPECT_EQ(pixelAt(*device, 1, 1).r, expected) << c.alpha << " x " << c.coverage;
  }
  // Alpha 200 at coverage 0.5 is alpha 100: 0 - ((0 - 255) × 100 >> 8) = 100.
  const KvSmartPtr<KvGsBitmapVectorizeDevice> device = makeDevice(4, 4);
  device->plotCoverage(2, 2, 255, 255, 255, 200, 0.5);
  EXPECT_EQ(pixelAt(*device, 2, 2).g, 100);
}

TEST(BitmapRasterPixels, SmoothLinesInkAlongTheLineAndStayInsideTheClip) {
  const int32_t height = 30;
  const struct {
    double x0, y0, x1, y1;
  } lines[] = {{2.3, 4.6, 25.1, 12.2}, {5.5, 28.0, 8.5, 1.0}, {-40.0, 10.0, 60.0, 20.0}};
  for (const auto& l : lines) {
    const KvSmartPtr<KvGsBitmapVectorizeDevice> device = makeDevice(30, height);
    device->setClipRect(KvGsDCRect{1, 29, 28, 1});
    device->drawSmoothLine(l.x0, l.y0, l.x1, l.y1, kWhite);
    const auto pixels = inked(*device);
    EXPECT_FALSE(pixels.empty());
    const double r0 = height - l.y0, r1 = height - l.y1;
    const double ux = l.x1 - l.x0, ur = r1 - r0, length = std::hypot(ux, ur);
    for (const auto& [column, row] : pixels) {
      EXPECT_GE(column, 1);
      EXPECT_LE(column, 28);
      EXPECT_GE(row, 1);
      EXPECT_LE(row, 29);
      // Every inked pixel lies within two pixels of the line.
      const double distance = std::fabs((column - l.x0) * ur - (row - r0) * ux) / length;
      EXPECT_LE(distance, 2.0) << column << "," << row;
    }
  }
}

TEST(BitmapRasterPixels, ThickSegmentsCoverTheirBandAndAZeroLengthOneIsItsEndDisc) {
  const int32_t height = 40;
  const KvSmartPtr<KvGsBitmapVectorizeDevice> device = makeDevice(60, height);
  device->drawThickSegment(10, 20, 50, 20, 6.0, kWhite);
  // Half-way along, the band holds the rows within three pixels of the line's row.
  std::set<int32_t> rows;
  for (const auto& [column, row] : inked(*device))
    if (column == 30) rows.insert(row);
  ASSERT_FALSE(rows.empty());
  const int32_t lineRow = height - 1 - 20;
  EXPECT_GE(*rows.begin(), lineRow - 3);
  EXPECT_LE(*rows.rbegin(), lineRow + 3);
  EXPECT_GE(int32_t(rows.size()), 6);
  // Nothing beyond the round ends.
  for (const auto& [column, row] : inked(*device)) {
    EXPECT_GE(column, 10 - 3);
    EXPECT_LE(column, 50 + 3);
  }

  const KvSmartPtr<KvGsBitmapVectorizeDevice> segment = makeDevice(20, 20);
  const KvSmartPtr<KvGsBitmapVectorizeDevice> disc = makeDevice(20, 20);
  segment->drawThickSegment(9, 9, 9, 9, 5.0, kWhite);
  disc->drawDisc(9, 9, 2.5, kWhite);
  EXPECT_EQ(inked(*segment), inked(*disc));
  EXPECT_FALSE(inked(*disc).empty());
}

TEST(BitmapRasterPixels, TheMaskLetsPixelsThroughOnlyWhereItsByteIsSet) {
  const KvSmartPtr<KvGsBitmapVectorizeDevice> device = makeDevice(8, 8);
  std::vector<uint8_t> mask(8 * 8, 0);
  device->assignClipMask(0, 0, 8, 8, mask.data());
  // Mark columns 2 to 5 of memory row 3, then fill the whole row.
  device->markMaskSpan(3, 2, 5);
  for (int32_t x = 0; x < 8; ++x)
    EXPECT_EQ(mask[3 * 8 + x], (x >= 2 && x <= 5) ? 2 : 0) << x;
  device->fillSpan(3, 0, 7, kWhite);
  device->drawThinLine(0, 8 - 3, 7, 8 - 3, kWhite);
  std::set<std::pair<int32_t, int32_t>> expected;
  for (int32_t x = 2; x <= 5; ++x)
    expected.insert({x, 3});
  EXPECT_EQ(inked(*device), expected);
  device->removeClipMask();
  EXPECT_EQ(device->clipMask(), nullptr);
}

TEST(BitmapRasterPixels, MaskTrianglesMarkTheRowsBetweenTheirEdges) {
  const int32_t height = 20;
  const KvSmartPtr<KvGsBitmapVectorizeDevice> device = makeDevice(20, height);
  std::vector<uint8_t> mask(20 * 20, 0);
  device->assignClipMask(0, 0, 20, 20, mask.data());
  // A right triangle with legs along device x and y: memory rows height - y.
  device->fillMaskTriangle(2, 2, 12, 2, 2, 12);
  for (int32_t row = 0; row < 20; ++row) {
    for (int32_t x = 0; x < 20; ++x) {
      // Row r holds the columns from 2 to 2 + (r - t) with t = height - 12, taken from the
      // hypotenuse x + y = 14 (y = height - r).
      const int32_t y = height - row;
      const bool inside = y >= 2 && y <= 12 && x >= 2 && x <= 14 - y;
      EXPECT_EQ(mask[size_t(row) * 20 + x] != 0, inside) << x << "," << row;
    }
  }
}

TEST(BitmapRasterPixels, HostileCoordinatesDrawNothingAndEndQuickly) {
  const KvSmartPtr<KvGsBitmapVectorizeDevice> device = makeDevice(16, 16);
  device->drawDisc(INT32_MAX, INT32_MIN, 1e9, kWhite);
  device->drawThinLine(INT32_MIN, INT32_MIN, INT32_MIN + 5, INT32_MAX, kWhite);
  device->drawSmoothLine(NAN, 1, 2, 3, kWhite);
  device->fillTriangle(INT32_MIN, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MIN + 1, 0, kWhite);
  device->drawThickSegment(INT32_MIN, 0, INT32_MIN, 5, 10.0, kWhite);
  EXPECT_TRUE(inked(*device).empty());
  // A disc of huge radius around the buffer fills it, visiting only its rows.
  device->drawDisc(8, 8, 1e9, kWhite);
  EXPECT_EQ(inked(*device).size(), 16u * 16u);
}

}  // namespace
}  // namespace kvgsbitmaprasterpixelstest
