// The HELIX entity: its curve made from the helix parameters, the parameters that give none,
// transforms and reversal, and its DWG and DXF records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "KvDbAnnotationTestSupport.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbHelix.h"
#include "KvDbRecordingDraw.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvGeScale3d.h"

namespace kvdbhelixtest {

namespace {

constexpr double kPi = std::numbers::pi;

// The points of the curve at its distinct knots: where a curve made through fit points passes
// through them.
std::vector<KvGePoint3d> pointsAtKnots(const KvDbSpline& spline) {
  int32_t degree = 0;
  bool rational = false, closed = false, periodic = false;
  KvArray<KvGePoint3d> control;
  KvArray<double> knots, weights;
  double controlTolerance = 0.0, knotTolerance = 0.0;
  EXPECT_EQ(spline.nurbsData(degree, rational, closed, periodic, control, knots, weights,
                             controlTolerance, knotTolerance),
            eOk);
  std::vector<KvGePoint3d> points;
  for (int32_t i = 0; i < knots.length(); ++i) {
    if (i > 0 && std::fabs(knots[i] - knots[i - 1]) < 1e-12) continue;
    KvGePoint3d p;
    EXPECT_EQ(spline.pointFromParam(knots[i], p), eOk);
    points.push_back(p);
  }
  return points;
}

// The helix point k of n about the Z axis through the origin, counter-clockwise from the X axis,
// growing from radius r0 to r1 over the turns.
KvGePoint3d helixPoint(int32_t k, int32_t n, double turns, double r0, double r1, double rise) {
  const double d = k * 2.0 * kPi * turns / (n - 1);
  const double r = r0 + d * (r1 - r0) / (2.0 * kPi * turns);
  return KvGePoint3d(r * std::cos(d), r * std::sin(d), d * rise / (2.0 * kPi));
}

void expectPoints(const std::vector<KvGePoint3d>& a, const std::vector<KvGePoint3d>& b,
                  double tol = 1e-9) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(a[i].x, b[i].x, tol);
    EXPECT_NEAR(a[i].y, b[i].y, tol);
    EXPECT_NEAR(a[i].z, b[i].z, tol);
  }
}

class HelixTest : public KvDbEntitiesTest {
 protected:
  static KvDbHelixPtr helixWithValues() {
    const KvDbHelixPtr h = KvDbHelix::createInstance();
    h->setAxisPoint(KvGePoint3d(1, 2, 3));
    h->setStartPoint(KvGePoint3d(3, 2, 3));
    h->setAxisVector(KvGeVector3d(0, 0, 1));
    h->setRadius(4.0);
    h->setTurns(2.5);
    h->setTurnHeight(1.5);
    h->setTwist(KvDbHelix::kClockwise);
    h->setConstrainType(2);
    return h;
  }

  static void expectSame(const KvDbHelix& a, const KvDbHelix& b) {
    expectPoint(a.axisPoint(), b.axisPoint());
    expectPoint(a.startPoint(), b.startPoint());
    expectVector(a.axisVector(), b.axisVector());
    EXPECT_DOUBLE_EQ(a.radius(), b.radius());
    EXPECT_DOUBLE_EQ(a.turns(), b.turns());
    EXPECT_DOUBLE_EQ(a.turnHeight(), b.turnHeight());
    EXPECT_EQ(a.twist(), b.twist());
    EXPECT_EQ(a.constrainType(), b.constrainType());
    EXPECT_EQ(a.majorRelease(), b.majorRelease());
    EXPECT_EQ(a.maintenanceRelease(), b.maintenanceRelease());
    EXPECT_EQ(a.numControlPoints(), b.numControlPoints());
    expectPoints(pointsAtKnots(a), pointsAtKnots(b), 1e-9);
  }
};

}  // namespace

TEST_F(HelixTest, ADefaultHelixSpiralsOutFromTheAxisThroughNineFitPoints) {
  const KvDbHelixPtr h = KvDbHelix::createInstance();
  EXPECT_EQ(h->twist(), KvDbHelix::kCounterClockwise);
  EXPECT_EQ(h->majorRelease(), 27);
  EXPECT_EQ(h->maintenanceRelease(), 1);
  std::vector<KvGePoint3d> expected;
  for (int32_t k = 0; k < 9; ++k) expected.push_back(helixPoint(k, 9, 1.0, 0.0, 1.0, 1.0));
  expectPoints(pointsAtKnots(*h), expected);
  // A cubic through nine points with both end tangents.
  EXPECT_EQ(h->numControlPoints(), 11);
  EXPECT_EQ(h->splineType(), KvDbSpline::kControlPoints);
}

TEST_F(HelixTest, TurnCountsGiveTheirFitPointsAndBadParametersKeepTheCurve) {
  const struct {
    double turns;
    int32_t points;
  } counts[] = {{0.06, 2}, {0.5, 5}, {2.0, 17}};
  for (const auto& c : counts) {
    SCOPED_TRACE(c.turns);
    const KvDbHelixPtr h = KvDbHelix::createInstance();
    h->setStartPoint(KvGePoint3d(0.5, 0, 0));
    h->setTurns(c.turns);
    std::vector<KvGePoint3d> expected;
    for (int32_t k = 0; k < c.points; ++k)
      expected.push_back(helixPoint(k, c.points, c.turns, 0.5, 1.0, 1.0));
    expectPoints(pointsAtKnots(*h), expected);
  }
  const double nan = std::nan("");
  for (const double turns : {0.0, -1.0, nan, 1e12, double(INFINITY)}) {
    SCOPED_TRACE(turns);
    const KvDbHelixPtr h = KvDbHelix::createInstance();
    const std::vector<KvGePoint3d> before = pointsAtKnots(*h);
    h->setTurns(turns);
    EXPECT_EQ(h->createHelix(), eInvalidInput);
    expectPoints(pointsAtKnots(*h), before, 0.0);
  }
}

TEST_F(HelixTest, ComesBackEqualFromDwgAndDxf) {
  const KvDbObjectId id = add(helixWithValues().get());
  const KvDbHelixPtr original = KvDbHelix::cast(id.openOrThrow().get());
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1021, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    const KvArray<uint8_t> bytes = writeDwg(id, version);
    const KvDbHelixPtr fromDwg =
        KvDbHelix::cast(readDwg(KvDbHelix::staticClass(), bytes, version).openOrThrow().get());
    expectSame(*original, *fromDwg);
    for (const bool binary : {false, true}) {
      const std::string text = writeDxf(id, version, binary);
      if (!binary) {
        const Groups groups = dxfGroups(text);
        EXPECT_EQ(groupValue(groups, 0), "HELIX");
        EXPECT_TRUE(hasGroup(groups, 290));
      }
      // The drawing read into outlives what is read from it.
      const KvSmartPtr<KvDbDatabase> into = newDatabase();
      const KvDbHelixPtr fromDxf =
          KvDbHelix::cast(loadDxf(into.get(), text, version, binary).get());
      ASSERT_NE(fromDxf.get(), nullptr);
      expectSame(*original, *fromDxf);
    }
  }
}

TEST_F(HelixTest, AFileTurnCountThatGivesNoHelixKeepsTheCurveItHolds) {
  const KvDbObjectId id = add(helixWithValues().get());
  const std::vector<KvGePoint3d> filed = pointsAtKnots(*KvDbHelix::cast(id.openOrThrow().get()));
  std::string text = writeDxf(id, KvDb::kDwgAC1021);
  // The turns, group 41 of the helix's own groups.
  const size_t helix = text.find("AcDbHelix");
  ASSERT_NE(helix, std::string::npos);
  const size_t code = text.find("41\r\n", helix);
  ASSERT_NE(code, std::string::npos);
  const size_t value = code + 4;
  text.replace(value, text.find('\r', value) - value, "1e12");
  // The drawing read into outlives what is read from it.
  const KvSmartPtr<KvDbDatabase> into = newDatabase();
  const KvDbHelixPtr read =
      KvDbHelix::cast(loadDxf(into.get(), text, KvDb::kDwgAC1021).get());
  ASSERT_NE(read.get(), nullptr);
  EXPECT_EQ(read->turns(), 1e12);
  expectPoints(pointsAtKnots(*read), filed);
  // The transform cannot make the curve from such parameters: the curve moves as it is.
  ASSERT_EQ(read->transformByMatrix(KvGeMatrix3d::translationMatrix(KvGeVector3d(0, 0, 5))), eOk);
  std::vector<KvGePoint3d> moved = filed;
  for (KvGePoint3d& p : moved) p.z += 5;
  expectPoints(pointsAtKnots(*read), moved);
}

TEST_F(HelixTest, TransformsKeepTheHelixOnTheMovedPointsAndMirrorsTurnTheSense) {
  const KvGeMatrix3d matrices[] = {
      KvGeMatrix3d::rotationMatrix(kPi / 3, KvGeVector3d(1, 1, 0)) *
          KvGeMatrix3d::uniformScaleMatrix(2.0),
      KvGeMatrix3d::scaleMatrix(KvGeScale3d(-1, 1, 1)),
      KvGeMatrix3d::translationMatrix(KvGeVector3d(1, -2, 3)),
  };
  for (const KvGeMatrix3d& m : matrices) {
    const KvDbHelixPtr h = helixWithValues();
    std::vector<KvGePoint3d> expected = pointsAtKnots(*h);
    for (KvGePoint3d& p : expected) p.applyMatrix(m);
    const KvDbHelix::Sense sense = h->twist();
    const double rise = h->turnHeight(), radius = h->radius();
    ASSERT_EQ(h->transformByMatrix(m), eOk);
    const double scale = m.axisX().length();
    EXPECT_NEAR(h->turnHeight(), rise * scale, 1e-12);
    EXPECT_NEAR(h->radius(), radius * scale, 1e-12);
    EXPECT_EQ(h->twist() == sense, m.determinant3x3() > 0);
    expectPoints(pointsAtKnots(*h), expected);
  }
  const KvDbHelixPtr h = helixWithValues();
  const std::vector<KvGePoint3d> before = pointsAtKnots(*h);
  EXPECT_EQ(h->transformByMatrix(KvGeMatrix3d::scaleMatrix(KvGeScale3d(1, 2, 1))),
            eCannotScaleNonUniformly);
  expectPoints(pointsAtKnots(*h), before, 0.0);
  EXPECT_EQ(h->radius(), 4.0);
}

TEST_F(HelixTest, ReversingTwiceRestoresTheParameters) {
  const KvDbHelixPtr h = helixWithValues();
  const KvGePoint3d base = h->axisPoint(), start = h->startPoint();
  const KvGeVector3d axis = h->axisVector();
  KvGePoint3d end;
  ASSERT_EQ(h->pointOfEnd(end), eOk);
  ASSERT_EQ(h->reverseDirection(), eOk);
  expectPoint(h->startPoint(), end);
  expectVector(h->axisVector(), -axis);
  expectPoint(h->axisPoint(), base + axis * (2.5 * 1.5));
  EXPECT_NEAR(h->radius(), 2.0, 1e-12);
  ASSERT_EQ(h->reverseDirection(), eOk);
  expectPoint(h->axisPoint(), base);
  expectPoint(h->startPoint(), start);
  expectVector(h->axisVector(), axis);
  EXPECT_NEAR(h->radius(), 4.0, 1e-9);
}

TEST_F(HelixTest, ExplodesIntoTheSplineOfItsCurve) {
  const KvDbHelixPtr h = helixWithValues();
  h->putColorIndex(3);
  KvArray<KvDbObjectPtr> pieces;
  ASSERT_EQ(h->explodeDefault(pieces), eOk);
  ASSERT_EQ(pieces.length(), 1);
  const KvDbSplinePtr spline = KvDbSpline::cast(pieces[0].get());
  ASSERT_NE(spline.get(), nullptr);
  EXPECT_EQ(spline->dynamicClass(), KvDbSpline::staticClass());
  EXPECT_EQ(spline->fetchColorIndex(), 3);
  expectPoints(pointsAtKnots(*spline), pointsAtKnots(*h));
}

// SPLFRAME shows the control polygon after the curve.
TEST_F(HelixTest, SplframeDrawsTheControlPolygon) {
  const KvDbObjectId id = add(helixWithValues().get());
  for (const bool frame : {false, true}) {
    SCOPED_TRACE(frame);
    database->assignSPLFRAME(frame);
    const KvDbHelixPtr h = KvDbHelix::cast(id.openOrThrow().get());
    KvRecordingWorldDraw draw(2);
    h->drawWorld(&draw);
    const auto polygon = std::find_if(draw.primitives().begin(), draw.primitives().end(),
                                      [&](const KvRecordedPrimitive& p) {
                                        return p.kind == "polyline" &&
                                               p.points.size() == size_t(h->numControlPoints());
                                      });
    ASSERT_EQ(polygon != draw.primitives().end(), frame);
    if (!frame) continue;
    for (int32_t i = 0; i < h->numControlPoints(); ++i)
      expectPoint(polygon->points[size_t(i)], h->controlPointAt(i));
  }
}

}  // namespace kvdbhelixtest
