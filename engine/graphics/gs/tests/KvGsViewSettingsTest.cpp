#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvGsViewWrapperMinimalImpl.h"
#include "KvRxRuntime.h"

namespace kvgsviewsettingstest {

namespace {

class ViewSettings : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(kvrxStartRuntime(&system_)); }
  void TearDown() override { kvrxStopRuntime(); }

  KvFakeSystemServices system_;
};

KvGePoint3d apply(const KvGeMatrix3d& m, const KvGePoint3d& p) {
  KvGePoint3d q = p;
  q.applyMatrix(m);
  return q;
}

TEST_F(ViewSettings, WorldToDeviceMapsTheViewFieldOntoTheScreenRectangle) {
  const auto view = KvGsViewWrapperMinimalImpl::createNew();
  // Device y grows downwards: the lower left corner carries the larger y.
  view->assignScreenRect({100, 500, 300, 300});
  // Looking down at (10, 20) with a field of 40 by 40 units.
  view->placeCamera({10, 20, 5}, {10, 20, 0}, KvGeVector3d::kYAxis, 40, 40, 0);
  const KvGeMatrix3d m = view->worldToDeviceMatrix();
  const struct {
    KvGePoint3d world;
    double x, y;
  } cases[] = {
      {{10, 20, 0}, 200, 400},  // the target is the rectangle's centre
      {{-10, 0, 0}, 100, 500},  // lower left of the field
      {{30, 40, 0}, 300, 300},  // upper right
      {{30, 0, 7}, 300, 500},   // depth does not move a parallel projection
  };
  for (const auto& c : cases) {
    const KvGePoint3d d = apply(m, c.world);
    EXPECT_NEAR(d.x, c.x, 1e-9) << c.world.x << "," << c.world.y;
    EXPECT_NEAR(d.y, c.y, 1e-9) << c.world.x << "," << c.world.y;
  }

  // A side view: looking along -x, up is z.
  view->placeCamera({50, 0, 0}, {0, 0, 0}, KvGeVector3d::kZAxis, 40, 40, 0);
  const KvGePoint3d side = apply(view->worldToEyeMatrix(), {0, 10, 20});
  EXPECT_NEAR(side.x, 10, 1e-12);  // world y is to the right
  EXPECT_NEAR(side.y, 20, 1e-12);
  EXPECT_NEAR(side.z, 0, 1e-12);
  // An up vector along the view direction still gives a frame.
  view->placeCamera({0, 0, 5}, {0, 0, 0}, KvGeVector3d::kZAxis, 40, 40, 0);
  const KvGeMatrix3d eye = view->worldToEyeMatrix();
  EXPECT_NEAR(apply(eye, {0, 0, 3}).z, 3, 1e-12);
  EXPECT_NEAR(apply(eye, {1, 0, 0}).asVector().length(), 1, 1e-12);
}

// A field of another shape than the screen rectangle fits it whole and centred, one unit as
// long across as down: on the 200-pixel square, a field 40 wide and 20 high (or 20 by 40) is
// drawn at 5 pixels a unit, its long side filling the square, its short side 100 pixels of it.
TEST_F(ViewSettings, WorldToDeviceKeepsTheFieldsShapeOnARectangleOfAnother) {
  const auto view = KvGsViewWrapperMinimalImpl::createNew();
  view->assignScreenRect({100, 500, 300, 300});
  const struct {
    double width, height;
    KvGePoint3d world;
    double x, y;
  } cases[] = {
      {40, 20, {10, 20, 0}, 200, 400},   // the target stays the centre
      {40, 20, {-10, 10, 0}, 100, 450},  // the field's lower left: full width, half height
      {40, 20, {30, 30, 0}, 300, 350},
      {40, 20, {10, 40, 0}, 200, 300},  // beyond the field, still 5 pixels a unit
      {20, 40, {0, 0, 0}, 150, 500},
      {20, 40, {20, 40, 0}, 250, 300},
  };
  for (const auto& c : cases) {
    view->placeCamera({10, 20, 5}, {10, 20, 0}, KvGeVector3d::kYAxis, c.width, c.height, 0);
    const KvGePoint3d d = apply(view->worldToDeviceMatrix(), c.world);
    EXPECT_NEAR(d.x, c.x, 1e-9) << c.width << "x" << c.height << " " << c.world.x << ",";
    EXPECT_NEAR(d.y, c.y, 1e-9) << c.width << "x" << c.height << " " << c.world.y;
  }
  // A field without height still maps its width.
  view->placeCamera({10, 20, 5}, {10, 20, 0}, KvGeVector3d::kYAxis, 40, 0, 0);
  EXPECT_NEAR(apply(view->worldToDeviceMatrix(), {30, 20, 0}).x, 300, 1e-9);
}

TEST_F(ViewSettings, ContainsPointByScreenRectangleOrOddContourCount) {
  const auto view = KvGsViewWrapperMinimalImpl::createNew();
  view->assignScreenRect({0, 100, 100, 0});
  EXPECT_TRUE(view->containsPoint({50, 50}));
  EXPECT_TRUE(view->containsPoint({0, 100}));  // the edge belongs to the rectangle
  EXPECT_FALSE(view->containsPoint({101, 50}));

  // An outer square with a square hole: points in the hole lie in two contours.
  KvArray<int32_t> counts;
  counts.pushBack(4);
  counts.pushBack(4);
  KvArray<KvGsDCPoint> points;
  for (const KvGsDCPoint& p : std::vector<KvGsDCPoint>{
           {10, 10}, {90, 10}, {90, 90}, {10, 90}, {40, 40}, {60, 40}, {60, 60}, {40, 60}})
    points.pushBack(p);
  view->assignClipRegion(counts, points);
  const struct {
    KvGsDCPoint point;
    bool inside;
  } cases[] = {{{20, 20}, true}, {{50, 50}, false}, {{5, 50}, false}, {{95, 95}, false},
               {{70, 50}, true}};
  for (const auto& c : cases)
    EXPECT_EQ(view->containsPoint(c.point), c.inside) << c.point.x << "," << c.point.y;
}

TEST_F(ViewSettings, LineweightsAndBackgroundFlags) {
  const auto view = KvGsViewWrapperMinimalImpl::createNew();
  const uint8_t table[] = {1, 1, 2, 3};
  view->assignLineweightPixels(4, table);
  EXPECT_EQ(view->lineweightPixels().length(), 4);
  EXPECT_EQ(view->lineweightPixels()[3], 3);
  view->assignLineweightToDcScale(0.25);  // a scale drops the table
  EXPECT_TRUE(view->lineweightPixels().isEmpty());
  EXPECT_EQ(view->lineweightToDcScale(), 0.25);
  EXPECT_THROW(view->assignLineweightPixels(-1, table), KvError);
  EXPECT_THROW(view->assignLineweightPixels(2, nullptr), KvError);

  const struct {
    int32_t mode;
    uint32_t flags;
  } steps[] = {{0, 0x80}, {1, 0x180}, {7, 0x180}, {2, 0}, {1, 0x100}};
  for (const auto& s : steps) {
    view->assignBackgroundMode(s.mode);
    EXPECT_EQ(view->viewFlags(), s.flags) << s.mode;
  }
}

TEST_F(ViewSettings, CopySettingsCarriesEveryViewSetting) {
  const auto from = KvGsViewWrapperMinimalImpl::createNew();
  from->assignMode(3);
  from->placeCamera({1, 2, 30}, {1, 2, 0}, KvGeVector3d::kXAxis, 12, 8, 1);
  from->assignLensLength(35);
  from->assignViewportCorners({0.25, 0.5}, {0.75, 1});
  from->assignScreenRect({10, 90, 60, 20});
  KvArray<int32_t> counts;
  counts.pushBack(3);
  KvArray<KvGsDCPointDouble> points;
  for (const KvGsDCPointDouble& p : std::vector<KvGsDCPointDouble>{{0, 0}, {5, 0}, {0, 5}})
    points.pushBack(p);
  from->assignClipRegion(counts, points);
  from->assignBorderStyle(0xFF, 3);
  from->showBorder(true);
  from->enableBackClip(true);
  from->assignBackClip(-4);
  const uint8_t table[] = {2, 4};
  from->assignLineweightPixels(2, table);
  from->assignLinetypeScaleMultiplier(2.5);
  from->assignBackgroundMode(1);

  const auto to = KvGsViewWrapperMinimalImpl::createNew();
  to->assignBackgroundMode(0);  // a flag of its own goes
  from->copySettingsTo(to.get());
  EXPECT_EQ(to->mode(), 3);
  EXPECT_EQ(to->cameraPosition(), KvGePoint3d(1, 2, 30));
  EXPECT_TRUE(to->cameraUp().equalsComponentwiseByDefault(KvGeVector3d::kXAxis));
  EXPECT_EQ(to->viewFieldWidth(), 12);
  EXPECT_TRUE(to->isPerspectiveView());
  EXPECT_EQ(to->currentLensLength(), 35);
  KvGePoint2d lowerLeft, upperRight;
  to->getViewportCorners(lowerLeft, upperRight);
  EXPECT_EQ(lowerLeft, KvGePoint2d(0.25, 0.5));
  EXPECT_EQ(to->getScreenRect(), (KvGsDCRectDouble{10, 90, 60, 20}));
  KvArray<int32_t> gotCounts;
  KvArray<KvGsDCPointDouble> gotPoints;
  to->getClipRegion(gotCounts, gotPoints);
  EXPECT_EQ(gotCounts.length(), 1);
  EXPECT_EQ(gotPoints.length(), 3);
  uint32_t color = 0;
  int32_t weight = 0;
  to->getBorderStyle(color, weight);
  EXPECT_EQ(color, 0xFFu);
  EXPECT_EQ(weight, 3);
  EXPECT_TRUE(to->isBorderShown());
  EXPECT_TRUE(to->hasBackClip());
  EXPECT_EQ(to->backClip(), -4);
  EXPECT_EQ(to->lineweightPixels().length(), 2);
  EXPECT_EQ(to->linetypeScaleMultiplier(), 2.5);
  EXPECT_EQ(to->viewFlags(), 0x100u);
  EXPECT_THROW(from->copySettingsTo(nullptr), KvError);
}

}  // namespace

}  // namespace kvgsviewsettingstest
