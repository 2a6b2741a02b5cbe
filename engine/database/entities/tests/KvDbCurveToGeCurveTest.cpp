#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "KvDbArc.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbCircle.h"
#include "KvDbEllipse.h"
#include "KvDbEntitiesModule.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbLine.h"
#include "KvDbPoint.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurve3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeLine3d.h"

namespace kvdbcurvetogecurvetest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
constexpr double kPi = std::numbers::pi;

void expectNear(const P& actual, const P& expected, double tol = 1e-9) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
  EXPECT_NEAR(actual.z, expected.z, tol);
}

void expectNear(const V& actual, const V& expected, double tol = 1e-9) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
  EXPECT_NEAR(actual.z, expected.z, tol);
}

// The entity's own curve queries and those of its geometry curve must agree at every parameter:
// points, first and second derivatives, distances along the curve and the parameters of points.
void expectSameCurve(const KvDbCurve& entity, const KvGeCurve3d& curve, bool compareSecond) {
  double start = 0, end = 0;
  ASSERT_EQ(entity.paramOfStart(start), eOk);
  ASSERT_EQ(entity.paramOfEnd(end), eOk);
  KvGeParamInterval range;
  curve.getInterval(range);
  ASSERT_TRUE(range.boundedBelow && range.boundedAbove);
  EXPECT_NEAR(range.lowerBound, start, 1e-12);
  EXPECT_NEAR(range.upperBound, end, 1e-12);
  for (int i = 0; i <= 16; ++i) {
    const double t = start + (end - start) * i / 16;
    SCOPED_TRACE(t);
    P expected;
    ASSERT_EQ(entity.pointFromParam(t, expected), eOk);
    V derivatives[2];
    expectNear(curve.evaluate(t, 2, derivatives), expected);
    V first, second;
    ASSERT_EQ(entity.firstDerivAtParam(t, first), eOk);
    expectNear(derivatives[0], first);
    if (compareSecond) {
      ASSERT_EQ(entity.secondDerivAtParam(t, second), eOk);
      expectNear(derivatives[1], second);
    }
    double distance = 0;
    ASSERT_EQ(entity.distFromParam(t, distance), eOk);
    EXPECT_NEAR(curve.length(start, t), distance, 1e-8);
    double param = -99;
    if (i > 0 && i < 16) {
      ASSERT_EQ(entity.paramFromPoint(expected, param), eOk);
      EXPECT_NEAR(curve.parameterOf(expected), param, 1e-9);
    }
  }
}

class CurveToGeCurve : public KvDbEntitiesTest {};

}  // namespace

TEST_F(CurveToGeCurve, LineBecomesASegmentOverItsLength) {
  const struct {
    P start, end;
  } cases[] = {
      {{0, 0, 0}, {3, 4, 0}},
      {{1, -2, 5}, {-4, 7, 2}},
      {{10, 10, 10}, {10, 10, 10.5}},
  };
  for (const auto& c : cases) {
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putStartPoint(c.start);
    line->putEndPoint(c.end);
    std::unique_ptr<KvGeCurve3d> curve;
    ASSERT_EQ(line->toGeCurve(curve), eOk);
    ASSERT_EQ(curve->kind(), kLineSeg3d);
    const auto& segment = static_cast<const KvGeLineSeg3d&>(*curve);
    expectNear(segment.startPoint(), c.start);
    expectNear(segment.endPoint(), c.end);
    EXPECT_NEAR(segment.length(), c.start.distanceTo(c.end), 1e-12);
    // The line's derivative is the whole vector start -> end, the segment's the unit one: only
    // the points, distances and parameters are compared.
    double end = 0;
    ASSERT_EQ(line->paramOfEnd(end), eOk);
    for (double t = 0; t <= end; t += end / 8) {
      P expected;
      ASSERT_EQ(line->pointFromParam(t, expected), eOk);
      expectNear(curve->evalPoint(t), expected);
      double param = 0;
      ASSERT_EQ(line->paramFromPoint(expected, param), eOk);
      EXPECT_NEAR(curve->parameterOf(expected), param, 1e-12);
    }
  }
  // A line too short to have a direction has no curve.
  const KvSmartPtr<KvDbLine> tiny = KvDbLine::createInstance();
  tiny->putStartPoint(P{1, 1, 1});
  tiny->putEndPoint(P{1, 1, 1 + 1e-11});
  std::unique_ptr<KvGeCurve3d> none;
  EXPECT_EQ(tiny->toGeCurve(none), eInvalidInput);
  EXPECT_EQ(none, nullptr);
}

TEST_F(CurveToGeCurve, CirclesAndArcsInTiltedPlanesEitherWayRound) {
  const struct {
    P center;
    V normal;
    double radius, start, end;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 1}, 2, 0.5, 2.5},
      {{1, 2, 3}, {0, 0, -1}, 1.5, 0.5, 2.5},   // clockwise seen from above
      {{-3, 1, 0}, {1, 1, 1}, 4, 5.0, 1.0},     // across the zero angle
      {{0, 5, -2}, {0.3, -1, 0.2}, 0.25, 3.0, 3.1},
      {{2, 0, 1}, {1, 0, 0}, 3, 6.0, 0.1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.radius);
    const KvSmartPtr<KvDbArc> arc = KvDbArc::createInstance();
    arc->putCenter(c.center);
    arc->putRadius(c.radius);
    arc->putNormal(c.normal);
    arc->putStartAngle(c.start);
    arc->putEndAngle(c.end);
    std::unique_ptr<KvGeCurve3d> curve;
    ASSERT_EQ(arc->toGeCurve(curve), eOk);
    ASSERT_EQ(curve->kind(), kCircArc3d);
    const auto& geArc = static_cast<const KvGeCircArc3d&>(*curve);
    expectNear(geArc.normal(), c.normal.unitCopy(), 1e-12);
    EXPECT_FALSE(curve->isClosed());
    expectSameCurve(*arc, *curve, true);

    const KvSmartPtr<KvDbCircle> circle = KvDbCircle::createInstance();
    circle->putCenter(c.center);
    circle->putRadius(c.radius);
    circle->putNormal(c.normal);
    ASSERT_EQ(circle->toGeCurve(curve), eOk);
    ASSERT_EQ(curve->kind(), kCircArc3d);
    EXPECT_TRUE(curve->isClosed());
    expectSameCurve(*circle, *curve, true);
  }
}

TEST_F(CurveToGeCurve, EllipsesKeepTheirAxesAndParameters) {
  const struct {
    P center;
    V normal, major;
    double ratio, start, end;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 1}, {3, 0, 0}, 0.5, 0, 2 * kPi},
      {{1, 2, 3}, {0, 0, -1}, {0, 2, 0}, 0.25, 0.3, 2.0},
      {{-1, 0, 4}, {1, 1, 1}, {1, -1, 0}, 0.8, 4.0, 7.0},  // across the zero angle
      {{5, 5, 5}, {0, 1, 0}, {0, 0, 2}, 1.0, 1.0, 5.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ratio);
    const KvSmartPtr<KvDbEllipse> ellipse = KvDbEllipse::createInstance();
    ellipse->putEllipse(c.center, c.normal, c.major, c.ratio, c.start, c.end);
    std::unique_ptr<KvGeCurve3d> curve;
    ASSERT_EQ(ellipse->toGeCurve(curve), eOk);
    ASSERT_EQ(curve->kind(), kEllipArc3d);
    const auto& arc = static_cast<const KvGeEllipArc3d&>(*curve);
    EXPECT_NEAR(arc.majorRadius(), c.major.length(), 1e-12);
    EXPECT_NEAR(arc.minorRadius(), c.major.length() * c.ratio, 1e-12);
    expectNear(arc.normal(), c.normal.unitCopy(), 1e-12);
    bool closed = false;
    ASSERT_EQ(ellipse->curveIsClosed(closed), eOk);
    EXPECT_EQ(curve->isClosed(), closed);
    expectSameCurve(*ellipse, *curve, true);
  }
}

TEST_F(CurveToGeCurve, TheModuleServiceGivesTheCurveOfEachKind) {
  const KvSmartPtr<KvDbEntitiesModule> module = kvdbLoadEntitiesModule();
  const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
  line->putEndPoint(P{1, 0, 0});
  const KvSmartPtr<KvDbArc> arc = KvDbArc::createInstance();
  arc->putRadius(1);
  arc->putEndAngle(1);
  const KvSmartPtr<KvDbCircle> circle = KvDbCircle::createInstance();
  circle->putRadius(1);
  const KvSmartPtr<KvDbEllipse> ellipse = KvDbEllipse::createInstance();
  const struct {
    const KvDbEntity* entity;
    KvResult result;
    int32_t kind;
  } cases[] = {
      {line.get(), eOk, kLineSeg3d},
      {arc.get(), eOk, kCircArc3d},
      {circle.get(), eOk, kCircArc3d},
      {ellipse.get(), eOk, kEllipArc3d},
  };
  for (const auto& c : cases) {
    std::unique_ptr<KvGeCurve3d> curve;
    ASSERT_EQ(module->entityToGeCurve(c.entity, curve), c.result);
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->kind(), c.kind);
  }
  const KvSmartPtr<KvDbPoint> point = KvDbPoint::createInstance();
  std::unique_ptr<KvGeCurve3d> curve;
  EXPECT_EQ(module->entityToGeCurve(point.get(), curve), eNotThatKindOfClass);
  EXPECT_EQ(module->entityToGeCurve(nullptr, curve), eNotThatKindOfClass);
  EXPECT_EQ(curve, nullptr);
}

TEST_F(CurveToGeCurve, HiddenPointsLeaveTheExtentsOfBlocksThatAskForIt) {
  KvDbHeader::DatabaseIds& ids = database->databaseImpl()->header_.ids;
  if (ids.blockTable.isNull()) ids.blockTable = database->addObject(KvDbBlockTable::createInstance().get());
  const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::createInstance();
  record->putName(KvString(u"Marks"));
  const KvDbObjectId blockId =
      KvDbBlockTable::query(ids.blockTable.openOrThrow(KvDb::openForWriting).get())
          ->addRecord(record.get());
  const KvSmartPtr<KvDbPoint> point = KvDbPoint::createInstance();
  point->putPosition(P{1, 2, 3});
  const KvDbObjectId pointId =
      KvDbBlockTableRecord::query(blockId.openOrThrow(KvDb::openForWriting).get())
          ->addEntity(point.get());
  const auto setExcluding = [&](bool on) {
    const KvSmartPtr<KvDbObject> open = blockId.openOrThrow(KvDb::openForWriting);
    auto* impl = static_cast<KvDbBlockTableRecordImpl*>(KvDbObjectImpl::of(open.get()));
    impl->flags_ = on ? uint8_t(impl->flags_ | 0x40) : uint8_t(impl->flags_ & ~0x40);
  };
  const struct {
    int16_t mode;
    bool excluding;
    KvResult result;
  } cases[] = {
      {0, false, eOk}, {1, false, eOk}, {0, true, eOk}, {1, true, eNullExtents}, {3, true, eOk},
  };
  for (const auto& c : cases) {
    database->assignPDMODE(c.mode);
    setExcluding(c.excluding);
    const KvSmartPtr<KvDbPoint> open = KvDbPoint::cast(pointId.openOrThrow().get());
    KvGeExtents3d extents;
    EXPECT_EQ(open->geometricExtents(extents), c.result) << c.mode << " " << c.excluding;
    if (c.result == eOk) {
      EXPECT_EQ(extents.minPoint, P(1, 2, 3));
      EXPECT_EQ(extents.maxPoint, P(1, 2, 3));
    }
  }
}

}  // namespace kvdbcurvetogecurvetest
