// Snapshots of the bitmap device: the copy of a request rectangle into an image of its own,
// the rectangles that limit it, and the row copy at every depth. Expected pixels come from the
// pattern the test paints and the request's geometry, never from the snapshot code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "KvError.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiSnapshotImageImpl.h"
#include "KvGsBitmapVectorizeDevice.h"
#include "KvGsBitmapVectorizeView.h"

namespace kvgisnapshotimagetest {
namespace {

constexpr int32_t kSnapWidth = 7;  // rows of 21 bytes padded to 24
constexpr int32_t kSnapHeight = 5;

// A colour no pixel of the pattern shares with another, and never all zero.
void patternBytes(int32_t column, int32_t row, uint8_t out[3]) {
  out[0] = uint8_t(1 + column);
  out[1] = uint8_t(101 + row);
  out[2] = uint8_t(201 + column + 7 * row);
}

KvSmartPtr<KvGsBitmapVectorizeDevice> paintedDevice(int32_t width, int32_t height) {
  KvSmartPtr<KvGsBitmapVectorizeDevice> device = KvGsBitmapVectorizeDevice::createNew();
  device->resize(KvGsDCRect{0, height, width, 0});
  device->assignBackgroundColor(0);
  device->prepareRaster();
  const size_t stride = (size_t(width) * 3 + 3) / 4 * 4;
  for (int32_t row = 0; row < height; ++row)
    for (int32_t column = 0; column < width; ++column)
      patternBytes(column, row, device->pixels() + size_t(row) * stride + size_t(column) * 3);
  return device;
}

// The three bytes of a 24-bit image's pixel, read through the image's own rows.
std::vector<uint8_t> pixelOf(const KvGiRasterImage& image, uint32_t column, uint32_t row) {
  std::vector<uint8_t> line(image.rowByteSize());
  image.copyRows(line.data(), row, 1);
  return {line[column * 3], line[column * 3 + 1], line[column * 3 + 2]};
}

// Checks that every pixel of the snapshot is the device pixel at request minimum + its place,
// or zero where that lies off the device, shown only where inside(column, row) holds.
template <class Inside>
void expectCopyOf(const KvGiRasterImage& image, const KvGsDCRect& request, int32_t deviceWidth,
                  int32_t deviceHeight, Inside inside) {
  const int32_t left = std::min(request.xMin, request.xMax);
  const int32_t bottom = std::min(request.yMin, request.yMax);
  for (uint32_t row = 0; row < image.heightPixels(); ++row)
    for (uint32_t column = 0; column < image.widthPixels(); ++column) {
      const int32_t x = left + int32_t(column), y = bottom + int32_t(row);
      std::vector<uint8_t> want{0, 0, 0};
      if (x >= 0 && y >= 0 && x < deviceWidth && y < deviceHeight && inside(x, y))
        patternBytes(x, y, want.data());
      ASSERT_EQ(pixelOf(image, column, row), want) << column << "," << row;
    }
}

TEST(BitmapSnapshot, RequestsCopyTheDevicePictureAtTheirOffsetAndZerosElsewhere) {
  const KvGsDCRect requests[] = {
      {0, 0, kSnapWidth, kSnapHeight},  // the device rectangle itself
      {kSnapWidth, kSnapHeight, 0, 0},  // its corners reversed
      {kSnapWidth, 0, 0, kSnapHeight},  // x alone reversed
      {-2, -3, 9, 8},                   // larger than the device on every side
      {1, 1, 4, 3},                     // inside
      {5, 3, 10, 9},                    // reaching past the top right
      {-4, -2, 2, 1},                   // reaching past the bottom left
      {20, 20, 25, 23},                 // entirely outside
      {-9, 0, -1, 5},                   // beside it on the left
  };
  const auto device = paintedDevice(kSnapWidth, kSnapHeight);
  for (const KvGsDCRect& r : requests) {
    const KvSmartPtr<KvGiRasterImage> image = device->snapshotImage(r);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->widthPixels(), uint32_t(std::abs(r.xMax - r.xMin)));
    EXPECT_EQ(image->heightPixels(), uint32_t(std::abs(r.yMax - r.yMin)));
    EXPECT_EQ(image->bitDepth(), 24);
    EXPECT_EQ(image->rowAlignment(), 4);
    EXPECT_EQ(image->rowByteSize(), (image->widthPixels() * 3 + 3) / 4 * 4);
    EXPECT_EQ(image->pixelLayout(), device->rasterImage().pixelLayout());
    EXPECT_EQ(image->originKind(), 2);
    expectCopyOf(*image, r, kSnapWidth, kSnapHeight, [](int32_t, int32_t) { return true; });
  }
}

TEST(BitmapSnapshot, ASnapshotIsIndependentOfTheDeviceBuffer) {
  const auto device = paintedDevice(kSnapWidth, kSnapHeight);
  const KvGsDCRect whole{0, 0, kSnapWidth, kSnapHeight};
  const KvSmartPtr<KvGiRasterImage> image = device->snapshotImage(whole);
  ASSERT_NE(image->rowData(), device->pixels());
  // Drawing over the device and giving it a new buffer leave the copy as it was taken.
  device->fillSpan(2, 0, kSnapWidth - 1, 0xFFFFFFFF);
  device->resize(KvGsDCRect{0, 2, 3, 0});
  device->prepareRaster();
  expectCopyOf(*image, whole, kSnapWidth, kSnapHeight, [](int32_t, int32_t) { return true; });
}

TEST(BitmapSnapshot, RequestsWithoutWidthOrHeightAreInvalidInput) {
  const auto device = paintedDevice(kSnapWidth, kSnapHeight);
  const KvGsDCRect requests[] = {{3, 1, 3, 4}, {0, 2, 5, 2}, {4, 4, 4, 4}, {-7, 9, -7, 1}};
  for (const KvGsDCRect& r : requests) {
    try {
      (void)device->snapshotImage(r);
      ADD_FAILURE() << "no error for " << r.xMin << "," << r.yMin << "," << r.xMax << "," << r.yMax;
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eInvalidInput);
      EXPECT_TRUE(e.description() == KvString(u"Invalid input"));
    }
  }
}

TEST(BitmapSnapshot, RequestsBeyondTheStorageLengthsAreRefusedBeforeAllocating) {
  const auto device = paintedDevice(kSnapWidth, kSnapHeight);
  const KvGsDCRect requests[] = {
      {INT32_MIN, 0, INT32_MAX, 1}, {0, INT32_MAX, 1, INT32_MIN}, {0, 0, 100000, 100000}};
  for (const KvGsDCRect& r : requests) {
    try {
      (void)device->snapshotImage(r);
      ADD_FAILURE() << "no error for " << r.xMin << "," << r.yMin << "," << r.xMax << "," << r.yMax;
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eOutOfMemory);
    }
  }
}

TEST(BitmapSnapshot, RectanglesIntersectIntoOverlapsOrTheNullRectangle) {
  const struct {
    KvGsDCRect a, b, want;
  } cases[] = {
      {{0, 0, 10, 10}, {5, -3, 20, 4}, {5, 0, 10, 4}},
      {{0, 0, 10, 10}, {2, 2, 3, 3}, {2, 2, 3, 3}},
      {{0, 0, 10, 10}, {10, 10, 12, 12}, {10, 10, 10, 10}},  // touching corners keep a point
      {{0, 0, 10, 10}, {11, 0, 12, 5}, kvGsNullDCRect},
      {{0, 0, 10, 10}, {0, -5, 10, -1}, kvGsNullDCRect},
  };
  for (const auto& c : cases) {
    KvGsDCRect r = c.a;
    intersectWith(r, c.b);
    EXPECT_EQ(r, c.want) << c.b.xMin << "," << c.b.yMin;
  }
  EXPECT_EQ(kvGsNullDCRect, (KvGsDCRect{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN}));
}

// A picture of packed pixels at a depth below a byte, one value per pixel.
class PackedImage final : public KvGiRasterImage {
 public:
  PackedImage(int32_t depth, uint32_t width, const std::vector<std::vector<uint8_t>>& values)
      : depth_(depth), width_(width), values_(values) {}
  void addReference() const override {}
  void release() const override {}
  int32_t referenceCount() const override { return 1; }
  uint32_t widthPixels() const override { return width_; }
  uint32_t heightPixels() const override { return uint32_t(values_.size()); }
  int32_t bitDepth() const override { return depth_; }
  int32_t paletteCount() const override { return 1 << depth_; }
  uint32_t paletteColor(int32_t index) const override { return uint32_t(index) * 0x010203u; }
  uint32_t paletteByteSize() const override { return 4u << depth_; }
  void copyPalette(uint8_t* buffer) const override {
    for (int32_t i = 0; i < paletteCount(); ++i) {
      const uint32_t word = paletteColor(i);
      std::memcpy(buffer + 4 * i, &word, 4);
    }
  }
  void copyRows(uint8_t* buffer, uint32_t first, uint32_t count) const override {
    const uint32_t bytes = rowByteSize();
    for (uint32_t r = 0; r < count; ++r) {
      uint8_t* row = buffer + size_t(r) * bytes;
      std::memset(row, 0, bytes);
      const int32_t perByte = 8 / depth_;
      for (uint32_t x = 0; x < width_; ++x) {
        // Most significant bits hold the first pixel of each byte.
        const int32_t shift = 8 - depth_ * (1 + int32_t(x) % perByte);
        row[x / perByte] |= uint8_t(values_[first + r][x] << shift);
      }
    }
  }
  const uint8_t* rowData() const override { return nullptr; }
  KvGiPixelLayout pixelLayout() const override { return {}; }
  int32_t rowAlignment() const override { return 4; }

 private:
  int32_t depth_;
  uint32_t width_;
  std::vector<std::vector<uint8_t>> values_;
};

uint8_t packedValue(const KvGiRasterImage& image, uint32_t column, uint32_t row) {
  std::vector<uint8_t> line(image.rowByteSize());
  image.copyRows(line.data(), row, 1);
  const uint32_t bit = column * uint32_t(image.bitDepth());
  const uint32_t mask = (1u << image.bitDepth()) - 1;
  return uint8_t((line[bit / 8] >> (8 - image.bitDepth() - bit % 8)) & mask);
}

TEST(BitmapSnapshot, RowsOfOneAndFourBitsLandPixelByPixelAtTheOffset) {
  for (const int32_t depth : {1, 4}) {
    const uint8_t top = uint8_t((1 << depth) - 1);
    std::vector<std::vector<uint8_t>> full(4, std::vector<uint8_t>(13, top));
    std::vector<std::vector<uint8_t>> values(3, std::vector<uint8_t>(5));
    for (uint32_t y = 0; y < 3; ++y)
      for (uint32_t x = 0; x < 5; ++x)
        values[y][x] = uint8_t((x * 3 + y * 5 + 1) & top);
    const PackedImage ones(depth, 13, full), pattern(depth, 5, values);

    const KvSmartPtr<KvGiSnapshotImageImpl> snapshot = KvGiSnapshotImageImpl::createObject();
    snapshot->takeFormatFrom(pattern);
    EXPECT_EQ(snapshot->paletteCount(), 1 << depth);
    EXPECT_EQ(snapshot->paletteColor((1 << depth) - 1), pattern.paletteColor((1 << depth) - 1));
    EXPECT_THROW((void)snapshot->paletteColor(1 << depth), KvError);
    snapshot->setSize(13, 4, depth);
    // Set every pixel first: the pattern's zeros must clear what they land on.
    snapshot->copyRowsFrom(0, 0, ones);
    snapshot->copyRowsFrom(3, 1, pattern);
    for (uint32_t y = 0; y < 4; ++y)
      for (uint32_t x = 0; x < 13; ++x) {
        const bool inPattern = x >= 3 && x < 8 && y >= 1 && y < 4;
        const uint8_t want = inPattern ? values[y - 1][x - 3] : top;
        EXPECT_EQ(packedValue(*snapshot, x, y), want) << depth << ": " << x << "," << y;
      }
  }
}

TEST(BitmapSnapshot, DeeperImagesCarryNoPaletteAndRowsPastTheEdgeAreLeftOut) {
  const auto device = paintedDevice(kSnapWidth, kSnapHeight);
  const KvSmartPtr<KvGiSnapshotImageImpl> snapshot = KvGiSnapshotImageImpl::createObject();
  snapshot->takeFormatFrom(device->rasterImage());
  EXPECT_EQ(snapshot->paletteCount(), 0);
  EXPECT_EQ(snapshot->paletteByteSize(), 0u);
  EXPECT_THROW((void)snapshot->paletteColor(0), KvError);
  snapshot->setSize(4, 3, 24);
  // The device picture is larger than the snapshot: only the part that fits is written.
  snapshot->copyRowsFrom(2, 1, device->rasterImage());
  expectCopyOf(*snapshot, KvGsDCRect{-2, -1, 2, 2}, kSnapWidth, kSnapHeight,
               [](int32_t, int32_t) { return true; });
}

class BitmapSnapshotViews : public ::testing::Test {
 protected:
  static constexpr int32_t kW = 8, kH = 6;
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    device_ = paintedDevice(kW, kH);
  }
  void TearDown() override {
    if (device_) device_->dropAllViews();
    device_ = nullptr;
  }
  KvGsView* addView(const KvGePoint2d& lowerLeft, const KvGePoint2d& upperRight,
                    const KvGsDCRectDouble& screen) {
    const KvSmartPtr<KvGsView> view = device_->makeView(nullptr);
    device_->appendView(view.get());
    view->assignScreenRect(screen);
    view->assignViewportCorners(lowerLeft, upperRight);
    return view.get();
  }
  kvgi_pipeline_test::Runtime runtime_;
  KvSmartPtr<KvGsBitmapVectorizeDevice> device_;
};

TEST_F(BitmapSnapshotViews, AViewCopiesOnlyItsPartOfTheDevice) {
  const KvGsDCRectDouble whole{0, kH, kW, 0};
  KvGsView* left = addView({0, 0}, {0.5, 1}, whole);
  KvGsView* right = addView({0.5, 0}, {1, 1}, whole);
  // A screen place limiting the view: device y 1..4 from the top are rows 2..5 from the bottom.
  KvGsView* placed = addView({0, 0}, {1, 1}, KvGsDCRectDouble{3, 4, 7, 1});
  // Lower-left y 0.4 of 6 rows truncates to row 2.
  KvGsView* band = addView({0.25, 0.4}, {1, 1}, whole);
  const struct {
    KvGsView* view;
    int32_t x0, y0, x1, y1;  // the pixels the view covers, rows from the bottom
  } cases[] = {
      {left, 0, 0, 4, kH}, {right, 4, 0, kW, kH}, {placed, 3, 2, 7, 5}, {band, 2, 2, kW, kH}};
  const KvGsDCRect requests[] = {{0, 0, kW, kH}, {-1, -2, kW + 3, kH + 1}, {kW, kH, 2, 1}};
  for (const auto& c : cases)
    for (const KvGsDCRect& r : requests) {
      const KvSmartPtr<KvGiRasterImage> image = c.view->snapshotImage(r);
      ASSERT_TRUE(image);
      EXPECT_EQ(image->widthPixels(), uint32_t(std::abs(r.xMax - r.xMin)));
      expectCopyOf(*image, r, kW, kH, [&](int32_t x, int32_t y) {
        return x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
      });
    }
}

TEST_F(BitmapSnapshotViews, AViewPlacedOutsideItsViewportCopiesNothing) {
  // The screen place lies in the right half, the viewport in the left: nothing overlaps.
  KvGsView* view = addView({0, 0}, {0.25, 1}, KvGsDCRectDouble{5, kH, kW, 0});
  KvGsDCRect copy;
  EXPECT_FALSE(kvSnapshotArea(*device_, view, KvGsDCRect{0, 0, kW, kH}, copy));
  const KvSmartPtr<KvGiRasterImage> image = view->snapshotImage(KvGsDCRect{0, 0, kW, kH});
  expectCopyOf(*image, KvGsDCRect{0, 0, kW, kH}, kW, kH, [](int32_t, int32_t) { return false; });
}

}  // namespace
}  // namespace kvgisnapshotimagetest
