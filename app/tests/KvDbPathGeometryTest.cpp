// The curve a motion path's named path stands for: a point path is a zero-length segment at its
// point, a curve path the curve of the entity it follows, through the entities module.
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "KvDb2dPolyline.h"
#include "KvDb3dPolyline.h"
#include "KvDbArc.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCircle.h"
#include "KvDbEllipse.h"
#include "KvDbEngineTest.h"
#include "KvDbLine.h"
#include "KvDbMotionPath.h"
#include "KvDbPoint.h"
#include "KvDbPolyline.h"
#include "KvDbSceneModule.h"
#include "KvDbSpline.h"
#include "KvDbText.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurve3d.h"
#include "KvGeLine3d.h"

namespace kvdbpathgeometrytest {

namespace {

class PathGeometry : public KvDbDrawingEngineTest<> {
 protected:
  void SetUp() override {
    KvDbDrawingEngineTest<>::SetUp();
    ASSERT_NE(kvrxLoadModuleOrEntry(KvString(kvdbSceneModuleName), kvdbSceneModuleEntry),
              nullptr);
  }
  void TearDown() override {
    database = nullptr;
    kvrxDynamicLinker()->closeModule(KvString(kvdbSceneModuleName));
    KvDbDrawingEngineTest<>::TearDown();
  }
  // The entity added to model space and closed.
  KvDbObjectId addToModel(KvSmartPtr<KvDbEntity> entity) {
    return KvSmartPtr<KvDbBlockTableRecord>::fromObject(
               database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(entity.get());
  }
  KvResult curveOf(KvDbObjectId followed, std::unique_ptr<KvGeCurve3d>& curve) {
    const KvSmartPtr<KvDbCurvePath> path = KvDbCurvePath::createInstance();
    database->addObject(path.get());
    path->putPathCurveId(followed);
    return path->geometry(curve);
  }
};

TEST_F(PathGeometry, APointPathIsAZeroLengthSegmentAtItsPoint) {
  const KvSmartPtr<KvDbPointPath> path = KvDbPointPath::createInstance();
  path->putPathPoint(KvGePoint3d(1, 2, 3));
  std::unique_ptr<KvGeCurve3d> curve;
  ASSERT_EQ(path->geometry(curve), eOk);
  ASSERT_EQ(curve->kind(), kLineSeg3d);
  const auto& segment = static_cast<const KvGeLineSeg3d&>(*curve);
  EXPECT_EQ(segment.startPoint(), KvGePoint3d(1, 2, 3));
  EXPECT_EQ(segment.endPoint(), KvGePoint3d(1, 2, 3));
}

TEST_F(PathGeometry, ACurvePathGivesTheCurveOfTheLineItFollows) {
  KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
  line->putStartPoint(KvGePoint3d(0, 0, 0));
  line->putEndPoint(KvGePoint3d(4, 3, 0));
  const KvDbObjectId lineId = addToModel(std::move(line));
  EXPECT_TRUE(kvdbIsPathCurveEntity(lineId));
  std::unique_ptr<KvGeCurve3d> curve;
  ASSERT_EQ(curveOf(lineId, curve), eOk);
  ASSERT_EQ(curve->kind(), kLineSeg3d);
  EXPECT_EQ(static_cast<const KvGeLineSeg3d&>(*curve).endPoint(), KvGePoint3d(4, 3, 0));
}

// Every curve kind a path can follow, and a text, which is none.
TEST_F(PathGeometry, CurvePathsFollowTheEightCurveKindsOnly) {
  const struct {
    const char* name;
    KvSmartPtr<KvDbEntity> entity;
    bool curve;
  } cases[] = {
      {"line", KvSmartPtr<KvDbEntity>(new KvDbLine(), kvAdopt), true},
      {"arc", KvSmartPtr<KvDbEntity>(new KvDbArc(), kvAdopt), true},
      {"circle", KvSmartPtr<KvDbEntity>(new KvDbCircle(), kvAdopt), true},
      {"ellipse", KvSmartPtr<KvDbEntity>(new KvDbEllipse(), kvAdopt), true},
      {"lightweight polyline", KvSmartPtr<KvDbEntity>(new KvDbPolyline(), kvAdopt), true},
      {"2D polyline", KvSmartPtr<KvDbEntity>(new KvDb2dPolyline(), kvAdopt), true},
      {"3D polyline", KvSmartPtr<KvDbEntity>(new KvDb3dPolyline(), kvAdopt), true},
      {"spline", KvSmartPtr<KvDbEntity>(new KvDbSpline(), kvAdopt), true},
      {"text", KvSmartPtr<KvDbEntity>(new KvDbText(), kvAdopt), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kvdbIsPathCurveEntity(addToModel(c.entity)), c.curve);
  }
}

TEST_F(PathGeometry, ACurvePathGivesTheCurveOfTheCircleItFollows) {
  KvSmartPtr<KvDbCircle> circle(new KvDbCircle(), kvAdopt);
  circle->putCenter(KvGePoint3d(1, 2, 0));
  circle->putRadius(5);
  std::unique_ptr<KvGeCurve3d> curve;
  ASSERT_EQ(curveOf(addToModel(std::move(circle)), curve), eOk);
  ASSERT_EQ(curve->kind(), kCircArc3d);
  EXPECT_EQ(static_cast<const KvGeCircArc3d&>(*curve).radius(), 5.0);
  EXPECT_EQ(static_cast<const KvGeCircArc3d&>(*curve).center(), KvGePoint3d(1, 2, 0));
}

TEST_F(PathGeometry, ACurvePathFollowingNoCurveHasNoGeometry) {
  const KvDbObjectId pointId = addToModel(KvDbPoint::createInstance());
  for (const KvDbObjectId followed : {KvDbObjectId(), pointId, database->layerTableId()}) {
    EXPECT_FALSE(kvdbIsPathCurveEntity(followed));
    std::unique_ptr<KvGeCurve3d> curve;
    EXPECT_EQ(curveOf(followed, curve), eNotApplicable);
    EXPECT_EQ(curve, nullptr);
  }
}

}  // namespace

}  // namespace kvdbpathgeometrytest
