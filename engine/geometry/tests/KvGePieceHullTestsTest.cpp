#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "KvGeAllocator.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurvePiece.h"
#include "KvGeDirectionCone.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGePieceHullTests.h"
#include "KvGePlane.h"
#include "KvGeSurfacePiece.h"

namespace kvgepiecehullteststest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
constexpr double kPi = std::numbers::pi;
const KvGeTolerance kTol{1e-10, 1e-10};

KvGeVector3d unit(KvGeVector3d v) {
  v.normalizeGetLength(1e-300);
  return v;
}

// The smallest distance between two curve pieces by dense sampling of both: the oracle that
// knows nothing of hulls.
double sampledGap(const KvGeCurve3d& a, const KvGeRange& ra, const KvGeCurve3d& b,
                  const KvGeRange& rb, int32_t samples) {
  std::vector<P> pb;
  for (int32_t j = 0; j <= samples; ++j)
    pb.push_back(b.evalPoint(rb.lowerBound + (rb.upperBound - rb.lowerBound) * j / samples));
  double best = 1e300;
  for (int32_t i = 0; i <= samples; ++i) {
    const P p = a.evalPoint(ra.lowerBound + (ra.upperBound - ra.lowerBound) * i / samples);
    for (const P& q : pb) best = std::min(best, p.distanceTo(q));
  }
  return best;
}

// A clamped cubic through random control points near a centre.
KvGeNurbCurve3d randomCubic(std::mt19937& random, const P& centre, double size) {
  std::uniform_real_distribution<double> spread(-size, size);
  const double knots[] = {0, 0, 0, 0, 1, 2, 2, 2, 2};
  P points[5];
  for (P& p : points) p = centre + V(spread(random), spread(random), spread(random));
  return KvGeNurbCurve3d(3, 9, knots, 5, points, nullptr);
}

}  // namespace

TEST(KvGePieceHullTests, CurveHullsOfSegmentsArcsAndCubics) {
  const KvGeNurbCurve3d wave = [] {
    const double knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
    const P points[] = {P(0, 0, 0), P(1, 1, 0), P(2, -1, 0), P(3, 0, 0)};
    return KvGeNurbCurve3d(3, 8, knots, 4, points, nullptr);
  }();
  const KvGeNurbCurve3d waveAbove = [] {
    const double knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
    const P points[] = {P(0, 3, 0), P(1, 4, 0.5), P(2, 2, -0.5), P(3, 3, 0)};
    return KvGeNurbCurve3d(3, 8, knots, 4, points, nullptr);
  }();
  struct Case {
    const char* what;
    std::shared_ptr<KvGeCurve3d> a, b;
    KvGeRange ra, rb;
    bool separated;
  };
  const auto seg = [](P p, P q) { return std::make_shared<KvGeLineSeg3d>(p, q); };
  const auto arc = [](P c, double r) {
    return std::make_shared<KvGeCircArc3d>(c, V(0, 0, 1), V(1, 0, 0), r, 0.0, kPi);
  };
  const auto curve = [](const KvGeNurbCurve3d& c) { return std::make_shared<KvGeNurbCurve3d>(c); };
  const KvGeRange unitRange{0.0, 1.0}, half{0.0, kPi};
  const std::vector<Case> cases = {
      {"parallel, one apart", seg(P(0, 0, 0), P(1, 0, 0)), seg(P(0, 1, 0), P(1, 1, 0)),
       unitRange, unitRange, true},
      {"parallel, within tolerance", seg(P(0, 0, 0), P(1, 0, 0)),
       seg(P(0, 5e-11, 0), P(1, 5e-11, 0)), unitRange, unitRange, false},
      {"parallel, twice the tolerance", seg(P(0, 0, 0), P(1, 0, 0)),
       seg(P(0.5, 2e-10, 0), P(2, 2e-10, 0)), unitRange, unitRange, true},
      {"parallel off the plane", seg(P(0, 0, 5), P(1, 0, 5)), seg(P(0, 1, 5), P(1, 1, 5)),
       unitRange, unitRange, true},
      {"collinear with a gap", seg(P(0, 0, 0), P(1, 0, 0)), seg(P(2, 0, 0), P(3, 0, 0)),
       unitRange, unitRange, true},
      {"collinear, overlapping", seg(P(0, 0, 0), P(1, 0, 0)), seg(P(0.5, 0, 0), P(3, 0, 0)),
       unitRange, unitRange, false},
      {"crossing", seg(P(0, 0, 0), P(1, 1, 0)), seg(P(0, 1, 0), P(1, 0, 0)), unitRange,
       unitRange, false},
      {"plane segments beside each other", seg(P(0, 0, 0), P(1, 0, 0)),
       seg(P(2, -1, 0), P(2, 1, 0)), unitRange, unitRange, true},
      {"skew, one above the other", seg(P(-1, 0, 0), P(1, 0, 0)), seg(P(0, -1, 1), P(0, 1, 1)),
       unitRange, unitRange, true},
      {"crossing arcs", arc(P(0, 0, 0), 1.0), arc(P(1, 0, 0), 1.0), half, half, false},
      {"arcs apart", arc(P(0, 0, 0), 1.0), arc(P(5, 0, 0), 1.0), half, half, true},
      {"cubics apart", curve(wave), curve(waveAbove), unitRange, unitRange, true},
      {"cubic against a crossing segment", curve(wave), seg(P(1.5, -2, 0), P(1.5, 2, 0)),
       unitRange, unitRange, false},
  };
  for (const Case& c : cases) {
    KvGeStackAllocator arena;
    const KvGeCurvePiece a(*c.a, c.ra, &arena, false), b(*c.b, c.rb, &arena, false);
    EXPECT_EQ(kvgeCurveHullsSeparated(a, b, *c.a, *c.b, kTol, arena), c.separated) << c.what;
    EXPECT_EQ(kvgeCurveHullsSeparated(b, a, *c.b, *c.a, kTol, arena), c.separated) << c.what;
    if (c.separated) EXPECT_GT(sampledGap(*c.a, c.ra, *c.b, c.rb, 400), kTol.equalPoint) << c.what;
  }
}

TEST(KvGePieceHullTests, SeparatedCubicPiecesNeverCome) {
  // Random cubic pieces at random offsets: whenever the hulls are said to be apart, dense
  // sampling finds the curves apart, and at the far offsets most pairs are said to be apart.
  std::mt19937 random(44134);
  std::uniform_real_distribution<double> offset(0.0, 4.0), cut(0.0, 0.9);
  int separated = 0, farPairs = 0, farSeparated = 0;
  for (int trial = 0; trial < 150; ++trial) {
    const double d = offset(random);
    const KvGeNurbCurve3d a = randomCubic(random, P(0, 0, 0), 1.0);
    const KvGeNurbCurve3d b = randomCubic(random, P(d, d * 0.5, 0), 1.0);
    const double lo = cut(random);
    const KvGeRange ra{lo, lo + 1.0}, rb{0.2, 1.9};
    KvGeStackAllocator arena;
    const KvGeCurvePiece pa(a, ra, &arena, false), pb(b, rb, &arena, false);
    const bool apart = kvgeCurveHullsSeparated(pa, pb, a, b, kTol, arena);
    if (apart) {
      ++separated;
      EXPECT_GT(sampledGap(a, ra, b, rb, 300), kTol.equalPoint) << trial;
    }
    if (d > 3.5) {
      ++farPairs;
      farSeparated += apart;
    }
  }
  EXPECT_GT(separated, 20);
  EXPECT_GT(farSeparated * 2, farPairs);
}

TEST(KvGePieceHullTests, SurfaceNetsApartAndOverlapping) {
  const KvGePlane plane(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0));
  const KvGePlane above(P(0, 0, 1), V(1, 0, 0), V(0, 1, 0));
  const KvGePlane tilted(P(0, 0, -0.5), V(1, 0, 0), V(0, 0.6, 0.8));
  struct Case {
    const char* what;
    const KvGeSurface* a;
    KvGeRange au, av;
    const KvGeSurface* b;
    KvGeRange bu, bv;
    bool separated;
  };
  const Case cases[] = {
      {"side by side in u with a gap", &plane, {0, 1}, {0, 1}, &plane, {1.5, 2.5}, {0, 1}, true},
      {"side by side in v with a gap", &plane, {0, 1}, {0, 1}, &plane, {0, 1}, {1.2, 2}, true},
      {"overlapping", &plane, {0, 1}, {0, 1}, &plane, {0.5, 1.5}, {0.5, 1.5}, false},
      {"sharing an edge", &plane, {0, 1}, {0, 1}, &plane, {1, 2}, {0, 1}, false},
      {"parallel planes", &plane, {0, 1}, {0, 1}, &above, {0, 1}, {0, 1}, true},
      {"crossing planes", &plane, {0, 1}, {0, 1}, &tilted, {0, 1}, {0, 1.5}, false},
      {"tilted one beside", &plane, {0, 1}, {0, 1}, &tilted, {3, 4}, {0, 1.5}, true},
  };
  for (const Case& c : cases) {
    KvGeStackAllocator arena;
    const KvGeSurfacePiece a(*c.a, c.au, c.av, &arena, false);
    const KvGeSurfacePiece b(*c.b, c.bu, c.bv, &arena, false);
    EXPECT_EQ(kvgeSurfaceHullsSeparated(a, b, *c.a, *c.b, kTol, arena), c.separated) << c.what;
    EXPECT_EQ(kvgeSurfaceHullsSeparated(b, a, *c.b, *c.a, kTol, arena), c.separated) << c.what;
  }
  // A curve piece against a surface piece: apart along the net's normal or beside it, but not
  // where it touches or crosses the piece.
  struct CurveCase {
    const char* what;
    KvGePoint3d from, to;
    bool separated;
  };
  const CurveCase curveCases[] = {
      {"far off", P(100, 100, 100), P(101, 100, 100), true},
      {"above the piece, parallel to it", P(0.2, 0.2, 0.01), P(0.8, 0.7, 0.01), true},
      {"beside the piece in its plane", P(1.5, 0, 0), P(1.5, 1, 0), true},
      {"on the piece", P(0.2, 0.2, 0), P(0.8, 0.7, 0), false},
      {"through the piece", P(0.5, 0.5, -1), P(0.5, 0.5, 1), false},
      {"touching it within the tolerance", P(0.5, 0.5, 0.5 * kTol.equalPoint), P(0.5, 0.5, 1),
       false},
  };
  for (const CurveCase& c : curveCases) {
    KvGeStackAllocator arena;
    const KvGeLineSeg3d segment(c.from, c.to);
    const KvGeCurvePiece curvePiece(segment, {0, 1}, &arena, false);
    const KvGeSurfacePiece surfacePiece(plane, {0, 1}, {0, 1}, &arena, false);
    EXPECT_EQ(kvgeSurfaceCurveHullsSeparated(surfacePiece, curvePiece, segment, plane, kTol, arena),
              c.separated)
        << c.what;
  }
}

TEST(KvGePieceHullTests, TangentConesOfALineAnArcACircleAndACubic) {
  KvGeStackAllocator arena;
  KvGeDirectionCone cone;
  const KvGeLineSeg3d line(P(1, 1, 1), P(3, 1, 1));
  ASSERT_TRUE(KvGeCurvePiece(line, {0, 1}, &arena, false).getTangentCone(line, cone, arena, 1e-10));
  EXPECT_EQ(cone.cosine, 1.0);
  EXPECT_EQ(cone.sine, 0.0);
  EXPECT_NEAR((cone.axis - V(1, 0, 0)).length(), 0.0, 1e-15);

  // A quarter arc turns its tangent through 90 degrees: a cone of half-angle 45 degrees about the
  // middle tangent.
  const KvGeCircArc3d circle(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 2.0);
  ASSERT_TRUE(KvGeCurvePiece(circle, {0, kPi / 2}, &arena, false)
                  .getTangentCone(circle, cone, arena, 1e-10));
  EXPECT_NEAR(std::atan2(cone.sine, cone.cosine), kPi / 4, 1e-9);
  EXPECT_NEAR((cone.axis - unit(V(-1, 1, 0))).length(), 0.0, 1e-9);
  // The whole circle turns through every direction.
  ASSERT_TRUE(KvGeCurvePiece(circle, {0, 2 * kPi}, &arena, false)
                  .getTangentCone(circle, cone, arena, 1e-10));
  EXPECT_TRUE(cone.isUnbounded());

  // A cut cubic piece: every sampled tangent lies inside.
  std::mt19937 random(7);
  for (int trial = 0; trial < 30; ++trial) {
    const KvGeNurbCurve3d cubic = randomCubic(random, P(0, 0, 0), 1.0);
    const KvGeCurvePiece piece(cubic, {0.3, 0.8}, &arena, false);
    ASSERT_TRUE(piece.getTangentCone(cubic, cone, arena, 1e-10));
    if (!cone.isNarrow()) continue;
    for (int i = 0; i <= 50; ++i) {
      V d[1];
      cubic.evaluate(0.3 + 0.5 * i / 50, 1, d);
      EXPECT_GE(cone.axis.dotProduct(unit(d[0])), cone.cosine - 1e-9) << trial << " " << i;
    }
  }
  // A polygon whose first leg has no length has no first direction: the cone stays cleared.
  const double knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
  const P doubled[] = {P(0, 0, 0), P(0, 0, 0), P(1, 1, 0), P(2, 0, 0)};
  const KvGeNurbCurve3d cusp(3, 8, knots, 4, doubled, nullptr);
  ASSERT_TRUE(KvGeCurvePiece(cusp, {0, 1}, &arena, false).getTangentCone(cusp, cone, arena, 1e-10));
  EXPECT_EQ(cone.cosine, 0.0);
  EXPECT_EQ(cone.sine, 0.0);
}

TEST(KvGePieceHullTests, ShortLegsDoNotWidenAPolygonsCone) {
  // A leg shorter than the tolerance turning back would make the cone unbounded; it carries no
  // direction and is passed over.
  const P points[] = {P(0, 0, 0), P(1, 0, 0), P(1 - 1e-12, 0, 0), P(2, 0.1, 0)};
  KvGeDirectionCone cone;
  cone.setFromPolyline(points, 4, 1e-10);
  ASSERT_TRUE(cone.isNarrow());
  EXPECT_NEAR(std::atan2(cone.sine, cone.cosine), std::atan(0.1 / (1 + 1e-12)) / 2, 1e-9);
  cone.setFromGridDirection(points, 1, 4, 1, 1e-10);
  EXPECT_TRUE(cone.isNarrow());
}

TEST(KvGePieceHullTests, DirectionAndNormalConesOfSurfacePieces) {
  KvGeStackAllocator arena;
  KvGeDirectionCone u, v, normal;
  const KvGePlane plane(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0));
  const KvGeSurfacePiece flat(plane, {0, 1}, {0, 2}, &arena, false);
  ASSERT_TRUE(flat.getDirectionCone(plane, 0, u, arena, 1e-10));
  ASSERT_TRUE(flat.getDirectionCone(plane, 1, v, arena, 1e-10));
  EXPECT_NEAR((u.axis - V(1, 0, 0)).length(), 0.0, 1e-15);
  EXPECT_NEAR((v.axis - V(0, 1, 0)).length(), 0.0, 1e-15);
  ASSERT_TRUE(flat.getNormalCone(plane, normal, arena, 1e-10));
  EXPECT_NEAR((normal.axis - V(0, 0, 1)).length(), 0.0, 1e-15);
  EXPECT_EQ(normal.sine, 0.0);
  EXPECT_FALSE(flat.getDirectionCone(plane, 2, u, arena, 1e-10));

  // A gently curved bicubic: every sampled normal lies in the normal cone.
  const int32_t n = 4;
  KvArray<P> points;
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j) points.pushBack(P(i, j, 0.2 * std::sin(1.1 * i + 0.6 * j)));
  const double k[] = {0, 0, 0, 0, 1, 1, 1, 1};
  const KvGeNurbSurface bump(3, 3, KvGe::kOpen, KvGe::kOpen, n, n, points, KvArray<double>(),
                             KvGeKnotSequence(8, k, 1e-9), KvGeKnotSequence(8, k, 1e-9));
  const KvGeSurfacePiece piece(bump, {0.1, 0.9}, {0.2, 0.7}, &arena, false);
  ASSERT_TRUE(piece.getNormalCone(bump, normal, arena, 1e-10));
  ASSERT_TRUE(normal.isNarrow());
  for (int i = 0; i <= 20; ++i)
    for (int j = 0; j <= 20; ++j) {
      V d[3];
      ASSERT_TRUE(piece.evaluate(bump, KvGePoint2d(0.1 + 0.8 * i / 20, 0.2 + 0.5 * j / 20), d, 2,
                                 1e-9, 1e-9));
      EXPECT_GE(normal.axis.dotProduct(unit(d[1].cross(d[2]))), normal.cosine - 1e-9);
    }

  // A net of a single row in u has no u direction: a cleared u cone and the invalid normal cone.
  KvGeSurfacePiece row;
  const P rowPoints[] = {P(0, 0, 0), P(1, 0, 0), P(2, 0, 0.1)};
  const double rowKnots[] = {0, 0, 0, 1, 1, 1};
  row.nurbs.uKnots = rowKnots;
  row.nurbs.numUKnots = 2;
  row.nurbs.vKnots = rowKnots;
  row.nurbs.numVKnots = 6;
  row.nurbs.controlPoints = rowPoints;
  row.nurbs.numControlPointsU = 1;
  row.nurbs.numControlPointsV = 3;
  ASSERT_TRUE(row.getDirectionCone(plane, 0, u, arena, 1e-10));
  EXPECT_EQ(u.cosine, 0.0);
  EXPECT_EQ(u.sine, 0.0);
  ASSERT_TRUE(row.getDirectionCone(plane, 1, v, arena, 1e-10));
  EXPECT_TRUE(v.isNarrow());
  ASSERT_TRUE(row.getNormalCone(plane, normal, arena, 1e-10));
  EXPECT_EQ(normal.cosine, -1.0);
  EXPECT_EQ(normal.axis.length(), 0.0);
}

TEST(KvGePieceHullTests, CoincidenceOfIdenticalReversedAndSeparatingPieces) {
  const KvGeLineSeg3d forward(P(0, 0, 0), P(2, 1, 0));
  const KvGeLineSeg3d backward(P(2, 1, 0), P(0, 0, 0));
  const KvGeLineSeg3d crossing(P(0, 1, 0), P(2, 0, 0));
  const KvGeLineSeg3d nearlyForward(P(0, 1e-6, 0), P(2, 1, 0));
  const KvGeCircArc3d circle(P(1, 1, 0), V(0, 0, 1), V(1, 0, 0), 2.0);
  const KvGeNurbCurve3d nurbsCircle(circle);
  const KvGeCircArc3d reversedCircle(P(1, 1, 0), V(0, 0, -1), V(1, 0, 0), 2.0);
  KvGeParamInterval whole;
  nurbsCircle.getInterval(whole);
  struct Case {
    const char* what;
    const KvGeCurve3d* a;
    KvGeRange ra;
    const KvGeCurve3d* b;
    KvGeRange rb;
    bool endTest;
    int32_t expected;
  };
  const KvGeRange unitRange{0, 1};
  const Case cases[] = {
      {"identical", &forward, unitRange, &forward, unitRange, true, 1},
      {"reversed", &forward, unitRange, &backward, unitRange, true, -1},
      {"reversed, no end test", &forward, unitRange, &backward, unitRange, false, -1},
      {"crossing", &forward, unitRange, &crossing, unitRange, true, 0},
      {"crossing, no end test", &forward, unitRange, &crossing, unitRange, false, 0},
      // One piece ends 2e-7 short of the other: far beyond the tolerance, although every inner
      // sample of each lies on the other.
      {"ends beyond the tolerance", &forward, unitRange, &forward, {0, 1 - 1e-7}, true, 0},
      {"ends beyond the tolerance, no end test", &forward, unitRange, &forward, {0, 1 - 1e-7},
       false, 1},
      {"a start off the line", &forward, unitRange, &nearlyForward, unitRange, true, 0},
      {"NURBS circle against the circle", &nurbsCircle,
       {whole.lowerBound, whole.upperBound}, &circle, {0, 2 * kPi}, true, 1},
      {"circle against its reversal", &circle, {0, 2 * kPi}, &reversedCircle, {0, 2 * kPi},
       true, -1},
  };
  for (const Case& c : cases) {
    KvGeStackAllocator arena;
    const KvGeCurvePiece a(*c.a, c.ra, &arena, false), b(*c.b, c.rb, &arena, false);
    EXPECT_EQ(kvgeCurvePiecesCoincide(a, *c.a, b, *c.b, kTol, 1e-9, 5, c.endTest), c.expected)
        << c.what;
    EXPECT_EQ(kvgeCurvePiecesCoincide(b, *c.b, a, *c.a, kTol, 1e-9, 5, c.endTest), c.expected)
        << c.what;
  }
  // Part of a segment against the whole: the samples of the whole fall off the part.
  KvGeStackAllocator arena;
  const KvGeCurvePiece whole1(forward, {0, 1}, &arena, false), part(forward, {0, 0.5}, &arena,
                                                                     false);
  EXPECT_EQ(kvgeCurvePiecesCoincide(whole1, forward, part, forward, kTol, 1e-9, 5, false), 0);
  // Fewer than two samples are taken as two: the middle of a parallel segment lies off it.
  const KvGeLineSeg3d parallel(P(0, 1, 0), P(2, 2, 0));
  const KvGeCurvePiece beside(parallel, {0, 1}, &arena, false);
  for (const int32_t n : {-3, 0, 1, 2})
    EXPECT_EQ(kvgeCurvePiecesCoincide(whole1, forward, beside, parallel, kTol, 1e-9, n, false), 0)
        << n;
}

}  // namespace kvgepiecehullteststest

namespace kvgepiecehullteststest {

TEST(KvGePieceHullTests, HostileCoordinatesNeverProveASeparation) {
  // NaN and infinite coordinates compare with nothing: no axis can separate them and no sample
  // can lie on them. Coordinates of 1e300 still work as numbers.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const KvGeLineSeg3d ordinary(P(0, 0, 0), P(1, 0, 0));
  for (double bad : {nan, inf, -inf}) {
    const KvGeLineSeg3d hostile(P(bad, 0, 0), P(1, bad, 0));
    KvGeStackAllocator arena;
    const KvGeCurvePiece a(ordinary, {0, 1}, &arena, false), b(hostile, {0, 1}, &arena, false);
    EXPECT_FALSE(kvgeCurveHullsSeparated(a, b, ordinary, hostile, kTol, arena)) << bad;
    EXPECT_FALSE(kvgeCurveHullsSeparated(b, a, hostile, ordinary, kTol, arena)) << bad;
    EXPECT_EQ(kvgeCurvePiecesCoincide(a, ordinary, b, hostile, kTol, 1e-9, 5, true), 0) << bad;
    KvGeDirectionCone cone;
    EXPECT_TRUE(b.getTangentCone(hostile, cone, arena, 1e-10));
    EXPECT_FALSE(cone.isNarrow()) << bad;
  }
  const KvGeLineSeg3d huge(P(1e300, 0, 0), P(1e300, 1, 0));
  KvGeStackAllocator arena;
  const KvGeCurvePiece a(ordinary, {0, 1}, &arena, false), b(huge, {0, 1}, &arena, false);
  EXPECT_TRUE(kvgeCurveHullsSeparated(a, b, ordinary, huge, kTol, arena));
}

}  // namespace kvgepiecehullteststest
