#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "AcisNurbsMakers.h"
#include "KvGeEllipArc3d.h"
#include "KvGeKnotSequence.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"

namespace {

using namespace ACIS;

constexpr double kMakersPi = std::numbers::pi;

// An ellipse off the origin, tilted, radii 3 and 1.5.
struct MakersEllipse {
  KvGePoint3d centre{1, -2, 0.5};
  KvGeVector3d major = KvGeVector3d(1, 1, 0) * (1.0 / std::sqrt(2.0));
  KvGeVector3d minor = KvGeVector3d(-1, 1, 1) * (1.0 / std::sqrt(3.0));
  double a = 3.0, b = 1.5;
  KvGeEllipArc3d arc() const {
    // The minor axis made perpendicular to the major one.
    const KvGeVector3d m = minor - major * minor.dotProduct(major);
    return KvGeEllipArc3d(centre, major, m * (1.0 / m.length()), a, b);
  }
  KvGePoint3d at(double t) const {
    const KvGeEllipArc3d e = arc();
    return centre + e.majorAxis() * (a * std::cos(t)) + e.minorAxis() * (b * std::sin(t));
  }
  // 1 on the ellipse: the point's coordinates in the ellipse's axes.
  double level(const KvGePoint3d& p) const {
    const KvGeEllipArc3d e = arc();
    const KvGeVector3d d = p - centre;
    const double x = d.dotProduct(e.majorAxis()) / a, y = d.dotProduct(e.minorAxis()) / b;
    const double off = d.dotProduct(e.normal());
    return x * x + y * y + std::fabs(off);
  }
};

bool makersSameVector(const KvGeVector3d& a, const KvGeVector3d& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

ABc_NURBSEllipse makeMakersEllipse(const KvGeEllipArc3d& arc, double start, double end,
                                   int32_t minimum = 1) {
  ABc_EllipseSpec input;
  input.ellipse = &arc;
  input.startAngle = start;
  input.endAngle = end;
  input.minSegments = minimum;
  return ABc_NURBSEllipse(input);
}

std::vector<double> makersKnots(const ABc_NURBSCurve& c) {
  return std::vector<double>(c.knots()->knots(), c.knots()->knots() + c.numKnots());
}

TEST(AcisNurbsMakers, FullEllipseIsFourRationalQuarters) {
  const MakersEllipse e;
  const KvGeEllipArc3d arc = e.arc();
  const ABc_NURBSEllipse nurbs = makeMakersEllipse(arc, 0.0, 2 * kMakersPi);
  ASSERT_EQ(nurbs.segments(), 4);
  ASSERT_EQ(nurbs.numControlPoints(), 9);
  EXPECT_EQ(nurbs.order(), 3);
  const double c = std::cos(kMakersPi / 4);
  for (int32_t i = 0; i < 9; ++i)
    EXPECT_NEAR(nurbs.controlPoints()[i].w, i % 2 ? c : 1.0, 1e-15) << i;
  const std::vector<double> expected = {0,
                                        0,
                                        0,
                                        kMakersPi / 2,
                                        kMakersPi / 2,
                                        kMakersPi,
                                        kMakersPi,
                                        3 * kMakersPi / 2,
                                        3 * kMakersPi / 2,
                                        2 * kMakersPi,
                                        2 * kMakersPi,
                                        2 * kMakersPi};
  const std::vector<double> knots = makersKnots(nurbs);
  ASSERT_EQ(knots.size(), expected.size());
  for (size_t i = 0; i < knots.size(); ++i)
    EXPECT_NEAR(knots[i], expected[i], 1e-12) << i;
  EXPECT_TRUE(nurbs.isClosed());
  // Every point lies on the ellipse; at the knots it is the ellipse's point at that angle.
  for (int k = 0; k <= 200; ++k) {
    const double t = 2 * kMakersPi * k / 200.0;
    KvGePoint3d p;
    ASSERT_TRUE(nurbs.evalPoint(t, p)) << t;
    EXPECT_NEAR(e.level(p), 1.0, 1e-12) << t;
  }
  for (int q = 0; q <= 4; ++q) {
    KvGePoint3d p;
    ASSERT_TRUE(nurbs.evalPoint(q * kMakersPi / 2, p));
    EXPECT_TRUE(p.isEqualTo(e.at(q * kMakersPi / 2), KvGeTolerance{1e-12, 1e-12})) << q;
  }
  // The library curve is the same curve.
  KvGeNurbCurve3d ge;
  nurbs.getGeNurbCurve(ge);
  EXPECT_EQ(ge.degree(), 2);
  EXPECT_EQ(ge.numControlPoints(), 9);
  for (int k = 0; k <= 50; ++k) {
    const double t = 2 * kMakersPi * k / 50.0;
    KvGePoint3d p;
    ASSERT_TRUE(nurbs.evalPoint(t, p));
    EXPECT_TRUE(ge.evalPoint(t).isEqualTo(p, KvGeTolerance{1e-10, 1e-10})) << t;
  }
  // Closed: a parameter a little before the start is taken round the period once.
  KvGePoint3d before, wrapped;
  ASSERT_TRUE(nurbs.evalPoint(-0.25, before));
  ASSERT_TRUE(nurbs.evalPoint(2 * kMakersPi - 0.25, wrapped));
  EXPECT_TRUE(before.isEqualTo(wrapped));
}

TEST(AcisNurbsMakers, ArcSegmentsAndRanges) {
  const MakersEllipse e;
  const KvGeEllipArc3d arc = e.arc();
  struct Row {
    double start, end;
    int32_t minimum;
    int32_t segments;
    double knotLow, knotHigh;
  };
  const Row rows[] = {
      {3 * kMakersPi / 2, kMakersPi / 2, 1, 2, 3 * kMakersPi / 2, 5 * kMakersPi / 2},
      {0, kMakersPi / 3, 1, 1, 0, kMakersPi / 3},
      {0, kMakersPi / 3, 3, 3, 0, kMakersPi / 3},
      {0, kMakersPi, 1, 2, 0, kMakersPi},
      {0, 4.0, 1, 3, 0, 4.0},
      {-1.0, -1.0 + 5.0, 1, 4, -1.0, 4.0},
      // Far below the start: raised by whole turns, not stepped one turn at a time.
      {0.5, 0.5 - 2000 * kMakersPi - 1.0, 1, 4, 0.5, 0.5 + 2 * kMakersPi - 1.0},
      // More than a turn is the full ellipse.
      {0, 9.0, 1, 4, 0, 2 * kMakersPi},
      // Minimum beyond the table is taken to its last row.
      {0, 1.0, 7, 4, 0, 1.0},
  };
  for (const Row& r : rows) {
    const ABc_NURBSEllipse n = makeMakersEllipse(arc, r.start, r.end, r.minimum);
    ASSERT_EQ(n.segments(), r.segments) << r.start << " " << r.end;
    ASSERT_EQ(n.numControlPoints(), 2 * r.segments + 1);
    EXPECT_NEAR(n.startParam(), r.knotLow, 1e-9);
    EXPECT_NEAR(n.endParam(), r.knotHigh, 1e-9);
    // The ends are the ellipse's points at the angles.
    KvGePoint3d p;
    ASSERT_TRUE(n.evalPoint(n.startParam(), p));
    EXPECT_TRUE(p.isEqualTo(e.at(r.knotLow), KvGeTolerance{1e-9, 1e-9}));
    ASSERT_TRUE(n.evalPoint(n.endParam(), p));
    EXPECT_TRUE(p.isEqualTo(e.at(r.knotHigh), KvGeTolerance{1e-9, 1e-9}));
    for (int k = 0; k <= 40; ++k) {
      ASSERT_TRUE(n.evalPoint(n.startParam() + (n.endParam() - n.startParam()) * k / 40.0, p));
      EXPECT_NEAR(e.level(p), 1.0, 1e-12);
    }
  }
  // Equal angles: the minimum count and no step.
  const ABc_NURBSEllipse same = makeMakersEllipse(arc, 1.0, 1.0 + 1e-9, 2);
  EXPECT_EQ(same.segments(), 2);
  EXPECT_EQ(same.step(), 0.0);
  EXPECT_EQ(same.numControlPoints(), 5);
  // Angles that are no angles give nothing.
  EXPECT_EQ(makeMakersEllipse(arc, 0.0, std::nan("")).numControlPoints(), 0);
  EXPECT_EQ(makeMakersEllipse(arc, -1e300, 1.0).numControlPoints(), 0);
  // Ranges other than the angles.
  ABc_EllipseSpec input;
  input.ellipse = &arc;
  input.startAngle = 0;
  input.endAngle = kMakersPi;
  input.rangeMode = 0;
  EXPECT_EQ(ABc_NURBSEllipse(input).endParam(), 1.0);
  input.rangeMode = 2;
  input.rangeLow = 5;
  input.rangeHigh = 7;
  EXPECT_NEAR(ABc_NURBSEllipse(input).startParam(), 5.0, 1e-12);
  EXPECT_NEAR(ABc_NURBSEllipse(input).endParam(), 7.0, 1e-12);
  input.rangeHigh = 4;
  EXPECT_EQ(ABc_NURBSEllipse(input).endParam(), 1.0);
}

TEST(AcisNurbsMakers, ReverseReflectsKnotsWithinTheirRange) {
  const std::vector<KvGePoint3d> pts = {{0, 0, 0}, {1, 2, 0}, {3, 1, 1}};
  const double knots[] = {0, 0, 1, 3, 3};
  const KvGePoint3d points[] = {pts[0], pts[1], pts[2]};
  ABc_NURBSCurve curve(KvGeNurbCurve3d(1, 5, knots, 3, points, nullptr));
  const ABc_NURBSCurve original = curve;
  curve.reverse();
  const std::vector<double> expected = {0, 0, 2, 3, 3};
  EXPECT_EQ(makersKnots(curve), expected);
  for (int k = 0; k <= 30; ++k) {
    const double t = 3.0 * k / 30.0;
    KvGePoint3d a, b;
    ASSERT_TRUE(original.evalPoint(t, a));
    ASSERT_TRUE(curve.evalPoint(3.0 - t, b));
    EXPECT_TRUE(a.isEqualTo(b)) << t;
  }
  // An odd count: the middle knot is reflected too.
  const double odd[] = {0, 0, 0, 1, 4, 4, 4};
  const KvGePoint3d four[] = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 0, 0}};
  ABc_NURBSCurve quadratic(KvGeNurbCurve3d(2, 7, odd, 4, four, nullptr));
  quadratic.reverse();
  EXPECT_EQ(makersKnots(quadratic), (std::vector<double>{0, 0, 0, 3, 4, 4, 4}));
  // A periodic library curve hands over its points unrolled, so the curve here is the same.
  const double period[] = {0, 1, 2, 3, 4};
  const KvGePoint3d square[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const KvGeNurbCurve3d periodic(1, 5, period, 4, square, nullptr, true);
  const ABc_NURBSCurve fromPeriodic(periodic);
  ASSERT_GT(fromPeriodic.numControlPoints(), 0);
  EXPECT_EQ(fromPeriodic.order(), 2);
  KvGeParamInterval domain;
  periodic.getInterval(domain);
  for (int k = 0; k <= 16; ++k) {
    const double t = domain.lowerBound + (domain.upperBound - domain.lowerBound) * k / 16.0;
    KvGePoint3d p;
    ASSERT_TRUE(fromPeriodic.evalPoint(t, p)) << t;
    EXPECT_TRUE(p.isEqualTo(periodic.evalPoint(t))) << t;
  }
  // Nothing to reverse: nothing happens.
  ABc_NURBSCurve empty;
  empty.reverse();
  EXPECT_EQ(empty.numControlPoints(), 0);
  EXPECT_EQ(empty.order(), 0);
  EXPECT_EQ(empty.endParam(), 0.0);
}

TEST(AcisNurbsMakers, SpanSearchMultiplicityAndBasis) {
  const double knots[] = {0, 0, 0, 1, 2, 2, 4, 4, 4};
  const ABc_KnotVector v(5, 3, knots);
  EXPECT_EQ(v.findSpan(4.0), 5);
  EXPECT_EQ(v.findSpan(4.0 - 0.5e-6 * 4), 5);
  EXPECT_EQ(v.findSpan(0.0), 2);
  EXPECT_EQ(v.findSpan(1.5), 3);
  EXPECT_EQ(v.findSpan(2.0), 5);
  EXPECT_EQ(v.findSpan(-1.0), -1);
  EXPECT_EQ(v.findSpan(5.0), -1);
  EXPECT_EQ(v.findSpan(std::nan("")), -1);
  EXPECT_EQ(v.multiplicity(0), 3);
  EXPECT_EQ(v.multiplicity(4), 2);
  EXPECT_EQ(v.multiplicity(3), 1);
  EXPECT_EQ(v.multiplicity(9), 0);
  EXPECT_EQ(v.knotAt(-1), -9999.0);
  EXPECT_EQ(v.knotAt(9), -9999.0);
  EXPECT_EQ(v.knotAt(8), 4.0);
  EXPECT_EQ(ABc_KnotVector(0, 3, nullptr).numKnots(), 0);
  // The basis sums to 1 and its derivatives to 0.
  for (double u = 0.0; u <= 4.0; u += 0.125) {
    double basis[3];
    ASSERT_GE(v.basisFunctions(u, basis), 2);
    EXPECT_NEAR(basis[0] + basis[1] + basis[2], 1.0, 1e-14);
    std::vector<std::vector<double>> d;
    ASSERT_GE(v.basisFunctionDerivatives(u, 3, d), 2);
    ASSERT_EQ(d.size(), 4u);
    EXPECT_NEAR(d[1][0] + d[1][1] + d[1][2], 0.0, 1e-12);
    EXPECT_EQ(d[3][0], 0.0);
  }
  double basis[3];
  EXPECT_EQ(v.basisFunctions(1.0, nullptr), -1);
  EXPECT_EQ(v.basisFunctions(-3.0, basis), -1);
  // Knots of no length have no basis.
  const double flat[] = {1, 1, 1, 1};
  EXPECT_LT(ABc_KnotVector(1, 2, flat).basisFunctions(1.0, basis), 0);
}

// Derivatives against central differences of the points.
TEST(AcisNurbsMakers, DerivativesMatchDifferences) {
  const MakersEllipse e;
  const KvGeEllipArc3d arc = e.arc();
  const ABc_NURBSEllipse n = makeMakersEllipse(arc, 0.3, 2.9);
  KvGeVector3d d[5];
  EXPECT_FALSE(n.evalDerivs(1.0, 0, d));
  EXPECT_FALSE(n.evalDerivs(1.0, 5, d));
  const double h = 1e-5;
  for (double t = 0.4; t < 2.8; t += 0.1) {
    // The second derivative jumps where the two segments meet.
    if (std::fabs(t - 1.6) < 0.01) continue;
    ASSERT_TRUE(n.evalDerivs(t, 2, d));
    KvGePoint3d p, a, b;
    ASSERT_TRUE(n.evalPoint(t, p));
    ASSERT_TRUE(n.evalPoint(t - h, a));
    ASSERT_TRUE(n.evalPoint(t + h, b));
    EXPECT_TRUE((KvGePoint3d(0, 0, 0) + d[0]).isEqualTo(p));
    const KvGeVector3d first = (b - a) * (1.0 / (2 * h));
    const KvGeVector3d second = ((b - p) - (p - a)) * (1.0 / (h * h));
    EXPECT_NEAR((d[1] - first).length(), 0.0, 1e-6 * (1 + first.length())) << t;
    EXPECT_NEAR((d[2] - second).length(), 0.0, 1e-3 * (1 + second.length())) << t;
    const KvGeVector3d unit = n.unitTangentAt(t);
    EXPECT_NEAR(unit.length(), 1.0, 1e-12);
    EXPECT_NEAR(unit.dotProduct(first * (1.0 / first.length())), 1.0, 1e-9);
  }
}

TEST(AcisNurbsMakers, LineSegmentsAndTheirRanges) {
  const KvGePoint3d a(1, 2, 3), b(4, -2, 3);
  Interval both;
  both.lower = -1, both.upper = 3, both.boundedBelow = both.boundedAbove = true;
  Interval oneSide;
  oneSide.lower = 5, oneSide.boundedBelow = true;
  struct Row {
    const Interval* range;
    double low, high;
  };
  const Row rows[] = {{&both, -1, 3}, {&oneSide, 0, 1}, {nullptr, 0, 1}};
  for (const Row& r : rows) {
    const ABc_NURBSCurve line(a, b, r.range);
    EXPECT_EQ(makersKnots(line), (std::vector<double>{r.low, r.low, r.high, r.high}));
    EXPECT_EQ(line.order(), 2);
    for (int k = 0; k <= 10; ++k) {
      const double s = k / 10.0;
      KvGePoint3d p;
      ASSERT_TRUE(line.evalPoint(r.low + (r.high - r.low) * s, p));
      EXPECT_TRUE(p.isEqualTo(a + (b - a) * s));
    }
  }
}

TEST(AcisNurbsMakers, KnotInsertionKeepsTheShape) {
  std::mt19937 random(1220131);
  std::uniform_real_distribution<double> coordinate(-5.0, 5.0);
  std::uniform_real_distribution<double> weight(0.5, 2.0);
  const double knots[] = {0, 0, 0, 0, 1, 2.5, 4, 4, 4, 4};
  for (int round = 0; round < 10; ++round) {
    KvGePoint3d points[6];
    double weights[6];
    for (int i = 0; i < 6; ++i)
      points[i] = KvGePoint3d(coordinate(random), coordinate(random), coordinate(random)),
      weights[i] = weight(random);
    const ABc_NURBSCurve curve(KvGeNurbCurve3d(3, 10, knots, 6, points, weights));
    const double u = 0.37 * (round + 1);
    const ABc_NURBSCurve refined(curve, u, 0);
    ASSERT_EQ(refined.numControlPoints(), 7);
    ASSERT_EQ(refined.numKnots(), 11);
    for (int k = 0; k <= 40; ++k) {
      const double t = 4.0 * k / 40.0;
      KvGePoint3d p, q;
      ASSERT_TRUE(curve.evalPoint(t, p));
      ASSERT_TRUE(refined.evalPoint(t, q));
      EXPECT_TRUE(p.isEqualTo(q, KvGeTolerance{1e-10, 1e-10})) << u << " " << t;
    }
  }
  EXPECT_EQ(ABc_NURBSCurve(ABc_NURBSCurve(), 1.0, 0).numControlPoints(), 0);
  // A parameter outside the curve has no span to go into.
  KvGePoint3d points[6];
  for (int i = 0; i < 6; ++i)
    points[i] = KvGePoint3d(i, i * i, 0);
  const ABc_NURBSCurve curve(KvGeNurbCurve3d(3, 10, knots, 6, points, nullptr));
  EXPECT_EQ(ABc_NURBSCurve(curve, 7.5, 0).numControlPoints(), 0);
  EXPECT_EQ(ABc_NURBSCurve(curve, 2.0, 9).numControlPoints(), 0);
}

TEST(AcisNurbsMakers, ExtrusionsAndSumsAgainstTheirDefinitions) {
  const MakersEllipse e;
  const KvGeEllipArc3d arc = e.arc();
  const ABc_NURBSEllipse c = makeMakersEllipse(arc, 0.2, 2.2);
  const ABc_NURBSCurve d(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 2, 5), nullptr);
  const KvGeVector3d a(0, 0, -1), b(2, 0, 3);
  const KvGePoint3d q(0.5, 0.5, 0.5);
  KvGeNurbSurface alongU, alongV, summed;
  ABc_NURBSSurface::extrusionAlongU(a, b, 1.0, 3.0, c).getGeNurbSurface(alongU);
  ABc_NURBSSurface::extrusionAlongV(c, a, b, 1.0, 3.0).getGeNurbSurface(alongV);
  ABc_NURBSSurface::sum(c, d, q).getGeNurbSurface(summed);
  for (int i = 0; i <= 8; ++i)
    for (int j = 0; j <= 8; ++j) {
      const double t = 0.2 + 2.0 * i / 8.0, s = j / 8.0, h = 1.0 + 2.0 * s;
      KvGePoint3d ct, dt;
      ASSERT_TRUE(c.evalPoint(t, ct));
      ASSERT_TRUE(d.evalPoint(s, dt));
      const KvGePoint3d extruded = ct + a + (b - a) * s;
      const KvGeTolerance tol{1e-9, 1e-9};
      EXPECT_TRUE(alongU.evalPoint(KvGePoint2d(h, t)).isEqualTo(extruded, tol));
      EXPECT_TRUE(alongV.evalPoint(KvGePoint2d(t, h)).isEqualTo(extruded, tol));
      EXPECT_TRUE(summed.evalPoint(KvGePoint2d(t, s)).isEqualTo(ct + (dt - q), tol));
    }
}

TEST(AcisNurbsMakers, RevolutionAgainstTheTurnedProfile) {
  // A slanted segment turned about an axis through (1, 1, 0) along (0, 1, 1).
  const KvGePoint3d root(1, 1, 0);
  const KvGeVector3d axis = KvGeVector3d(0, 1, 1) * (1.0 / std::sqrt(2.0));
  const KvGePoint3d p0(4, 1, 0), p1(3, 4, 1);
  const ABc_NURBSCurve profile(p0, p1, nullptr);
  struct Row {
    double start, end;
    int32_t rows;
  };
  // Decreasing angles are raised by a turn and more than a turn is one, for the points as for
  // the knots.
  const Row rows[] = {{0, 2 * kMakersPi, 9}, {0, kMakersPi, 5}, {0.5, 1.5, 3},
                      {1.0, 5.0, 7},         {1.0, 0.5, 9},     {0.0, 10.0, 9}};
  for (const Row& r : rows) {
    const ABc_NURBSSurface s =
        ABc_NURBSSurface::revolution(root, axis, profile, 0.0, 1.0, r.start, r.end);
    const double end = r.end < r.start                   ? r.end + 2 * kMakersPi
                       : r.end - r.start > 2 * kMakersPi ? r.start + 2 * kMakersPi
                                                         : r.end;
    ASSERT_EQ(s.numControlPointsU(), 2);
    ASSERT_EQ(s.numControlPointsV(), r.rows);
    EXPECT_NEAR(s.knotsV()->startParam(), r.start, 1e-12);
    EXPECT_NEAR(s.knotsV()->endParam(), end, 1e-12);
    KvGeNurbSurface ge;
    s.getGeNurbSurface(ge);
    for (int i = 0; i <= 6; ++i) {
      const double u = i / 6.0;
      const KvGePoint3d p = p0 + (p1 - p0) * u;
      const KvGeVector3d w = p - root;
      const double height = w.dotProduct(axis);
      const double radius = (w - axis * height).length();
      for (int j = 0; j <= 12; ++j) {
        const double v = r.start + (end - r.start) * j / 12.0;
        const KvGePoint3d x = ge.evalPoint(KvGePoint2d(u, v));
        const KvGeVector3d xw = x - root;
        const double xh = xw.dotProduct(axis);
        EXPECT_NEAR(xh, height, 1e-9);
        EXPECT_NEAR((xw - axis * xh).length(), radius, 1e-9);
      }
      // At the ends of v the profile stands turned by exactly the angles.
      const KvGePoint3d first = KvGeMatrix3d::rotationMatrix(r.start, axis, root) * p;
      const KvGePoint3d last = KvGeMatrix3d::rotationMatrix(end, axis, root) * p;
      EXPECT_TRUE(ge.evalPoint(KvGePoint2d(u, r.start)).isEqualTo(first, {1e-9, 1e-9}));
      EXPECT_TRUE(ge.evalPoint(KvGePoint2d(u, end)).isEqualTo(last, {1e-9, 1e-9}));
    }
  }
  // No axis, no surface.
  EXPECT_EQ(ABc_NURBSSurface::revolution(root, KvGeVector3d(0, 0, 0), profile, 0, 1, 0, 1)
                .numControlPointsU(),
            0);
}

TEST(AcisNurbsMakers, GeSurfaceTakesTheNetVFastest) {
  std::vector<AUXpPoint> net;
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 3; ++i)
      net.emplace_back(KvGePoint3d(i, j, 10 * i + j), 1.0 + i + 3 * j);
  const double ku[] = {0, 0, 0, 1, 1, 1}, kv[] = {0, 0, 1, 1};
  const ABc_NURBSSurface s(net.data(), 3, 2, ku, 6, kv, 4);
  KvGePoint3d p;
  double w = 0;
  ASSERT_TRUE(s.getControlPointAt(2, 1, p, w));
  EXPECT_EQ(p, KvGePoint3d(2, 1, 21));
  EXPECT_EQ(w, 6.0);
  EXPECT_FALSE(s.getControlPointAt(3, 0, p, w));
  EXPECT_EQ(p, KvGePoint3d(0, 0, 0));
  EXPECT_EQ(w, 1.0);
  KvGeNurbSurface ge;
  s.getGeNurbSurface(ge);
  KvArray<KvGePoint3d> points;
  ASSERT_TRUE(ge.getControlPointArray(points));
  ASSERT_EQ(points.length(), 6);
  // (0,0), (0,1), (1,0), (1,1), (2,0), (2,1).
  for (int k = 0; k < 6; ++k)
    EXPECT_EQ(points[k], KvGePoint3d(k / 2, k % 2, 10 * (k / 2) + k % 2)) << k;
  KvArray<double> weights;
  ge.getWeights(weights);
  ASSERT_EQ(weights.length(), 6);
  EXPECT_EQ(weights[1], 4.0);
  EXPECT_EQ(ge.degreeInU(), 2);
  EXPECT_EQ(ge.degreeInV(), 1);
}

TEST(AcisNurbsMakers, ClampRangeFlagsTheNegatedReverse) {
  const auto range = [](bool below, double lo, bool above, double hi) {
    Interval i;
    i.lower = lo, i.upper = hi, i.boundedBelow = below, i.boundedAbove = above;
    return i;
  };
  struct Row {
    Interval range;
    double start, end;
    double newStart, newEnd;
    bool flag;
  };
  const Row rows[] = {
      {range(true, -3, true, -1), 1, 3, -3, -1, true},
      {range(true, 0, true, 2), 0, 2, 0, 2, false},
      {range(true, -1, true, 1), -1, 1, -1, 1, false},
      {range(true, 0.5, true, 1.5), 0, 2, 0.5, 1.5, false},
      {range(true, -5, false, 0), 1, 5, -5, 5, false},
      {range(false, 0, true, 7), 1, 5, 1, 7, false},
      {range(false, 0, false, 0), 1, 5, 1, 5, false},
  };
  for (const Row& r : rows) {
    double s = r.start, e = r.end;
    EXPECT_EQ(clampRange(r.range, s, e), r.flag) << r.start;
    EXPECT_EQ(s, r.newStart);
    EXPECT_EQ(e, r.newEnd);
  }
}

TEST(AcisNurbsMakers, PerpendicularVectorsAndFrames) {
  struct Row {
    KvGeVector3d v, expected;
  };
  const Row rows[] = {
      {{0, 3, 1}, {0, 1, -3}}, {{0, 1, 3}, {0, -3, 1}}, {{3, 0, 1}, {1, 0, -3}},
      {{1, 0, 3}, {-3, 0, 1}}, {{3, 2, 1}, {2, -3, 0}}, {{2, 3, 1}, {-3, 2, 0}},
      {{0, 0, 1}, {1, 0, 0}},  {{1, 0, 0}, {0, 0, -1}},
  };
  for (const Row& r : rows)
    EXPECT_TRUE(makersSameVector(abcPerpendicularVector(r.v), r.expected))
        << r.v.x << r.v.y << r.v.z;
  std::mt19937 random(34131);
  std::uniform_real_distribution<double> c(-1.0, 1.0);
  for (int k = 0; k < 200; ++k) {
    KvGeVector3d z(c(random), c(random), c(random)), x(c(random), c(random), c(random)), y;
    if (k % 3 == 0) x = KvGeVector3d(0, 0, 0);
    if (k % 5 == 0) x = z * 2.0;
    const KvGeVector3d perpendicular = abcPerpendicularVector(z);
    EXPECT_NEAR(perpendicular.dotProduct(z), 0.0, 1e-15);
    EXPECT_GT(perpendicular.length(), 0.0);
    const KvGeVector3d z0 = z;
    abcOrthonormalFrame(x, y, z);
    EXPECT_NEAR(x.length(), 1.0, 1e-12);
    EXPECT_NEAR(y.length(), 1.0, 1e-12);
    EXPECT_NEAR(z.length(), 1.0, 1e-12);
    EXPECT_NEAR(x.dotProduct(z), 0.0, 1e-12);
    EXPECT_NEAR(z.dotProduct(z0), z0.length(), 1e-12);
    EXPECT_NEAR((x.cross(y) - z).length(), 0.0, 1e-12);
  }
  KvGeVector3d x(1, 1, 1), y, z(0, 0, 0);
  abcOrthonormalFrame(x, y, z);
  EXPECT_TRUE(makersSameVector(x, KvGeVector3d(1, 0, 0)));
  EXPECT_TRUE(makersSameVector(z, KvGeVector3d(0, 0, 1)));
  // The radial scale keeps the axis and the part along it.
  const KvGeMatrix3d m = abcRadialScaleMatrix(2.0, KvGeVector3d(0, 0, 1), KvGePoint3d(1, 1, 0));
  EXPECT_TRUE((m * KvGePoint3d(2, 1, 7)).isEqualTo(KvGePoint3d(3, 1, 7)));
  EXPECT_TRUE((m * KvGePoint3d(1, 1, 3)).isEqualTo(KvGePoint3d(1, 1, 3)));
  const AUXpPoint h = m * AUXpPoint(KvGePoint3d(1, 2, 0), 0.5);
  EXPECT_EQ(h.w, 0.5);
  EXPECT_TRUE(h.point().isEqualTo(KvGePoint3d(1, 3, 0)));
}

// The weighted point's arithmetic runs on all four components; its Cartesian point divides by w.
TEST(AcisNurbsMakers, WeightedPointsCurveQueriesAndProperties) {
  AUXpPoint p(KvGePoint3d(1, 2, 3), 2.0);
  EXPECT_EQ(p.x, 2.0);
  EXPECT_EQ(p.z, 6.0);
  EXPECT_EQ(p.w, 2.0);
  const AUXpPoint q = p + AUXpPoint(1, 1, 1, 1);
  EXPECT_EQ(q.x, 3.0);
  EXPECT_EQ(q.w, 3.0);
  const AUXpPoint r = p * 0.5;
  EXPECT_EQ(r.y, 2.0);
  EXPECT_EQ(r.w, 1.0);
  p += AUXpPoint(0, 0, 0, 2);
  EXPECT_EQ(p.point(), KvGePoint3d(0.5, 1, 1.5));
  EXPECT_EQ(AUXpPoint().w, 1.0);

  // A line: open, two points, weights handed on to the library curve.
  const ABc_NURBSCurve line(KvGePoint3d(0, 0, 0), KvGePoint3d(2, 0, 0), nullptr);
  EXPECT_FALSE(line.isClosed());
  KvGePoint3d point;
  EXPECT_TRUE(line.getControlPointAt(1, point));
  EXPECT_EQ(point, KvGePoint3d(2, 0, 0));
  EXPECT_FALSE(line.getControlPointAt(2, point));
  EXPECT_FALSE(line.getControlPointAt(-1, point));
  int32_t flags = -1;
  EXPECT_EQ(line.properties(flags), 0);
  EXPECT_EQ(flags, 0);
  KvGeNurbCurve3d ge;
  line.getGeNurbCurve(ge);
  EXPECT_EQ(ge.degree(), 1);
  ASSERT_EQ(ge.numWeights(), 2);
  EXPECT_EQ(ge.weightAt(1), 1.0);
  // The copy takes the properties; the other makers start from none.
  ABc_NURBSCurve flagged = line;
  flagged.setProperties(5);
  const ABc_NURBSCurve copied = flagged;
  EXPECT_EQ(copied.properties(flags), 5);
  EXPECT_EQ(ABc_NURBSCurve(copied, 1.0, 0).properties(flags), 0);
  // A curve without knots answers zeros and evaluates nothing.
  const ABc_NURBSCurve empty;
  EXPECT_EQ(empty.order(), 0);
  EXPECT_EQ(empty.numKnots(), 0);
  EXPECT_EQ(empty.startParam(), 0.0);
  EXPECT_FALSE(empty.evalPoint(0.0, point));
  EXPECT_FALSE(empty.isClosed());

  // Revolving takes the profile's properties, closed (bit 2) and not bit 1 for a closed one.
  const MakersEllipse e;
  const KvGeEllipArc3d arc = e.arc();
  ABc_NURBSEllipse closed = makeMakersEllipse(arc, 0.0, 2 * kMakersPi);
  closed.setProperties(1);
  const KvGePoint3d root(20, 0, 0);
  const KvGeVector3d axis(0, 0, 1);
  const ABc_NURBSSurface ring =
      ABc_NURBSSurface::revolution(root, axis, closed, 0.0, 2 * kMakersPi, 0.0, kMakersPi);
  // A closed curve takes a parameter past its end round once; an open one has no point there.
  KvGePoint3d after, inside;
  ASSERT_TRUE(closed.evalPoint(2 * kMakersPi + 0.25, after));
  ASSERT_TRUE(closed.evalPoint(0.25, inside));
  EXPECT_TRUE(after.isEqualTo(inside));
  EXPECT_FALSE(line.evalPoint(1.5, point));
  EXPECT_FALSE(line.evalPoint(-0.5, point));
  EXPECT_EQ(ring.propertiesU(), 2);
  EXPECT_EQ(ring.propertiesV(), 0);
  ABc_NURBSCurve open = line;
  open.setProperties(1);
  EXPECT_EQ(ABc_NURBSSurface::revolution(root, axis, open, 0.0, 1.0, 0.0, kMakersPi).propertiesU(),
            1);
}

}  // namespace
