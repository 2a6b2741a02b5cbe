#include "KvGiDgOffsetCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "KvArray.h"
#include "KvGeCircArc3d.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEntityKind.h"
#include "KvGeExternalCurve3d.h"
#include "KvGeLine3d.h"
#include "KvGeParamInterval.h"
#include "KvGePolyline3d.h"

namespace kvgidgoffsetcurvestest {
namespace {

const KvGeVector3d kOffUp{0.0, 0.0, 1.0};

KvGePoint3d offStart(const KvGeCurve3d& c) {
  KvGeParamInterval r;
  c.getInterval(r);
  return c.evalPoint(r.lowerBound);
}

KvGePoint3d offEnd(const KvGeCurve3d& c) {
  KvGeParamInterval r;
  c.getInterval(r);
  return c.evalPoint(r.upperBound);
}

void expectPoint(const KvGePoint3d& p, double x, double y, const char* what) {
  EXPECT_NEAR(p.x, x, 1e-9) << what;
  EXPECT_NEAR(p.y, y, 1e-9) << what;
  EXPECT_NEAR(p.z, 0.0, 1e-9) << what;
}

TEST(KvGiDgOffsetCurvesTest, RectangleOfSegmentsMeetsAtMitredCorners) {
  // Counter-clockwise 4 x 2 rectangle; a negative distance goes to the right, outwards.
  const KvGePoint3d c[] = {{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {0, 2, 0}};
  KvGeCurve3dList sides;
  for (int i = 0; i < 4; ++i)
    sides.push_back(std::make_shared<KvGeLineSeg3d>(c[i], c[(i + 1) % 4]));
  const KvGeCompositeCurve3d rect(sides);
  std::vector<std::shared_ptr<KvGeCurve3d>> out;
  kvgiOffsetCompositeCurve(rect, out, kOffUp, -0.5);
  ASSERT_EQ(out.size(), 4u);
  // Every corner moves half a unit out along both sides: (+-0.5, +-0.5) beyond it.
  const double ex[] = {-0.5, 4.5, 4.5, -0.5};
  const double ey[] = {-0.5, -0.5, 2.5, 2.5};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(out[i]);
    EXPECT_NE(out[i]->kind(), kCompositeCrv3d) << i;  // no bridge
    if (i > 0) expectPoint(offStart(*out[i]), ex[i], ey[i], "start");
    if (i < 3) expectPoint(offEnd(*out[i]), ex[i + 1], ey[i + 1], "end");
  }
  // The chain is open: its own two ends move straight out from their sides.
  expectPoint(offStart(*out[0]), 0.0, -0.5, "chain start");
  expectPoint(offEnd(*out[3]), -0.5, 0.0, "chain end");
  // Through the dispatch: one composite of the same pieces.
  std::shared_ptr<KvGeCurve3d> whole;
  ASSERT_TRUE(kvgiDgOffsetCurve(rect, kOffUp, -0.5, whole));
  ASSERT_EQ(whole->kind(), kCompositeCrv3d);
  EXPECT_EQ(static_cast<const KvGeCompositeCurve3d&>(*whole).curveList().size(), 4u);
}

TEST(KvGiDgOffsetCurvesTest, SegmentBeforeAnArcIsTrimmedToTheirCrossing) {
  // Along x to (5, 0), then a counter-clockwise arc about (7, 0) that heads down from there: a
  // right turn. Half a unit to the left the segment lies on y = 0.5 and the arc's circle shrinks
  // to radius 1.5; they cross at x = 7 - sqrt(1.5^2 - 0.5^2).
  KvGeCurve3dList pieces;
  pieces.push_back(std::make_shared<KvGeLineSeg3d>(KvGePoint3d(0, 0, 0), KvGePoint3d(5, 0, 0)));
  pieces.push_back(std::make_shared<KvGeCircArc3d>(KvGePoint3d(7, 0, 0), kOffUp,
                                                   KvGeVector3d(1, 0, 0), 2.0, std::numbers::pi,
                                                   1.5 * std::numbers::pi));
  const KvGeCompositeCurve3d path(pieces);
  std::vector<std::shared_ptr<KvGeCurve3d>> out;
  kvgiOffsetCompositeCurve(path, out, kOffUp, 0.5);
  ASSERT_EQ(out.size(), 2u);
  const double xHit = 7.0 - std::sqrt(1.5 * 1.5 - 0.5 * 0.5);
  expectPoint(offStart(*out[0]), 0.0, 0.5, "segment start");
  expectPoint(offEnd(*out[0]), xHit, 0.5, "segment end");
  ASSERT_EQ(out[1]->kind(), kCircArc3d);  // no bridge
  expectPoint(offStart(*out[1]), xHit, 0.5, "arc start");
  expectPoint(offEnd(*out[1]), 7.0, -1.5, "arc end");
}

// Elliptical arcs meet their straight neighbours where the offset line crosses the offset
// ellipse, on either side of the arc; the crossing is worked out on the ellipse's equation
// (x / A)^2 + (y / B)^2 = 1 with the radii each moved by the offset.
TEST(KvGiDgOffsetCurvesTest, EllipticalNeighboursAreTrimmedToTheirCrossing) {
  // A segment along x to (5, 0), then a quarter of the ellipse about (7, 0) with radii 2 and 1.5
  // heading down from there: half a unit to the left the radii are 1.5 and 1, the segment lies
  // on y = 0.5.
  {
    KvGeCurve3dList pieces;
    pieces.push_back(std::make_shared<KvGeLineSeg3d>(KvGePoint3d(0, 0, 0), KvGePoint3d(5, 0, 0)));
    pieces.push_back(std::make_shared<KvGeEllipArc3d>(
        KvGePoint3d(7, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), 2.0, 1.5,
        std::numbers::pi, 1.5 * std::numbers::pi));
    std::vector<std::shared_ptr<KvGeCurve3d>> out;
    kvgiOffsetCompositeCurve(KvGeCompositeCurve3d(pieces), out, kOffUp, 0.5);
    ASSERT_EQ(out.size(), 2u);
    const double xHit = 7.0 - 1.5 * std::sqrt(1.0 - 0.5 * 0.5);
    expectPoint(offEnd(*out[0]), xHit, 0.5, "segment end");
    ASSERT_EQ(out[1]->kind(), kEllipArc3d) << "no bridge";
    expectPoint(offStart(*out[1]), xHit, 0.5, "arc start");
    expectPoint(offEnd(*out[1]), 7.0, -1.0, "arc end");
  }
  // A quarter of the ellipse about the origin from (0, 1.5) to (-2, 0), then a segment along -x:
  // the arc's offset runs on to the offset segment on y = -0.5, which starts there too.
  {
    KvGeCurve3dList pieces;
    pieces.push_back(std::make_shared<KvGeEllipArc3d>(
        KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), 2.0, 1.5,
        0.5 * std::numbers::pi, std::numbers::pi));
    pieces.push_back(std::make_shared<KvGeLineSeg3d>(KvGePoint3d(-2, 0, 0), KvGePoint3d(-7, 0, 0)));
    std::vector<std::shared_ptr<KvGeCurve3d>> out;
    kvgiOffsetCompositeCurve(KvGeCompositeCurve3d(pieces), out, kOffUp, 0.5);
    ASSERT_EQ(out.size(), 2u);
    const double xHit = -1.5 * std::sqrt(1.0 - 0.5 * 0.5);
    ASSERT_EQ(out[0]->kind(), kEllipArc3d) << "no bridge";
    expectPoint(offStart(*out[0]), 0.0, 1.0, "arc start");
    expectPoint(offEnd(*out[0]), xHit, -0.5, "arc end");
    expectPoint(offStart(*out[1]), xHit, -0.5, "segment start");
    expectPoint(offEnd(*out[1]), -7.0, -0.5, "segment end");
  }
}

TEST(KvGiDgOffsetCurvesTest, GapThatNoCrossingClosesGetsAStraightBridge) {
  // The same right turn into an elliptical arc (radii 2 and 1): an ellipse is not intersected,
  // so the segment keeps its mitred end (5.5, 0.5) and a bridge runs to the offset ellipse's
  // start, half a unit inside (5, 0) along its major axis.
  KvGeCurve3dList pieces;
  pieces.push_back(std::make_shared<KvGeLineSeg3d>(KvGePoint3d(0, 0, 0), KvGePoint3d(5, 0, 0)));
  pieces.push_back(std::make_shared<KvGeEllipArc3d>(KvGePoint3d(7, 0, 0), KvGeVector3d(1, 0, 0),
                                                    KvGeVector3d(0, 1, 0), 2.0, 1.0,
                                                    std::numbers::pi, 1.5 * std::numbers::pi));
  const KvGeCompositeCurve3d path(pieces);
  std::vector<std::shared_ptr<KvGeCurve3d>> out;
  kvgiOffsetCompositeCurve(path, out, kOffUp, 0.5);
  ASSERT_EQ(out.size(), 2u);
  expectPoint(offEnd(*out[0]), 5.5, 0.5, "segment end");
  ASSERT_EQ(out[1]->kind(), kCompositeCrv3d);
  const KvGeCurve3dList& parts = static_cast<const KvGeCompositeCurve3d&>(*out[1]).curveList();
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0]->kind(), kLineSeg3d);
  expectPoint(offStart(*parts[0]), 5.5, 0.5, "bridge start");
  expectPoint(offEnd(*parts[0]), 5.5, 0.0, "bridge end");
  expectPoint(offStart(*parts[1]), 5.5, 0.0, "ellipse start");
}

TEST(KvGiDgOffsetCurvesTest, TangentArcsMeetWithoutBridge) {
  // Two quarter circles of radius 2 turning opposite ways, tangent at (2, 2).
  KvGeCurve3dList pieces;
  pieces.push_back(std::make_shared<KvGeCircArc3d>(
      KvGePoint3d(0, 2, 0), kOffUp, KvGeVector3d(1, 0, 0), 2.0, -0.5 * std::numbers::pi, 0.0));
  pieces.push_back(std::make_shared<KvGeCircArc3d>(KvGePoint3d(4, 2, 0), -kOffUp,
                                                   KvGeVector3d(1, 0, 0), 2.0, -std::numbers::pi,
                                                   -0.5 * std::numbers::pi));
  const KvGeCompositeCurve3d path(pieces);
  ASSERT_NEAR((offEnd(*pieces[0]) - offStart(*pieces[1])).length(), 0.0, 1e-9);
  std::vector<std::shared_ptr<KvGeCurve3d>> out;
  kvgiOffsetCompositeCurve(path, out, kOffUp, 0.5);
  ASSERT_EQ(out.size(), 2u);
  for (const auto& p : out)
    EXPECT_EQ(p->kind(), kCircArc3d);
  // The first shrinks to radius 1.5 (left of counter-clockwise travel is inwards), the second,
  // turning clockwise, grows to 2.5; both pass the joint's left side, (1.5, 2).
  expectPoint(offEnd(*out[0]), 1.5, 2.0, "first end");
  expectPoint(offStart(*out[1]), 1.5, 2.0, "second start");
}

TEST(KvGiDgOffsetCurvesTest, DispatchByCurveKind) {
  std::shared_ptr<KvGeCurve3d> out;
  const KvGeCircArc3d arc(KvGePoint3d(0, 0, 0), kOffUp, 3.0);
  EXPECT_FALSE(kvgiDgOffsetCurve(arc, kOffUp, 0.0, out));
  EXPECT_FALSE(out);
  ASSERT_TRUE(kvgiDgOffsetCurve(arc, kOffUp, 1.0, out));
  // A point of the offset of a full circle lies 2 from its centre (left of CCW is inwards).
  EXPECT_NEAR((offStart(*out) - KvGePoint3d(0, 0, 0)).length(), 2.0, 1e-9);

  KvArray<KvGePoint3d> pts;
  for (double x : {0.0, 3.0, 6.0})
    pts.append(KvGePoint3d(x, 0, 0));
  const KvGePolyline3d poly(pts);
  ASSERT_TRUE(kvgiDgOffsetCurve(poly, kOffUp, 0.0, out));  // a polyline always gives a curve
  EXPECT_EQ(out->kind(), kPolyline3d);
  ASSERT_TRUE(kvgiDgOffsetCurve(poly, kOffUp, 1.0, out));
  expectPoint(offEnd(*out), 6.0, 1.0, "polyline end");

  KvGeLineSeg3d inner(KvGePoint3d(0, 0, 0), KvGePoint3d(0, 4, 0));
  const KvGeExternalCurve3d external(&inner, false);
  ASSERT_TRUE(kvgiDgOffsetCurve(external, kOffUp, 1.0, out));
  // Left of travel along +y is -x.
  expectPoint(offStart(*out), -1.0, 0.0, "external start");
  expectPoint(offEnd(*out), -1.0, 4.0, "external end");
}

}  // namespace
}  // namespace kvgidgoffsetcurvestest
