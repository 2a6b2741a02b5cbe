#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include <memory>
#include "KvError.h"
#include "KvGeCurveTestSupport.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeNurbTestSupport.h"

namespace kvgenurbsurfaceedittest {

namespace {

using kvgecurvetest::errorRaisedBy;
using P = KvGePoint3d;
using V = KvGeVector3d;

using kvgenurbtest::knots;

// A bicubic 4 x 4 net over [0, 1]^2, bumped in z; rational with uneven weights when asked.
KvGeNurbSurface bicubic(bool rational) {
  KvArray<P> net;
  KvArray<double> weights;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      net.append(P(i, j + 0.3 * i, std::sin(i + 2.0 * j)));
      if (rational) weights.append(0.5 + 0.25 * ((i + j) % 3));
    }
  }
  return KvGeNurbSurface(3, 3, 0, 0, 4, 4, net, weights, knots({0, 0, 0, 0, 1, 1, 1, 1}),
                         knots({0, 0, 0, 0, 1, 1, 1, 1}));
}

// A bicubic 10 x 10 net with inner knots in both directions.
KvGeNurbSurface wavy() {
  KvArray<P> net;
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j) net.append(P(i, j, std::cos(0.7 * i) * std::sin(0.5 * j)));
  const auto k = knots({0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 7, 7, 7});
  return KvGeNurbSurface(3, 3, 0, 0, 10, 10, net, KvArray<double>(), k, k);
}

std::vector<P> samples(const KvGeNurbSurface& s) {
  KvGeParamInterval u, v;
  s.getEnvelope(u, v);
  std::vector<P> out;
  for (int i = 0; i < 50; ++i)
    for (int j = 0; j < 50; ++j) {
      const double a = i / 49.0, b = j / 49.0;
      out.push_back(s.evalPoint(KvGePoint2d((1 - a) * u.lowerBound + a * u.upperBound,
                                            (1 - b) * v.lowerBound + b * v.upperBound)));
    }
  return out;
}

void expectSameShape(const KvGeNurbSurface& a, const std::vector<P>& before) {
  const std::vector<P> after = samples(a);
  ASSERT_EQ(after.size(), before.size());
  double worst = 0.0;
  for (size_t i = 0; i < after.size(); ++i) worst = std::max(worst, after[i].distanceTo(before[i]));
  EXPECT_LT(worst, 1e-12);
}

TEST(KvGeNurbSurfaceEdit, KnotInsertionKeepsTheShape) {
  struct Case {
    bool rational;
    bool isU;
    double value;
    int32_t times;
    int32_t addedKnots;
  };
  const Case cases[] = {
      {false, true, 0.3, 1, 1},  {false, false, 0.7, 2, 2}, {false, true, 0.5, 3, 3},
      {false, true, 0.5, 5, 3},  {true, true, 0.25, 2, 2},  {true, false, 0.6, 1, 1},
      {false, true, 1.0, 1, 0},  {false, true, 1.5, 1, 0},  {false, false, 0.4, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rational << c.isU << " " << c.value << " x" << c.times);
    KvGeNurbSurface s = bicubic(c.rational);
    const std::vector<P> before = samples(s);
    const int32_t knotsBefore = c.isU ? s.numKnotsInU() : s.numKnotsInV();
    const int32_t otherBefore = c.isU ? s.numKnotsInV() : s.numKnotsInU();
    s.insertKnot(c.isU, c.value, c.times);
    EXPECT_EQ(c.isU ? s.numKnotsInU() : s.numKnotsInV(), knotsBefore + c.addedKnots);
    EXPECT_EQ(c.isU ? s.numKnotsInV() : s.numKnotsInU(), otherBefore);
    EXPECT_EQ(s.numControlPointsInU() * s.numControlPointsInV(),
              [&] {
                KvArray<P> net;
                s.getControlPointArray(net);
                return net.length();
              }());
    expectSameShape(s, before);
  }
  // A knot present once in a cubic direction gains at most two copies.
  KvGeNurbSurface s = wavy();
  const std::vector<P> before = samples(s);
  s.insertKnot(true, 3.0, 5);
  EXPECT_EQ(s.numKnotsInU(), 16);
  expectSameShape(s, before);
}

TEST(KvGeNurbSurfaceEdit, NegativeInsertionCountIsRefused) {
  KvGeNurbSurface s = bicubic(false);
  EXPECT_EQ(errorRaisedBy([&] { s.insertKnot(true, 0.5, -1); }), eInvalidInput);
  EXPECT_EQ(s.numKnotsInU(), 8);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(errorRaisedBy([&] { s.insertKnot(false, nan, 1); }), eInvalidInput);
  EXPECT_EQ(s.numKnotsInV(), 8);
}

TEST(KvGeNurbSurfaceEdit, DegreeElevationKeepsTheShape) {
  struct Case {
    bool rational;
    bool isU;
    int32_t times;
  };
  for (const Case& c : {Case{false, true, 1}, Case{false, false, 2}, Case{true, true, 1},
                        Case{true, false, 1}, Case{false, true, 0}, Case{false, true, -2}}) {
    SCOPED_TRACE(testing::Message() << c.rational << c.isU << c.times);
    KvGeNurbSurface s = bicubic(c.rational);
    const std::vector<P> before = samples(s);
    s.elevateDegree(c.isU, c.times);
    const int32_t expected = 3 + std::max(c.times, 0);
    EXPECT_EQ(c.isU ? s.degreeInU() : s.degreeInV(), expected);
    EXPECT_EQ(c.isU ? s.degreeInV() : s.degreeInU(), 3);
    EXPECT_EQ(c.isU ? s.numControlPointsInU() : s.numControlPointsInV(), expected + 1);
    expectSameShape(s, before);
  }
  KvGeNurbSurface s = wavy();
  const std::vector<P> before = samples(s);
  s.elevateDegree(false, 1);
  EXPECT_EQ(s.degreeInV(), 4);
  expectSameShape(s, before);
}

TEST(KvGeNurbSurfaceEdit, DerivativesMatchCentralDifferences) {
  for (const KvGeNurbSurface& s : {bicubic(true), wavy()}) {
    KvGeParamInterval u, v;
    s.getEnvelope(u, v);
    const double h = 1e-5;
    for (double a : {0.13, 0.5, 0.81}) {
      for (double b : {0.27, 0.66}) {
        const KvGePoint2d uv((1 - a) * u.lowerBound + a * u.upperBound,
                             (1 - b) * v.lowerBound + b * v.upperBound);
        KvArray<V> d, du0, du1, dv0, dv1;
        V n;
        (void)s.evalPoint(uv, 2, d, n);
        (void)s.evalPoint(KvGePoint2d(uv.x + h, uv.y), 1, du1, n);
        (void)s.evalPoint(KvGePoint2d(uv.x - h, uv.y), 1, du0, n);
        (void)s.evalPoint(KvGePoint2d(uv.x, uv.y + h), 1, dv1, n);
        (void)s.evalPoint(KvGePoint2d(uv.x, uv.y - h), 1, dv0, n);
        const P pu1 = s.evalPoint(KvGePoint2d(uv.x + h, uv.y)), pu0 = s.evalPoint(KvGePoint2d(uv.x - h, uv.y));
        const P pv1 = s.evalPoint(KvGePoint2d(uv.x, uv.y + h)), pv0 = s.evalPoint(KvGePoint2d(uv.x, uv.y - h));
        // [Su, Suu, Sv, Svv, Suv]
        EXPECT_LT((d[0] - (pu1 - pu0) * (0.5 / h)).length(), 1e-6);
        EXPECT_LT((d[2] - (pv1 - pv0) * (0.5 / h)).length(), 1e-6);
        EXPECT_LT((d[1] - (du1[0] - du0[0]) * (0.5 / h)).length(), 1e-5);
        EXPECT_LT((d[3] - (dv1[1] - dv0[1]) * (0.5 / h)).length(), 1e-5);
        EXPECT_LT((d[4] - (dv1[0] - dv0[0]) * (0.5 / h)).length(), 1e-5);
      }
    }
  }
}

TEST(KvGeNurbSurfaceEdit, ProjectionRefinesTheFootAndSaysWhenItCannot) {
  const KvGeNurbSurface s = wavy();
  const KvGeTolerance loose{1e-3, 1e-3};
  for (const P& q : {P(3.3, 4.1, 2.0), P(5.5, 2.2, -1.5), P(1.2, 6.3, 0.4)}) {
    P foot;
    ASSERT_TRUE(s.project(q, foot, loose));
    // The foot's normal runs through the point.
    const KvGePoint2d uv = s.paramOf(foot);
    KvArray<V> d;
    V n;
    (void)s.evalPoint(uv, 1, d, n);
    EXPECT_LT((q - foot).cross(n).length(), 1e-8);
  }
  // A net collapsed to one point has no normal anywhere: neither iteration converges, the point
  // is still written.
  KvArray<P> net;
  for (int i = 0; i < 16; ++i) net.append(P(1, 2, 3));
  const auto k = knots({0, 0, 0, 0, 1, 1, 1, 1});
  const KvGeNurbSurface collapsed(3, 3, 0, 0, 4, 4, net, KvArray<double>(), k, k);
  P foot(9, 9, 9);
  EXPECT_FALSE(collapsed.project(P(0, 0, 0), foot, loose));
  EXPECT_EQ(foot, P(1, 2, 3));
}

TEST(KvGeNurbSurfaceEdit, BadParametersAreRefused) {
  const KvGeNurbSurface s = bicubic(false);
  for (double x : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                   -1e300}) {
    EXPECT_EQ(errorRaisedBy([&] { (void)s.evalPoint(KvGePoint2d(x, 0.5)); }), eInvalidInput);
    EXPECT_EQ(errorRaisedBy([&] { (void)s.evalPoint(KvGePoint2d(0.5, x)); }), eInvalidInput);
    EXPECT_EQ(errorRaisedBy([&] { (void)s.paramOf(P(x, 0, 0)); }), eInvalidInput);
  }
}

TEST(KvGeNurbSurfaceEdit, EnvelopeChecksTheNewRangesAndBoxesMustBeBounded) {
  KvGeNurbSurface s = wavy();
  struct Case {
    KvGeParamInterval u, v;
    bool accepted;
  };
  const Case cases[] = {
      {KvGeParamInterval(1.0, 5.0), KvGeParamInterval(0.0, 7.0), true},
      {KvGeParamInterval(-1.0, 5.0), KvGeParamInterval(0.0, 7.0), false},
      {KvGeParamInterval(1.0, 5.0), KvGeParamInterval(0.0, 7.5), false},
      {KvGeParamInterval(true, 1.0), KvGeParamInterval(0.0, 7.0), false},
      {KvGeParamInterval(4.0, 2.0), KvGeParamInterval(0.0, 7.0), false},
  };
  for (const Case& c : cases) {
    KvGeNurbSurface t = wavy();
    EXPECT_EQ(t.setEnvelope(c.u, c.v), c.accepted) << c.u.lowerBound << " " << c.v.upperBound;
    KvGeParamInterval u, v;
    t.getEnvelope(u, v);
    EXPECT_EQ(u.lowerBound, c.accepted ? c.u.lowerBound : 0.0);
    EXPECT_EQ(u.upperBound, c.accepted ? c.u.upperBound : 7.0);
  }
  // Knot insertion returns to the natural ranges.
  ASSERT_TRUE(s.setEnvelope(KvGeParamInterval(1.0, 2.0), KvGeParamInterval(1.0, 2.0)));
  s.insertKnot(true, 2.5, 1);
  KvGeParamInterval u, v;
  s.getEnvelope(u, v);
  EXPECT_EQ(u.upperBound, 7.0);
  // So does an insertion of no copies, which leaves the knots as they were; a value outside the
  // knots changes nothing at all.
  for (const double value : {3.5, 9.0}) {
    ASSERT_TRUE(s.setEnvelope(KvGeParamInterval(1.0, 2.0), KvGeParamInterval(1.0, 2.0)));
    const int32_t knotsBefore = s.numKnotsInU();
    s.insertKnot(true, value, 0);
    EXPECT_EQ(s.numKnotsInU(), knotsBefore);
    s.getEnvelope(u, v);
    EXPECT_EQ(u.upperBound, value < 7.0 ? 7.0 : 2.0) << value;
  }
  KvGeUvBox half{KvGeParamInterval(true, 1.0), KvGeParamInterval(0.0, 1.0)};
  EXPECT_EQ(errorRaisedBy([&] { (void)static_cast<const KvGeSurface&>(s).paramOf(P(1, 1, 0), half); }), eInvalidInput);
}

TEST(KvGeNurbSurfaceEdit, ControlPointAccessChecksBothIndices) {
  KvGeNurbSurface s = bicubic(false);
  EXPECT_FALSE(s.isRationalInU());
  EXPECT_TRUE(bicubic(true).isRationalInV());
  EXPECT_EQ(s.controlPointAt(2, 1), P(2, 1.6, std::sin(4.0)));
  const KvGePoint2d uv(0.4, 0.7);
  const P before = s.evalPoint(uv);
  s.setControlPointAt(1, 2, P(1, 2.3, 5));
  EXPECT_EQ(s.controlPointAt(1, 2), P(1, 2.3, 5));
  EXPECT_GT(s.evalPoint(uv).distanceTo(before), 0.1);
  struct Index {
    int32_t i, j;
  };
  for (const Index& x : {Index{4, 0}, Index{0, 4}, Index{-1, 0}, Index{0, -1}}) {
    EXPECT_EQ(errorRaisedBy([&] { (void)s.controlPointAt(x.i, x.j); }), eInvalidIndex);
    EXPECT_EQ(errorRaisedBy([&] { s.setControlPointAt(x.i, x.j, P()); }), eInvalidIndex);
  }
  EXPECT_EQ(errorRaisedBy([&] { (void)KvGeNurbSurface().controlPointAt(0, 0); }), eInvalidIndex);
}

TEST(KvGeNurbSurfaceEdit, SurplusEndKnotsLeaveWithTheirRowsAndColumns) {
  // The bicubic patch with extra leading or trailing knots and one more row or column of
  // control points for each: the extra points have no basis function that acts anywhere.
  struct Case {
    bool isU;
    std::vector<double> knots;
    int32_t extra;  // lines added: at the front (> 0) or at the back (< 0)
  };
  const Case cases[] = {
      {true, {0, 0, 0, 0, 0, 1, 1, 1, 1}, 1},
      {true, {0, 0, 0, 0, 1, 1, 1, 1, 1, 1}, -2},
      {false, {0, 0, 0, 0, 0, 1, 1, 1, 1}, 1},
      {false, {0, 0, 0, 0, 1, 1, 1, 1, 1}, -1},
  };
  const KvGeNurbSurface plain = bicubic(true);
  KvArray<P> net;
  KvArray<double> weights;
  plain.getControlPointArray(net);
  plain.getWeights(weights);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.isU << " " << c.extra);
    const int32_t added = std::abs(c.extra);
    const int32_t numU = c.isU ? 4 + added : 4, numV = c.isU ? 4 : 4 + added;
    KvArray<P> bigger;
    KvArray<double> biggerWeights;
    for (int32_t i = 0; i < numU; ++i)
      for (int32_t j = 0; j < numV; ++j) {
        int32_t si = i, sj = j;
        bool extraPoint = false;
        if (c.isU) {
          si = c.extra > 0 ? i - added : i;
          extraPoint = si < 0 || si > 3;
        } else {
          sj = c.extra > 0 ? j - added : j;
          extraPoint = sj < 0 || sj > 3;
        }
        bigger.append(extraPoint ? P(100, -50, 7) : net[si * 4 + sj]);
        biggerWeights.append(extraPoint ? 3.0 : weights[si * 4 + sj]);
      }
    KvArray<double> k;
    for (double d : c.knots)
      k.append(d);
    const KvGeKnotSequence clamped = knots({0, 0, 0, 0, 1, 1, 1, 1});
    const KvGeNurbSurface s(3, 3, 0, 0, numU, numV, bigger, biggerWeights,
                            c.isU ? KvGeKnotSequence(k, 1e-9) : clamped,
                            c.isU ? clamped : KvGeKnotSequence(k, 1e-9));
    EXPECT_EQ(s.numControlPointsInU(), 4);
    EXPECT_EQ(s.numControlPointsInV(), 4);
    EXPECT_EQ(s.numKnotsInU(), 8);
    EXPECT_EQ(s.numKnotsInV(), 8);
    KvArray<P> kept;
    s.getControlPointArray(kept);
    ASSERT_EQ(kept.length(), 16);
    for (int32_t i = 0; i < 16; ++i)
      EXPECT_EQ(kept[i], net[i]) << i;
    expectSameShape(s, samples(plain));
  }
}

TEST(KvGeNurbSurfaceEdit, EqualityComparesTheWholeDefinitionAndTheRangeInUse) {
  const KvGeNurbSurface base = wavy();
  KvArray<P> net;
  base.getControlPointArray(net);
  const auto k = knots({0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 7, 7, 7});
  const auto moved = [&](double dz) {
    KvArray<P> m = net;
    m.writableAt(37) = m[37] + V(0, 0, dz);
    return KvGeNurbSurface(3, 3, 0, 0, 10, 10, m, KvArray<double>(), k, k);
  };
  KvGeNurbSurface narrowed = wavy();
  ASSERT_TRUE(narrowed.setEnvelope(KvGeParamInterval(0.0, 7.0), KvGeParamInterval(0.0, 6.5)));
  KvArray<double> weights;
  for (int i = 0; i < 100; ++i)
    weights.append(1.0);
  KvArray<double> heavier = weights;
  heavier.writableAt(12) = 1.5;
  const auto shiftedKnots = knots({0, 0, 0, 0, 1, 2, 3.5, 4, 5, 6, 7, 7, 7, 7});
  struct Case {
    const char* name;
    KvGeNurbSurface other;
    bool equal;
  };
  const Case cases[] = {
      {"same", wavy(), true},
      {"a point moved within the tolerance", moved(1e-12), true},
      {"a point moved beyond it", moved(1e-6), false},
      {"narrowed", narrowed, false},
      {"other inner knots",
       KvGeNurbSurface(3, 3, 0, 0, 10, 10, net, KvArray<double>(), shiftedKnots, k), false},
      {"rational", KvGeNurbSurface(3, 3, 0, 0, 10, 10, net, weights, k, k), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base.isEqualTo(c.other), c.equal) << c.name;
    EXPECT_EQ(c.other.isEqualTo(base), c.equal) << c.name;
  }
  const KvGeNurbSurface unit(3, 3, 0, 0, 10, 10, net, weights, k, k);
  EXPECT_FALSE(unit.isEqualTo(KvGeNurbSurface(3, 3, 0, 0, 10, 10, net, heavier, k, k)));
  EXPECT_TRUE(KvGeNurbSurface().isEqualTo(KvGeNurbSurface()));
}

TEST(KvGeNurbSurfaceEdit, ParameterCurvesBecomeCurvesAlongTheSurface) {
  const KvGeNurbSurface s = wavy();
  KvArray<KvGePoint2d> poles;
  for (const KvGePoint2d& p : {KvGePoint2d(0.5, 0.5), KvGePoint2d(3, 6), KvGePoint2d(6.5, 1)})
    poles.append(p);
  const KvGeNurbCurve2d path(2, knots({0, 0, 0, 1, 1, 1}), poles);
  for (const double tolerance : {1e-6, 1e-4, 0.0}) {
    SCOPED_TRACE(tolerance);
    KvGeNurbCurve3d along;
    ASSERT_TRUE(s.curveOnSurfaceToNurbs(path, along, tolerance));
    EXPECT_GE(along.degree(), 1);
    const double allowed = 10 * std::max(tolerance, 1e-6);
    for (int k = 0; k <= 40; ++k) {
      const double t = k / 40.0;
      EXPECT_LT(along.evalPoint(t).distanceTo(s.evalPoint(path.evalPoint(t))), allowed) << t;
    }
  }
  // Nothing to follow: the result stays as it was.
  const KvGeNurbCurve3d marker(1, knots({0, 0, 1, 1}), KvArray<P>{P(1, 2, 3), P(4, 5, 6)},
                               KvArray<double>());
  KvGeNurbCurve3d result = marker;
  EXPECT_FALSE(KvGeNurbSurface().curveOnSurfaceToNurbs(path, result, 1e-6));
  EXPECT_FALSE(s.curveOnSurfaceToNurbs(KvGeNurbCurve2d(), result, 1e-6));
  EXPECT_EQ(result.evalPoint(0.5), marker.evalPoint(0.5));
}

TEST(KvGeNurbSurfaceEdit, IsoCurvesRunOnTheSurfaceOverTheirRange) {
  struct Case {
    bool rational;  // else the 10 x 10 net
    bool isU;
    double value;
    double lower, upper;              // the range asked for
    double fromExpected, toExpected;  // the curve's interval
  };
  const Case cases[] = {
      {false, true, 2.5, 1.2, 5.5, 1.2, 5.5}, {false, false, 6.1, 0.0, 7.0, 0.0, 7.0},
      {false, true, 0.0, 3.0, 4.0, 3.0, 4.0}, {false, false, 7.0, -2.0, 3.5, 0.0, 3.5},
      {true, true, 0.3, 0.0, 1.0, 0.0, 1.0},  {true, false, 0.85, 0.1, 0.6, 0.1, 0.6},
      {true, true, 1.0, 0.5, 3.0, 0.5, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rational << c.isU << " " << c.value << " [" << c.lower
                                    << ", " << c.upper << "]");
    const KvGeNurbSurface s = c.rational ? bicubic(true) : wavy();
    std::unique_ptr<KvGeCurve3d> curve(
        s.makeIsoCurve(c.isU, c.value, KvGeParamInterval(c.lower, c.upper)));
    ASSERT_TRUE(curve);
    ASSERT_TRUE(curve->isOfKind(kNurbCurve3d));
    KvGeParamInterval range;
    curve->getInterval(range);
    EXPECT_NEAR(range.lowerBound, c.fromExpected, 1e-12);
    EXPECT_NEAR(range.upperBound, c.toExpected, 1e-12);
    for (int k = 0; k <= 12; ++k) {
      const double t = c.fromExpected + (c.toExpected - c.fromExpected) * k / 12.0;
      const P onSurface = s.evalPoint(c.isU ? KvGePoint2d(c.value, t) : KvGePoint2d(t, c.value));
      EXPECT_LT(curve->evalPoint(t).distanceTo(onSurface), 1e-12) << t;
    }
  }
  const KvGeNurbSurface s = wavy();
  for (const KvGeParamInterval& r :
       {KvGeParamInterval(true, 1.0), KvGeParamInterval(8.0, 9.0), KvGeParamInterval()}) {
    std::unique_ptr<KvGeCurve3d> none(s.makeIsoCurve(true, 2.0, r));
    EXPECT_FALSE(none);
  }
  // The iso-line entries run over the envelope.
  KvGeNurbSurface narrowed = wavy();
  ASSERT_TRUE(narrowed.setEnvelope(KvGeParamInterval(1.0, 3.0), KvGeParamInterval(2.0, 6.0)));
  KvGeNurbCurve3d line;
  narrowed.computeUIsoLine(2.0, line);
  KvGeParamInterval range;
  line.getInterval(range);
  EXPECT_NEAR(range.lowerBound, 2.0, 1e-12);
  EXPECT_NEAR(range.upperBound, 6.0, 1e-12);
  EXPECT_LT(line.evalPoint(4.4).distanceTo(narrowed.evalPoint(KvGePoint2d(2.0, 4.4))), 1e-12);
  // An envelope with nothing along the line gives no curve.
  KvGeNurbSurface flat = wavy();
  ASSERT_TRUE(flat.setEnvelope(KvGeParamInterval(1.0, 3.0), KvGeParamInterval(2.0, 2.0)));
  KvResult code = eOk;
  std::string text;
  try {
    flat.computeUIsoLine(2.0, line);
  } catch (const KvError& e) {
    code = e.resultCode();
    text = e.description().toAnsi();
  }
  EXPECT_EQ(code, eGeneralModelingFailure);
  EXPECT_EQ(text, "Nurbs surface isoline is not nurbs curve");
}

// The box of a dense grid of the surface over [u0, u1] x [v0, v1], in the matrix's frame.
KvGeExtents3d sampledBox(const KvGeNurbSurface& s, double u0, double u1, double v0, double v1,
                         const KvGeMatrix3d* matrix) {
  KvGeExtents3d box;
  for (int i = 0; i <= 40; ++i)
    for (int j = 0; j <= 40; ++j) {
      P p = s.evalPoint(KvGePoint2d(u0 + (u1 - u0) * i / 40.0, v0 + (v1 - v0) * j / 40.0));
      if (matrix) p.applyMatrix(matrix->inverted());
      box.include(p);
    }
  return box;
}

bool holds(const KvGeExtents3d& outer, const KvGeExtents3d& inner) {
  const double e = 1e-12;
  return outer.minPoint.x <= inner.minPoint.x + e && outer.minPoint.y <= inner.minPoint.y + e &&
         outer.minPoint.z <= inner.minPoint.z + e && outer.maxPoint.x >= inner.maxPoint.x - e &&
         outer.maxPoint.y >= inner.maxPoint.y - e && outer.maxPoint.z >= inner.maxPoint.z - e;
}

TEST(KvGeNurbSurfaceEdit, ExtentsHoldTheRegionAndComeFromItsOwnNet) {
  // Over the whole envelope of a single patch the box is that of the control points.
  const KvGeNurbSurface patch = bicubic(false);
  KvArray<P> net;
  patch.getControlPointArray(net);
  KvGeExtents3d netBox;
  for (const P& p : net)
    netBox.include(p);
  KvGeExtents3d whole;
  patch.calcExtents(whole, KvGeUvBox{KvGeParamInterval(), KvGeParamInterval()});
  EXPECT_EQ(whole.minPoint, netBox.minPoint);
  EXPECT_EQ(whole.maxPoint, netBox.maxPoint);

  const KvGeMatrix3d frame = KvGeMatrix3d::translationMatrix(V(3, -1, 2)) *
                             KvGeMatrix3d::rotationMatrix(0.7, V(1, 1, 0).unitCopy());
  struct Case {
    bool rational;
    double u0, u1, v0, v1;
    const KvGeMatrix3d* matrix;
  };
  const Case cases[] = {
      {false, 1.2, 2.9, 0.4, 6.5, nullptr},  {false, 3.0, 3.5, 2.0, 2.25, &frame},
      {true, 0.2, 0.55, 0.3, 0.9, nullptr},  {true, 0.0, 1.0, 0.5, 0.5, &frame},
      {false, -3.0, 1.5, 6.0, 9.0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rational << " [" << c.u0 << ", " << c.u1 << "] x [" << c.v0
                                    << ", " << c.v1 << "]");
    const KvGeNurbSurface s = c.rational ? bicubic(true) : wavy();
    KvGeParamInterval u, v;
    s.getEnvelope(u, v);
    KvGeExtents3d box, full;
    s.calcExtents(box, KvGeUvBox{KvGeParamInterval(c.u0, c.u1), KvGeParamInterval(c.v0, c.v1)},
                  c.matrix);
    s.calcExtents(full, KvGeUvBox{u, v}, c.matrix);
    const double u0 = std::max(c.u0, u.lowerBound), u1 = std::min(c.u1, u.upperBound);
    const double v0 = std::max(c.v0, v.lowerBound), v1 = std::min(c.v1, v.upperBound);
    EXPECT_TRUE(holds(box, sampledBox(s, u0, u1, v0, v1, c.matrix)));
    EXPECT_TRUE(holds(full, box));
    // The region's own net: smaller than the whole surface's.
    EXPECT_LT((box.maxPoint - box.minPoint).length(), (full.maxPoint - full.minPoint).length());
  }
}

}  // namespace

}  // namespace kvgenurbsurfaceedittest
