#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurveDeviation.h"
#include "KvGeLine3d.h"
#include "KvGeLine2d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeSurface.h"
#include "KvGeSurfaceImpl.h"
#include "KvGeTolerance.h"
#include "KvTestSupport.h"

namespace kvgecurvedeviationtest {

namespace {

using P = KvGePoint3d;

// The plane z = h with u = x and v = y: projections and distances are plain to check.
class FlatImpl : public KvGeSurfaceImpl {
 public:
  explicit FlatImpl(double h) : h_(h) {}
  KvGeEntity3dImpl* copy() const override { return new FlatImpl(*this); }
  using KvGeSurfaceImpl::paramOf;
  KvGePoint2d paramOf(const KvGeSurface&, const KvGePoint3d& p,
                      const KvGeTolerance&) const override {
    return KvGePoint2d(p.x, p.y);
  }
  void evaluate(const KvGePoint2d& uv, int32_t order, KvGeVector3d* results,
                KvGeVector3d*) const override {
    for (int32_t i = 0; i < (order + 1) * (order + 1); ++i)
      results[i] = KvGeVector3d();
    results[0] = KvGeVector3d(uv.x, uv.y, h_);
    if (order >= 1) {
      results[order + 1] = KvGeVector3d(1, 0, 0);  // Su
      results[1] = KvGeVector3d(0, 1, 0);          // Sv
    }
  }

 private:
  double h_;
};

class Flat : public KvGeSurface {
 public:
  explicit Flat(double h) : KvGeSurface(new FlatImpl(h)) {}
};

KvArray<P> points(std::initializer_list<P> list) {
  KvArray<P> a;
  for (const P& p : list)
    a.append(p);
  return a;
}

KvArray<double> doubles(std::initializer_list<double> list) {
  KvArray<double> a;
  for (double d : list)
    a.append(d);
  return a;
}

// The polyline through the points, parameter i at the i-th point.
KvGeNurbCurve3d polyline(std::initializer_list<P> list) {
  KvArray<double> knots;
  knots.append(0);
  for (size_t i = 0; i < list.size(); ++i)
    knots.append(double(i));
  knots.append(double(list.size() - 1));
  return KvGeNurbCurve3d(1, KvGeKnotSequence(knots, 1e-9), points(list), KvArray<double>());
}

// The quarter of the unit circle about the origin from (1, 0, 0) to (0, 1, 0), turned by the
// given axis mapping.
KvGeNurbCurve3d quarterCircle(const P& start, const P& corner, const P& end) {
  return KvGeNurbCurve3d(2, KvGeKnotSequence(doubles({0, 0, 0, 1, 1, 1}), 1e-9),
                         points({start, corner, end}), doubles({1, std::sqrt(0.5), 1}));
}

KvGeParamInterval intervalOf(const KvGeCurve3d& c) {
  KvGeParamInterval i;
  c.getInterval(i);
  return i;
}

void expectNear(const P& a, const P& b, double tol = 1e-9) {
  EXPECT_LT(a.distanceTo(b), tol) << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x
                                  << ", " << b.y << ", " << b.z << ")";
}

TEST(KvGeCurveDeviation, CurveToSurface) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<KvGeCurve3d>()> curve;
    double height;
    double deviation;
    P onCurve, onSurface;
  } cases[] = {
      // On the surface: 0, with the first sample as the reported pair.
      {"on the plane", [] { return std::make_unique<KvGeLineSeg3d>(P(0, 0, 0), P(4, 0, 0)); }, 0, 0,
       P(0, 0, 0), P(0, 0, 0)},
      {"rising segment", [] { return std::make_unique<KvGeLineSeg3d>(P(0, 0, 1), P(2, 0, 3)); }, 0,
       3, P(2, 0, 3), P(2, 0, 0)},
      {"arc standing on the plane",
       [] {
         return std::make_unique<KvGeNurbCurve3d>(
             quarterCircle(P(1, 0, 0), P(1, 0, 1), P(0, 0, 1)));
       },
       0, 1, P(0, 0, 1), P(0, 0, 0)},
      {"arc under a raised plane",
       [] {
         return std::make_unique<KvGeNurbCurve3d>(
             quarterCircle(P(1, 0, 0), P(1, 0, 1), P(0, 0, 1)));
       },
       2, 2, P(1, 0, 0), P(1, 0, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<KvGeCurve3d> curve = c.curve();
    P onCurve(9, 9, 9), onSurface(9, 9, 9);
    EXPECT_NEAR(kvgeCurveSurfaceDeviation(*curve, Flat(c.height), onCurve, onSurface), c.deviation,
                1e-9);
    expectNear(onCurve, c.onCurve);
    expectNear(onSurface, c.onSurface);
  }
}

TEST(KvGeCurveDeviation, ParameterCurveToCurve) {
  // The parameter line runs from (0, 0) to (4, 1) on z = 0; the 3D curve is the x axis from 0
  // to 4: the points of the surface stray from it by their v, most at the end.
  const KvGeLineSeg3d axis(P(0, 0, 0), P(4, 0, 0));
  const KvGeLineSeg2d uvLine(KvGePoint2d(0, 0), KvGePoint2d(4, 1));
  P onCurve, onSurface;
  EXPECT_NEAR(kvgeParamCurveDeviation(axis, uvLine, Flat(0), onCurve, onSurface,
                                      kvgeDefaultTolerance, nullptr),
              1.0, 1e-9);
  expectNear(onCurve, P(4, 0, 0));
  expectNear(onSurface, P(4, 1, 0));
  // Over half the parameter line the largest stray is half as large.
  const KvGeParamInterval half(0.0, 0.5);
  EXPECT_NEAR(kvgeParamCurveDeviation(axis, uvLine, Flat(0), onCurve, onSurface,
                                      kvgeDefaultTolerance, &half),
              0.5, 1e-9);
  expectNear(onSurface, P(2, 0.5, 0));
  // An unbounded parameter line has nothing to measure: refused, not a deviation of 0.
  const KvGeLine2d uvInfinite(KvGePoint2d(0, 0), KvGeVector2d(4, 1));
  EXPECT_EQ(errorRaisedBy([&] {
              kvgeParamCurveDeviation(axis, uvInfinite, Flat(0), onCurve, onSurface,
                                      kvgeDefaultTolerance, nullptr);
            }),
            eInvalidInput);
}

TEST(KvGeCurveIntersection, RobustIntersectionOfTwoCurves) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<KvGeCurve3d>()> a, b;
    bool skipEnds, firstOnly;
    std::vector<P> expected;
  } cases[] = {
      {"crossing segments",
       [] { return std::make_unique<KvGeLineSeg3d>(P(0, 0, 0), P(2, 2, 0)); },
       [] { return std::make_unique<KvGeLineSeg3d>(P(0, 2, 0), P(2, 0, 0)); },
       false,
       false,
       {P(1, 1, 0)}},
      {"shared end kept",
       [] { return std::make_unique<KvGeLineSeg3d>(P(0, 0, 0), P(1, 0, 0)); },
       [] { return std::make_unique<KvGeLineSeg3d>(P(1, 0, 0), P(1, 1, 0)); },
       false,
       false,
       {P(1, 0, 0)}},
      {"shared end skipped",
       [] { return std::make_unique<KvGeLineSeg3d>(P(0, 0, 0), P(1, 0, 0)); },
       [] { return std::make_unique<KvGeLineSeg3d>(P(1, 0, 0), P(1, 1, 0)); },
       true,
       false,
       {}},
      {"overlap gives its middle",
       [] { return std::make_unique<KvGeLineSeg3d>(P(0, 0, 0), P(2, 0, 0)); },
       [] { return std::make_unique<KvGeLineSeg3d>(P(1, 0, 0), P(3, 0, 0)); },
       false,
       false,
       {P(1.5, 0, 0)}},
      {"apart",
       [] { return std::make_unique<KvGeLineSeg3d>(P(0, 0, 0), P(1, 0, 0)); },
       [] { return std::make_unique<KvGeLineSeg3d>(P(0, 1, 0), P(1, 1, 0)); },
       false,
       false,
       {}},
      {"skew in space",
       [] { return std::make_unique<KvGeLineSeg3d>(P(0, 0, 0), P(2, 0, 0)); },
       [] { return std::make_unique<KvGeLineSeg3d>(P(1, -1, 1), P(1, 1, 1)); },
       false,
       false,
       {}},
      {"arc and diagonal",
       [] {
         return std::make_unique<KvGeNurbCurve3d>(
             quarterCircle(P(1, 0, 0), P(1, 1, 0), P(0, 1, 0)));
       },
       [] { return std::make_unique<KvGeLineSeg3d>(P(0, 0, 0), P(1, 1, 0)); },
       false,
       false,
       {P(std::sqrt(0.5), std::sqrt(0.5), 0)}},
      {"zigzag crosses twice",
       [] {
         return std::make_unique<KvGeNurbCurve3d>(polyline({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}));
       },
       [] { return std::make_unique<KvGeLineSeg3d>(P(-1, 0.5, 0), P(3, 0.5, 0)); },
       false,
       false,
       {P(0.5, 0.5, 0), P(1.5, 0.5, 0)}},
      {"first only",
       [] {
         return std::make_unique<KvGeNurbCurve3d>(polyline({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}));
       },
       [] { return std::make_unique<KvGeLineSeg3d>(P(-1, 0.5, 0), P(3, 0.5, 0)); },
       false,
       true,
       {P(0.5, 0.5, 0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto a = c.a();
    const auto b = c.b();
    KvArray<P> found;
    found.append(P(7, 7, 7));  // cleared first
    EXPECT_EQ(kvgeIntersectCurvesRobust(*a, intervalOf(*a), *b, intervalOf(*b),
                                        kvgeDefaultTolerance, found, c.skipEnds, c.firstOnly),
              !c.expected.empty());
    ASSERT_EQ(size_t(found.length()), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i)
      expectNear(found[int32_t(i)], c.expected[i]);
  }
}

// x(t) of the symmetric loop below by de Casteljau; its root in (0, 0.5) is where the loop
// closes, found by bisection independently of the finder.
double loopX(double t) {
  const double x[] = {-1, 3, -3, 1};
  double q[4] = {x[0], x[1], x[2], x[3]};
  for (int r = 1; r < 4; ++r)
    for (int i = 0; i < 4 - r; ++i)
      q[i] = q[i] + t * (q[i + 1] - q[i]);
  return q[0];
}

TEST(KvGeCurveIntersection, SelfIntersections) {
  double lo = 0.0, hi = 0.5;
  for (int i = 0; i < 100; ++i)
    (loopX(0.5 * (lo + hi)) < 0 ? lo : hi) = 0.5 * (lo + hi);
  const double loopT = 0.5 * (lo + hi);
  const KvGeNurbCurve3d loop(3, KvGeKnotSequence(doubles({0, 0, 0, 0, 1, 1, 1, 1}), 1e-9),
                             points({{-1, 0, 0}, {3, 2, 0}, {-3, 2, 0}, {1, 0, 0}}),
                             KvArray<double>());
  struct Case {
    const char* name;
    std::function<std::unique_ptr<KvGeCurve3d>()> curve;
    bool firstOnly;
    std::vector<std::pair<double, double>> params;
  } cases[] = {
      {"bow tie",
       [] {
         return std::make_unique<KvGeNurbCurve3d>(
             polyline({{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}}));
       },
       false,
       {{0.5, 2.5}}},
      {"cubic loop",
       [&] { return std::make_unique<KvGeNurbCurve3d>(loop); },
       false,
       {{loopT, 1 - loopT}}},
      {"two crossings",
       [] {
         return std::make_unique<KvGeNurbCurve3d>(polyline({{0, 0, 0},
                                                            {2, 2, 0},
                                                            {2, 0, 0},
                                                            {0, 2, 0},
                                                            {0, 4, 0},
                                                            {2, 6, 0},
                                                            {2, 4, 0},
                                                            {0, 6, 0}}));
       },
       false,
       {{0.5, 2.5}, {4.5, 6.5}}},
      {"two crossings, first only",
       [] {
         return std::make_unique<KvGeNurbCurve3d>(polyline({{0, 0, 0},
                                                            {2, 2, 0},
                                                            {2, 0, 0},
                                                            {0, 2, 0},
                                                            {0, 4, 0},
                                                            {2, 6, 0},
                                                            {2, 4, 0},
                                                            {0, 6, 0}}));
       },
       true,
       {{0.5, 2.5}}},
      // The ends of a closed curve meeting do not count.
      {"closed square",
       [] {
         return std::make_unique<KvGeNurbCurve3d>(
             polyline({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}}));
       },
       false,
       {}},
      {"straight",
       [] { return std::make_unique<KvGeLineSeg3d>(P(0, 0, 0), P(1, 1, 1)); },
       false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto curve = c.curve();
    KvArray<KvGeSelfIntersection> found;
    EXPECT_EQ(kvgeCurveSelfIntersectionsOf(*curve, intervalOf(*curve), kvgeDefaultTolerance, found,
                                           false, c.firstOnly),
              !c.params.empty());
    ASSERT_EQ(size_t(found.length()), c.params.size());
    for (size_t i = 0; i < c.params.size(); ++i) {
      const KvGeSelfIntersection& r = found[int32_t(i)];
      EXPECT_NEAR(r.param1, c.params[i].first, 1e-9);
      EXPECT_NEAR(r.param2, c.params[i].second, 1e-9);
      expectNear(r.point, curve->evalPoint(c.params[i].first));
      expectNear(curve->evalPoint(r.param1), curve->evalPoint(r.param2));
    }
  }
  // A chain of one curve is that curve; the answer stops at the first crossing on request.
  KvArray<const KvGeCurve3d*> chain;
  chain.append(&loop);
  KvArray<KvGeSelfIntersection> found;
  EXPECT_TRUE(kvgeCurveChainSelfIntersections(chain, found, kvgeDefaultTolerance));
  EXPECT_EQ(found.length(), 1);
  EXPECT_TRUE(kvgeCurveChainSelfIntersects(chain, kvgeDefaultTolerance));
  EXPECT_FALSE(kvgeCurveChainSelfIntersects(KvArray<const KvGeCurve3d*>(), kvgeDefaultTolerance));
}

// An unbounded curve cannot be sampled end to end: not handled, rather than a deviation of 0.
TEST(KvGeCurveDeviation, UnboundedCurveToSurfaceIsNotImplemented) {
  const KvGeLine3d line(P(0, 0, 5), KvGeVector3d(1, 0, 0));
  P onCurve, onSurface;
  try {
    kvgeCurveSurfaceDeviation(line, Flat(0), onCurve, onSurface);
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotImplementedYet);
  }
}

TEST(KvGeCurveIntersection, ChainsAreJoinedIntoOneCurveBeforeTheSearch) {
  struct Case {
    const char* name;
    std::vector<P> vertices;  // the chain runs through them, one segment each
    std::vector<P> crossings;
  };
  const std::vector<Case> cases = {
      {"corner", {P(0, 0, 0), P(1, 0, 0), P(1, 1, 0)}, {}},
      {"bow tie", {P(0, 0, 0), P(2, 2, 0), P(2, 0, 0), P(0, 2, 0)}, {P(1, 1, 0)}},
      {"hook across its first side",
       {P(0, 0, 0), P(4, 0, 0), P(4, 4, 0), P(1, 4, 0), P(1, -1, 0)},
       {P(1, 0, 0)}},
  };
  for (const Case& c : cases) {
    std::vector<std::unique_ptr<KvGeLineSeg3d>> segments;
    KvArray<const KvGeCurve3d*> chain;
    for (size_t i = 1; i < c.vertices.size(); ++i) {
      segments.push_back(std::make_unique<KvGeLineSeg3d>(c.vertices[i - 1], c.vertices[i]));
      chain.append(segments.back().get());
    }
    // The joined curve runs through every vertex, in order, from the first to the last.
    KvGeCurve3d* joined = nullptr;
    bool closedMet = true;
    ASSERT_TRUE(kvgeJoinCurveChain(chain.data(), chain.length(), joined, kvgeDefaultTolerance,
                                   closedMet, 0))
        << c.name;
    const std::unique_ptr<KvGeCurve3d> owner(joined);
    ASSERT_NE(owner, nullptr) << c.name;
    EXPECT_FALSE(closedMet) << c.name;
    KvGeParamInterval range;
    owner->getInterval(range);
    expectNear(owner->evalPoint(range.lowerBound), c.vertices.front());
    expectNear(owner->evalPoint(range.upperBound), c.vertices.back());
    double last = range.lowerBound - 1.0;
    for (const P& v : c.vertices) {
      double t = 0.0;
      EXPECT_LT(v.distanceTo(owner->closestPointTo(v, t, nullptr)), 1e-9) << c.name;
      EXPECT_GT(t, last) << c.name;
      last = t;
    }
    KvArray<KvGeSelfIntersection> found;
    EXPECT_EQ(kvgeCurveChainSelfIntersections(chain, found, kvgeDefaultTolerance),
              !c.crossings.empty())
        << c.name;
    ASSERT_EQ(size_t(found.length()), c.crossings.size()) << c.name;
    for (size_t i = 0; i < c.crossings.size(); ++i) {
      expectNear(found[int32_t(i)].point, c.crossings[i]);
      EXPECT_GT(std::fabs(found[int32_t(i)].param2 - found[int32_t(i)].param1), 1e-6) << c.name;
    }
    EXPECT_EQ(kvgeCurveChainSelfIntersects(chain, kvgeDefaultTolerance), !c.crossings.empty())
        << c.name;
  }
}

// Two half circles that each compute their own centre and ends, as a polyline's bulges far from
// the origin do, run over their joints a little way twice; within the point tolerance that is no
// crossing. A bow tie of 1e-5 there still crosses itself.
TEST(KvGeCurveIntersection, AJointRunOverTwiceWithinTheToleranceIsNoCrossing) {
  const P far(2169103.8257272171, 1509949.4137197583, 0);
  KvGeTolerance tol;
  tol.equalPoint = 3e-8;
  tol.equalVector = 1e-6;
  struct Case {
    const char* name;
    P at;
    bool round;
    bool crosses;
  } cases[] = {
      {"half circles at the origin", P(0, 0, 0), true, false},
      {"half circles far out", far, true, false},
      {"bow tie far out", far, false, true},
  };
  for (const Case& c : cases) {
    std::vector<std::unique_ptr<KvGeCurve3d>> pieces;
    if (c.round) {
      P other = c.at;
      for (int32_t k = 0; k < 3; ++k) {
        other.x = std::nextafter(other.x, 1e300);
        other.y = std::nextafter(other.y, 1e300);
      }
      const KvGeVector3d z(0, 0, 1), x(1, 0, 0);
      pieces.push_back(std::make_unique<KvGeCircArc3d>(c.at, z, x, 0.0045, 0.0, M_PI));
      // The second overruns both joints by 2e-7 radians, 9e-10 along the circle.
      pieces.push_back(
          std::make_unique<KvGeCircArc3d>(other, z, x, 0.0045, M_PI - 2e-7, 2 * M_PI + 2e-7));
    } else {
      const double d = 1e-5;
      const P corners[] = {c.at, c.at + KvGeVector3d(d, d, 0), c.at + KvGeVector3d(d, 0, 0),
                           c.at + KvGeVector3d(0, d, 0)};
      for (int32_t i = 0; i < 4; ++i)
        pieces.push_back(std::make_unique<KvGeLineSeg3d>(corners[i], corners[(i + 1) % 4]));
    }
    KvArray<const KvGeCurve3d*> chain;
    for (const auto& piece : pieces)
      chain.append(piece.get());
    EXPECT_EQ(kvgeCurveChainSelfIntersects(chain, tol), c.crosses) << c.name;
  }
}

TEST(KvGeCurveIntersection, AChainWithAClosedPieceIsNotJoined) {
  const KvGeCircArc3d circle(P(0, 0, 0), KvGeVector3d(0, 0, 1), 1.0);
  const KvGeLineSeg3d tail(P(1, 0, 0), P(3, 0, 0));
  const KvGeCurve3d* chain[] = {&tail, &circle};
  // The output starts pointing somewhere, so that clearing it shows.
  KvGeCurve3d* joined = const_cast<KvGeLineSeg3d*>(&tail);
  bool closedMet = false;
  EXPECT_FALSE(kvgeJoinCurveChain(chain, 2, joined, kvgeDefaultTolerance, closedMet, 0));
  EXPECT_EQ(joined, nullptr);
  EXPECT_TRUE(closedMet);
  // No curves: nothing joined, nothing met.
  closedMet = true;
  EXPECT_FALSE(kvgeJoinCurveChain(chain, 0, joined, kvgeDefaultTolerance, closedMet, 0));
  EXPECT_FALSE(closedMet);
}

}  // namespace

}  // namespace kvgecurvedeviationtest
