#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "KvError.h"
#include "KvGeCurveTestSupport.h"
#include "KvGeLightNurbCurve.h"
#include "KvGeNurbCurve3d.h"

namespace kvgelightnurbcurvetest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
using kvgecurvetest::errorRaisedBy;

struct Definition {
  std::vector<double> knots;
  std::vector<P> points;
  std::vector<double> weights;  // empty: non-rational
};

KvGeLightNurbCurve viewOf(const Definition& d) {
  KvGeLightNurbCurve c;
  c.set(d.knots.data(), int32_t(d.knots.size()), d.points.data(), int32_t(d.points.size()),
        d.weights.empty() ? nullptr : d.weights.data());
  return c;
}

P pointAt(const KvGeLightNurbCurve& c, double t) {
  V out[1];
  EXPECT_TRUE(c.evaluate(t, 0, out));
  return P(out[0].x, out[0].y, out[0].z);
}

// A cubic with uneven interior knots, the rational quarter circle, and a uniform (unclamped)
// quadratic whose domain ends are single knots.
const Definition kCubic{{0, 0, 0, 0, 0.4, 1.5, 2, 2, 2, 2},
                        {P(0, 0, 0), P(1, 2, 1), P(3, 3, -1), P(5, 1, 2), P(6, 0, 0), P(7, 2, 1)},
                        {}};
const Definition kQuarter{
    {0, 0, 0, 1, 1, 1}, {P(1, 0, 0), P(1, 1, 0), P(0, 1, 0)}, {1, std::sqrt(0.5), 1}};
const Definition kUniform{
    {0, 1, 2, 3, 4, 5, 6, 7}, {P(0, 0, 0), P(1, 3, 0), P(2, -1, 1), P(4, 2, 0), P(5, 0, 2)}, {}};

}  // namespace

TEST(KvGeLightNurbCurve, EvaluatesAgainstClosedForms) {
  // A Bezier cubic against its Bernstein form.
  const Definition bezier{
      {0, 0, 0, 0, 1, 1, 1, 1}, {P(0, 0, 0), P(1, 3, 2), P(4, -1, 1), P(5, 2, 0)}, {}};
  const KvGeLightNurbCurve curve = viewOf(bezier);
  EXPECT_EQ(curve.degree(), 3);
  for (int i = 0; i <= 1000; ++i) {
    const double t = i / 1000.0, s = 1 - t;
    const double b[4] = {s * s * s, 3 * s * s * t, 3 * s * t * t, t * t * t};
    V expected;
    for (int k = 0; k < 4; ++k)
      expected += bezier.points[size_t(k)].asVector() * b[k];
    kvgecurvetest::expectNear(pointAt(curve, t), P(expected.x, expected.y, expected.z), 1e-12);
  }
  // The rational quarter lies on its circle; its derivatives match central differences.
  const KvGeLightNurbCurve quarter = viewOf(kQuarter);
  for (int i = 0; i <= 1000; ++i) {
    const double t = i / 1000.0;
    const P p = pointAt(quarter, t);
    EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, 1e-14);
  }
  for (double t : {0.1, 0.5, 0.77}) {
    V out[3];
    ASSERT_TRUE(quarter.evaluate(t, 2, out));
    const double h = 1e-5;
    const P a = pointAt(quarter, t - h), b = pointAt(quarter, t + h), c = pointAt(quarter, t);
    kvgecurvetest::expectNear(out[1], (b - a) * (1 / (2 * h)), 1e-8);
    kvgecurvetest::expectNear(
        out[2], (b.asVector() - c.asVector() * 2 + a.asVector()) * (1 / (h * h)), 1e-3);
  }
  KvGeLightNurbCurve empty;
  V out[1];
  EXPECT_FALSE(empty.isValid());
  EXPECT_FALSE(empty.evaluate(0.0, 0, out));
}

TEST(KvGeLightNurbCurveTable, SplitPiecesAndSubCurvesReproduceTheCurve) {
  for (const Definition* d : {&kCubic, &kQuarter, &kUniform}) {
    const KvGeLightNurbCurve curve = viewOf(*d);
    const double lower = curve.startParam(), upper = curve.endParam();
    const double cut = lower + 0.37 * (upper - lower);
    KvGeLightNurbCurve before, after;
    ASSERT_TRUE(curve.split(cut, before, after, 1e-9));
    EXPECT_TRUE(before.owns());
    EXPECT_NEAR(before.startParam(), lower, 1e-15);
    EXPECT_NEAR(before.endParam(), cut, 1e-15);
    EXPECT_NEAR(after.startParam(), cut, 1e-15);
    EXPECT_NEAR(after.endParam(), upper, 1e-15);
    for (int i = 0; i <= 1000; ++i) {
      const double s = lower + (cut - lower) * i / 1000, t = cut + (upper - cut) * i / 1000;
      EXPECT_LT(pointAt(before, s).distanceTo(pointAt(curve, s)), 1e-12);
      EXPECT_LT(pointAt(after, t).distanceTo(pointAt(curve, t)), 1e-12);
    }
    KvGeLightNurbCurve middle;
    const double a = lower + 0.2 * (upper - lower), b = lower + 0.9 * (upper - lower);
    ASSERT_TRUE(curve.extractSubCurve(a, b, middle, 1e-9));
    for (int i = 0; i <= 1000; ++i) {
      const double t = a + (b - a) * i / 1000;
      EXPECT_LT(pointAt(middle, t).distanceTo(pointAt(curve, t)), 1e-12);
    }
    // Open sides stand for the domain's ends; a range narrower than the tolerance gives none.
    KvGeLightNurbCurve whole;
    ASSERT_TRUE(curve.extractSubCurve(-1e100, 1e100, whole, 1e-9));
    EXPECT_NEAR(whole.startParam(), lower, 1e-15);
    EXPECT_NEAR(whole.endParam(), upper, 1e-15);
    EXPECT_FALSE(curve.extractSubCurve(a, a + 1e-10, middle, 1e-9));
    EXPECT_FALSE(curve.split(lower, before, after, 1e-9));
  }
}

TEST(KvGeLightNurbCurve, OwnedCopiesOutliveTheirSource) {
  const KvGeLightNurbCurve curve = viewOf(kCubic);
  KvGeLightNurbCurve copy;
  {
    KvGeLightNurbCurve before, after;
    ASSERT_TRUE(curve.split(1.0, before, after, 1e-9));
    copy = after;
    after.release();
    EXPECT_FALSE(after.isValid());
  }
  EXPECT_TRUE(copy.owns());
  EXPECT_LT(pointAt(copy, 1.7).distanceTo(pointAt(curve, 1.7)), 1e-12);
  std::unique_ptr<KvGeNurbCurve3d> full(copy.toNurbCurve3d(1e-9));
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->degree(), 3);
  for (int i = 0; i <= 100; ++i) {
    const double t = 1.0 + i / 100.0;
    EXPECT_LT(full->evalPoint(t).distanceTo(pointAt(curve, t)), 1e-12);
  }
}

TEST(KvGeLightNurbCurve, NurbsCurveSplitsThroughIt) {
  KvArray<double> knots, weights;
  KvArray<P> points;
  for (double k : kQuarter.knots)
    knots.append(k);
  for (const P& p : kQuarter.points)
    points.append(p);
  for (double w : kQuarter.weights)
    weights.append(w);
  const KvGeNurbCurve3d quarter(2, KvGeKnotSequence(knots, 1e-9), points, weights, false);
  KvGeCurve3d *a = nullptr, *b = nullptr;
  quarter.getSplitCurves(0.25, a, b);
  std::unique_ptr<KvGeCurve3d> first(a), second(b);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  for (int i = 0; i <= 1000; ++i) {
    const double s = 0.25 * i / 1000, t = 0.25 + 0.75 * i / 1000;
    EXPECT_LT(first->evalPoint(s).distanceTo(quarter.evalPoint(s)), 1e-12);
    EXPECT_LT(second->evalPoint(t).distanceTo(quarter.evalPoint(t)), 1e-12);
  }
  // At an end only the other side gets the curve; outside the domain is an error.
  quarter.getSplitCurves(1.0, a, b);
  std::unique_ptr<KvGeCurve3d> wholeFirst(a), none(b);
  EXPECT_NE(wholeFirst, nullptr);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(errorRaisedBy([&] { quarter.getSplitCurves(1.5, a, b); }), eInvalidInput);
}

}  // namespace kvgelightnurbcurvetest

namespace kvgelightnurbcurvetest {

TEST(KvGeNurbCurve3dProjectParam, RangesAcrossTheSeamOfAClosedCurve) {
  // The full circle of radius 2 as nine rational control points; it starts and ends at (2, 0, 0).
  const double r = 2.0, w = std::sqrt(0.5);
  KvArray<double> knots, weights;
  for (double k : {0.0, 0.0, 0.0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1.0, 1.0, 1.0})
    knots.append(k);
  KvArray<P> points;
  const P corners[] = {P(r, 0, 0),   P(r, r, 0),  P(0, r, 0),  P(-r, r, 0), P(-r, 0, 0),
                       P(-r, -r, 0), P(0, -r, 0), P(r, -r, 0), P(r, 0, 0)};
  for (int i = 0; i < 9; ++i) {
    points.append(corners[i]);
    weights.append(i % 2 == 1 ? w : 1.0);
  }
  const KvGeNurbCurve3d circle(2, KvGeKnotSequence(knots, 1e-9), points, weights, false);
  struct Case {
    double lower, upper, at;  // the point is the circle's point at parameter at
    double expected;          // the parameter within the range
  };
  const Case cases[] = {
      {0.9, 1.1, 0.05, 1.05},    // past the seam: given back beyond the end
      {0.9, 1.1, 0.95, 0.95},    // before the seam
      {-0.1, 0.1, 0.95, -0.05},  // before the start: given back below it
      {0.2, 0.6, 0.4, 0.4},      // no seam in the range
  };
  for (const Case& c : cases) {
    const P point = circle.evalPoint(c.at);
    const double param = circle.paramOf(point, KvGeParamInterval(c.lower, c.upper));
    EXPECT_NEAR(param, c.expected, 1e-7) << c.lower << " " << c.at;
    EXPECT_GE(param, c.lower - 1e-12);
    EXPECT_LE(param, c.upper + 1e-12);
  }
  // A point whose nearest point lies outside the range gets the nearer end of the range and is
  // not on the curve there.
  const P opposite = circle.evalPoint(0.5);
  const double param = circle.paramOf(opposite, KvGeParamInterval(0.9, 1.1));
  EXPECT_TRUE(std::fabs(param - 0.9) < 1e-6 || std::fabs(param - 1.1) < 1e-6) << param;
  double onParam = -1.0;
  EXPECT_TRUE(circle.isOn(circle.evalPoint(0.3), onParam));
  EXPECT_NEAR(onParam, 0.3, 1e-7);
  EXPECT_FALSE(circle.isOn(P(0, 0, 0), onParam));
  EXPECT_NEAR(circle.parameterOf(circle.evalPoint(0.7)), 0.7, 1e-7);
}

}  // namespace kvgelightnurbcurvetest
