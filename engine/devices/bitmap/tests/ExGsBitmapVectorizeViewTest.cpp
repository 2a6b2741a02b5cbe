// Drawables that paint their own content, shown by the module's view: the part of their
// parallelogram that the view's field and the device leave visible, the memory bitmap they paint
// into, the geometry alternative of their class, and the cases that draw nothing. The device of
// 400 x 200 pixels shows a field of 40 x 20 around the origin seen from +z: world x lands on
// device x 10 x + 200, world y on device y 100 - 10 y, and filled pixels at device y in memory
// row 199 - y.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "ExBitmapDevice.h"
#include "ExGsBitmapVectorizeView.h"
#include "KvCmEntityColor.h"
#include "KvError.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvGiClasses.h"
#include "KvGiCommonDraw.h"
#include "KvGiConveyorGeometry.h"
#include "KvGiDrawable.h"
#include "KvGiGeometry.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGsBaseVectorizer.h"
#include "KvMemoryDrawing.h"

namespace kvexownerdrawtest {
namespace {

constexpr int32_t kViewWidth = 400, kViewHeight = 200;
constexpr uint32_t kPaintRed = 0xFF0000;  // 0x00RRGGBB, as the memory context takes colours

// A drawable that hands its parallelogram to the viewport geometry and paints its whole rect red
// when asked, keeping what it was given.
class OwnerDrawn : public KvGiDrawable, public KvGiSelfGdiDrawable {
 public:
  void addReference() const override {}
  void release() const override {}
  int32_t referenceCount() const override { return 1; }
  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 0; }
  bool onDrawWorld(KvGiWorldDraw*) const override { return false; }
  void onDrawViewport(KvGiViewportDraw* draw) const override {
    draw->viewportGeometry().emitOwnerDraw(origin, u, v, this, aligned, false);
  }
  bool drawToDc(KvGiViewportDraw&, KvMemoryDC* context, const KvGiDcRect& rect) const override {
    ++paints;
    given = rect;
    bitmapWidth = context->width();
    bitmapHeight = context->height();
    windowX = context->windowOriginX();
    windowY = context->windowOriginY();
    context->fillRect(std::min(rect.left, rect.right), std::min(rect.top, rect.bottom),
                      std::max(rect.left, rect.right), std::max(rect.top, rect.bottom), kPaintRed);
    return answer;
  }

  KvGePoint3d origin;
  KvGeVector3d u, v;
  bool aligned = true;
  bool answer = true;
  mutable int32_t paints = 0;
  mutable KvGiDcRect given;
  mutable int32_t bitmapWidth = 0, bitmapHeight = 0, windowX = 0, windowY = 0;
};

// The geometry alternative, attached to the self-painting drawables' class while it lives.
class GeometryAlternative : public KvStaticRxObject<KvGiSelfGiDrawablePE> {
 public:
  bool drawToGeometry(const KvGiSelfGdiDrawable*, KvGiConveyorGeometry&, const KvGePoint3d& origin,
                      const KvGeVector3d& u, const KvGeVector3d& v, const KvGiDcRect& rect,
                      bool forExport) override {
    ++calls;
    gotOrigin = origin;
    gotU = u;
    gotV = v;
    given = rect;
    exported = forExport;
    return answer;
  }
  bool answer = true;
  int32_t calls = 0;
  KvGePoint3d gotOrigin;
  KvGeVector3d gotU, gotV;
  KvGiDcRect given;
  bool exported = true;
};

struct Box {
  int32_t minColumn = kViewWidth, minRow = kViewHeight, maxColumn = -1, maxRow = -1;
  int64_t count = 0;
};

Box redBox(const ExBitmapDevice& device) {
  Box box;
  const size_t stride = (size_t(device.width()) * 3 + 3) / 4 * 4;
  for (int32_t row = 0; row < device.height(); ++row)
    for (int32_t column = 0; column < device.width(); ++column) {
      const uint8_t* p = device.pixels() + size_t(row) * stride + size_t(column) * 3;
      if (p[2] == 255 && p[1] == 0 && p[0] == 0) {
        box.minColumn = std::min(box.minColumn, column);
        box.maxColumn = std::max(box.maxColumn, column);
        box.minRow = std::min(box.minRow, row);
        box.maxRow = std::max(box.maxRow, row);
        ++box.count;
      }
    }
  return box;
}

class OwnerDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    device_ = ExBitmapDevice::createNew();
    device_->resize(KvGsDCRect{0, kViewHeight, kViewWidth, 0});
    device_->assignBackgroundColor(0);
    const KvSmartPtr<KvGsView> view = device_->makeView(nullptr);
    device_->appendView(view.get());
    view->placeCamera(KvGePoint3d(0, 0, 10), KvGePoint3d(0, 0, 0), KvGeVector3d::kYAxis, 40, 20, 0);
    view->assignScreenRect(KvGsDCRectDouble{0, kViewHeight, kViewWidth, 0});
    view_ = dynamic_cast<ExGsBitmapVectorizeView*>(view.get());
    ASSERT_NE(view_, nullptr);
    // The drawable answers through its viewport draw.
    view_->setVectorizerFlags(view_->vectorizerFlags() & ~KvGiBaseVectorizer::kSkipViewportDraw);
  }
  void TearDown() override {
    if (device_) device_->dropAllViews();
    view_ = nullptr;
    device_ = nullptr;
  }
  Box draw(OwnerDrawn& drawable) {
    view_->addDrawable(static_cast<KvGiDrawable*>(&drawable), nullptr);
    device_->invalidateAll();
    device_->refresh();
    const Box box = redBox(*device_);
    view_->eraseDrawable(static_cast<KvGiDrawable*>(&drawable), nullptr);
    return box;
  }

  kvgi_pipeline_test::Runtime runtime_;
  KvSmartPtr<ExBitmapDevice> device_;
  ExGsBitmapVectorizeView* view_ = nullptr;
};

TEST_F(OwnerDrawTest, AnAlignedObjectPaintsItsRectangleWhereItLies) {
  OwnerDrawn drawable;
  drawable.origin = KvGePoint3d(-5, -2, 0);
  drawable.u = KvGeVector3d(10, 0, 0);
  drawable.v = KvGeVector3d(0, 4, 0);
  const Box box = draw(drawable);
  ASSERT_EQ(drawable.paints, 1);
  // World x -5..5 is device x 150..250, world y -2..2 device y 120..80.
  EXPECT_EQ(drawable.bitmapWidth, 100);
  EXPECT_EQ(drawable.bitmapHeight, 40);
  EXPECT_EQ(drawable.given, (KvGiDcRect{150, 120, 250, 80}));
  EXPECT_EQ(drawable.windowX, 150);
  EXPECT_EQ(drawable.windowY, 80);
  // Device x 150..249 and y 80..119, memory rows 199 - y: 80..119; a pixel of slack for the
  // texture's edges.
  ASSERT_GT(box.count, 0);
  EXPECT_NEAR(box.minColumn, 150, 1);
  EXPECT_NEAR(box.maxColumn, 249, 1);
  EXPECT_NEAR(box.minRow, 80, 1);
  EXPECT_NEAR(box.maxRow, 119, 1);
  EXPECT_NEAR(double(box.count), 100.0 * 40.0, 100.0 + 40.0 + 1);
}

TEST_F(OwnerDrawTest, AnObjectHalfOffTheDevicePaintsOnlyItsVisibleHalf) {
  OwnerDrawn drawable;
  drawable.origin = KvGePoint3d(10, -2, 0);
  drawable.u = KvGeVector3d(20, 0, 0);  // x 10..30; the field ends at 20
  drawable.v = KvGeVector3d(0, 4, 0);
  const Box box = draw(drawable);
  ASSERT_EQ(drawable.paints, 1);
  EXPECT_EQ(drawable.bitmapWidth, 100) << "device x 300..400 only";
  EXPECT_EQ(drawable.bitmapHeight, 40);
  EXPECT_EQ(drawable.given, (KvGiDcRect{300, 120, 500, 80})) << "the whole object";
  EXPECT_EQ(drawable.windowX, 300);
  ASSERT_GT(box.count, 0);
  EXPECT_NEAR(box.minColumn, 300, 1);
  EXPECT_EQ(box.maxColumn, kViewWidth - 1);
}

TEST_F(OwnerDrawTest, WhatDrawsNothing) {
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  struct Case {
    const char* name;
    KvGePoint3d origin;
    KvGeVector3d u, v;
    bool aligned, answer;
    int32_t paints;
  } cases[] = {
      {"wholly right of the field", {25, 0, 0}, {5, 0, 0}, {0, 4, 0}, true, true, 0},
      {"wholly below the field", {0, -16, 0}, {5, 0, 0}, {0, 4, 0}, false, true, 0},
      {"aligned but turned by 30 degrees",
       {-2, -2, 0},
       {10 * c, 10 * s, 0},
       {-4 * s, 4 * c, 0},
       true,
       true,
       0},
      {"narrower than half a pixel", {0, 0, 0}, {0.04, 0, 0}, {0, 4, 0}, true, true, 0},
      {"a paint that says it painted nothing", {-5, -2, 0}, {10, 0, 0}, {0, 4, 0}, true, false, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    OwnerDrawn drawable;
    drawable.origin = k.origin;
    drawable.u = k.u;
    drawable.v = k.v;
    drawable.aligned = k.aligned;
    drawable.answer = k.answer;
    const Box box = draw(drawable);
    EXPECT_EQ(drawable.paints, k.paints);
    EXPECT_EQ(box.count, 0);
  }
}

TEST_F(OwnerDrawTest, ATurnedObjectIsDrawnWhenItNeedNotBeAligned) {
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  OwnerDrawn drawable;
  drawable.origin = KvGePoint3d(-2, -2, 0);
  drawable.u = KvGeVector3d(10 * c, 10 * s, 0);
  drawable.v = KvGeVector3d(-4 * s, 4 * c, 0);
  drawable.aligned = false;
  const Box box = draw(drawable);
  ASSERT_EQ(drawable.paints, 1);
  // Wholly visible: the bitmap has the object's own lengths in pixels.
  EXPECT_EQ(drawable.bitmapWidth, 100);
  EXPECT_EQ(drawable.bitmapHeight, 40);
  ASSERT_GT(box.count, 0);
  // The parallelogram's area, 10 x 4 world units of 10 pixels each, within its outline's length.
  EXPECT_NEAR(double(box.count), 4000.0, 300.0);
  // Its centre at world (-2, -2) + (u + v) / 2 lies on device x 10 x + 200, row 199 - (100 - 10 y).
  const double cx = -2 + (10 * c - 4 * s) / 2, cy = -2 + (10 * s + 4 * c) / 2;
  EXPECT_NEAR((box.minColumn + box.maxColumn) / 2.0, 10 * cx + 200, 2.0);
  EXPECT_NEAR((box.minRow + box.maxRow) / 2.0, 199 - (100 - 10 * cy), 2.0);

  // Outside render mode 0 the device alignment asked for does not hold it back.
  view_->assignMode(3);
  ASSERT_NE(view_->mode(), 0);
  OwnerDrawn asksAlignment;
  asksAlignment.origin = drawable.origin;
  asksAlignment.u = drawable.u;
  asksAlignment.v = drawable.v;
  asksAlignment.aligned = true;
  const Box shaded = draw(asksAlignment);
  EXPECT_EQ(asksAlignment.paints, 1);
  EXPECT_GT(shaded.count, 0);
}

TEST_F(OwnerDrawTest, TheClassGeometryAlternativeIsAskedFirst) {
  KvGiSelfGiDrawablePE::registerClass();
  GeometryAlternative alternative;
  KvGiSelfGdiDrawable::staticClass()->addExtension(KvGiSelfGiDrawablePE::staticClass(),
                                                   &alternative);
  OwnerDrawn drawable;
  drawable.origin = KvGePoint3d(10, -2, 0);
  drawable.u = KvGeVector3d(20, 0, 0);
  drawable.v = KvGeVector3d(0, 4, 0);
  Box box = draw(drawable);
  EXPECT_EQ(alternative.calls, 1);
  EXPECT_EQ(drawable.paints, 0) << "the alternative drew it";
  EXPECT_EQ(box.count, 0) << "this alternative draws nothing itself";
  // The visible part in the drawable's own coordinates, the rect of the whole object.
  EXPECT_TRUE(alternative.gotOrigin.isEqualTo(KvGePoint3d(10, -2, 0)));
  EXPECT_TRUE(alternative.gotU.equalsComponentwiseByDefault(KvGeVector3d(10, 0, 0)));
  EXPECT_TRUE(alternative.gotV.equalsComponentwiseByDefault(KvGeVector3d(0, 4, 0)));
  EXPECT_EQ(alternative.given, (KvGiDcRect{300, 120, 500, 80}));
  EXPECT_FALSE(alternative.exported);

  alternative.answer = false;
  box = draw(drawable);
  EXPECT_EQ(alternative.calls, 2);
  EXPECT_EQ(drawable.paints, 1) << "a refusal falls back to painting";
  EXPECT_GT(box.count, 0);
  KvGiSelfGdiDrawable::staticClass()->removeExtension(KvGiSelfGiDrawablePE::staticClass());
  KvGiSelfGiDrawablePE::unregisterClass();
}

// A drawable that changes its colour just before handing itself over, and an alternative that
// draws a line through the output geometry it is given.
class RecolouredOwnerDrawn : public OwnerDrawn {
 public:
  void onDrawViewport(KvGiViewportDraw* draw) const override {
    draw->traits().assignTrueColor(KvCmEntityColor(0xC200FF00u));
    OwnerDrawn::onDrawViewport(draw);
  }
};

class LineAlternative : public KvStaticRxObject<KvGiSelfGiDrawablePE> {
 public:
  bool drawToGeometry(const KvGiSelfGdiDrawable*, KvGiConveyorGeometry& geometry,
                      const KvGePoint3d& origin, const KvGeVector3d& u, const KvGeVector3d&,
                      const KvGiDcRect&, bool) override {
    const KvGePoint3d line[2] = {origin, origin + u};
    geometry.polylineProc(2, line, nullptr, nullptr, -1);
    return true;
  }
};

TEST_F(OwnerDrawTest, TraitsChangedJustBeforeComeIntoForceForTheAlternativesGeometry) {
  KvGiSelfGiDrawablePE::registerClass();
  LineAlternative alternative;
  KvGiSelfGdiDrawable::staticClass()->addExtension(KvGiSelfGiDrawablePE::staticClass(),
                                                   &alternative);
  RecolouredOwnerDrawn drawable;
  drawable.origin = KvGePoint3d(-5, 0, 0);
  drawable.u = KvGeVector3d(10, 0, 0);
  drawable.v = KvGeVector3d(0, 4, 0);
  view_->addDrawable(static_cast<KvGiDrawable*>(&drawable), nullptr);
  device_->invalidateAll();
  device_->refresh();
  view_->eraseDrawable(static_cast<KvGiDrawable*>(&drawable), nullptr);
  KvGiSelfGdiDrawable::staticClass()->removeExtension(KvGiSelfGiDrawablePE::staticClass());
  KvGiSelfGiDrawablePE::unregisterClass();
  // World y 0 is device y 100; the line spans device x 150..250. Its pixels are green, none of
  // another colour.
  const size_t stride = (size_t(device_->width()) * 3 + 3) / 4 * 4;
  int64_t green = 0, other = 0;
  for (int32_t row = 0; row < device_->height(); ++row)
    for (int32_t column = 0; column < device_->width(); ++column) {
      const uint8_t* p = device_->pixels() + size_t(row) * stride + size_t(column) * 3;
      if (p[0] == 0 && p[1] == 255 && p[2] == 0)
        ++green;
      else if (p[0] || p[1] || p[2])
        ++other;
    }
  EXPECT_GE(green, 90);
  EXPECT_EQ(other, 0);
  EXPECT_EQ(drawable.paints, 0);
}

TEST(OwnerDrawRounding, HalvesGoAwayFromZeroAndOverflowRaises) {
  const struct {
    double value;
    int32_t expected;
  } rows[] = {{2.5, 3},
              {-2.5, -3},
              {2.4999, 2},
              {-0.5, -1},
              {0.49, 0},
              {2147483647.4, INT32_MAX},
              {-2147483648.4, INT32_MIN}};
  for (const auto& r : rows)
    EXPECT_EQ(kvgsRoundToInt32(r.value), r.expected) << r.value;
  for (const double bad :
       {2147483647.5, -2147483648.5, 1e300, std::numeric_limits<double>::quiet_NaN()}) {
    try {
      (void)kvgsRoundToInt32(bad);
      ADD_FAILURE() << bad;
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eArithmeticOverflow);
    }
  }
}

// The parameter ranges found for a turned parallelogram cut by the rectangle hold every sampled
// point of it that lies inside, and little more.
TEST(OwnerDrawVisiblePart, ParameterRangesHoldTheVisibleSamples) {
  const struct {
    const char* name;
    KvGePoint3d o;
    KvGeVector3d u, v;
  } rows[] = {
      {"turned 30 degrees over the right edge", {6, -3, 0}, {8.66, 5, 0}, {-2, 3.46, 0}},
      {"turned 45 degrees over a corner", {7, 4, 0}, {6, 6, 0}, {-3, 3, 0}},
      {"sheared over the bottom", {-4, -6, 0}, {8, 1, 0}, {2, 5, 0}},
      {"a diamond larger than the rectangle", {0, -20, 0}, {20, 20, 0}, {-20, 20, 0}},
  };
  const double fieldMin[2] = {-10, -5}, fieldMax[2] = {10, 5};
  const double deviceMin[2] = {-20, -20}, deviceMax[2] = {20, 20};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    KvGsOwnerDrawPart part;
    ASSERT_TRUE(kvgsOwnerDrawVisiblePart(r.o, r.u, r.v, false, fieldMin, fieldMax, deviceMin,
                                         deviceMax, part));
    // The part's own parameters, read back from its corner and vectors.
    const double ul = r.u.length(), vl = r.v.length();
    const double pu = part.u.length() / ul, pv = part.v.length() / vl;
    const KvGeVector3d d = part.origin - r.o;
    // d = s0 u + t0 v: solved in x and y.
    const double det = r.u.x * r.v.y - r.u.y * r.v.x;
    const double s0 = (d.x * r.v.y - d.y * r.v.x) / det, t0 = (r.u.x * d.y - r.u.y * d.x) / det;
    double sIn = 1, sOut = 0, tIn = 1, tOut = 0;
    constexpr int kSteps = 200;
    for (int i = 0; i <= kSteps; ++i)
      for (int j = 0; j <= kSteps; ++j) {
        const double s = double(i) / kSteps, t = double(j) / kSteps;
        const KvGePoint3d p = r.o + r.u * s + r.v * t;
        if (p.x < fieldMin[0] || p.x > fieldMax[0] || p.y < fieldMin[1] || p.y > fieldMax[1])
          continue;
        EXPECT_GE(s, s0 - 1e-9);
        EXPECT_LE(s, s0 + pu + 1e-9);
        EXPECT_GE(t, t0 - 1e-9);
        EXPECT_LE(t, t0 + pv + 1e-9);
        sIn = std::min(sIn, s);
        sOut = std::max(sOut, s);
        tIn = std::min(tIn, t);
        tOut = std::max(tOut, t);
      }
    EXPECT_NEAR(s0, sIn, 0.02);
    EXPECT_NEAR(s0 + pu, sOut, 0.02);
    EXPECT_NEAR(t0, tIn, 0.02);
    EXPECT_NEAR(t0 + pv, tOut, 0.02);
  }
  // Nothing inside: a diamond whose box crosses the field's corner while the diamond misses it
  // (its lower left edge, x + y = 15.5, passes beyond the corner (10, 5)).
  KvGsOwnerDrawPart part;
  EXPECT_FALSE(kvgsOwnerDrawVisiblePart(KvGePoint3d(11, 4.5, 0), KvGeVector3d(3, 3, 0),
                                        KvGeVector3d(-3, 3, 0), false, fieldMin, fieldMax,
                                        deviceMin, deviceMax, part));
}

}  // namespace
}  // namespace kvexownerdrawtest
