#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCoincidence.h"
#include "KvGeCylinder.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeMatrix2d.h"
#include "KvGeMatrix3d.h"
#include "KvGeParamInterval.h"
#include "KvGeTolerance.h"
#include "KvGeUvBox.h"

namespace {

using P3 = KvGePoint3d;
using V3 = KvGeVector3d;
using P2 = KvGePoint2d;
constexpr double kPi = std::numbers::pi;

KvArray<P3> pointsOf(std::initializer_list<P3> list) {
  KvArray<P3> out;
  for (const P3& p : list) out.pushBack(p);
  return out;
}

// A rigid motion that keeps nothing in place: a turn about a slanted axis and a shift.
KvGeMatrix3d coincidenceMotion() {
  return KvGeMatrix3d::translationMatrix(V3(3, -1, 2)) *
         KvGeMatrix3d::rotationMatrix(0.7, V3(1, 2, 3).unitCopy(), P3(1, 0, -1));
}

TEST(KvGeCoincidence, CurvesCoincideByParameterOrByProjection) {
  const KvGeCircArc3d circle(P3(1, 2, 3), V3(0, 0, 1), V3(1, 0, 0), 2.0);
  // The same circle run the other way, and run the same way from another start.
  const KvGeCircArc3d reversed(P3(1, 2, 3), V3(0, 0, -1), V3(1, 0, 0), 2.0);
  const KvGeCircArc3d turned(P3(1, 2, 3), V3(0, 0, 1), V3(0, 1, 0), 2.0);
  const KvGeCircArc3d larger(P3(1, 2, 3), V3(0, 0, 1), V3(1, 0, 0), 2.0 + 1e-6);
  const KvGeCircArc3d half(P3(1, 2, 3), V3(0, 0, 1), V3(1, 0, 0), 2.0, 0.0, kPi);
  KvGeCircArc3d moved = circle;
  moved.transformBy(coincidenceMotion());
  const KvGeMatrix3d motion = coincidenceMotion();
  const KvGeParamInterval upper(0.0, kPi);
  const KvGeParamInterval lowerHalf(kPi, 2.0 * kPi);
  struct Case {
    const char* name;
    const KvGeCurve3d* b;
    const KvGeMatrix3d* transform;
    double pointTol;
    bool sameParametrization;
    const KvGeParamInterval* rangeA;
    const KvGeParamInterval* rangeB;
    bool coincide;
  } cases[] = {
      {"itself by parameter", &circle, nullptr, 1e-9, true, nullptr, nullptr, true},
      {"itself by projection", &circle, nullptr, 1e-9, false, nullptr, nullptr, true},
      {"reversed by projection", &reversed, nullptr, 1e-9, false, nullptr, nullptr, true},
      {"reversed by parameter", &reversed, nullptr, 1e-9, true, nullptr, nullptr, false},
      {"reparametrised by projection", &turned, nullptr, 1e-9, false, nullptr, nullptr, true},
      {"reparametrised by parameter", &turned, nullptr, 1e-9, true, nullptr, nullptr, false},
      {"offset beyond tol", &larger, nullptr, 1e-9, false, nullptr, nullptr, false},
      {"offset within tol", &larger, nullptr, 2e-6, false, nullptr, nullptr, true},
      {"offset within tol by parameter", &larger, nullptr, 2e-6, true, nullptr, nullptr, true},
      // The half lies on the circle, not the whole circle on the half.
      {"sub-range whole", &half, nullptr, 1e-9, false, nullptr, nullptr, false},
      {"sub-range restricted", &half, nullptr, 1e-9, false, &upper, nullptr, true},
      {"sub-range restricted by parameter", &half, nullptr, 1e-9, true, &upper, nullptr, true},
      {"other half by parameter", &half, nullptr, 1e-9, true, &lowerHalf, nullptr, false},
      {"other half by projection", &half, nullptr, 1e-9, false, &lowerHalf, nullptr, false},
      {"moved, motion given", &moved, &motion, 1e-9, false, nullptr, nullptr, true},
      {"moved, motion given, by parameter", &moved, &motion, 1e-9, true, nullptr, nullptr, true},
      {"moved, no motion", &moved, nullptr, 1e-9, false, nullptr, nullptr, false},
      {"unmoved, motion given", &circle, &motion, 1e-9, false, nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    const KvGeTolerance record{1e-10, c.pointTol};
    EXPECT_EQ(kvgeCurves3dCoincide(&circle, c.b, c.transform, 1e-9, record,
                                   c.sameParametrization, 100, c.rangeA, c.rangeB),
              c.coincide)
        << c.name;
  }
  const KvGeTolerance record{1e-10, 1e-9};
  EXPECT_FALSE(kvgeCurves3dCoincide(nullptr, &circle, nullptr, 1e-9, record, false, 100));
  EXPECT_FALSE(kvgeCurves3dCoincide(&circle, nullptr, nullptr, 1e-9, record, true, 100));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(kvgeCurves3dCoincide(&circle, &circle, nullptr, nan, record, false, 100));
  EXPECT_FALSE(kvgeCurves3dCoincide(&circle, &circle, nullptr, 1e-9, KvGeTolerance{1e-10, nan},
                                    false, 100));
  EXPECT_FALSE(kvgeCurves3dCoincide(&circle, &circle, nullptr, 1e-9, record, false, 0));
  // The largest distance measured, the worse of both ways when projected: the half circle lies
  // on the whole one, but the bottom of the whole one is r sqrt 2 from the half's ends (the
  // samples come within a few hundredths of that point).
  struct Measured {
    const char* name;
    const KvGeCurve3d* b;
    bool sameParametrization;
    bool coincide;
    double largest;
    double within;
  };
  const Measured measured[] = {
      {"itself", &circle, false, true, 0.0, 1e-9},
      {"offset by projection", &larger, false, false, 1e-6, 1e-9},
      {"offset by parameter", &larger, true, false, 1e-6, 1e-9},
      {"half by projection", &half, false, false, 2.0 * std::sqrt(2.0), 0.05},
      {"half by parameter", &half, true, false, std::numeric_limits<double>::infinity(), 0.0},
  };
  for (const Measured& c : measured) {
    double largest = -1.0;
    EXPECT_EQ(kvgeCurves3dCoincide(&circle, c.b, nullptr, 1e-9, record, c.sameParametrization, 100,
                                   nullptr, nullptr, &largest),
              c.coincide)
        << c.name;
    if (std::isinf(c.largest))
      EXPECT_EQ(largest, c.largest) << c.name;
    else
      EXPECT_NEAR(largest, c.largest, c.within) << c.name;
  }
  double refused = 0.0;
  EXPECT_FALSE(kvgeCurves3dCoincide(nullptr, &circle, nullptr, 1e-9, record, false, 100, nullptr,
                                    nullptr, &refused));
  EXPECT_EQ(refused, std::numeric_limits<double>::infinity());
  EXPECT_TRUE(kvgeCurveRangesCoincide(circle, upper, half, upper, 1e-9, 50));
  EXPECT_FALSE(kvgeCurveRangesCoincide(circle, KvGeParamInterval(0.0, 4.0), half, upper, 1e-9,
                                       50));
}

TEST(KvGeCoincidence, PlaneCurvesCoincideUnderTheirTransform) {
  const KvGeLineSeg2d segment(P2(0, 0), P2(4, 2));
  const KvGeLineSeg2d backwards(P2(4, 2), P2(0, 0));
  const KvGeLineSeg2d shorter(P2(0, 0), P2(2, 1));
  KvGeMatrix2d shift;
  shift.makeTranslation(KvGeVector2d(1, -3));
  const KvGeLineSeg2d shifted(P2(1, -3), P2(5, -1));
  const KvGeTolerance record{1e-10, 1e-9};
  struct Case {
    const char* name;
    const KvGeCurve2d* b;
    const KvGeMatrix2d* transform;
    bool sameParametrization;
    bool coincide;
  } cases[] = {
      {"backwards by projection", &backwards, nullptr, false, true},
      {"backwards by parameter", &backwards, nullptr, true, false},
      {"shorter", &shorter, nullptr, false, false},
      {"shifted with its shift", &shifted, &shift, false, true},
      {"shifted with its shift by parameter", &shifted, &shift, true, true},
      {"shifted without it", &shifted, nullptr, false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kvgeCurves2dCoincide(&segment, c.b, c.transform, 1e-9, record,
                                   c.sameParametrization, 100),
              c.coincide)
        << c.name;
  EXPECT_FALSE(kvgeCurves2dCoincide(&segment, nullptr, nullptr, 1e-9, record, false, 100));
}

TEST(KvGeCoincidence, SurfacesCoincideAcrossTheSeamAndAsPatches) {
  const KvGeParamInterval height(-1.0, 1.0);
  const KvGeCylinder full(2.0, P3(0, 0, 0), V3(0, 0, 1), V3(1, 0, 0), height, 0.0, 2.0 * kPi);
  const KvGeCylinder shiftedBand(2.0, P3(0, 0, 0), V3(0, 0, 1), V3(1, 0, 0), height, kPi,
                                 3.0 * kPi);
  const KvGeCylinder firstHalf(2.0, P3(0, 0, 0), V3(0, 0, 1), V3(1, 0, 0), height, 0.0, kPi);
  const KvGeCylinder secondHalf(2.0, P3(0, 0, 0), V3(0, 0, 1), V3(1, 0, 0), height, kPi,
                                2.0 * kPi);
  const KvGeCylinder nextTurn(2.0, P3(0, 0, 0), V3(0, 0, 1), V3(1, 0, 0), height, 2.0 * kPi,
                              3.0 * kPi);
  const KvGeCylinder taller(2.0, P3(0, 0, 0), V3(0, 0, 1), V3(1, 0, 0),
                            KvGeParamInterval(-5.0, 5.0), 0.0, 2.0 * kPi);
  const KvGeCylinder wider(2.0 + 1e-6, P3(0, 0, 0), V3(0, 0, 1), V3(1, 0, 0), height, 0.0,
                           2.0 * kPi);
  KvGeCylinder moved = full;
  moved.transformBy(coincidenceMotion());
  const KvGeMatrix3d motion = coincidenceMotion();
  struct Case {
    const char* name;
    const KvGeSurface* a;
    const KvGeSurface* b;
    const KvGeMatrix3d* transform;
    double pointTol;
    bool sameParametrization;
    bool testBonA;
    bool testAonB;
    bool coincide;
  } cases[] = {
      {"full band shifted by half a turn", &full, &shiftedBand, nullptr, 1e-9, true, true, true,
       true},
      {"half band a whole turn on", &firstHalf, &nextTurn, nullptr, 1e-9, true, true, true, true},
      // The ends of [0, pi] land on the ends of [pi, 2 pi], but crosswise.
      {"other half by parameter", &firstHalf, &secondHalf, nullptr, 1e-9, true, true, true, false},
      {"other half by projection", &firstHalf, &secondHalf, nullptr, 1e-9, false, true, true,
       false},
      {"patch on larger, A on B", &full, &taller, nullptr, 1e-9, false, false, true, true},
      {"patch on larger, both", &full, &taller, nullptr, 1e-9, false, true, true, false},
      {"patch on larger, B on A", &full, &taller, nullptr, 1e-9, false, true, false, false},
      {"patch on larger by parameter", &full, &taller, nullptr, 1e-9, true, true, true, false},
      {"offset beyond tol", &full, &wider, nullptr, 1e-9, false, true, true, false},
      // With neither way asked for there is nothing to fail.
      {"offset beyond tol, no way tested", &full, &wider, nullptr, 1e-9, false, false, false,
       true},
      {"offset within tol", &full, &wider, nullptr, 2e-6, false, true, true, true},
      {"moved, motion given", &full, &moved, &motion, 1e-9, false, true, true, true},
      {"moved, motion given, by parameter", &full, &moved, &motion, 1e-9, true, true, true, true},
      {"moved, no motion", &full, &moved, nullptr, 1e-9, false, true, true, false},
  };
  for (const Case& c : cases) {
    const KvGeTolerance record{1e-10, c.pointTol};
    EXPECT_EQ(kvgeSurfacesCoincide(c.a, c.b, c.transform, 1e-9, record, c.sameParametrization,
                                   10, 10, c.testBonA, c.testAonB),
              c.coincide)
        << c.name;
  }
  const KvGeTolerance record{1e-10, 1e-9};
  EXPECT_FALSE(kvgeSurfacesCoincide(&full, nullptr, nullptr, 1e-9, record, false, 10, 10, true,
                                    true));
  EXPECT_FALSE(kvgeSurfacesCoincide(&full, &full, nullptr, 1e300 * 1e300, record, false, 10, 10,
                                    true, true));
  // A box restricts the sampled part: the tall cylinder cut to the short one's height is it.
  KvGeUvBox cut;
  full.getEnvelope(cut);
  EXPECT_TRUE(kvgeSurfacesCoincide(&taller, &full, nullptr, 1e-9, record, false, 10, 10, true,
                                   true, &cut, nullptr));
  EXPECT_TRUE(kvgeSurfacesCoincide(&taller, &full, nullptr, 1e-9, record, true, 10, 10, true,
                                   true, &cut, nullptr));
}

TEST(KvGeCoincidence, PointMatchesMeasureEveryPair) {
  const KvArray<P3> a = pointsOf({P3(0, 0, 0), P3(1, 0, 0), P3(0, 2, 0)});
  KvGeMatrix3d shift = KvGeMatrix3d::translationMatrix(V3(0, 0, 1));
  KvArray<P3> b = a;
  kvgeTransformPoints3d(b, shift, false);
  double largest = -1.0;
  EXPECT_FALSE(kvgeMatchPoints3d(a, b, nullptr, 0.5, &largest));
  EXPECT_DOUBLE_EQ(largest, 1.0);
  // The matrix maps the first of each pair.
  EXPECT_TRUE(kvgeMatchPoints3d(a, b, &shift, 1e-15, &largest));
  EXPECT_DOUBLE_EQ(largest, 0.0);
  // Undone by its inverse.
  kvgeTransformPoints3d(b, shift, true);
  EXPECT_TRUE(kvgeMatchPoints3d(a, b, nullptr, 0.0, nullptr));
  // A singular matrix has no inverse: the points stay.
  KvGeMatrix3d flat;
  flat.entry[2][2] = 0.0;
  kvgeTransformPoints3d(b, flat, true);
  EXPECT_TRUE(kvgeMatchPoints3d(a, b, nullptr, 0.0, nullptr));
  // Counts differ, or a distance is not a number: no match.
  const KvArray<P3> shorter = pointsOf({P3(0, 0, 0)});
  EXPECT_FALSE(kvgeMatchPoints3d(a, shorter, nullptr, 1e9, nullptr));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(kvgeMatchPoints3d(pointsOf({P3(nan, 0, 0)}), pointsOf({P3(0, 0, 0)}), nullptr,
                                 1e9, nullptr));
  KvArray<P2> flatA, flatB;
  flatA.pushBack(P2(1, 1));
  flatB.pushBack(P2(3, 1));
  KvGeMatrix2d move;
  move.makeTranslation(KvGeVector2d(2, 0));
  EXPECT_FALSE(kvgeMatchPoints2d(flatA, flatB, nullptr, 1.0));
  EXPECT_TRUE(kvgeMatchPoints2d(flatA, flatB, &move, 0.0));
  kvgeTransformPoints2d(flatB, move, true);
  EXPECT_TRUE(kvgeMatchPoints2d(flatA, flatB, nullptr, 0.0));
}

TEST(KvGeCoincidence, AnInverseNeedsADeterminantOfAtLeastOneBillionth) {
  struct Case {
    double scale;  // of z alone, so also the determinant
    double z;      // where (0, 0, 1) lands under the inverse
  } cases[] = {{1e-8, 1e8}, {1e-9, 1e9}, {0.99e-9, 1.0}, {0.0, 1.0}};
  for (const Case& c : cases) {
    KvGeMatrix3d squash;
    squash.entry[2][2] = c.scale;
    KvArray<P3> points = pointsOf({P3(0, 0, 1)});
    kvgeTransformPoints3d(points, squash, true);
    EXPECT_NEAR(points[0].z, c.z, 1e-6 * c.z) << c.scale;
  }
}

TEST(KvGeCoincidence, PointsOnCurvesAndBelowPlanes) {
  const KvGeLineSeg3d segment(P3(0, 0, 0), P3(10, 0, 0));
  const KvGeParamInterval firstHalf(0.0, 0.5);
  struct Case {
    P3 point;
    const KvGeParamInterval* range;
    bool on;
  } cases[] = {
      {P3(3, 0, 0), nullptr, true},
      {P3(3, 1e-7, 0), nullptr, false},
      {P3(7, 0, 0), nullptr, true},
      // Beyond the range the nearest point is its end.
      {P3(7, 0, 0), &firstHalf, false},
      {P3(4, 0, 0), &firstHalf, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kvgePointsOnCurve(pointsOf({c.point}), &segment, c.range, 1e-9), c.on)
        << c.point.x << " " << c.point.y;
  EXPECT_TRUE(kvgePointsOnCurve(KvArray<P3>(), &segment, nullptr, 1e-9));
  EXPECT_FALSE(kvgePointsOnCurve(pointsOf({P3(3, 0, 0)}), nullptr, nullptr, 1e-9));
  const KvArray<P3> cloud = pointsOf({P3(0, 0, 1), P3(5, 5, 2), P3(-3, 1, 3)});
  EXPECT_TRUE(kvgePointsBelowPlane(cloud, P3(0, 0, 3), V3(0, 0, 1), 0.0));
  EXPECT_FALSE(kvgePointsBelowPlane(cloud, P3(0, 0, 2.5), V3(0, 0, 1), 0.0));
  EXPECT_TRUE(kvgePointsBelowPlane(cloud, P3(0, 0, 2.5), V3(0, 0, 1), 0.5));
}

TEST(KvGeCoincidence, PointsProjectOnCurvesByEitherQuery) {
  // The arrays come in longer than the point list and leave with one entry per point; a range
  // holds the answers to its part of the curve.
  const KvGeLineSeg3d line(P3(0, 0, 0), P3(10, 0, 0));
  const KvGeLineSeg2d flat(P2(0, 0), P2(10, 0));
  const KvGeParamInterval firstHalf(0.0, 0.5);
  const KvGeTolerance tol{1e-10, 1e-10};
  struct Case {
    double x;
    const KvGeParamInterval* range;
    double t;
  } cases[] = {{3, nullptr, 0.3}, {7, nullptr, 0.7}, {7, &firstHalf, 0.5}};
  for (int32_t mode : {0, 1}) {
    for (const Case& c : cases) {
      KvArray<double> params;
      KvArray<P3> near;
      for (int32_t i = 0; i < 4; ++i) {
        params.pushBack(-9.0);
        near.pushBack(P3(9, 9, 9));
      }
      ASSERT_TRUE(kvgeProjectPointsOnCurve3d(&line, pointsOf({P3(c.x, 1, 0)}), params, near, tol,
                                             mode, c.range));
      ASSERT_EQ(params.length(), 1);
      ASSERT_EQ(near.length(), 1);
      EXPECT_NEAR(params[0], c.t, 1e-12) << mode << " " << c.x;
      EXPECT_LT(near[0].distanceTo(P3(10 * c.t, 0, 0)), 1e-11) << mode << " " << c.x;

      KvArray<P2> flatPoints;
      flatPoints.pushBack(P2(c.x, -1));
      KvArray<double> flatParams;
      KvArray<P2> flatNear;
      for (int32_t i = 0; i < 3; ++i) flatNear.pushBack(P2(9, 9));
      ASSERT_TRUE(kvgeProjectPointsOnCurve2d(&flat, flatPoints, flatParams, flatNear, tol, mode,
                                             c.range));
      ASSERT_EQ(flatParams.length(), 1);
      ASSERT_EQ(flatNear.length(), 1);
      EXPECT_NEAR(flatParams[0], c.t, 1e-12) << mode << " " << c.x;
      EXPECT_LT(flatNear[0].distanceTo(P2(10 * c.t, 0)), 1e-11) << mode << " " << c.x;
    }
  }
  KvArray<double> params;
  KvArray<P3> near;
  EXPECT_FALSE(kvgeProjectPointsOnCurve3d(nullptr, pointsOf({P3(1, 0, 0)}), params, near, tol, 1,
                                          nullptr));
  KvArray<P2> flatPoints, flatNear;
  EXPECT_FALSE(
      kvgeProjectPointsOnCurve2d(nullptr, flatPoints, params, flatNear, tol, 1, nullptr));
}

TEST(KvGeCoincidence, ASingularPlaneMatrixCannotBeInverted) {
  KvArray<P2> points;
  points.pushBack(P2(1, 2));
  KvGeMatrix2d flat;
  flat.entry[1][1] = 0.0;
  KvResult raised = eOk;
  try {
    kvgeTransformPoints2d(points, flat, true);
  } catch (const KvError& e) {
    raised = e.resultCode();
  }
  EXPECT_EQ(raised, eInvalidInput);
  // Without inverting it maps the points as it stands.
  kvgeTransformPoints2d(points, flat, false);
  EXPECT_EQ(points[0].x, 1.0);
  EXPECT_EQ(points[0].y, 0.0);
}

TEST(KvGeCoincidence, PointsProjectByEitherQuery) {
  const KvGeCylinder cylinder(2.0, P3(0, 0, 0), V3(0, 0, 1), V3(1, 0, 0),
                              KvGeParamInterval(-5.0, 5.0), 0.0, 2.0 * kPi);
  const KvArray<P3> points = pointsOf({P3(3, 0, 1), P3(0, -1, -2), P3(1, 1, 0)});
  for (int32_t mode : {0, 1}) {
    KvArray<KvGePoint2d> uv;
    KvArray<P3> near;
    ASSERT_TRUE(kvgeProjectPointsOnSurface(&cylinder, points, uv, near, KvGeTolerance{1e-10, 1e-10},
                                           mode, nullptr));
    ASSERT_EQ(near.length(), points.length());
    ASSERT_EQ(uv.length(), points.length());
    for (int32_t i = 0; i < points.length(); ++i) {
      // The nearest point of a cylinder lies on the radial line through the point.
      const P3& p = points[i];
      const double r = std::hypot(p.x, p.y);
      const P3 expected(2.0 * p.x / r, 2.0 * p.y / r, p.z);
      EXPECT_LT(near[i].distanceTo(expected), 1e-9) << mode << " " << i;
      EXPECT_LT(cylinder.evalPoint(uv[i]).distanceTo(near[i]), 1e-9);
    }
  }
  KvArray<KvGePoint2d> uv;
  KvArray<P3> near;
  EXPECT_FALSE(kvgeProjectPointsOnSurface(nullptr, points, uv, near, KvGeTolerance{}, 0, nullptr));
}

}  // namespace
