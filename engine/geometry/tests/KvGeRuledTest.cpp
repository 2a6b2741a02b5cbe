#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeExtents3d.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNotImplemented.h"
#include "KvGePlane.h"
#include "KvGeRuled.h"
#include "KvGeScale3d.h"
#include "KvGeSurfaceImpl.h"
#include "KvGeUvBox.h"
#include "KvGeCurveTestSupport.h"

namespace kvgeruledtest {

namespace {

using kvgecurvetest::errorRaisedBy;
using kvgecurvetest::expectNear;
using P = KvGePoint3d;
using V = KvGeVector3d;
constexpr double kPi = std::numbers::pi;

struct ImplPeek : KvGeEntity3d {
  static const KvGeSurfaceImpl& of(const KvGeEntity3d& e) {
    return *static_cast<const KvGeSurfaceImpl*>(implOf(e));
  }
};

// Between a quarter arc of radius 2 at z = 0 and a segment at z = 3.
KvGeRuled arcToSegment() {
  const KvGeCircArc3d arc(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 2.0, 0.0, kPi / 2);
  const KvGeLineSeg3d segment(P(1, 0, 3), P(0, 1, 3));
  return KvGeRuled(arc, segment);
}

TEST(KvGeRuled, PointsAndDerivativesFollowTheSides) {
  const KvGeRuled s = arcToSegment();
  const double h = 1e-5;
  for (double u : {0.1, 0.5, 0.9})
    for (double v : {0.2, 0.7}) {
      const P expected =
          P() + V(2 * std::cos(u * kPi / 2), 2 * std::sin(u * kPi / 2), 0) * (1 - v) +
          V(1 - u, u, 3) * v;
      expectNear(s.evalPoint(KvGePoint2d(u, v)), expected, 1e-12);
      std::vector<V> m(9), up(9), um(9), vp(9), vm(9);
      const auto& impl = ImplPeek::of(s);
      impl.evaluate(KvGePoint2d(u, v), 2, m.data(), nullptr);
      impl.evaluate(KvGePoint2d(u + h, v), 2, up.data(), nullptr);
      impl.evaluate(KvGePoint2d(u - h, v), 2, um.data(), nullptr);
      impl.evaluate(KvGePoint2d(u, v + h), 2, vp.data(), nullptr);
      impl.evaluate(KvGePoint2d(u, v - h), 2, vm.data(), nullptr);
      EXPECT_LT((m[3] - (up[0] - um[0]) * (0.5 / h)).length(), 1e-8);  // Su
      EXPECT_LT((m[1] - (vp[0] - vm[0]) * (0.5 / h)).length(), 1e-8);  // Sv
      EXPECT_LT((m[6] - (up[3] - um[3]) * (0.5 / h)).length(), 1e-6);  // Suu
      EXPECT_LT((m[4] - (vp[3] - vm[3]) * (0.5 / h)).length(), 1e-6);  // Suv
      EXPECT_EQ(m[2].length(), 0.0);                                    // Svv
      const KvGePoint2d back = s.paramOf(expected);
      EXPECT_NEAR(back.x, u, 1e-7);
      EXPECT_NEAR(back.y, v, 1e-7);
    }
}

TEST(KvGeRuled, SegmentToAPointHasALimitNormalAtThePoint) {
  const KvGeLineSeg3d segment(P(0, 0, 0), P(2, 0, 0));
  KvGeRuled s;
  s.set(segment, P(1, 0, 2));
  KvArray<V> d;
  V normal, inner;
  for (double u : {0.0, 0.4, 1.0}) expectNear(s.evalPoint(KvGePoint2d(u, 1.0)), P(1, 0, 2));
  (void)s.evalPoint(KvGePoint2d(0.3, 1.0), 1, d, normal);
  (void)s.evalPoint(KvGePoint2d(0.3, 0.5), 1, d, inner);
  EXPECT_NEAR(normal.length(), 1.0, 1e-12);
  expectNear(normal, inner, 1e-12);
  // Order 0 still lists Su and Sv; order 2 is not implemented and names the method.
  (void)s.evalPoint(KvGePoint2d(0.3, 0.5), 0, d, normal);
  EXPECT_EQ(d.length(), 2);
  try {
    (void)s.evalPoint(KvGePoint2d(0.3, 0.5), 2, d, normal);
    ADD_FAILURE() << "expected the not-implemented error";
  } catch (const KvError_GeNotImplemted& e) {
    EXPECT_NE(e.description().indexOf(u"KvGeRuledImpl::evalPoint"), -1);
  }
  const KvGeCurve3d* curve = nullptr;
  EXPECT_EQ(s.getCurve(0, curve), eOk);
  EXPECT_NE(curve, nullptr);
  EXPECT_EQ(s.getCurve(1, curve), eOk);
  EXPECT_EQ(curve, nullptr);
  EXPECT_EQ(s.getCurve(2, curve), eInvalidIndex);
  KvGePoint3d point;
  EXPECT_EQ(s.getPoint(1, point), eOk);
  EXPECT_EQ(point, P(1, 0, 2));
  EXPECT_EQ(s.getPoint(-1, point), eInvalidIndex);
  // The closest point comes from the NURBS form and beats a dense grid.
  const P q(1.3, 1.0, 0.8);
  const P found = s.closestPointTo(q);
  double best = 1e300;
  for (int i = 0; i <= 200; ++i)
    for (int j = 0; j <= 200; ++j)
      best = std::min(best, s.evalPoint(KvGePoint2d(i / 200.0, j / 200.0)).distanceTo(q));
  EXPECT_LE(found.distanceTo(q), best + 1e-9);
}

TEST(KvGeRuled, SidesThatMeetUseTheTangentsNormal) {
  const KvGeLineSeg3d a(P(0, 0, 0), P(1, 0, 0));
  const KvGeLineSeg3d b(P(0, 0, 0), P(0, 1, 0));
  const KvGeRuled s(a, b);
  KvArray<V> d;
  V normal;
  (void)s.evalPoint(KvGePoint2d(0.0, 0.5), 1, d, normal);
  expectNear(d[1], V(0, 0, 1), 1e-12);
}

TEST(KvGeRuled, ClosedTestsTransformsAndMissingSides) {
  const KvGeCircArc3d circle(P(0, 0, 0), V(0, 0, 1), 1.0);
  const KvGeCircArc3d upper(P(0, 0, 1), V(0, 0, 1), 2.0);
  const KvGeLineSeg3d open(P(0, 0, 0), P(1, 0, 0));
  EXPECT_TRUE(KvGeRuled(circle, upper).isClosedInU());
  EXPECT_FALSE(KvGeRuled(circle, open).isClosedInU());
  KvGeRuled cone;
  cone.set(circle, P(0, 0, 3));
  EXPECT_TRUE(cone.isClosedInU());
  EXPECT_FALSE(cone.isClosedInV());

  KvGeRuled s = arcToSegment();
  const KvGeRuled original = arcToSegment();
  KvGeMatrix3d stretch;
  stretch.makeScale3d(KvGeScale3d(1, 2, 3));
  s.transformBy(stretch);
  EXPECT_TRUE(s.isEqualTo(original));
  KvGeMatrix3d mirror;
  mirror.makeMirror(KvGePlane(P(0, 0, 0), V(1, 0, 0)));
  s.transformBy(mirror);
  EXPECT_TRUE(s.isNormalFlipped());
  P image = original.evalPoint(KvGePoint2d(0.3, 0.6));
  image.applyMatrix(mirror);
  expectNear(s.evalPoint(KvGePoint2d(0.3, 0.6)), image, 1e-12);

  // Without a side there is nothing to evaluate and no NURBS form to search on.
  const KvGeRuled empty;
  EXPECT_EQ(errorRaisedBy([&] { (void)empty.evalPoint(KvGePoint2d(0.5, 0.5)); }), eNotImplementedYet);
  EXPECT_EQ(errorRaisedBy([&] { (void)empty.paramOf(P(1, 2, 3)); }), eNotInitializedYet);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(errorRaisedBy([&] { (void)original.evalPoint(KvGePoint2d(nan, 0.5)); }), eInvalidInput);
}

TEST(KvGeRuled, IsoCurvesRunAlongTheSurface) {
  const KvGeRuled s = arcToSegment();
  for (bool isU : {true, false}) {
    std::unique_ptr<KvGeCurve3d> curve(s.makeIsoCurve(isU, 0.4, KvGeParamInterval(0.0, 1.0)));
    ASSERT_TRUE(curve);
    for (double t : {0.0, 0.5, 1.0}) {
      const P on = s.evalPoint(isU ? KvGePoint2d(0.4, t) : KvGePoint2d(t, 0.4));
      EXPECT_LT(curve->closestPointTo(on).distanceTo(on), 1e-7);
    }
  }
}


// The k-th derivative of (r cos t, r sin t, z), for the oracle below.
V ruledCircleDerivative(double r, double t, int k, double z) {
  const double c[4] = {std::cos(t), -std::sin(t), -std::cos(t), std::sin(t)};
  const double sn[4] = {std::sin(t), std::cos(t), -std::sin(t), -std::cos(t)};
  return V(r * c[k % 4], r * sn[k % 4], k == 0 ? z : 0.0);
}

TEST(KvGeRuled, EveryUOrderOfEvaluateComesFromTheSides) {
  // Full circles of radius 1 at z = 0 and 3 at z = 2: u = 1 is a whole turn, so the k-th
  // u-derivative of a side is (2 pi)^k times the circle's.
  const KvGeCircArc3d lower(P(0, 0, 0), V(0, 0, 1), 1.0);
  const KvGeCircArc3d upper(P(0, 0, 2), V(0, 0, 1), 3.0);
  const KvGeRuled s(lower, upper);
  const auto& impl = ImplPeek::of(s);
  for (int order : {3, 4, 5, 7})
    for (double u : {0.13, 0.61})
      for (double v : {0.0, 0.35, 1.0}) {
        const int w = order + 1;
        std::vector<V> m(size_t(w * w), V(9, 9, 9));
        impl.evaluate(KvGePoint2d(u, v), order, m.data(), nullptr);
        const double t = 2 * kPi * u;
        for (int i = 0; i <= order; ++i) {
          const double scale = std::pow(2 * kPi, i);
          const V d1 = ruledCircleDerivative(1.0, t, i, 0.0) * scale;
          const V d2 = ruledCircleDerivative(3.0, t, i, 2.0) * scale;
          const double tol = 1e-9 * (1.0 + scale);
          EXPECT_LT((m[size_t(i * w)] - (d1 * (1 - v) + d2 * v)).length(), tol)
              << "order " << order << " entry (" << i << ", 0)";
          if (i + 1 <= order)
            EXPECT_LT((m[size_t(i * w + 1)] - (d2 - d1)).length(), tol)
                << "order " << order << " entry (" << i << ", 1)";
          for (int j = 2; i + j <= order; ++j) EXPECT_EQ(m[size_t(i * w + j)].length(), 0.0);
        }
      }
}

TEST(KvGeRuled, EqualityComparesEachEndOfTheEnvelope) {
  struct Case {
    KvGeParamInterval a, b;
    bool equal;
  };
  const auto below = [](double lo) {
    KvGeParamInterval r;
    r.boundedBelow = true;
    r.lowerBound = lo;
    return r;
  };
  const auto above = [](double hi) {
    KvGeParamInterval r;
    r.boundedAbove = true;
    r.upperBound = hi;
    return r;
  };
  const Case cases[] = {
      {below(0.0), below(0.0), true},
      {below(0.0), below(0.5), false},
      {above(1.0), above(2.0), false},
      {below(0.0), above(0.0), false},
      {below(0.0), KvGeParamInterval(), false},
      {KvGeParamInterval(), KvGeParamInterval(), true},
      {KvGeParamInterval(0.0, 1.0), KvGeParamInterval(0.0, 1.0 + 1e-13), true},
      {KvGeParamInterval(0.0, 1.0), KvGeParamInterval(0.0, 1.5), false},
  };
  for (const Case& c : cases) {
    KvGeRuled a = arcToSegment(), b = arcToSegment();
    a.setEnvelope(c.a, KvGeParamInterval(0.0, 1.0));
    b.setEnvelope(c.b, KvGeParamInterval(0.0, 1.0));
    EXPECT_EQ(a.isEqualTo(b), c.equal) << c.a.lowerBound << " " << c.b.lowerBound;
    a.setEnvelope(KvGeParamInterval(0.0, 1.0), c.a);
    b.setEnvelope(KvGeParamInterval(0.0, 1.0), c.b);
    EXPECT_EQ(a.isEqualTo(b), c.equal) << "in v";
  }
}

TEST(KvGeRuled, SearchesReachAnEnvelopePastTheSides) {
  // The envelope runs to u = 2, past both sides' intervals: the searched form must keep the
  // surface's own parameters there.
  KvGeRuled s = arcToSegment();
  s.setEnvelope(KvGeParamInterval(0.0, 2.0), KvGeParamInterval(0.0, 1.0));
  for (const KvGePoint2d uv : {KvGePoint2d(1.5, 0.4), KvGePoint2d(0.3, 0.6), KvGePoint2d(1.9, 0.1)}) {
    const P on = s.evalPoint(uv);
    const KvGePoint2d back = s.paramOf(on);
    EXPECT_NEAR(back.x, uv.x, 1e-6) << uv.x;
    EXPECT_NEAR(back.y, uv.y, 1e-6) << uv.x;
    EXPECT_LT(s.closestPointTo(on).distanceTo(on), 1e-6);
  }
}

TEST(KvGeRuled, ExtentsOfABoxPastTheSidesStayWithinTheEnvelope) {
  // Segment sides end at u = 1 with the envelope; a box reaching on to u = 2 has no surface
  // there, so the extents are those of the envelope's part of the box.
  KvGeRuled s(KvGeLineSeg3d(P(0, 0, 0), P(1, 0, 0)), KvGeLineSeg3d(P(0, 1, 0), P(1, 1, 0)));
  const struct {
    KvGeParamInterval u;
    double maxX;
  } cases[] = {
      {KvGeParamInterval(0.0, 2.0), 1.0},   // past both sides: clipped to the envelope
      {KvGeParamInterval(0.0, 0.5), 0.5},   // within the sides: the sides' own extents
  };
  for (const auto& c : cases) {
    KvGeExtents3d extents;
    s.calcExtents(extents, KvGeUvBox{c.u, KvGeParamInterval(0.0, 1.0)}, nullptr);
    EXPECT_NEAR(extents.maxPoint.x, c.maxX, 1e-6) << c.u.upperBound;
    EXPECT_NEAR(extents.minPoint.x, 0.0, 1e-6) << c.u.upperBound;
    EXPECT_NEAR(extents.minPoint.y, 0.0, 1e-6) << c.u.upperBound;
    EXPECT_NEAR(extents.maxPoint.y, 1.0, 1e-6) << c.u.upperBound;
  }
}

}  // namespace

}  // namespace kvgeruledtest
