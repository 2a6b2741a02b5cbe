// The bitmap view: render modes, the direct render output in device pixels, dots, the colour
// conversion cache, the clip mask of a view's clip region, and whole drawables drawn by a device
// refresh. A device of 400 x 200 pixels shows a field of 40 x 20 around the origin seen from +z:
// world x maps to device x 10 x + 200 and world y to device y 100 - 10 y; memory rows are
// height - y for points and lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "KvCmEntityColor.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiDrawable.h"
#include "KvGiFaceData.h"
#include "KvGiGeometry.h"
#include "KvGiGeometrySimplifier.h"
#include "KvGiHLRemoverImpl.h"
#include "KvGiOrthoClipperImpl.h"
#include "KvGiPerspectivePreprocessorImpl.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiRasterImage.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiXformImpl.h"
#include "KvGsBaseVectorizeDevice.h"
#include "KvGsBitmapVectorizeDevice.h"
#include "KvGsBitmapVectorizeView.h"
#include "KvGsColorConverter.h"
#include "KvGsPropertiesInterface.h"
#include "KvPsPlotStyleData.h"
#include "KvRxClass.h"
#include "KvRxClassConstructor.h"
#include "KvRxDictionary.h"

namespace kvgsbitmapvectorizeviewtest {
namespace {

constexpr int32_t kWidth = 400, kHeight = 200;

using Pixel = std::pair<int32_t, int32_t>;  // column, memory row

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

Rgb colorAt(const KvGsBitmapVectorizeDevice& device, int32_t column, int32_t row) {
  const size_t stride = (size_t(device.width()) * 3 + 3) / 4 * 4;
  const uint8_t* p = device.pixels() + size_t(row) * stride + size_t(column) * 3;
  return {p[2], p[1], p[0]};
}

std::set<Pixel> inkedPixels(const KvGsBitmapVectorizeDevice& device) {
  std::set<Pixel> result;
  for (int32_t row = 0; row < device.height(); ++row)
    for (int32_t column = 0; column < device.width(); ++column)
      if (!(colorAt(device, column, row) == Rgb{0, 0, 0})) result.insert({column, row});
  return result;
}

// A drawable that draws what it is given through the world geometry.
class Sketch : public KvStaticRxObject<KvGiDrawable> {
 public:
  std::vector<std::vector<KvGePoint3d>> polylines;
  std::vector<std::vector<KvGePoint3d>> filledPolygons;
  std::vector<std::pair<KvGePoint3d, double>> circles;
  int16_t colorIndex = 7;
  KvCmTransparency transparency{0x020000FF};
  KvGiObjectId plotStyle = nullptr;

  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 0; }
  bool onDrawWorld(KvGiWorldDraw* draw) const override {
    draw->traits().assignColorIndex(colorIndex);
    draw->traits().assignTransparency(transparency);
    if (plotStyle) draw->traits().assignPlotStyle(3, plotStyle);
    for (const auto& p : polylines)
      draw->worldGeometry().emitPolyline(int32_t(p.size()), p.data(), nullptr, -1);
    for (const auto& [centre, radius] : circles)
      draw->worldGeometry().emitCircle(centre, radius, KvGeVector3d::kZAxis);
    draw->traits().assignFillType(1);
    for (const auto& p : filledPolygons)
      draw->worldGeometry().emitPolygon(int32_t(p.size()), p.data());
    return true;
  }
  void onDrawViewport(KvGiViewportDraw*) const override {}
};

// Converts every colour to its complement and counts the calls.
class Complement : public KvStaticRxObject<KvGsColorConverter> {
 public:
  uint32_t convertColor(uint32_t color) const override {
    ++calls;
    return (~color & 0xFFFFFF) | (color & 0xFF000000);
  }
  bool convertsBackground() const override { return background; }
  mutable int32_t calls = 0;
  bool background = true;
};

class BitmapViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    device_ = KvGsBitmapVectorizeDevice::createNew();
    device_->resize(KvGsDCRect{0, kHeight, kWidth, 0});
    device_->assignBackgroundColor(0);
    device_->assignPalette(palette_, 8);
    view_ = addView();
  }
  void TearDown() override {
    if (device_) device_->dropAllViews();
    view_ = nullptr;
    device_ = nullptr;
  }
  KvGsBitmapVectorizeView* addView() {
    const KvSmartPtr<KvGsView> view = device_->makeView(nullptr);
    device_->appendView(view.get());
    view->placeCamera(KvGePoint3d(0, 0, 10), KvGePoint3d(0, 0, 0), KvGeVector3d::kYAxis, 40, 20, 0);
    view->assignScreenRect(KvGsDCRectDouble{0, kHeight, kWidth, 0});
    return dynamic_cast<KvGsBitmapVectorizeView*>(view.get());
  }

  kvgi_pipeline_test::Runtime runtime_;
  // Outlives the views that show it.
  Sketch sketch_;
  // 0x00BBGGRR entries: index 1 red, 2 green, 7 white.
  const uint32_t palette_[8] = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000,
                                0x332211, 0x665544, 0x998877, 0xFFFFFF};
  KvSmartPtr<KvGsBitmapVectorizeDevice> device_;
  KvGsBitmapVectorizeView* view_ = nullptr;
};

// Devices that hand out the cell through which their views reach them: one of the graphics
// system that is no bitmap device, and a bitmap device.
class BvtPlainDevice : public KvGsBaseVectorizeDevice {
 public:
  using KvGsBaseVectorizeDevice::deviceCell;
};
class BvtBitmapDevice : public KvGsBitmapVectorizeDevice {
 public:
  using KvGsBitmapVectorizeDevice::deviceCell;
};

TEST_F(BitmapViewTest, TheViewAnswersTheBitmapDeviceItShowsOnNowAndNoOther) {
  EXPECT_EQ(view_->bitmapDevice(), device_.get());
  const KvSmartPtr<BvtPlainDevice> plain = KvRxObjectImpl<BvtPlainDevice>::createObject();
  const KvSmartPtr<BvtBitmapDevice> first = KvRxObjectImpl<BvtBitmapDevice>::createObject();
  const KvSmartPtr<BvtBitmapDevice> second = KvRxObjectImpl<BvtBitmapDevice>::createObject();
  const auto none = std::make_shared<KvGsDevice*>(nullptr);
  const struct {
    const char* what;
    std::shared_ptr<KvGsDevice*> cell;
    KvGsBitmapVectorizeDevice* expected;
  } steps[] = {
      {"a device of another class", plain->deviceCell(), nullptr},
      {"a bitmap device", first->deviceCell(), first.get()},
      {"the same one again", first->deviceCell(), first.get()},
      {"another bitmap device", second->deviceCell(), second.get()},
      {"the other class again", plain->deviceCell(), nullptr},
      {"no device", none, nullptr},
      {"the first bitmap device after none", first->deviceCell(), first.get()},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    view_->assignDevice(step.cell);
    EXPECT_EQ(view_->bitmapDevice(), step.expected);
  }
  view_->assignDevice(none);
}

TEST_F(BitmapViewTest, SupportedOutputsAreEveryOperationButTheShadedLine) {
  ASSERT_NE(view_, nullptr);
  EXPECT_EQ(view_->supportedOutputs(), 251u);
  const KvGsPropertiesDirectRenderOutput::OutputBits all[] = {
      KvGsPropertiesDirectRenderOutput::kOutputPoint,
      KvGsPropertiesDirectRenderOutput::kOutputLine,
      KvGsPropertiesDirectRenderOutput::kOutputTriangle,
      KvGsPropertiesDirectRenderOutput::kOutputShadedTriangle,
      KvGsPropertiesDirectRenderOutput::kOutputPolygon,
      KvGsPropertiesDirectRenderOutput::kOutputShadedPolygon,
      KvGsPropertiesDirectRenderOutput::kOutputImage};
  for (uint32_t bit : all)
    EXPECT_TRUE(view_->supportedOutputs() & bit) << bit;
  EXPECT_FALSE(view_->supportedOutputs() & KvGsPropertiesDirectRenderOutput::kOutputShadedLine);

  device_->prepareRaster();
  const KvCmEntityColor white(0xC2FFFFFFu);
  view_->outputShadedLine(KvGePoint3d(0, 0, 0), KvGePoint3d(300, 150, 0), white, white);
  EXPECT_TRUE(inkedPixels(*device_).empty());
}

namespace {

// The result code a new bitmap view raises, eOk when it is made.
KvResult viewCreationRaises() {
  try {
    KvGsBitmapVectorizeView::createNew();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

}  // namespace

TEST_F(BitmapViewTest, ConveyorNodesThatCannotBeMadeRaiseTheirClassErrors) {
  struct Row {
    const char* what;
    KvRxClass* (*nodeClass)();
    KvPseudoConstructor wrong;
    KvPseudoConstructor right;
  };
  const Row rows[] = {
      {"clipper", &KvGiOrthoClipper::staticClass, &kvrxConstructPlain<KvGiXformImpl>,
       &kvrxConstructPlain<KvGiOrthoClipperImpl>},
      {"perspective", &KvGiPerspectivePreprocessor::staticClass,
       &kvrxConstructPlain<KvGiXformImpl>, &kvrxConstructPlain<KvGiPerspectivePreprocessorImpl>},
      {"transform", &KvGiXform::staticClass, &kvrxConstructPlain<KvGiOrthoClipperImpl>,
       &kvrxConstructPlain<KvGiXformImpl>},
      {"hidden lines", &KvGiHLRemover::staticClass, &kvrxConstructPlain<KvGiXformImpl>,
       &kvrxConstructPlain<KvGiHLRemoverImpl>},
  };
  ASSERT_EQ(viewCreationRaises(), eOk);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    KvRxClass* c = row.nodeClass();
    ASSERT_NE(c, nullptr);
    c->assignConstructor(row.wrong);
    EXPECT_EQ(viewCreationRaises(), eNotThatKindOfClass);
    c->assignConstructor(row.right);
    EXPECT_EQ(viewCreationRaises(), eOk);
  }
  // A class that is not registered at all.
  KvGiHLRemover::unregisterClass();
  ASSERT_EQ(KvGiHLRemover::staticClass(), nullptr);
  EXPECT_EQ(viewCreationRaises(), eNotInitializedYet);
  KvGiHLRemover::registerClass();
  KvGiHLRemover::staticClass()->assignConstructor(&kvrxConstructPlain<KvGiHLRemoverImpl>);
  EXPECT_EQ(viewCreationRaises(), eOk);
}

TEST_F(BitmapViewTest, RenderModesBeyondHiddenLineDrawAsWireframe) {
  const struct {
    int32_t asked;
    bool softwareHiddenLines;
    int32_t drawn;
  } cases[] = {{0, false, 0}, {1, false, 1}, {2, false, 1}, {2, true, 2},
               {3, false, 1}, {4, false, 1}, {4, true, 1},  {6, true, 1}};
  for (const auto& c : cases) {
    device_->assignSoftwareHiddenLines(c.softwareHiddenLines);
    view_->assignMode(c.asked);
    EXPECT_EQ(view_->mode(), c.drawn) << c.asked << " " << c.softwareHiddenLines;
  }
}

TEST_F(BitmapViewTest, DirectOutputDrawsInDevicePixelsInOpaqueTrueColours) {
  device_->prepareRaster();
  const KvCmEntityColor orange(0xC2FF8020u);
  const Rgb expected{0xFF, 0x80, 0x20};
  // A point at device y rounds half up and lands in memory row height - y.
  view_->outputPoint(KvGePoint3d(10.5, 20.49, 0), orange);
  EXPECT_EQ(inkedPixels(*device_), (std::set<Pixel>{{11, kHeight - 20}}));
  EXPECT_EQ(colorAt(*device_, 11, kHeight - 20), expected);

  device_->prepareRaster();
  view_->outputLine(KvGePoint3d(30, 50, 0), KvGePoint3d(40, 50, 0), orange);
  std::set<Pixel> line;
  for (int32_t x = 30; x <= 40; ++x)
    line.insert({x, kHeight - 50});
  EXPECT_EQ(inkedPixels(*device_), line);

  // A square of device corners 100..120 x 60..80 as a polygon fan: filled rows of triangles
  // are height - 1 - y for y from 60 to 80, the last from the horizontal bottom edge.
  device_->prepareRaster();
  const KvGePoint3d square[4] = {{100, 60, 0}, {120, 60, 0}, {120, 80, 0}, {100, 80, 0}};
  view_->outputPolygon(4, square, orange);
  const auto pixels = inkedPixels(*device_);
  std::set<int32_t> rows, columns;
  for (const auto& [column, row] : pixels) {
    rows.insert(row);
    columns.insert(column);
    EXPECT_EQ(colorAt(*device_, column, row), expected);
  }
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(*rows.begin(), kHeight - 1 - 80);
  EXPECT_EQ(*rows.rbegin(), kHeight - 1 - 60);
  EXPECT_EQ(*columns.begin(), 100);
  EXPECT_EQ(*columns.rbegin(), 120);
  // Fewer than three points draw nothing.
  device_->prepareRaster();
  view_->outputPolygon(2, square, orange);
  EXPECT_TRUE(inkedPixels(*device_).empty());
}

TEST_F(BitmapViewTest, DirectOutputShadesTrianglesAndFansOpaquely) {
  const KvCmEntityColor red(0xC2FF0000u), green(0xC200FF00u), blue(0xC20000FFu);
  // A flat triangle in one opaque colour.
  device_->prepareRaster();
  const KvGePoint3d triangle[3] = {{100, 40, 0}, {160, 40, 0}, {100, 100, 0}};
  view_->outputTriangle(triangle, green);
  ASSERT_FALSE(inkedPixels(*device_).empty());
  for (const auto& [column, row] : inkedPixels(*device_))
    EXPECT_EQ(colorAt(*device_, column, row), (Rgb{0, 255, 0}));

  // Corner colours blend across a shaded triangle, fully opaque near each corner.
  device_->prepareRaster();
  const KvCmEntityColor corners[3] = {red, green, blue};
  view_->outputShadedTriangle(triangle, corners);
  const Rgb nearRed = colorAt(*device_, 101, kHeight - 1 - 41);
  EXPECT_GT(nearRed.r, 240);
  EXPECT_LT(nearRed.g, 15);
  const Rgb middle = colorAt(*device_, 120, kHeight - 1 - 60);
  EXPECT_GT(middle.r, 40);
  EXPECT_GT(middle.g, 40);
  EXPECT_GT(middle.b, 40);
  // The channels share one whole colour (less what truncation drops): no background shows.
  EXPECT_NEAR(int32_t(middle.r) + middle.g + middle.b, 255, 4);

  // A shaded polygon is a fan from its first point: a square fills whole; two points draw
  // nothing.
  device_->prepareRaster();
  const KvGePoint3d square[4] = {{200, 60, 0}, {240, 60, 0}, {240, 100, 0}, {200, 100, 0}};
  const KvCmEntityColor reds[4] = {red, red, red, red};
  view_->outputShadedPolygon(4, square, reds);
  const auto pixels = inkedPixels(*device_);
  EXPECT_GE(pixels.size(), size_t(40 * 40));
  for (const auto& [column, row] : pixels) EXPECT_EQ(colorAt(*device_, column, row), (Rgb{255, 0, 0}));
  device_->prepareRaster();
  view_->outputShadedPolygon(2, square, reds);
  EXPECT_TRUE(inkedPixels(*device_).empty());
}

TEST_F(BitmapViewTest, MeshFacesInRenderModeZeroShowTheirEdgesToo) {
  // Device points: a 2 x 2 mesh of one quad from (100, 50) to (150, 120). Filled rows of device y
  // lie in memory row height - 1 - y, lines in height - y: the top edge's row height - 50 is
  // reached only by the edges.
  const KvGePoint3d vertices[4] = {{100, 50, 0}, {150, 50, 0}, {100, 120, 0}, {150, 120, 0}};
  for (const int32_t mode : {0, 1}) {
    SCOPED_TRACE(mode);
    device_->prepareRaster();
    view_->assignCurrentColor(0xFFFFFFFF);
    view_->assignCurrentWidth(1);
    view_->setRenderMode(mode);
    view_->setVertexList(4, vertices, nullptr);
    view_->meshFacesOut(2, 2, nullptr);
    view_->setVertexList(0, nullptr, nullptr);
    EXPECT_EQ(colorAt(*device_, 125, kHeight - 50) == (Rgb{255, 255, 255}), mode == 0);
    EXPECT_EQ(colorAt(*device_, 125, kHeight - 1 - 80), (Rgb{255, 255, 255})) << "filled";
  }
  view_->setRenderMode(0);
}

TEST_F(BitmapViewTest, APolylineOfTwoEqualPointsIsADiscOrOnePixel) {
  const struct {
    int32_t width;
    size_t pixels;  // a disc of radius width / 2 has at least its diameter's square's half
  } cases[] = {{1, 1}, {5, 13}, {9, 45}};
  for (const auto& c : cases) {
    device_->prepareRaster();
    view_->assignCurrentColor(0xFFFFFFFF);
    view_->assignCurrentWidth(c.width);
    const KvGePoint3d points[2] = {{50.2, 50.2, 0}, {50.2, 50.2, 0}};
    view_->polylineOut(2, points);
    const auto pixels = inkedPixels(*device_);
    if (c.width == 1) {
      EXPECT_EQ(pixels, (std::set<Pixel>{{50, kHeight - 50}}));
      continue;
    }
    // Every inked pixel lies within the disc's radius (plus the half pixel of rounding) of its
    // centre, the device point in memory row height - y - 1.
    const double centreRow = kHeight - 50 - 1, radius = c.width / 2 + 1.0;
    for (const auto& [column, row] : pixels)
      EXPECT_LE(std::hypot(column - 50.0, row - centreRow), radius) << column << "," << row;
    EXPECT_GE(pixels.size(), c.pixels) << c.width;
  }
}

TEST_F(BitmapViewTest, WideLinesReachAsFarAsTheirCapsAndStayRoundWhenBothStylesAreRound) {
  // A horizontal device line from x 100 to 140 at y 100, 10 pixels wide: square and round ends
  // reach half the width beyond the end points, butt ends stop at them.
  const struct {
    int32_t cap, join;
    int32_t reach;
  } cases[] = {{0, 0, 0}, {1, 0, 5}, {1, 1, 5}, {3, 3, 5}, {2, 2, 5}};
  for (const auto& c : cases) {
    device_->prepareRaster();
    view_->assignCurrentColor(0xFFFFFFFF);
    view_->assignCurrentWidth(10);
    view_->assignCurrentLineStyles(c.cap, c.join);
    const KvGePoint3d points[2] = {{100, 100, 0}, {140, 100, 0}};
    view_->polylineOut(2, points);
    const auto pixels = inkedPixels(*device_);
    ASSERT_FALSE(pixels.empty()) << c.cap;
    int32_t left = kWidth, right = -1, top = kHeight, bottom = -1;
    for (const auto& [column, row] : pixels) {
      left = std::min(left, column);
      right = std::max(right, column);
      top = std::min(top, row);
      bottom = std::max(bottom, row);
    }
    EXPECT_NEAR(left, 100 - c.reach, 1) << c.cap << "/" << c.join;
    EXPECT_NEAR(right, 140 + c.reach, 1) << c.cap << "/" << c.join;
    // Rows height - 1 - y for y from 95 to 105.
    EXPECT_NEAR(top, kHeight - 1 - 105, 1) << c.cap << "/" << c.join;
    EXPECT_NEAR(bottom, kHeight - 1 - 95, 1) << c.cap << "/" << c.join;
    // A diamond end is a point: its tip row holds fewer pixels than a square end's.
    const int32_t middleRow = kHeight - 1 - 100, edgeRow = kHeight - 1 - 104;
    if (c.cap == 3) {
      EXPECT_TRUE(pixels.count({144, middleRow})) << c.join;
      EXPECT_FALSE(pixels.count({144, edgeRow})) << c.join;
    }
    if (c.cap == 1) EXPECT_TRUE(pixels.count({144, edgeRow})) << c.join;
  }
}

TEST_F(BitmapViewTest, AMiterSpikeBeyondTheIntegerRangeStillPointsItsOwnWay) {
  // A near-reversal at device x 200: the miter tip lies some 2.5e9 pixels to the right, past
  // the 32-bit range; it must reach the buffer's right edge and nothing must spill to the left.
  device_->prepareRaster();
  view_->assignCurrentColor(0xFFFFFFFF);
  view_->assignCurrentWidth(10);
  view_->assignCurrentLineStyles(0, 0);
  const double e = 4e-9;
  const KvGePoint3d points[3] = {
      {100, 100, 0}, {200, 100, 0}, {200 - 100 * std::cos(e), 100 + 100 * std::sin(e), 0}};
  view_->polylineOut(3, points);
  const auto pixels = inkedPixels(*device_);
  int32_t left = kWidth;
  bool edge = false;
  for (const auto& [column, row] : pixels) {
    left = std::min(left, column);
    if (column == kWidth - 1) edge = true;
  }
  EXPECT_TRUE(edge);
  EXPECT_GE(left, 99);
}

TEST_F(BitmapViewTest, PointSetsOfAPointSizeAreDotsOfThatWidthForTheirDurationOnly) {
  const struct {
    int32_t pointSize;
    bool disc;
  } cases[] = {{0, false}, {1, false}, {6, true}};
  for (const auto& c : cases) {
    device_->prepareRaster();
    view_->assignCurrentColor(0xFFFFFFFF);
    view_->assignCurrentWidth(1);
    const KvGePoint3d point(80, 40, 0);
    view_->polypointProc(1, &point, nullptr, nullptr, nullptr, nullptr, nullptr, c.pointSize);
    const auto pixels = inkedPixels(*device_);
    EXPECT_EQ(pixels.size() > 1, c.disc) << c.pointSize << ": " << pixels.size();
    EXPECT_TRUE(pixels.count({80, kHeight - 40 - (c.disc ? 1 : 0)})) << c.pointSize;
    EXPECT_EQ(view_->currentWidth(), 1);
    EXPECT_TRUE(view_->roundDots());
  }
}

TEST_F(BitmapViewTest, TheConversionCacheKeepsTheFourColoursUsedLast) {
  Complement converter;
  KvGsColorConversionCache cache;
  cache.reset(&converter);
  // A model of the cache: most recently used first, four at most.
  std::list<uint32_t> model;
  int32_t expectedCalls = 0;
  const uint32_t sequence[] = {1, 2, 3, 4, 1, 5, 2, 3, 3, 1, 6, 4, 1, 1, 7, 8, 9, 6};
  for (uint32_t color : sequence) {
    auto found = std::find(model.begin(), model.end(), color);
    if (found != model.end()) {
      model.erase(found);
    } else {
      ++expectedCalls;
      if (model.size() == 4) model.pop_back();
    }
    model.push_front(color);
    EXPECT_EQ(cache.convert(color), (~color & 0xFFFFFF)) << color;
    EXPECT_EQ(converter.calls, expectedCalls) << "after " << color;
  }
  EXPECT_EQ(cache.entriesInUse(), 4);
  cache.reset(nullptr);
  EXPECT_EQ(cache.convert(0x123456), 0x123456u);
}

TEST_F(BitmapViewTest, ARefreshDrawsTheViewsDrawablesOntoAFreshBuffer) {
  Sketch& sketch = sketch_;
  // World y = 0 from x = -10 to 10: device y 100, x 100 to 300.
  sketch.polylines.push_back({{-10, 0, 0}, {10, 0, 0}});
  view_->addDrawable(&sketch, nullptr);
  device_->refresh();
  ASSERT_NE(device_->pixels(), nullptr);
  std::set<Pixel> line;
  for (int32_t x = 100; x <= 300; ++x)
    line.insert({x, kHeight - 100});
  EXPECT_EQ(inkedPixels(*device_), line);
  EXPECT_EQ(colorAt(*device_, 200, kHeight - 100), (Rgb{255, 255, 255}));
  EXPECT_TRUE(view_->isValid());

  // Another colour and a filled square from (-15, 5) to (-5, 8): device x 50..150, y 20..50.
  sketch.colorIndex = 1;
  sketch.filledPolygons.push_back({{-15, 5, 0}, {-5, 5, 0}, {-5, 8, 0}, {-15, 8, 0}});
  view_->invalidateAll();
  device_->refresh();
  const auto pixels = inkedPixels(*device_);
  for (const auto& [column, row] : pixels) {
    EXPECT_EQ(colorAt(*device_, column, row), (Rgb{255, 0, 0})) << column << "," << row;
    const bool onLine = row == kHeight - 100 && column >= 100 && column <= 300;
    // The square's rows: height - 1 - y for device y 20 up to 50.
    const bool inSquare =
        column >= 50 && column <= 150 && row >= kHeight - 1 - 50 && row <= kHeight - 1 - 20;
    EXPECT_TRUE(onLine || inSquare) << column << "," << row;
  }
  EXPECT_TRUE(pixels.count({100, kHeight - 1 - 35}));
  EXPECT_TRUE(pixels.count({200, kHeight - 100}));
}

TEST_F(BitmapViewTest, ACircleIsDrawnAsChordsWithinAPixelOfItsCurve) {
  // Radius 5 around world (2, 1): 50 pixels around device (220, 90), memory row 110.
  sketch_.circles.push_back({KvGePoint3d(2, 1, 0), 5.0});
  view_->addDrawable(&sketch_, nullptr);
  device_->refresh();
  const auto pixels = inkedPixels(*device_);
  ASSERT_GT(pixels.size(), 200u);
  const double cx = 220, cRow = kHeight - 90;
  for (const auto& [column, row] : pixels)
    EXPECT_NEAR(std::hypot(column - cx, row - cRow), 50.0, 1.5) << column << "," << row;
  // The curve's four extremes are inked.
  for (const Pixel& p : {Pixel{270, 110}, Pixel{170, 110}, Pixel{220, 160}, Pixel{220, 60}}) {
    bool near = false;
    for (int32_t d = -1; d <= 1; ++d)
      near = near || pixels.count({p.first + d, p.second}) || pixels.count({p.first, p.second + d});
    EXPECT_TRUE(near) << p.first << "," << p.second;
  }
}

TEST_F(BitmapViewTest, SeveralViewsClipTheirDrawingToTheirViewports) {
  const struct {
    KvGePoint2d lowerLeft, upperRight;
    int32_t minColumn, maxColumn, minRow, maxRow;
  } cases[] = {
      {{0, 0}, {0.5, 1}, 0, 200, 0, 199},
      // The upper half of the device is the picture's top: memory rows from the middle up.
      {{0.25, 0.5}, {0.75, 1}, 100, 300, 100, 199},
      {{0.5, 0}, {1, 0.25}, 200, 399, 0, 50},
  };
  KvGsBitmapVectorizeView* second = addView();
  for (const auto& c : cases) {
    device_->prepareRaster();
    view_->assignViewportCorners(c.lowerLeft, c.upperRight);
    view_->prepareViewClip();
    EXPECT_EQ(device_->clipMinColumn(), c.minColumn);
    EXPECT_EQ(device_->clipMaxColumn(), c.maxColumn);
    // The viewport's y values are mirrored into device y, whose rows are height - y.
    EXPECT_EQ(device_->clipMinRow(), c.minRow) << c.lowerLeft.x;
    EXPECT_EQ(device_->clipMaxRow(), c.maxRow);
  }
  // Drawn by a refresh: the left view shows a line across the whole field, clipped to its half.
  view_->assignViewportCorners(KvGePoint2d(0, 0), KvGePoint2d(0.5, 1));
  second->assignViewportCorners(KvGePoint2d(0.5, 0), KvGePoint2d(1, 1));
  sketch_.polylines.push_back({{-20, 0, 0}, {20, 0, 0}});
  view_->addDrawable(&sketch_, nullptr);
  device_->refresh();
  const auto pixels = inkedPixels(*device_);
  ASSERT_FALSE(pixels.empty());
  for (const auto& [column, row] : pixels) {
    EXPECT_LE(column, 200);
    EXPECT_EQ(row, kHeight - 100);
  }
  EXPECT_TRUE(pixels.count({0, kHeight - 100}));
  EXPECT_TRUE(pixels.count({200, kHeight - 100}));
  device_->dropView(second);
}

TEST_F(BitmapViewTest, AViewportBeyondTheIntegerRangeIsAnArithmeticOverflow) {
  KvGsBitmapVectorizeView* second = addView();
  device_->prepareRaster();
  const struct {
    KvGePoint2d lowerLeft, upperRight;
    bool overflows;
  } cases[] = {
      {{0, 0}, {1e8, 1}, true},     // 400 x 1e8 pixels
      {{-1e8, 0}, {1, 1}, true},
      {{0, 0}, {1, 2e7}, true},      // 200 x 2e7 is beyond 2^31 - 1 as well
      {{0, 0}, {1e6, 1}, false},     // 4e8 pixels still fit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.upperRight.x);
    view_->assignViewportCorners(c.lowerLeft, c.upperRight);
    try {
      view_->prepareViewClip();
      EXPECT_FALSE(c.overflows);
    } catch (const KvError& e) {
      EXPECT_TRUE(c.overflows);
      EXPECT_EQ(e.resultCode(), eArithmeticOverflow);
    }
  }
  device_->dropView(second);
}

TEST_F(BitmapViewTest, FrontAndBackClippingCutInEyeSpaceBeforeTheDevice) {
  // Three lines at world z 5, 0 and -5 (the eye looks down from +z), at device rows apart.
  sketch_.polylines.push_back({{-10, 5, 5}, {10, 5, 5}});      // device y 50
  sketch_.polylines.push_back({{-10, 0, 0}, {10, 0, 0}});      // device y 100
  sketch_.polylines.push_back({{-10, -5, -5}, {10, -5, -5}});  // device y 150
  view_->addDrawable(&sketch_, nullptr);
  const struct {
    bool front, back;
    double frontDistance, backDistance;
    std::set<int32_t> deviceRows;
  } cases[] = {
      {false, false, 0, 0, {50, 100, 150}}, {true, false, 2, 0, {100, 150}},
      {false, true, 0, -2, {50, 100}},      {true, true, 2, -2, {100}},
      {true, true, 6, -6, {50, 100, 150}},
  };
  for (const auto& c : cases) {
    view_->enableFrontClip(c.front);
    view_->assignFrontClip(c.frontDistance);
    view_->enableBackClip(c.back);
    view_->assignBackClip(c.backDistance);
    view_->invalidateAll();
    device_->refresh();
    std::set<int32_t> rows;
    for (const auto& [column, row] : inkedPixels(*device_)) {
      rows.insert(kHeight - row);
      EXPECT_GE(column, 100);
      EXPECT_LE(column, 300);
    }
    EXPECT_EQ(rows, c.deviceRows) << c.front << c.back << " " << c.frontDistance;
  }
}

TEST_F(BitmapViewTest, APerspectiveViewCutsInFrontOfTheEyeAtNineTenthsOfItsDistance) {
  // The eye is 10 above the target. A line rising from world (-10, 0, 0) to (10, 0, 20) reaches
  // eye z = z; cut at z = L it keeps world x up to -10 + L, device column 100 + 10 L.
  sketch_.polylines.push_back({{-10, 0, 0}, {10, 0, 20}});
  view_->addDrawable(&sketch_, nullptr);
  const struct {
    int32_t projection;
    bool front;
    double frontDistance;
    int32_t lastColumn;
  } cases[] = {
      {0, false, 0, 300},  // parallel, nothing cut
      {0, true, 4, 140},   // parallel, the view's own front plane
      {1, false, 0, 190},  // perspective: 0.9 x 10
      {1, true, 4, 140},   // a plane nearer the target than that holds
      {1, true, 12, 190},  // one behind the eye does not
      {1, true, 9, 190},   // nor one at the limit itself
  };
  for (const auto& c : cases) {
    view_->placeCamera(KvGePoint3d(0, 0, 10), KvGePoint3d(0, 0, 0), KvGeVector3d::kYAxis, 40, 20,
                       c.projection);
    view_->enableFrontClip(c.front);
    view_->assignFrontClip(c.frontDistance);
    view_->invalidateAll();
    device_->refresh();
    const auto pixels = inkedPixels(*device_);
    ASSERT_FALSE(pixels.empty()) << c.projection << c.front << c.frontDistance;
    int32_t first = INT32_MAX, last = INT32_MIN;
    for (const auto& [column, row] : pixels) {
      EXPECT_EQ(row, kHeight - 100);
      first = std::min(first, column);
      last = std::max(last, column);
    }
    EXPECT_EQ(first, 100) << c.projection << c.front << c.frontDistance;
    EXPECT_NEAR(last, c.lastColumn, 1) << c.projection << c.front << c.frontDistance;
  }
  // The view's own switch is left as it was.
  EXPECT_TRUE(view_->hasFrontClip());
  EXPECT_DOUBLE_EQ(view_->frontClip(), 9);
}

TEST_F(BitmapViewTest, APerspectiveViewStillDrawsCurvesAsChordsNearTheirCurve) {
  // Radius 5 around world (2, 1): 50 pixels around device (220, 90), memory row 110.
  sketch_.circles.push_back({KvGePoint3d(2, 1, 0), 5.0});
  view_->addDrawable(&sketch_, nullptr);
  view_->placeCamera(KvGePoint3d(0, 0, 10), KvGePoint3d(0, 0, 0), KvGeVector3d::kYAxis, 40, 20, 1);
  device_->refresh();
  const auto pixels = inkedPixels(*device_);
  ASSERT_GT(pixels.size(), 200u);
  std::set<int32_t> quadrants;
  for (const auto& [column, row] : pixels) {
    const double dx = column - 220.0, dy = row - (kHeight - 90.0);
    EXPECT_NEAR(std::hypot(dx, dy), 50.0, 1.5) << column << "," << row;
    quadrants.insert((dx >= 0 ? 1 : 0) + (dy >= 0 ? 2 : 0));
  }
  EXPECT_EQ(quadrants.size(), 4u);
}

TEST_F(BitmapViewTest, HiddenLinesAreRemovedInSoftwareOnlyInHiddenLineMode) {
  // A square at z 1 from world (-5, -5) to (5, 5), device x 150..250, y 50..150, in front of a
  // line at z 0 along world y = 0 (device row 100) from x -15 to 15 (device 50..350).
  sketch_.filledPolygons.push_back({{-5, -5, 1}, {5, -5, 1}, {5, 5, 1}, {-5, 5, 1}});
  sketch_.polylines.push_back({{-15, 0, 0}, {15, 0, 0}});
  view_->addDrawable(&sketch_, nullptr);
  const struct {
    bool softwareHiddenLines;
    bool lineBehindTheSquare;  // the line shows inside the square
  } cases[] = {{false, true}, {true, false}};
  for (const auto& c : cases) {
    device_->assignSoftwareHiddenLines(c.softwareHiddenLines);
    view_->assignMode(2);
    view_->invalidateAll();
    device_->refresh();
    const auto pixels = inkedPixels(*device_);
    const int32_t row = kHeight - 100;
    // Outside the square the line shows either way.
    EXPECT_TRUE(pixels.count({80, row})) << c.softwareHiddenLines;
    EXPECT_TRUE(pixels.count({320, row})) << c.softwareHiddenLines;
    bool inside = false;
    for (int32_t x = 160; x <= 240; ++x)
      inside = inside || pixels.count({x, row});
    EXPECT_EQ(inside, c.lineBehindTheSquare) << c.softwareHiddenLines;
  }
}

TEST_F(BitmapViewTest, OverlappingClipContoursLeaveTheOverlapOutsideTheMask) {
  KvGsBitmapVectorizeView* second = addView();
  ASSERT_NE(second, nullptr);
  device_->prepareRaster();
  // Two rectangles in device pixels overlapping in x 60..100, y 40..80.
  const KvArray<int32_t> counts{4, 4};
  const KvArray<KvGsDCPointDouble> points{{20, 40}, {100, 40}, {100, 80}, {20, 80},
                                          {60, 40}, {140, 40}, {140, 80}, {60, 80}};
  view_->assignClipRegion(counts, points);
  view_->prepareViewClip();
  const uint8_t* mask = device_->clipMask();
  ASSERT_NE(mask, nullptr);
  const int32_t column0 = device_->clipMinColumn(), row0 = device_->clipMinRow();
  const int32_t stride = device_->clipMaxColumn() - column0 + 1;
  auto at = [&](int32_t x, int32_t y) {
    // Mask rows are memory rows; triangles of device y mark rows height - y.
    return mask[size_t(kHeight - y - row0) * stride + size_t(x - column0)];
  };
  EXPECT_NE(at(40, 60), 0);   // first rectangle alone
  EXPECT_NE(at(120, 60), 0);  // second alone
  EXPECT_EQ(at(80, 60), 0);   // both
  EXPECT_EQ(at(200, 60), 0);  // neither
  EXPECT_EQ(at(40, 120), 0);

  // Drawing now lands only inside the mask.
  view_->outputLine(KvGePoint3d(0, 60, 0), KvGePoint3d(399, 60, 0), KvCmEntityColor(0xC2FFFFFFu));
  for (const auto& [column, row] : inkedPixels(*device_)) {
    const bool first = column >= 21 && column <= 99, secondOnly = column >= 101 && column <= 139;
    EXPECT_TRUE(first || secondOnly || column == 20 || column == 100 || column == 60 ||
                column == 140)
        << column;
    EXPECT_FALSE(column > 61 && column < 99) << column;
  }
  // A view of its own on the device has no mask.
  device_->dropView(second);
  view_->prepareViewClip();
  EXPECT_EQ(device_->clipMask(), nullptr);
}

// How many of the contours hold the point, counted by crossings of a ray toward +x; and the
// distance from the point to the nearest contour edge.
int32_t contoursHolding(const std::vector<std::vector<KvGsDCPointDouble>>& contours, double x,
                        double y) {
  int32_t holding = 0;
  for (const auto& c : contours) {
    bool inside = false;
    for (size_t i = 0, j = c.size() - 1; i < c.size(); j = i++) {
      if ((c[i].y > y) != (c[j].y > y) &&
          x < c[j].x + (y - c[j].y) * (c[i].x - c[j].x) / (c[i].y - c[j].y))
        inside = !inside;
    }
    holding += inside ? 1 : 0;
  }
  return holding;
}

double distanceToEdges(const std::vector<std::vector<KvGsDCPointDouble>>& contours, double x,
                       double y) {
  double best = 1e300;
  for (const auto& c : contours) {
    for (size_t i = 0, j = c.size() - 1; i < c.size(); j = i++) {
      const double dx = c[i].x - c[j].x, dy = c[i].y - c[j].y;
      const double length2 = dx * dx + dy * dy;
      double t = length2 > 0 ? ((x - c[j].x) * dx + (y - c[j].y) * dy) / length2 : 0;
      t = std::clamp(t, 0.0, 1.0);
      best = std::min(best, std::hypot(x - (c[j].x + t * dx), y - (c[j].y + t * dy)));
    }
  }
  return best;
}

TEST_F(BitmapViewTest, TheMaskHoldsThePixelsThatAnOddNumberOfContoursCover) {
  using Contour = std::vector<KvGsDCPointDouble>;
  const struct {
    const char* name;
    std::vector<Contour> contours;
  } cases[] = {
      {"one rectangle", {{{30, 30}, {170, 30}, {170, 150}, {30, 150}}}},
      {"a hole",
       {{{20, 20}, {200, 20}, {200, 180}, {20, 180}},
        {{60, 60}, {140, 60}, {140, 120}, {60, 120}}}},
      {"an island in a hole",
       {{{20, 20}, {300, 20}, {300, 190}, {20, 190}},
        {{60, 50}, {260, 50}, {260, 160}, {60, 160}},
        {{100, 80}, {220, 80}, {220, 130}, {100, 130}}}},
      {"three overlapping",
       {{{20, 40}, {160, 40}, {160, 120}, {20, 120}},
        {{80, 20}, {240, 20}, {240, 100}, {80, 100}},
        {{120, 60}, {300, 60}, {300, 170}, {120, 170}}}},
      {"concave and a triangle",
       {{{30, 20}, {200, 20}, {200, 60}, {80, 60}, {80, 180}, {30, 180}},
        {{60, 40}, {320, 110}, {60, 170}}}},
      {"a bow tie", {{{40, 30}, {300, 170}, {300, 30}, {40, 170}}}},
      {"contours too small to count",
       {{{50, 50}, {250, 50}}, {{30, 30}, {170, 30}, {170, 150}, {30, 150}}, {{10, 10}}}},
  };
  KvGsBitmapVectorizeView* second = addView();
  ASSERT_NE(second, nullptr);
  for (const auto& c : cases) {
    device_->prepareRaster();
    KvArray<int32_t> counts;
    KvArray<KvGsDCPointDouble> points;
    std::vector<Contour> counted;
    for (const Contour& contour : c.contours) {
      counts.pushBack(int32_t(contour.size()));
      for (const auto& p : contour) points.pushBack(p);
      if (contour.size() >= 3) counted.push_back(contour);
    }
    view_->assignClipRegion(counts, points);
    view_->prepareViewClip();
    const uint8_t* mask = device_->clipMask();
    ASSERT_NE(mask, nullptr) << c.name;
    const int32_t column0 = device_->clipMinColumn(), row0 = device_->clipMinRow();
    const int32_t stride = device_->clipMaxColumn() - column0 + 1;
    int32_t inside = 0, checked = 0;
    for (int32_t row = row0; row <= device_->clipMaxRow(); ++row) {
      for (int32_t column = column0; column <= device_->clipMaxColumn(); ++column) {
        // Mask rows are memory rows, device y = height - row.
        const double x = column, y = double(kHeight - row);
        if (distanceToEdges(counted, x, y) < 1.5) continue;
        const bool expected = contoursHolding(counted, x, y) % 2 == 1;
        const bool marked = mask[size_t(row - row0) * stride + size_t(column - column0)] != 0;
        EXPECT_EQ(marked, expected) << c.name << " at " << x << "," << y;
        if (marked != expected) return;
        inside += expected ? 1 : 0;
        ++checked;
      }
    }
    EXPECT_GT(inside, 100) << c.name;
    EXPECT_GT(checked - inside, 100) << c.name;
  }
  device_->dropView(second);
}

TEST_F(BitmapViewTest, ClipContoursOfHostileCoordinatesNeitherHangNorOverrunTheMask) {
  KvGsBitmapVectorizeView* second = addView();
  ASSERT_NE(second, nullptr);
  device_->prepareRaster();
  // Far and non-finite points neither hang nor write outside the mask; a finite contour that
  // covers the device fills the whole mask.
  const double nan = std::nan("");
  view_->assignClipRegion(KvArray<int32_t>{4, 3},
                          KvArray<KvGsDCPointDouble>{{-1e12, -1e12},
                                                     {1e12, -1e12},
                                                     {1e12, 1e12},
                                                     {-1e12, 1e12},
                                                     {nan, 5},
                                                     {10, nan},
                                                     {30, 40}});
  view_->prepareViewClip();
  const uint8_t* mask = device_->clipMask();
  ASSERT_NE(mask, nullptr);
  const int32_t width = device_->clipMaxColumn() - device_->clipMinColumn() + 1;
  const int32_t height = device_->clipMaxRow() - device_->clipMinRow() + 1;
  int32_t marked = 0;
  for (int32_t i = 0; i < width * height; ++i) marked += mask[i] != 0 ? 1 : 0;
  EXPECT_EQ(marked, width * height);
  device_->dropView(second);
}

// A client's drawing context: its line styles and line smoothing, and whether it plots, through
// a colour-dependent (kind 1) or a named (kind 2) plot style table holding one style: for
// colour index 1, or for the name namedStyle().
class PlottingContext : public KvStaticRxObject<KvGiDummyContext<KvGiContext>> {
 public:
  static inline int kNamedStyleObject = 0;
  static KvGiObjectId namedStyle() { return KvGiObjectId(&kNamedStyleObject); }
  bool isPlotOutput() const override { return plotting; }
  bool lineSmoothingEnabled() const override { return smoothing; }
  int32_t lineStyleConfig(int32_t index) const override {
    return index >= 0 && index < 3 ? lineStyles[index] : 0;
  }
  int32_t plotStyleKind() const override { return kind; }
  void plotStyleByColourIndex(int32_t index, KvPsPlotStyleData& data) const override {
    data = index == 1 ? style : KvPsPlotStyleData();
  }
  void plotStyleByNameId(KvGiObjectId id, KvPsPlotStyleData& data) const override {
    data = id == namedStyle() ? style : KvPsPlotStyleData();
  }
  bool plotting = true;
  bool smoothing = false;
  int32_t lineStyles[3] = {1, 2, 2};
  int32_t kind = 0;
  KvPsPlotStyleData style;
};

TEST_F(BitmapViewTest, WhilePlottingAPlotStyleGivesTheColourWidthAndEnds) {
  // A red line (index 1) along world y = 0 from x -10 to 10: device row 100, columns 100 to
  // 300. Lineweights become pixels at 0.1 per hundredth of a millimetre: 0.5 mm is 5 pixels.
  sketch_.colorIndex = 1;
  sketch_.polylines.push_back({{-10, 0, 0}, {10, 0, 0}});
  view_->addDrawable(&sketch_, nullptr);
  view_->assignLineweightToDcScale(0.1);
  PlottingContext context;
  view_->assignUserContext(&context);
  const Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255};
  const struct {
    const char* name;
    bool plotting;
    int32_t kind;
    KvGiObjectId plotStyle;
    uint32_t styleColor;
    double styleLineweight;
    int16_t endStyle;
    Rgb ink;
    int32_t rows;          // rows the line covers
    int32_t reachBeyond;   // columns it reaches past each end
  } cases[] = {
      {"no table", true, 0, nullptr, 0xC20000FF, 0.5, 0, red, 1, 0},
      {"not plotting", false, 1, nullptr, 0xC20000FF, 0.5, 0, red, 1, 0},
      {"colour style, butt ends", true, 1, nullptr, 0xC20000FF, 0.5, 0, blue, 5, 0},
      {"colour style, square ends", true, 1, nullptr, 0xC20000FF, 0.5, 1, blue, 5, 2},
      // The object's own ends are the view's round defaults: discs at both ends.
      {"own ends", true, 1, nullptr, 0xC20000FF, 0.5, 4, blue, 5, 2},
      // An indexed style colour reads the device palette; a negative lineweight is the object's.
      {"own lineweight", true, 1, nullptr, 0xC3000002, -1.0, 0, green, 1, 0},
      {"named table, no name", true, 2, nullptr, 0xC20000FF, 0.5, 0, red, 1, 0},
      {"named style", true, 2, PlottingContext::namedStyle(), 0xC20000FF, 0.5, 0, blue, 5, 0},
  };
  for (const auto& c : cases) {
    context.plotting = c.plotting;
    context.kind = c.kind;
    context.style.color = KvCmEntityColor(c.styleColor);
    context.style.lineweight = c.styleLineweight;
    context.style.endStyle = c.endStyle;
    context.style.joinStyle = 0;
    sketch_.plotStyle = c.plotStyle;
    view_->invalidateAll();
    device_->refresh();
    const auto pixels = inkedPixels(*device_);
    ASSERT_FALSE(pixels.empty()) << c.name;
    std::set<int32_t> rows;
    int32_t first = INT32_MAX, last = INT32_MIN, otherInk = 0;
    for (const auto& [column, row] : pixels) {
      otherInk += colorAt(*device_, column, row) == c.ink ? 0 : 1;
      rows.insert(row);
      first = std::min(first, column);
      last = std::max(last, column);
    }
    EXPECT_EQ(otherInk, 0) << c.name;
    EXPECT_NEAR(int32_t(rows.size()), c.rows, c.rows > 1 ? 1 : 0) << c.name;
    EXPECT_NEAR(first, 100 - c.reachBeyond, 1) << c.name;
    EXPECT_NEAR(last, 300 + c.reachBeyond, 1) << c.name;
  }
  view_->assignUserContext(nullptr);
}

TEST_F(BitmapViewTest, TheClientsContextGivesTheLineStylesAndSmoothing) {
  PlottingContext context;
  context.plotting = false;
  view_->assignUserContext(&context);
  // A shallow white line from device (100, 100) to (300, 140): smoothed, the pixels beside it
  // take part of the colour.
  sketch_.polylines.push_back({{-10, 0, 0}, {10, -4, 0}});
  view_->addDrawable(&sketch_, nullptr);
  const struct {
    int32_t lineStyles[3];
    int32_t cap, join;
    bool roundDots;
    bool smoothing, option;
    int32_t mode;
    bool smooth;
  } cases[] = {
      {{1, 2, 2}, 2, 2, true, false, true, 0, false},
      {{0, 1, 0}, 1, 0, false, true, true, 0, true},
      {{1, 3, 1}, 3, 1, true, true, false, 0, false},
      {{1, 2, 2}, 2, 2, true, true, true, 1, false},
  };
  for (const auto& c : cases) {
    std::copy(c.lineStyles, c.lineStyles + 3, context.lineStyles);
    context.smoothing = c.smoothing;
    view_->assignViewOptions(c.option ? KvGsBitmapVectorizeView::kLineSmoothingOption : 0);
    view_->assignMode(c.mode);
    view_->invalidateAll();
    device_->refresh();
    EXPECT_EQ(view_->defaultCapStyle(), c.cap);
    EXPECT_EQ(view_->defaultJoinStyle(), c.join);
    EXPECT_EQ(view_->roundDots(), c.roundDots);
    int32_t partial = 0, full = 0;
    for (const auto& [column, row] : inkedPixels(*device_)) {
      const Rgb p = colorAt(*device_, column, row);
      (p == Rgb{255, 255, 255} ? full : partial) += 1;
    }
    EXPECT_GT(full + partial, 150);
    EXPECT_EQ(partial > 50, c.smooth) << partial << " " << c.smoothing << c.option << c.mode;
    // Smoothing lasts for the drawing only.
    EXPECT_FALSE(view_->lineSmoothing());
  }
  view_->assignUserContext(nullptr);
}

TEST_F(BitmapViewTest, PlotsShowTransparencyOnlyWhenTheViewAsksForIt) {
  // A white line at alpha 128 over black: 0 - ((0 - 255) x 128 >> 8) = 128 where it blends.
  sketch_.transparency = KvCmTransparency(0x02000080);
  sketch_.polylines.push_back({{-10, 0, 0}, {10, 0, 0}});
  view_->addDrawable(&sketch_, nullptr);
  PlottingContext context;
  view_->assignUserContext(&context);
  const struct {
    bool plotting, transparencySwitch;
    uint8_t value;
  } cases[] = {{false, false, 128}, {true, false, 255}, {true, true, 128}, {false, true, 128}};
  for (const auto& c : cases) {
    context.plotting = c.plotting;
    view_->assignTransparencySwitch(c.transparencySwitch);
    view_->invalidateAll();
    device_->refresh();
    const Rgb expected{c.value, c.value, c.value};
    EXPECT_EQ(colorAt(*device_, 200, kHeight - 100), expected)
        << c.plotting << c.transparencySwitch;
  }
  view_->assignUserContext(nullptr);
}

// A filled triangle shell whose vertices carry colours.
class ColouredTriangle : public KvStaticRxObject<KvGiDrawable> {
 public:
  KvGePoint3d corners[3];
  KvCmEntityColor colors[3];
  KvCmTransparency transparency{0x020000FF};

  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 0; }
  bool onDrawWorld(KvGiWorldDraw* draw) const override {
    draw->traits().assignColorIndex(7);
    draw->traits().assignTransparency(transparency);
    draw->traits().assignFillType(1);
    KvGiVertexData vertexData;
    vertexData.trueColors = colors;
    const int32_t faces[4] = {3, 0, 1, 2};
    draw->worldGeometry().emitShell(3, corners, 4, faces, nullptr, nullptr, &vertexData);
    return true;
  }
  void onDrawViewport(KvGiViewportDraw*) const override {}
};

TEST_F(BitmapViewTest, ShellVertexColoursShadeTheirTrianglesInTheCurrentAlpha) {
  // World (-10, -5), (10, -5), (0, 5) are device (100, 150), (300, 150), (200, 50); filled
  // triangles at device y lie in memory row height - 1 - y.
  ColouredTriangle triangle;
  triangle.corners[0] = KvGePoint3d(-10, -5, 0);
  triangle.corners[1] = KvGePoint3d(10, -5, 0);
  triangle.corners[2] = KvGePoint3d(0, 5, 0);
  triangle.colors[0] = KvCmEntityColor(0xC2FF0000);  // red
  triangle.colors[1] = KvCmEntityColor(0xC200FF00);  // green
  triangle.colors[2] = KvCmEntityColor(0xC20000FF);  // blue
  view_->addDrawable(&triangle, nullptr);
  const double ax = 100, ay = 150, bx = 300, by = 150, cx = 200, cy = 50;
  for (const uint8_t alpha : {uint8_t(255), uint8_t(128)}) {
    triangle.transparency = KvCmTransparency(0x02000000u | alpha);
    view_->invalidateAll();
    device_->refresh();
    int32_t sampled = 0;
    for (double y = 60; y <= 145; y += 17) {
      for (double x = 105; x <= 295; x += 19) {
        // Barycentric weights of the device point.
        const double area = (bx - ax) * (cy - ay) - (cx - ax) * (by - ay);
        const double wb = ((x - ax) * (cy - ay) - (cx - ax) * (y - ay)) / area;
        const double wc = ((bx - ax) * (y - ay) - (x - ax) * (by - ay)) / area;
        const double wa = 1 - wb - wc;
        if (wa < 0.05 || wb < 0.05 || wc < 0.05) continue;
        const Rgb got = colorAt(*device_, int32_t(x), kHeight - 1 - int32_t(y));
        const double share = alpha / 256.0;
        EXPECT_NEAR(got.r, 255 * wa * share, 6) << x << "," << y << " alpha " << int(alpha);
        EXPECT_NEAR(got.g, 255 * wb * share, 6) << x << "," << y << " alpha " << int(alpha);
        EXPECT_NEAR(got.b, 255 * wc * share, 6) << x << "," << y << " alpha " << int(alpha);
        ++sampled;
      }
    }
    EXPECT_GT(sampled, 10);
  }
  view_->eraseAllDrawables();
}

// A bitmap device whose properties hold a colour converter.
class ConvertingDevice : public KvGsBitmapVectorizeDevice {
 public:
  KvSmartPtr<KvRxDictionary> deviceProperties() override { return properties; }
  KvRxDictionaryPtr properties = kvrxCreateCaseInsensitiveDictionary();
};

TEST_F(BitmapViewTest, AConverterChangesEntityColoursAndBackgroundsOnlyWhenItSaysSo) {
  for (const bool background : {false, true}) {
    Complement converter;
    converter.background = background;
    // Declared before the device: the view's roots hold it until the device lets them go.
    Sketch sketch;
    const KvSmartPtr<ConvertingDevice> device = KvRxObjectImpl<ConvertingDevice>::createObject();
    device->properties->store(KvString(u"ColorConverter"), &converter);
    EXPECT_EQ(device->colorConverter(), &converter);
    device->resize(KvGsDCRect{0, kHeight, kWidth, 0});
    device->assignBackgroundColor(0x00102030);
    device->assignPalette(palette_, 8);
    const KvSmartPtr<KvGsView> made = device->makeView(nullptr);
    device->appendView(made.get());
    made->placeCamera(KvGePoint3d(0, 0, 10), KvGePoint3d(0, 0, 0), KvGeVector3d::kYAxis, 40, 20, 0);
    made->assignScreenRect(KvGsDCRectDouble{0, kHeight, kWidth, 0});
    auto* view = dynamic_cast<KvGsBitmapVectorizeView*>(made.get());
    ASSERT_NE(view, nullptr);
    sketch.colorIndex = 1;  // red
    sketch.polylines.push_back({{-10, 0, 0}, {10, 0, 0}});
    view->addDrawable(&sketch, nullptr);
    device->refresh();
    // The clear colour, red 0x30, green 0x20, blue 0x10, and its complement.
    const Rgb clear = background ? Rgb{0xCF, 0xDF, 0xEF} : Rgb{0x30, 0x20, 0x10};
    EXPECT_EQ(colorAt(*device, 5, 5), clear) << background;
    // The entity's red becomes cyan either way.
    EXPECT_EQ(colorAt(*device, 200, kHeight - 100), (Rgb{0, 255, 255})) << background;
    // What a background draws through the direct output follows the converter's word.
    view->outputPoint(KvGePoint3d(7, 7, 0), KvCmEntityColor(0xC2FF0000u));
    EXPECT_EQ(colorAt(*device, 7, kHeight - 7), background ? (Rgb{0, 255, 255}) : (Rgb{255, 0, 0}));
    view->eraseAllDrawables();
    device->dropAllViews();
  }
}

// Viewport properties whose background fills the device in one colour through the direct
// output; registered under the name views make their properties by.
class FieldFill : public KvRxObject, public KvGsPropertiesInterface {
 public:
  void update(KvGiDrawable*, KvGsView*, uint32_t) override {}
  void display(KvGsBaseVectorizer*, KvGsPropertiesDirectRenderOutput* output,
               uint32_t flags) override {
    if (!(flags & 2) || !kvgsDirectOutputSupports(output, 0x20)) return;
    const KvGePoint3d field[4] = {{0, 0, 0}, {400, 0, 0}, {400, 200, 0}, {0, 200, 0}};
    output->outputPolygon(4, field, KvCmEntityColor(0xC2204080u));
  }
};

class FieldFillClass {
 public:
  FieldFillClass() {
    KvRxClassDescription d;
    d.name = KvString(u"KvGsViewportProperties");
    d.parent = KvRxObject::staticClass();
    d.constructor = [] { return KvRxObjectPtr(KvRxObjectImpl<FieldFill>::createObject().get()); };
    kvrxRegisterClassInto(slot_, d);
  }
  ~FieldFillClass() { kvrxUnregisterClassFrom(slot_); }

 private:
  KvRxClass* slot_ = nullptr;
};

TEST_F(BitmapViewTest, BackgroundsDrawOutsideRenderModeZeroUnclippedAndUnconverted) {
  const FieldFillClass registered;
  Complement converter;
  converter.background = false;
  const KvSmartPtr<ConvertingDevice> device = KvRxObjectImpl<ConvertingDevice>::createObject();
  device->properties->store(KvString(u"ColorConverter"), &converter);
  device->resize(KvGsDCRect{0, kHeight, kWidth, 0});
  device->assignPalette(palette_, 8);
  const KvSmartPtr<KvGsView> made = device->makeView(nullptr);
  device->appendView(made.get());
  made->placeCamera(KvGePoint3d(0, 0, 10), KvGePoint3d(0, 0, 0), KvGeVector3d::kYAxis, 40, 20, 0);
  made->assignScreenRect(KvGsDCRectDouble{0, kHeight, kWidth, 0});
  auto* view = dynamic_cast<KvGsBitmapVectorizeView*>(made.get());
  ASSERT_NE(view, nullptr);
  sketch_.colorIndex = 1;
  sketch_.polylines.push_back({{-10, 0, 3}, {10, 0, 3}});
  view->addDrawable(&sketch_, nullptr);
  const struct {
    int32_t mode;
    bool frontClip;
    bool background;  // the field shows the background's colour
    bool line;        // the line at z 3 is drawn (cyan, the converted red)
  } cases[] = {{0, false, false, true}, {1, false, true, true}, {1, true, true, false}};
  for (const auto& c : cases) {
    view->assignMode(c.mode);
    view->enableFrontClip(c.frontClip);
    view->assignFrontClip(1.0);
    view->invalidateAll();
    device->refresh();
    const Rgb field = c.background ? Rgb{0x20, 0x40, 0x80} : Rgb{0, 0, 0};
    EXPECT_EQ(colorAt(*device, 3, 3), field) << c.mode << c.frontClip;
    EXPECT_EQ(colorAt(*device, 396, 196), field) << c.mode << c.frontClip;
    EXPECT_EQ(colorAt(*device, 200, kHeight - 100), (c.line ? Rgb{0, 255, 255} : field))
        << c.mode << c.frontClip;
  }
  view->eraseAllDrawables();
  device->dropAllViews();
}

TEST_F(BitmapViewTest, GeometryToScreenIsTheWorldToDeviceMatrixTimesTheModellingTransform) {
  const KvGeMatrix3d worldToDevice = view_->worldToDeviceMatrix();
  auto expectMatrix = [](const KvGeMatrix3d& a, const KvGeMatrix3d& b) {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(a.entry[r][c], b.entry[r][c], 1e-9) << r << c;
  };
  view_->beginDrawing();
  expectMatrix(view_->geometryToScreenTransform(), worldToDevice);
  // World (1, 2) is device (210, 80); moved by (3, -1) first it is device (240, 90).
  KvGeMatrix3d move;
  move.entry[0][3] = 3;
  move.entry[1][3] = -1;
  view_->pushTransformMatrix(move);
  const KvGePoint3d p = view_->geometryToScreenTransform() * KvGePoint3d(1, 2, 0);
  EXPECT_NEAR(p.x, 240, 1e-9);
  EXPECT_NEAR(p.y, 90, 1e-9);
  view_->popTransform();
  expectMatrix(view_->geometryToScreenTransform(), worldToDevice);
  view_->endDrawing();
}

// Images drawn through the direct output: the unit square of texture coordinates over the
// corners, tiled, the texture gone afterwards. Texel column c covers s = 2u from c - 1/2 to
// c + 1/2 (rounded half up), so u near 0.9 tiles back to column 0.
TEST_F(BitmapViewTest, ImagesOfEveryDepthAreDrawnTiledOverTheirCornersAndTheTextureCleared) {
  const uint32_t colors[2][2] = {{0xF80000, 0x00F800}, {0x0000F8, 0xF8F8F8}};
  for (const int32_t depth : {16, 24, 32}) {
    auto image = KvGiRasterImageBuffer::createNew();
    image->setColorDepth(depth);
    image->setSize(2, 2);
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 2; ++x) image->setPixelColor(x, y, colors[y][x]);
    device_->prepareRaster();
    const KvGePoint3d corners[4] = {{100, 60, 0}, {140, 60, 0}, {140, 100, 0}, {100, 100, 0}};
    view_->outputImage(corners, image.get(), nullptr);
    EXPECT_FALSE(device_->hasTexture());
    const struct {
      int32_t x, y, column, row;
    } samples[] = {{104, 64, 0, 0}, {120, 64, 1, 0}, {104, 80, 0, 1},
                   {120, 80, 1, 1}, {136, 64, 0, 0}, {120, 96, 1, 0}};
    for (const auto& s : samples) {
      // The colour the image itself answers for the texel, as 0x00RRGGBB.
      const uint32_t want = image->pixelColor(s.column, s.row);
      const Rgb got = colorAt(*device_, s.x, kHeight - 1 - s.y);
      EXPECT_EQ(got, (Rgb{uint8_t(want >> 16), uint8_t(want >> 8), uint8_t(want)}))
          << "depth " << depth << " at " << s.x << "," << s.y;
    }
  }
}

// Raster images through the simplifier become the texture of the triangles that follow: one-bit
// images ink their darker entry in the current colour and paint the other in the traits' second
// colour when they carry one (a contour fill) and the image is opaque, else in palette entry 0
// (black here), or leave it out with transparency; neutral settings keep the image's colours
// and a full fade turns them into the background. Pixel vectors of 10 device units: device x
// 2 lies in texel column 0, x 12 in column 1.
TEST_F(BitmapViewTest, RasterImagesTextureTheirTrianglesUntilTheImageEnds) {
  const Rgb green{0, 255, 0}, red{255, 0, 0}, black{0, 0, 0};
  const uint32_t contourFill = KvGiGeometrySimplifier::kDrawContourFill;
  auto bitonal = KvGiRasterImageBuffer::createNew();
  bitonal->setColorDepth(1);
  bitonal->setPalette({{255, 255, 255, 0}, {0, 0, 0, 0}});
  bitonal->setSize(2, 1);
  bitonal->setPixelColor(0, 0, 0xFFFFFF);
  bitonal->setPixelColor(1, 0, 0x000000);
  auto truecolor = KvGiRasterImageBuffer::createNew();
  truecolor->setColorDepth(24);
  truecolor->setSize(2, 1);
  truecolor->setPixelColor(0, 0, 0x3060C0);
  truecolor->setPixelColor(1, 0, 0xC06030);
  const struct {
    KvGiRasterImageBuffer* image;
    bool transparency;
    double fade;
    uint32_t drawFlags, secondary;
    Rgb atColumn0, atColumn1;
  } cases[] = {
      {bitonal.get(), false, 0, 0, 0xC2408000u, black, red},
      {bitonal.get(), true, 0, 0, 0xC2408000u, green, red},
      // A true second colour, then an indexed one read from the device palette (entry 4).
      {bitonal.get(), false, 0, contourFill, 0xC24080C0u, {0x40, 0x80, 0xC0}, red},
      {bitonal.get(), false, 0, contourFill, 0xC3000004u, {0x11, 0x22, 0x33}, red},
      {bitonal.get(), true, 0, contourFill, 0xC24080C0u, green, red},
      {truecolor.get(), false, 0, 0, 0xC2408000u, {0x30, 0x60, 0xC0}, {0xC0, 0x60, 0x30}},
      {truecolor.get(), false, 0, contourFill, 0xC2408000u, {0x30, 0x60, 0xC0}, {0xC0, 0x60, 0x30}},
      {truecolor.get(), false, 100, 0, 0xC2408000u, black, black},
  };
  for (const auto& c : cases) {
    device_->prepareRaster();
    view_->traitsFace().assignSecondaryTrueColor(KvCmEntityColor(c.secondary));
    view_->traitsFace().assignDrawFlags(c.drawFlags);
    view_->assignCurrentColor(0xFF0000FF);  // red
    device_->fillTriangle(0, 0, 30, 0, 0, 30, 0xFF00FF00);
    view_->imageTextureBegin(KvGePoint3d(0, 0, 0), KvGeVector3d(10, 0, 0),
                             KvGeVector3d(0, 10, 0), c.image, c.transparency, 50, 50, c.fade);
    ASSERT_TRUE(device_->hasTexture());
    for (const int32_t x : {2, 12}) {
      const KvGePoint3d p(x, 1, 0);
      device_->fillTexturedTriangle(x - 1, 2, p, x + 1, 2, p, x - 1, 4, p, 255);
      EXPECT_EQ(colorAt(*device_, x - 1, kHeight - 1 - 3), x == 2 ? c.atColumn0 : c.atColumn1)
          << "transparency " << c.transparency << " fade " << c.fade << " flags " << c.drawFlags
          << " x " << x;
    }
    view_->imageTextureEnd();
    EXPECT_FALSE(device_->hasTexture());
  }
}

}  // namespace
}  // namespace kvgsbitmapvectorizeviewtest
