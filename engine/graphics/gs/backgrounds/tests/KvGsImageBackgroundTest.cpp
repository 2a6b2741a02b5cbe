// The image background: one load kept, or tried again while it fails; the image stretched over
// the view, overfilling it to keep its aspect, centred at a scale and an offset in device pixels,
// or repeated as tiles from the grid corner before the view's; refused scales and tiles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "KvGiModuleClasses.h"
#include "KvGiRasterImage.h"
#include "KvGiRasterImageLoader.h"
#include "KvGsBackground.h"
#include "KvGsBackgroundTestSupport.h"
#include "KvGsPropertiesDirectRenderOutput.h"
#include "KvRxRasterServicesModule.h"

namespace kvgsimagebackgroundtest {
namespace {

using kvgs_background_test::BackgroundTest;
using kvgs_background_test::Drawn;
using kvgs_background_test::expectPoints;
using kvgs_background_test::RecordingOutput;

// Answers loads with an image of the size asked for, or with nothing, and counts them.
class ScriptedLoader : public KvGiRasterImageLoaderPE {
 public:
  KvSmartPtr<KvGiRasterImage> loadRasterImage(const KvString& fileName, KvDbDatabase*,
                                              int32_t hint) const override {
    ++calls;
    name = fileName;
    lastHint = hint;
    if (width == 0) return {};
    KvSmartPtr<KvGiRasterImageBuffer> image = KvGiRasterImageBuffer::createNew();
    image->setSize(width, height);
    return image;
  }
  int32_t width = 50, height = 30;
  mutable int calls = 0;
  mutable KvString name;
  mutable int32_t lastHint = -1;
};

class ImageBackgroundTest : public BackgroundTest {
 protected:
  void SetUp() override {
    BackgroundTest::SetUp();
    loader_ = KvRxObjectImpl<ScriptedLoader>::createObject();
    KvGiRasterImageLoader::staticClass()->addExtension(KvGiRasterImageLoaderPE::staticClass(),
                                                       loader_.get());
    image_ = KvRxObjectImpl<KvGsImageBackgroundImpl>::createObject();
  }
  void TearDown() override {
    image_.release();
    KvGiRasterImageLoader::staticClass()->removeExtension(KvGiRasterImageLoaderPE::staticClass());
    loader_.release();
    BackgroundTest::TearDown();
  }
  static KvGiImageBackgroundTraitsData placed(double xScale, double yScale, double xOffset = 0,
                                              double yOffset = 0, bool tiled = false) {
    KvGiImageBackgroundTraitsData data;
    data.imageFileName = KvString(u"sky.png");
    data.xScale = xScale;
    data.yScale = yScale;
    data.xOffset = xOffset;
    data.yOffset = yOffset;
    data.useTiling = tiled;
    return data;
  }
  // Draws the record through an output of the bits (none: through the vectorizer).
  void draw(const KvGiImageBackgroundTraitsData& data, RecordingOutput* output) {
    const KvGsBackgroundRecord record(data);
    // A change of the eye-to-output transform re-points the conveyor's input.
    vectorizer_->recordImagesInto(images_);
    image_->draw(vectorizer_.get(), nullptr, &record, output);
  }

  KvSmartPtr<ScriptedLoader> loader_;
  KvSmartPtr<KvGsImageBackgroundImpl> image_;
};

std::vector<KvGePoint3d> rectangle(double x0, double y0, double x1, double y1) {
  return {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
}

TEST_F(ImageBackgroundTest, TheImageIsLoadedOnceAndAFailedLoadIsTriedAgain) {
  drawInPixels();
  RecordingOutput output(0x80);
  loader_->width = 0;
  KvGiImageBackgroundTraitsData data = placed(1, 1);
  data.fitToScreen = true;
  draw(data, &output);
  draw(data, &output);
  EXPECT_EQ(loader_->calls, 2);
  EXPECT_TRUE(output.calls.empty());
  EXPECT_FALSE(image_->image());
  loader_->width = 50;
  draw(data, &output);
  draw(data, &output);
  EXPECT_EQ(loader_->calls, 3);
  EXPECT_EQ(loader_->name, KvString(u"sky.png"));
  EXPECT_EQ(loader_->lastHint, KvGsImageBackgroundImpl::kLoadOption);
  ASSERT_EQ(output.calls.size(), 2u);
  EXPECT_EQ(output.calls[0].image, image_->image().get());
}

TEST_F(ImageBackgroundTest, FittedImagesCoverTheViewAndKeepTheirAspectByOverfilling) {
  drawInPixels();
  const struct {
    const char* name;
    int32_t width, height;
    bool aspect;
    std::vector<KvGePoint3d> corners;
  } cases[] = {
      {"stretched", 50, 30, false, rectangle(0, 200, 400, 0)},
      {"stretched, however narrow", 3, 700, false, rectangle(0, 200, 400, 0)},
      // 400 / 100 across against 200 / 100 down: twice the view's height, centred.
      {"aspect of a square image", 100, 100, true, rectangle(0, 300, 400, -100)},
      // 400 / 400 across against 200 / 100 down: twice the view's width.
      {"aspect of a wide image", 400, 100, true, rectangle(-200, 200, 600, 0)},
      {"aspect already the view's", 200, 100, true, rectangle(0, 200, 400, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    image_ = KvRxObjectImpl<KvGsImageBackgroundImpl>::createObject();
    loader_->width = c.width;
    loader_->height = c.height;
    // Scales and offsets play no part in a fitted image, not even refused ones.
    KvGiImageBackgroundTraitsData data = placed(0, -1, 1e300, 7);
    data.fitToScreen = true;
    data.maintainAspectRatio = c.aspect;
    RecordingOutput output(0x80);
    draw(data, &output);
    ASSERT_EQ(output.calls.size(), 1u);
    expectPoints(output.calls[0].points, c.corners);
    EXPECT_TRUE(output.calls[0].repeats.empty());
    // Through the vectorizer: from the first corner, one image pixel a share of the rectangle.
    images_.out.clear();
    draw(data, nullptr);
    ASSERT_EQ(images_.out.size(), 1u);
    const Drawn& d = images_.out[0];
    expectPoints(d.points, {c.corners[0]});
    EXPECT_NEAR(d.u.x, (c.corners[1].x - c.corners[0].x) / c.width, 1e-9);
    EXPECT_NEAR(d.u.y, 0, 1e-9);
    EXPECT_NEAR(d.v.x, 0, 1e-9);
    EXPECT_NEAR(d.v.y, (c.corners[3].y - c.corners[0].y) / c.height, 1e-9);
    EXPECT_EQ(d.image, image_->image().get());
    EXPECT_EQ(d.boundaryCount, 0);
    EXPECT_FALSE(d.transparency);
    EXPECT_EQ(d.brightness, 50.0);
    EXPECT_EQ(d.contrast, 50.0);
    EXPECT_EQ(d.fade, 0.0);
  }
}

TEST_F(ImageBackgroundTest, APlacedImageSitsAtItsScaleAndOffsetInDevicePixels) {
  drawInPixels();
  // The view's centre is pixel (200, 100); a 50 x 30 image; device y runs down, the view's up.
  const struct {
    const char* name;
    double xScale, yScale, xOffset, yOffset;
    std::vector<KvGePoint3d> corners;
  } cases[] = {
      {"centred, one pixel each", 1, 1, 0, 0, rectangle(175, 115, 225, 85)},
      {"10 pixels to the right", 1, 1, 10, 0, rectangle(185, 115, 235, 85)},
      {"5 pixels up", 1, 1, 0, 5, rectangle(175, 110, 225, 80)},
      {"twice as large", 2, 2, 0, 0, rectangle(150, 130, 250, 70)},
      {"stretched across", 3, 0.5, -20, 0, rectangle(105, 107.5, 255, 92.5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingOutput output(0x80);
    draw(placed(c.xScale, c.yScale, c.xOffset, c.yOffset), &output);
    ASSERT_EQ(output.calls.size(), 1u);
    expectPoints(output.calls[0].points, c.corners);
    EXPECT_TRUE(output.calls[0].repeats.empty());
    // Through the vectorizer the lower-left corner moves onto a whole pixel: ceil(c + 0.1).
    images_.out.clear();
    draw(placed(c.xScale, c.yScale, c.xOffset, c.yOffset), nullptr);
    ASSERT_EQ(images_.out.size(), 1u);
    const Drawn& d = images_.out[0];
    expectPoints(d.points, {{std::ceil(c.corners[0].x + 0.1), std::ceil(c.corners[0].y + 0.1), 0}});
    expectPoints({KvGePoint3d::kOrigin + d.u, KvGePoint3d::kOrigin + d.v},
                 {{c.xScale, 0, 0}, {0, -c.yScale, 0}});
  }
}

TEST_F(ImageBackgroundTest, TilesCoverTheViewFromTheGridCornerBeforeIt) {
  drawInPixels();
  const struct {
    const char* name;
    int32_t width, height;
    double xOffset;
    KvGePoint3d corner;
    int32_t columns, rows;
  } cases[] = {
      // The first tile's corner lands on the view's: it and the one before it on each axis.
      {"a tile the size of the view", 400, 200, 0, {0, 200, 0}, 2, 2},
      // First tile at (150, 125): two tiles back on each axis reach past the view's corner.
      {"a quarter-size tile", 100, 50, 0, {-50, 225, 0}, 5, 5},
      {"moved 30 pixels right", 100, 50, 30, {-20, 225, 0}, 5, 5},
      // One pixel per tile: a column for every pixel and one more, and no more than that.
      {"one pixel", 1, 1, 0, {-0.5, 200.5, 0}, 401, 201},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    image_ = KvRxObjectImpl<KvGsImageBackgroundImpl>::createObject();
    loader_->width = c.width;
    loader_->height = c.height;
    RecordingOutput output(0x80);
    draw(placed(1, 1, c.xOffset, 0, true), &output);
    ASSERT_EQ(output.calls.size(), 1u);
    const double across = c.width * c.columns, down = c.height * c.rows;
    expectPoints(output.calls[0].points,
                 rectangle(c.corner.x, c.corner.y, c.corner.x + across, c.corner.y - down));
    const std::vector<KvGePoint2d> repeats = {
        {0, 0}, {double(c.columns), 0}, {double(c.columns), double(c.rows)}, {0, double(c.rows)}};
    ASSERT_EQ(output.calls[0].repeats.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(output.calls[0].repeats[i].x, repeats[i].x) << i;
      EXPECT_EQ(output.calls[0].repeats[i].y, repeats[i].y) << i;
    }
    // The tile corners must cover the view: the grid starts at or before it on both axes.
    EXPECT_LE(c.corner.x, 0.0);
    EXPECT_GE(c.corner.y, 200.0);
  }
}

TEST_F(ImageBackgroundTest, TiledTwoByTwoThroughTheVectorizerColumnByColumn) {
  drawInPixels();
  loader_->width = 400;
  loader_->height = 200;
  draw(placed(1, 1, 0, 0, true), nullptr);
  // Tile origins (0, 200), (0, 0), (400, 200), (400, 0), each moved to ceil(c + 0.1).
  const std::vector<KvGePoint3d> origins = {{1, 201, 0}, {1, 1, 0}, {401, 201, 0}, {401, 1, 0}};
  ASSERT_EQ(images_.out.size(), origins.size());
  for (size_t i = 0; i < origins.size(); ++i) {
    SCOPED_TRACE(i);
    expectPoints(images_.out[i].points, {origins[i]});
    EXPECT_NEAR(images_.out[i].u.x, 1, 1e-12);
    EXPECT_NEAR(images_.out[i].v.y, -1, 1e-12);
  }
}

TEST_F(ImageBackgroundTest, RefusedScalesAndTilesUnderAPixelDrawNothing) {
  drawInPixels();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    KvGiImageBackgroundTraitsData data;
  } cases[] = {
      {"zero scale", placed(0, 1)},
      {"negative scale", placed(1, -2)},
      {"not a number", placed(nan, 1)},
      {"infinite scale", placed(1, inf)},
      {"a scale too large to place", placed(1e308, 1)},
      {"an offset that is not finite", placed(1, 1, inf, 0)},
      {"tiled under one pixel across", placed(0.01, 1, 0, 0, true)},
      {"tiled under one pixel down", placed(1, 0.02, 0, 0, true)},
      {"tiled at zero scale", placed(0, 0, 0, 0, true)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingOutput output(0x80);
    images_.out.clear();
    draw(c.data, &output);
    draw(c.data, nullptr);
    EXPECT_TRUE(output.calls.empty());
    EXPECT_TRUE(images_.out.empty());
  }
}

TEST_F(ImageBackgroundTest, SnappingMovesAPointOntoTheDevicePixelGrid) {
  const struct {
    const char* name;
    bool inPixels;
    KvGePoint3d point, expected;
  } cases[] = {
      // Output in pixels: the point itself is snapped.
      {"pixels, a whole pixel", true, {10, 20, 0}, {11, 21, 0}},
      {"pixels, between pixels", true, {10.5, 19.95, 0}, {11, 21, 0}},
      {"pixels, below a whole pixel", true, {-3.2, -0.05, 0}, {-3, 1, 0}},
      // Output in eye units: pixel (200, 100) is the origin, ten pixels to the unit, y up.
      {"eye, the centre", false, {0, 0, 0}, {0.1, -0.1, 0}},
      {"eye, off centre", false, {1.23, 2.5, 0}, {1.3, 2.4, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vectorizer_->setEyeToOutputTransform(c.inPixels ? eyeToPixels() : KvGeMatrix3d());
    const KvGePoint3d snapped = KvGsImageBackgroundImpl::snapToDevicePixel(*vectorizer_, c.point);
    expectPoints({snapped}, {c.expected}, 1e-9);
  }
}

TEST_F(ImageBackgroundTest, AnImageFileIsReadThroughTheRasterServices) {
  // No loader extension: the loader reads the file by its name through "RxRasterServices".
  KvGiRasterImageLoader::staticClass()->removeExtension(KvGiRasterImageLoaderPE::staticClass());
  KvSmartPtr<KvGiRasterImageBuffer> picture = KvGiRasterImageBuffer::createNew();
  picture->setSize(3, 2);
  const uint32_t colors[2][3] = {{0xFF0000, 0x00FF00, 0x0000FF}, {0x102030, 0x405060, 0x708090}};
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x)
      picture->setPixelColor(x, y, colors[y][x]);
  const std::vector<uint8_t> file = kvgiEncodeBmp(*picture);
  ASSERT_FALSE(file.empty());
  system_.files["sky.bmp"] = file;
  KvGiImageBackgroundTraitsData data;
  data.imageFileName = KvString(u"sky.bmp");
  data.fitToScreen = true;
  drawInPixels();
  RecordingOutput output(0x80);
  draw(data, &output);
  ASSERT_EQ(output.calls.size(), 1u);
  const KvGiRasterImage* read = output.calls[0].image;
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->widthPixels(), 3u);
  EXPECT_EQ(read->heightPixels(), 2u);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x)
      EXPECT_EQ(read->pixelColor(x, y) & 0xFFFFFFu, colors[y][x]) << x << "," << y;
  expectPoints(output.calls[0].points, rectangle(0, 200, 400, 0));

  // A file that reads as nothing draws nothing.
  system_.files["sky.bmp"].resize(20);
  image_ = KvRxObjectImpl<KvGsImageBackgroundImpl>::createObject();
  output.calls.clear();
  draw(data, &output);
  EXPECT_TRUE(output.calls.empty());
  EXPECT_FALSE(image_->image());
}

}  // namespace
}  // namespace kvgsimagebackgroundtest
