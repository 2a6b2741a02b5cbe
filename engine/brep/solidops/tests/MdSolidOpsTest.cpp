// The operation records' defaults and the boundary of bodies collected into their contours, over
// bodies built by the creator's builder.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "AcisBrepBuilderVZ.h"
#include "KvBrBrep.h"
#include "KvBrepBuilderShapes.h"
#include "KvDbCoreModule.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbObjectsModule.h"
#include "KvFakeSystemServices.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurve3d.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGiModule.h"
#include "KvModelerGeometry.h"
#include "KvModelerGeometryModule.h"
#include "KvModelerGeometryOnDemand.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "MdSolidOps.h"
#include "MdSolidOpsDrawingFixture.h"

namespace {

class ProfileFromBrep : public testing::Test {
 protected:
  void SetUp() override {
    kvrxSetStaticModuleTable(mdsolidopsdrawingfixture::kDrawingModules);
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbEntitiesModuleName)).get(), nullptr);
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvModelerGeometryModuleName)).get(), nullptr);
    creator_ = kvdbGetModelerGeometryCreator();
    ASSERT_FALSE(creator_.isNull());
  }
  void TearDown() override {
    creator_ = nullptr;
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }

  KvModelerGeometryPtr build(int32_t flag, const std::function<void(KvIBrepBuilder&)>& describe) {
    AcisBrepBuilderVZ* made = nullptr;
    EXPECT_EQ(creator_->createBrepBuilder(made, flag), eOk);
    std::unique_ptr<AcisBrepBuilderVZ> builder(made);
    if (!builder) return nullptr;
    describe(*builder);
    const KvRxObjectPtr result = builder->build();
    return KvModelerGeometryPtr(dynamic_cast<KvModelerGeometry*>(result.get()));
  }

  KvSmartPtr<KvModelerGeometryCreator> creator_;

 private:
  KvFakeSystemServices services_;
};

// Whether every curve of the contour starts where the one before it ends, the last ending where
// the first starts: the chain a loop walks, each curve turned as its coedge runs.
bool profileChainCloses(const std::vector<std::unique_ptr<KvGeCurve3d>>& contour) {
  if (contour.empty()) return false;
  for (size_t i = 0; i < contour.size(); ++i) {
    KvGePoint3d end, next;
    if (!contour[i]->hasEndPoint(end) || !contour[(i + 1) % contour.size()]->hasStartPoint(next))
      return false;
    if (end.distanceTo(next) > 1e-9) return false;
  }
  return true;
}

// Twice the signed area of the polygon through the contour's start points, seen along the normal.
double profileShoelace(const std::vector<std::unique_ptr<KvGeCurve3d>>& contour,
                       const KvGeVector3d& normal) {
  KvGeVector3d sum(0, 0, 0);
  for (size_t i = 0; i < contour.size(); ++i) {
    KvGePoint3d a, b;
    contour[i]->hasStartPoint(a);
    contour[(i + 1) % contour.size()]->hasStartPoint(b);
    sum += a.asVector().cross(b.asVector());
  }
  return sum.dotProduct(normal);
}

}  // namespace

TEST(MdSolidOpsRecord, ExtrusionRecordStartsEmptyWithTheModellerTolerances) {
  const MdSolidOps::ExtrudeParams record;
  EXPECT_EQ(record.tolerance.equalVector, 1e-10);
  EXPECT_EQ(record.tolerance.equalPoint, 1e-6);
  EXPECT_TRUE(record.validate);
  EXPECT_TRUE(record.solid);
  EXPECT_EQ(record.plane, nullptr);
  EXPECT_TRUE(record.contours.empty());
  EXPECT_EQ(record.profileKind, kMdClosedPlanarContours);
  EXPECT_EQ(record.direction.length(), 0.0);
  EXPECT_EQ(record.distance, 0.0);
  EXPECT_EQ(record.taper, 0.0);
}

TEST_F(ProfileFromBrep, EmptyHandleIsRefusedAndLeavesTheContours) {
  MdSolidOps::ExtrudeParams record;
  record.contours.emplace_back();
  record.contours.back().push_back(
      std::make_unique<KvGeLineSeg3d>(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0)));
  KvBrBrep empty;
  EXPECT_EQ(MdSolidOps::collectProfileFromBrep(record, empty), eInvalidInput);
  // A modeller without a document attaches nothing either.
  const KvModelerGeometryPtr none = creator_->createGeometry();
  ASSERT_FALSE(none.isNull());
  KvBrBrep unattached;
  none->attachBrep(unattached);
  EXPECT_EQ(MdSolidOps::collectProfileFromBrep(record, unattached), eInvalidInput);
  ASSERT_EQ(record.contours.size(), 1u);
  EXPECT_EQ(record.contours[0].size(), 1u);
}

// One contour per loop of every face, each a closed chain; placed bodies give placed curves.
TEST_F(ProfileFromBrep, EveryLoopOfEveryFaceBecomesOneClosedContour) {
  kvbrepshapes::AcisBuilderShapes shapes;
  kvbrepshapes::AcisBuilderBox boxShape(2, 3, 4);
  const KvModelerGeometryPtr region =
      build(0, [&](KvIBrepBuilder& b) { shapes.regionWithHole(b); });
  const KvModelerGeometryPtr box = build(1, [&](KvIBrepBuilder& b) { boxShape.describe(b); });
  const KvModelerGeometryPtr moved = build(0, [&](KvIBrepBuilder& b) { shapes.regionWithHole(b); });
  ASSERT_TRUE(region && box && moved);
  ASSERT_TRUE(moved->transform(KvGeMatrix3d::translationMatrix(KvGeVector3d(10, -5, 2))));

  struct Case {
    const char* what;
    const KvModelerGeometryPtr& geometry;
    std::vector<size_t> sizes;  // curves per contour, in traversal order
    KvGeVector3d offset;        // where the body was moved
  } cases[] = {
      {"region with hole", region, {4, 1}, KvGeVector3d(0, 0, 0)},
      {"box", box, {4, 4, 4, 4, 4, 4}, KvGeVector3d(0, 0, 0)},
      {"moved region", moved, {4, 1}, KvGeVector3d(10, -5, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvBrBrep brep;
    c.geometry->attachBrep(brep);
    MdSolidOps::ExtrudeParams record;
    ASSERT_EQ(MdSolidOps::collectProfileFromBrep(record, brep), eOk);
    ASSERT_EQ(record.contours.size(), c.sizes.size());
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      EXPECT_EQ(record.contours[i].size(), c.sizes[i]) << "contour " << i;
      EXPECT_TRUE(profileChainCloses(record.contours[i])) << "contour " << i;
    }
    if (c.sizes.size() != 2) continue;
    // The region's outer square spans 4 by 4 from where it was moved to; its hole is the circle
    // of radius 1 about the square's centre.
    // The shoelace sum of a closed polygon does not change when it moves.
    EXPECT_NEAR(std::fabs(profileShoelace(record.contours[0], KvGeVector3d(0, 0, 1))), 32.0, 1e-9);
    for (const auto& curve : record.contours[0]) {
      KvGePoint3d start;
      ASSERT_TRUE(curve->hasStartPoint(start));
      const KvGeVector3d local = start - (KvGePoint3d(0, 0, 0) + c.offset);
      EXPECT_NEAR(local.z, 0.0, 1e-9);
      EXPECT_TRUE(std::fabs(local.x) < 1e-9 || std::fabs(local.x - 4) < 1e-9);
      EXPECT_TRUE(std::fabs(local.y) < 1e-9 || std::fabs(local.y - 4) < 1e-9);
    }
    const KvGeCurve3d& hole = *record.contours[1][0];
    KvGeParamInterval interval;
    hole.getInterval(interval);
    ASSERT_TRUE(interval.isBounded());
    const KvGePoint3d centre = KvGePoint3d(2, 2, 0) + c.offset;
    for (int32_t k = 0; k <= 8; ++k) {
      const double t = interval.lowerBound + (interval.upperBound - interval.lowerBound) * k / 8.0;
      EXPECT_NEAR(hole.evalPoint(t).distanceTo(centre), 1.0, 1e-9);
    }
  }
}
