#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>

#include "KvDb2dPolyline.h"
#include "KvDb3dPolyline.h"
#include "KvDbArc.h"
#include "KvDbCircle.h"
#include "KvDbCurve.h"
#include "KvDbEllipse.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbLine.h"
#include "KvDbSpline.h"
#include "KvDbXline.h"
#include "KvGeCircArc3d.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGePlane.h"
#include "KvGeTolerance.h"

namespace kvdbcurvefromgecurvetest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
constexpr double kFromGePi = std::numbers::pi;

bool fromGeNear(const P& a, const P& b, double tol = 1e-9) {
  return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
}

bool fromGeNear(const V& a, const V& b, double tol = 1e-9) {
  return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
}

// The point of a circular arc at an angle, computed here from its frame alone.
P fromGeArcPoint(const KvGeCircArc3d& arc, double angle) {
  const V x = arc.refVec() * (1.0 / arc.refVec().length());
  const V n = arc.normal() * (1.0 / arc.normal().length());
  const V y = n.cross(x);
  return arc.center() + x * (arc.radius() * std::cos(angle)) + y * (arc.radius() * std::sin(angle));
}

V fromGeUnit(const V& v) { return v * (1.0 / v.length()); }

class CurveFromGeCurve : public KvDbEntitiesTest {};

}  // namespace

TEST_F(CurveFromGeCurve, LineTakesTheSegmentAndANormal) {
  const V tilted = fromGeUnit(V(1, 0, 1));
  const struct {
    P start, end;
    const V* normal;
    KvResult result;
  } kCases[] = {
      {{1, 2, 3}, {4, 6, 3}, nullptr, eOk},
      {{1, 2, 3}, {1, 2, 9}, nullptr, eOk},  // along z: the perpendicular is in the XY plane
      {{0, 0, 0}, {3, 0, 0}, &tilted, eOk},
      {{5, 5, 5}, {5, 5, 5}, nullptr, eInvalidInput},  // no direction to be perpendicular to
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.end.x << " " << c.end.z);
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putStartPoint(P(-7, -7, -7));
    line->putEndPoint(P(-8, -8, -8));
    ASSERT_EQ(line->fromGeCurve(KvGeLineSeg3d(c.start, c.end), c.normal, kvgeDefaultTolerance),
              c.result);
    if (c.result != eOk) {
      EXPECT_TRUE(fromGeNear(line->fetchStartPoint(), P(-7, -7, -7)));
      EXPECT_TRUE(fromGeNear(line->fetchNormal(), V(0, 0, 1)));
      continue;
    }
    EXPECT_TRUE(fromGeNear(line->fetchStartPoint(), c.start));
    EXPECT_TRUE(fromGeNear(line->fetchEndPoint(), c.end));
    const V n = line->fetchNormal();
    EXPECT_NEAR(n.length(), 1.0, 1e-12);
    if (c.normal)
      EXPECT_TRUE(fromGeNear(n, *c.normal));
    else
      EXPECT_NEAR(n.dotProduct(c.end - c.start), 0.0, 1e-9);
  }
  const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
  EXPECT_EQ(line->fromGeCurve(KvGeLine3d(P(0, 0, 0), V(1, 0, 0)), nullptr, kvgeDefaultTolerance),
            eWrongObjectType);
}

TEST_F(CurveFromGeCurve, CircleTakesOnlyClosedArcs) {
  const V n = fromGeUnit(V(0.3, -0.4, 0.8));
  const KvGeCircArc3d full(P(1, 2, 3), n, 2.5);
  const KvSmartPtr<KvDbCircle> circle = KvDbCircle::createInstance();
  const V other(7, 7, 7);
  ASSERT_EQ(circle->fromGeCurve(full, &other, kvgeDefaultTolerance), eOk);
  EXPECT_TRUE(fromGeNear(circle->fetchCenter(), P(1, 2, 3)));
  EXPECT_DOUBLE_EQ(circle->fetchRadius(), 2.5);
  EXPECT_TRUE(fromGeNear(circle->fetchNormal(), n));  // the argument plays no part
  const KvGeCircArc3d open(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 4.0, 0.0, kFromGePi);
  EXPECT_EQ(circle->fromGeCurve(open, nullptr, kvgeDefaultTolerance), eWrongObjectType);
  EXPECT_DOUBLE_EQ(circle->fetchRadius(), 2.5);
  EXPECT_EQ(
      circle->fromGeCurve(KvGeLineSeg3d(P(0, 0, 0), P(1, 0, 0)), nullptr, kvgeDefaultTolerance),
      eWrongObjectType);
}

// Seeded arcs in random planes with random reference vectors: the arc entity must run over the
// same points as the curve, start to end, whichever way round its normal is given.
TEST_F(CurveFromGeCurve, ArcRunsOverTheCurvesPointsFromEitherSide) {
  std::mt19937 rng(126);
  std::uniform_real_distribution<double> coord(-5.0, 5.0);
  std::uniform_real_distribution<double> angle(-7.0, 7.0);
  std::uniform_real_distribution<double> sweep(0.1, 6.0);
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    V n(coord(rng), coord(rng), coord(rng));
    if (i % 5 == 0) n = V(0.001 * coord(rng), 0.001 * coord(rng), coord(rng) < 0 ? -1 : 1);
    n = fromGeUnit(n);
    const V ref = fromGeUnit(n.anyPerpendicular().turnBy(angle(rng), n));
    const double s = angle(rng);
    const KvGeCircArc3d geArc(P(coord(rng), coord(rng), coord(rng)), n, ref,
                              0.5 + std::fabs(coord(rng)), s, s + sweep(rng));
    for (int side = 0; side < 3; ++side) {
      SCOPED_TRACE(side);
      const V given = side == 1 ? n : -n;
      const KvSmartPtr<KvDbArc> arc = KvDbArc::createInstance();
      ASSERT_EQ(arc->fromGeCurve(geArc, side == 0 ? nullptr : &given, kvgeDefaultTolerance), eOk);
      EXPECT_TRUE(fromGeNear(arc->fetchNormal(), side == 2 ? -n : n));
      EXPECT_GE(arc->fetchStartAngle(), 0.0);
      EXPECT_LT(arc->fetchStartAngle(), 2 * kFromGePi);
      double first = 0, last = 0;
      ASSERT_EQ(arc->paramOfStart(first), eOk);
      ASSERT_EQ(arc->paramOfEnd(last), eOk);
      EXPECT_NEAR(last - first, geArc.endAng() - geArc.startAng(), 1e-9);
      for (int k = 0; k <= 8; ++k) {
        const double u = k / 8.0;
        P onEntity;
        ASSERT_EQ(arc->pointFromParam(first + (last - first) * u, onEntity), eOk);
        // Turned over, the entity runs from the curve's end back to its start.
        const double fraction = side == 2 ? 1.0 - u : u;
        const P expected = fromGeArcPoint(
            geArc, geArc.startAng() + (geArc.endAng() - geArc.startAng()) * fraction);
        EXPECT_TRUE(fromGeNear(onEntity, expected, 1e-8)) << k;
      }
    }
  }
}

TEST_F(CurveFromGeCurve, ArcRefusesFullCirclesOtherKindsAndForeignPlanes) {
  const KvSmartPtr<KvDbArc> arc = KvDbArc::createInstance();
  arc->putRadius(3.0);
  const KvGeCircArc3d full(P(0, 0, 0), V(0, 0, 1), 2.0);
  EXPECT_EQ(arc->fromGeCurve(full, nullptr, kvgeDefaultTolerance), eWrongObjectType);
  EXPECT_EQ(arc->fromGeCurve(KvGeLineSeg3d(P(0, 0, 0), P(1, 0, 0)), nullptr, kvgeDefaultTolerance),
            eWrongObjectType);
  // A normal across the arc's plane would move its points off the curve.
  const KvGeCircArc3d open(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 2.0, 0.0, 1.0);
  const V across(1, 0, 0);
  EXPECT_EQ(arc->fromGeCurve(open, &across, kvgeDefaultTolerance), eInvalidInput);
  EXPECT_DOUBLE_EQ(arc->fetchRadius(), 3.0);
}

TEST_F(CurveFromGeCurve, EllipseKeepsThePointsAndTheLongerAxisLeads) {
  const V major = fromGeUnit(V(1, 1, 0));
  const V minor = fromGeUnit(V(-1, 1, 0.5));
  const V minorPerp = fromGeUnit(minor - major * minor.dotProduct(major));
  const struct {
    double majorRadius, minorRadius;
    KvResult result;
    double shift;  // entity parameter minus curve parameter at the same point
  } kCases[] = {
      {4.0, 2.0, eOk, 0.0},
      {2.0, 2.0, eOk, 0.0},
      {2.0, 2.0000000003, eOk, kFromGePi / 2},  // ratio past 1.0000000001: swapped
      {1.0, 3.0, eOk, kFromGePi / 2},
      {2.0, 2.00000000015, eOk, 0.0},  // ratio 1.000000000075 is kept
      {4.0, 5e-7, eOk, 0.0},
      {4.0, 2e-7, eInvalidInput, 0.0},  // ratio 5e-8
      {0.0, 0.0, eInvalidInput, 0.0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.majorRadius << " " << c.minorRadius);
    const KvGeEllipArc3d geArc(P(1, -2, 3), major, minorPerp, c.majorRadius, c.minorRadius, 0.5,
                               4.0);
    const KvSmartPtr<KvDbEllipse> ellipse = KvDbEllipse::createInstance();
    ASSERT_EQ(ellipse->fromGeCurve(geArc, nullptr, kvgeDefaultTolerance), c.result);
    if (c.result != eOk) {
      EXPECT_TRUE(fromGeNear(ellipse->fetchCenter(), P(0, 0, 0)));
      continue;
    }
    EXPECT_GE(ellipse->fetchMajorAxis().length(), ellipse->fetchMinorAxis().length() - 1e-9);
    EXPECT_NEAR(ellipse->fetchMajorAxis().length(), c.shift != 0 ? c.minorRadius : c.majorRadius,
                1e-12);
    EXPECT_TRUE(fromGeNear(fromGeUnit(ellipse->fetchMajorAxis().cross(ellipse->fetchMinorAxis())),
                           fromGeUnit(major.cross(minorPerp))));
    double first = 0, last = 0;
    ASSERT_EQ(ellipse->paramOfStart(first), eOk);
    ASSERT_EQ(ellipse->paramOfEnd(last), eOk);
    EXPECT_NEAR(first, 0.5 + c.shift, 1e-12);
    EXPECT_NEAR(last, 4.0 + c.shift, 1e-12);
    for (int k = 0; k <= 8; ++k) {
      const double t = 0.5 + 3.5 * k / 8.0;
      const P expected = P(1, -2, 3) + major * (c.majorRadius * std::cos(t)) +
                         minorPerp * (c.minorRadius * std::sin(t));
      P onEntity;
      ASSERT_EQ(ellipse->pointFromParam(t + c.shift, onEntity), eOk);
      EXPECT_TRUE(fromGeNear(onEntity, expected, 1e-9)) << k;
    }
  }
  const KvSmartPtr<KvDbEllipse> ellipse = KvDbEllipse::createInstance();
  EXPECT_EQ(ellipse->fromGeCurve(KvGeCircArc3d(P(0, 0, 0), V(0, 0, 1), 1.0), nullptr,
                                 kvgeDefaultTolerance),
            eWrongObjectType);
}

TEST_F(CurveFromGeCurve, CreatesTheEntityOfEachKind) {
  const KvGeCircArc3d full(P(1, 1, 0), V(0, 0, 1), 2.0);
  const KvGeCircArc3d open(P(1, 1, 0), V(0, 0, 1), V(1, 0, 0), 2.0, 0.5, 2.0);
  const KvGeEllipArc3d ellipse(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 3.0, 1.0);
  const KvGeLine3d xline(P(0, 0, 0), V(0, 1, 0));
  const KvGeLineSeg3d segment(P(0, 0, 0), P(2, 3, 4));
  const KvGeRay3d ray(P(1, 0, 0), V(1, 0, 0));
  KvGeCurve3dList pieces;
  pieces.push_back(std::make_shared<KvGeLineSeg3d>(P(0, 0, 0), P(1, 0, 0)));
  pieces.push_back(std::make_shared<KvGeLineSeg3d>(P(1, 0, 0), P(1, 1, 0)));
  const KvGeCompositeCurve3d composite(pieces);
  const KvGePlane plane;
  const struct {
    const KvGeEntity3d* geometry;
    KvRxClass* (*expected)();
    KvResult result;
  } kCases[] = {
      {&full, &KvDbCircle::staticClass, eOk},          {&open, &KvDbArc::staticClass, eOk},
      {&ellipse, &KvDbEllipse::staticClass, eOk},      {&xline, &KvDbXline::staticClass, eOk},
      {&segment, &KvDbLine::staticClass, eOk},         {&ray, &KvDbRay::staticClass, eOk},
      {&composite, &KvDb3dPolyline::staticClass, eOk}, {&plane, nullptr, eNotImplementedYet},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.geometry->kind());
    KvSmartPtr<KvDbCurve> created;
    ASSERT_EQ(KvDbCurve::createFromGeCurve(*c.geometry, created, nullptr, kvgeDefaultTolerance),
              c.result);
    if (!c.expected) {
      EXPECT_FALSE(created);
      continue;
    }
    ASSERT_TRUE(created);
    EXPECT_EQ(created->dynamicClass(), c.expected());
    // The entity holds the curve: its start and end are the curve's.
    const auto& curve = static_cast<const KvGeCurve3d&>(*c.geometry);
    P expectedStart, entityStart;
    if (curve.hasStartPoint(expectedStart)) {
      ASSERT_EQ(created->pointOfStart(entityStart), eOk);
      EXPECT_TRUE(fromGeNear(entityStart, expectedStart));
    }
  }
}

// A refusal by the entity's own conversion is the answer, and the entity is handed over anyway.
TEST_F(CurveFromGeCurve, CreationHandsOverTheEntityThatRefusedTheCurve) {
  const KvGeEllipArc3d flat(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 3.0, 1e-9);
  KvSmartPtr<KvDbCurve> created;
  EXPECT_EQ(KvDbCurve::createFromGeCurve(flat, created, nullptr, kvgeDefaultTolerance),
            eInvalidInput);
  ASSERT_TRUE(created);
  EXPECT_EQ(created->dynamicClass(), KvDbEllipse::staticClass());
}

}  // namespace kvdbcurvefromgecurvetest
