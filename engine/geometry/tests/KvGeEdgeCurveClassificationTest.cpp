#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "KvError.h"
#include "KvGeCircArc2d.h"
#include "KvGeCurveTestSupport.h"
#include "KvGeCylinder.h"
#include "KvGeEdgeCurveClassification.h"
#include "KvGeEdgeCurveData.h"
#include "KvGeEllipArc3d.h"
#include "KvGeLine3d.h"
#include "KvGeKnotSequence.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbSurface.h"
#include "KvGePeriodicParams.h"
#include "KvGePlane.h"

namespace kvgeedgecurveclassificationtest {

namespace {

using kvgecurvetest::errorRaisedBy;
using kvgecurvetest::messageOf;
using P = KvGePoint3d;
using V = KvGeVector3d;
using P2 = KvGePoint2d;
using Type = KvGeEdgeCurveType;
using Flags = KvGeEdgeCurveFlags;

// The floor z = 0 (parameters x, y), the wall y = 0 (parameters x, z) and a cylinder of radius 1
// lying on the floor along the x axis: it touches the floor along that axis.
struct Faces {
  KvGePlane floor{P(0, 0, 0), V(1, 0, 0), V(0, 1, 0)};
  KvGePlane wall{P(0, 0, 0), V(1, 0, 0), V(0, 0, 1)};
  KvGeCylinder roller{1.0, P(0, 0, 1), V(1, 0, 0), V(0, 0, -1),
                      KvGeParamInterval(-100.0, 100.0), -std::numbers::pi, std::numbers::pi};
  KvGeCurve3dOwner owner3d;
  KvGeCurve2dOwner ownerUv;
};

KvGeEdgeFaceLink link(KvGeSurface& s, KvGeCurve2d& c, double lower = 0.0, double upper = 1.0) {
  return KvGeEdgeFaceLink{&s, &c, lower, upper, false};
}

KvGeEdgeCurveTolerances tolerances(double base, bool preferTolerant = false) {
  KvGeEdgeCurveTolerances t;
  t.base = base;
  t.preferTolerant = preferTolerant;
  return t;
}

TEST(KvGeEdgeCurveClassification, TolerancesTakeTheirDefaults) {
  const KvGeEdgeCurveTolerances t = kvgeEdgeCurveTolerancesWithDefaults(tolerances(0.01));
  EXPECT_DOUBLE_EQ(t.accept, 0.001);
  EXPECT_DOUBLE_EQ(t.rebuild, 10.0);
  KvGeEdgeCurveTolerances given = tolerances(0.01);
  given.accept = 0.5;
  given.rebuild = 0.0;
  const KvGeEdgeCurveTolerances kept = kvgeEdgeCurveTolerancesWithDefaults(given);
  EXPECT_EQ(kept.accept, 0.5);
  EXPECT_EQ(kept.rebuild, 0.0);
}

TEST(KvGeEdgeCurveClassification, TwoPlanesAgreeingWithinTheExactLimitAreExact) {
  // The 3D curve on the x axis, 1e-12 off it: within 1e-11 the edge is exact, tolerance 0.
  for (const double off : {0.0, 1e-12}) {
    Faces f;
    KvGeLineSeg3d axis(P(0, off, off), P(10, off, off));
    KvGeLineSeg2d onFloor(P2(0, 0), P2(10, 0)), onWall(P2(0, 0), P2(10, 0));
    KvGeEdgeCurveData r;
    r.setCurve3d(&axis, 0.0, 1.0);
    r.setFaceLink(0, link(f.floor, onFloor));
    r.setFaceLink(1, link(f.wall, onWall));
    r.addFlags(Flags::kClosed | Flags::kIntersectReverse | Flags::kSingularityAtEnd);
    kvgeClassifyEdgeCurve(r, tolerances(1e-6), &f.owner3d, &f.ownerUv);
    EXPECT_EQ(r.type, Type::kExact) << off;
    EXPECT_EQ(r.tolerance, 0.0);
    // The modeller's fact stays, the rest is decided anew.
    EXPECT_EQ(r.flags, Flags::kClosed);
    EXPECT_TRUE(f.owner3d.empty());
    EXPECT_TRUE(f.ownerUv.empty());
    EXPECT_EQ(r.curve3d, &axis);
  }
}

TEST(KvGeEdgeCurveClassification, SidesAgreeingAwayFromTheCurveGetANewCurveOnACommonDomain) {
  // Both UV curves lie on the axis, the 3D curve 1e-3 off it; the side domains differ from the
  // 3D one by a few units in the last place.
  Faces f;
  KvGeLineSeg3d off(P(0, 1e-3, 1e-3), P(10, 1e-3, 1e-3));
  KvGeLineSeg2d onFloor(P2(0, 0), P2(10, 0)), onWall(P2(0, 0), P2(10, 0));
  const double ulp = std::ldexp(1.0, -52);
  KvGeEdgeCurveData r;
  r.setCurve3d(&off, 0.0, 1.0);
  r.setFaceLink(0, link(f.floor, onFloor, 3 * ulp, 1.0));
  r.setFaceLink(1, link(f.wall, onWall, 0.0, 1.0 - ulp));
  kvgeClassifyEdgeCurve(r, tolerances(1e-6), &f.owner3d, &f.ownerUv);
  EXPECT_EQ(r.type, Type::kExact);
  ASSERT_EQ(f.owner3d.size(), 1u);
  EXPECT_EQ(r.curve3d, f.owner3d[0].get());
  EXPECT_EQ(r.lower, 3 * ulp);
  EXPECT_EQ(r.upper, 1.0 - ulp);
  for (const KvGeEdgeFaceLink& l : r.links) {
    EXPECT_EQ(l.lower, r.lower);
    EXPECT_EQ(l.upper, r.upper);
  }
  kvgecurvetest::expectNear(r.curve3d->evalPoint(0.5), P(5, 0, 0), 1e-12);
}

TEST(KvGeEdgeCurveClassification, PlanarSideIsRepairedByProjection) {
  // A UV curve that bulges 0.01 away from the 3D curve on a plane is replaced by the 3D curve's
  // exact projection.
  Faces f;
  KvGeLineSeg3d axis(P(0, 0, 0), P(10, 0, 0));
  KvGeCircArc2d bulge(P2(0, 0), P2(10, 0), 0.004);
  KvGeEdgeCurveData r;
  r.setCurve3d(&axis, 0.0, 1.0);
  KvGeParamInterval arcRange;
  bulge.getInterval(arcRange);
  r.setFaceLink(0, link(f.floor, bulge, arcRange.lowerBound, arcRange.upperBound));
  kvgeClassifyEdgeCurve(r, tolerances(1e-3), &f.owner3d, &f.ownerUv);
  EXPECT_EQ(r.type, Type::kExact);
  ASSERT_EQ(f.ownerUv.size(), 1u);
  EXPECT_EQ(r.links[0].uvCurve, f.ownerUv[0].get());
  EXPECT_FALSE(r.links[0].reversed);
  EXPECT_NEAR(r.links[0].lower, 0.0, 1e-12);
  EXPECT_NEAR(r.links[0].upper, 1.0, 1e-12);
}

// The helix-like curve on the roller under the straight UV segment from angle 0.3 to 0.5 and x
// from 0 to 2, and its chord as the 3D curve: a one-surface edge whose curves differ by a known
// amount.
struct RollerEdge {
  Faces f;
  KvGePoint2d a, b;
  std::unique_ptr<KvGeLineSeg2d> uv;
  std::unique_ptr<KvGeLineSeg3d> chord;
  KvGeEdgeCurveData r;

  RollerEdge() {
    // The parameters of two points at angles 0.3 and 0.5 from the bottom line.
    a = f.roller.paramOf(P(0, std::sin(0.3), 1 - std::cos(0.3)));
    b = f.roller.paramOf(P(2, std::sin(0.5), 1 - std::cos(0.5)));
    uv = std::make_unique<KvGeLineSeg2d>(a, b);
    chord = std::make_unique<KvGeLineSeg3d>(f.roller.evalPoint(a), f.roller.evalPoint(b));
    r.setCurve3d(chord.get(), 0.0, 1.0);
    r.setFaceLink(0, link(f.roller, *uv));
  }
  P onRoller(double t) const { return f.roller.evalPoint(uv->evalPoint(t)); }
};

TEST(KvGeEdgeCurveClassification, DeviationsAreOneAndAHalfTimesTheLargestSampledDistance) {
  // Independent oracles: the sampled positions k / 13 (the classification's inner check skips
  // the ends), the distance of the surface point from the chord at the same parameter, or from
  // the chord's nearest point.
  RollerEdge e;
  double sameParam = 0.0, nearest = 0.0;
  const P c0 = e.chord->evalPoint(0.0), c1 = e.chord->evalPoint(1.0);
  const V along = (1.0 / (c1 - c0).length()) * (c1 - c0);
  for (int32_t k = 0; k <= 13; ++k) {
    const double t = k / 13.0;
    const P s = e.onRoller(t);
    if (k != 0 && k != 13) sameParam = std::max(sameParam, s.distanceTo(e.chord->evalPoint(t)));
    const V rel = s - c0;
    nearest = std::max(nearest, (rel - rel.dotProduct(along) * along).length());
  }
  ASSERT_GT(sameParam, 1e-3);
  struct Case {
    bool preferTolerant;
    int32_t type;
    double tolerance;
  };
  for (const Case& c : {Case{false, Type::kOnSurface, 1.5 * sameParam},
                        Case{true, Type::kTolerant, 1.5 * nearest}}) {
    RollerEdge edge;
    kvgeClassifyEdgeCurve(edge.r, tolerances(0.01, c.preferTolerant), &edge.f.owner3d,
                          &edge.f.ownerUv);
    EXPECT_EQ(edge.r.type, c.type) << c.preferTolerant;
    EXPECT_NEAR(edge.r.tolerance, c.tolerance, 1e-9) << c.preferTolerant;
    EXPECT_EQ(edge.r.flags & Flags::kOnSecondSurface, 0);
  }
  // The measurement itself: the curve's distance from the roller at all fourteen positions.
  double toSurface = 0.0;
  for (int32_t k = 0; k <= 13; ++k) {
    const P p = e.chord->evalPoint(k / 13.0);
    toSurface = std::max(toSurface, std::fabs(std::hypot(p.y, p.z - 1.0) - 1.0));
  }
  double perSide[2] = {-1, -1};
  EXPECT_NEAR(kvgeEdgeCurveToSurfacesDeviation(e.r, 3, 1e-9, 1e100, perSide), 1.5 * toSurface,
              1e-9);
  EXPECT_EQ(perSide[1], 0.0);
  EXPECT_NEAR(kvgeEdgeLinkDeviation(e.r, e.r.links[0], 1e-9, 1e100), 1.5 * nearest, 1e-9);
  // A limit stops the sampling early: the value is then below the full one but beyond the limit.
  const double limited = kvgeEdgeLinkDeviation(e.r, e.r.links[0], 1e-9, 1e-6);
  EXPECT_GT(limited, 1e-6);
  EXPECT_LE(limited, 1.5 * nearest + 1e-12);
}

TEST(KvGeEdgeCurveClassification, BothSidesOnOneLinkGetA3dCurveFromThatLink) {
  // The roller edge with its link on both sides: the two sides agree with each other and not
  // with the chord, so the chord gives way to the link's image on the roller, which both sides
  // then meet within accept; never an intersection of a surface with itself. The same edge with
  // one side stays onsurface on its chord.
  RollerEdge single, twice;
  twice.r.setFaceLink(1, twice.r.links[0]);
  const KvGeEdgeCurveTolerances t = kvgeEdgeCurveTolerancesWithDefaults(tolerances(0.01));
  kvgeClassifyEdgeCurve(single.r, t, &single.f.owner3d, &single.f.ownerUv);
  kvgeClassifyEdgeCurve(twice.r, t, &twice.f.owner3d, &twice.f.ownerUv);
  EXPECT_EQ(single.r.type, Type::kOnSurface);
  EXPECT_EQ(single.r.curve3d, single.chord.get());
  EXPECT_EQ(twice.r.type, Type::kTolerant);
  ASSERT_EQ(twice.f.owner3d.size(), 1u);
  EXPECT_EQ(twice.r.curve3d, twice.f.owner3d[0].get());
  EXPECT_GT(twice.r.tolerance, 0.0);
  EXPECT_LE(twice.r.tolerance, t.accept);
  EXPECT_EQ(twice.r.tolerance,
            kvgeEdgeLinkDeviation(twice.r, twice.r.links[0], t.base, t.accept));
  EXPECT_EQ(twice.r.flags, 0);
}

TEST(KvGeEdgeCurveClassification, TangentSurfacesNeverBecomeAnIntersection) {
  // The floor and the roller touch along the x axis, where the 3D curve lies; the roller's UV
  // curve runs 0.004 rad round from it. The normals are parallel there, so the edge is never
  // the intersection of the two surfaces: the projection rebuilds the roller's UV curve onto
  // the touching line, and the edge is exact.
  Faces f;
  KvGeLineSeg3d axis(P(0, 0, 0), P(10, 0, 0));
  KvGeLineSeg2d onFloor(P2(0, 0), P2(10, 0));
  const P2 a = f.roller.paramOf(P(0, std::sin(0.004), 1 - std::cos(0.004)));
  const P2 b = f.roller.paramOf(P(10, std::sin(0.004), 1 - std::cos(0.004)));
  KvGeLineSeg2d onRoller(a, b);
  KvGeEdgeCurveData r;
  r.setCurve3d(&axis, 0.0, 1.0);
  r.setFaceLink(0, link(f.floor, onFloor));
  r.setFaceLink(1, link(f.roller, onRoller));
  kvgeClassifyEdgeCurve(r, tolerances(1e-4), &f.owner3d, &f.ownerUv);
  EXPECT_NE(r.type, Type::kIntersection);
  EXPECT_EQ(r.type, Type::kExact);
  EXPECT_EQ(r.tolerance, 0.0);
  ASSERT_NE(r.links[1].uvCurve, &onRoller);
  for (const double t : {0.0, 0.5, 1.0})
    EXPECT_LT(f.roller.evalPoint(r.links[1].uvCurve->evalPoint(r.links[1].lower +
                                                               t * (r.links[1].upper -
                                                                    r.links[1].lower)))
                  .distanceTo(axis.evalPoint(t)),
              1e-9)
        << t;
}

TEST(KvGeEdgeCurveClassification, CrossingPlanesAwayFromTheirCurvesBecomeAnIntersection) {
  // The floor and the wall cross along the x axis; the 3D curve runs 1e-3 off it in y and z,
  // the floor's UV curve 0.01 and the wall's 0.02 off it. No stored curve is within accept, the
  // sides disagree with each other, and the normals cross the same way along the whole edge.
  // The exact edge is the axis; the tolerance is 1.5 times the farthest stored curve (0.02).
  for (const bool swapped : {false, true}) {
    Faces f;
    KvGeLineSeg3d off(P(0, 1e-3, 1e-3), P(10, 1e-3, 1e-3));
    KvGeLineSeg2d onFloor(P2(0, 0.01), P2(10, 0.01)), onWall(P2(0, 0.02), P2(10, 0.02));
    KvGeEdgeCurveData r;
    r.setCurve3d(&off, 0.0, 1.0);
    r.setFaceLink(swapped ? 1 : 0, link(f.floor, onFloor));
    r.setFaceLink(swapped ? 0 : 1, link(f.wall, onWall));
    kvgeClassifyEdgeCurve(r, tolerances(1e-4), &f.owner3d, &f.ownerUv);
    EXPECT_EQ(r.type, Type::kIntersection) << swapped;
    EXPECT_NEAR(r.tolerance, 0.03, 1e-9) << swapped;
    // Floor then wall: N0 x N1 = z x -y = +x, along the edge; swapped it points against it.
    EXPECT_EQ(r.flags, swapped ? Flags::kIntersectReverse : 0) << swapped;
    V results[2];
    EXPECT_TRUE(r.evaluate(0.5, 1, results)) << swapped;
    kvgecurvetest::expectNear(results[0], V(5, 0, 0), 1e-12);
    kvgecurvetest::expectNear(results[1], V(10, 0, 0), 1e-9);
    EXPECT_TRUE(f.owner3d.empty());
    EXPECT_TRUE(f.ownerUv.empty());
  }
}

TEST(KvGeEdgeCurveClassification, AMissing3dCurveIsBuiltFromTheBetterScoredSide) {
  // Side 0 the roller, side 1 the floor, both with line UV curves: the floor scores 1100
  // against the roller's 120, so the first 3D curve is the floor's UV line on the floor, 0.3
  // off the touching line in y. With the sides scored alike, side 0 is taken.
  struct Case {
    bool floorSecond;
    double y;
  };
  for (const Case& c : {Case{true, 0.3}, Case{false, 0.0}}) {
    Faces f;
    KvGeLineSeg2d onFloor(P2(0, 0.3), P2(10, 0.3));
    const P2 a = f.roller.paramOf(P(0, 0, 0)), b = f.roller.paramOf(P(10, 0, 0));
    KvGeLineSeg2d onRoller(a, b);
    KvGeLineSeg2d onWall(P2(0, 0), P2(10, 0));
    KvGeEdgeCurveData r;
    if (c.floorSecond) {
      r.setFaceLink(0, link(f.roller, onRoller));
      r.setFaceLink(1, link(f.floor, onFloor));
    } else {
      // Two planes score alike: side 0 (the wall, on the axis) is built from.
      r.setFaceLink(0, link(f.wall, onWall));
      r.setFaceLink(1, link(f.floor, onFloor));
    }
    kvgeClassifyEdgeCurve(r, tolerances(1e-6), &f.owner3d, &f.ownerUv);
    ASSERT_FALSE(f.owner3d.empty()) << c.floorSecond;
    kvgecurvetest::expectNear(f.owner3d[0]->evalPoint(0.5), P(5, c.y, 0), 1e-9);
  }
  // A side without a UV curve is never built from, whatever it would score: here the floor,
  // as side 0 or as side 1, against the wall's line on the axis.
  for (const bool floorFirst : {true, false}) {
    Faces f;
    KvGeLineSeg2d onWall(P2(0, 0), P2(10, 0));
    KvGeEdgeCurveData r;
    const KvGeEdgeFaceLink bare{&f.floor, nullptr, 1e100, -1e100, false};
    r.setFaceLink(floorFirst ? 0 : 1, bare);
    r.setFaceLink(floorFirst ? 1 : 0, link(f.wall, onWall));
    kvgeClassifyEdgeCurve(r, tolerances(1e-6), &f.owner3d, &f.ownerUv);
    ASSERT_FALSE(f.owner3d.empty()) << floorFirst;
    kvgecurvetest::expectNear(f.owner3d[0]->evalPoint(0.5), P(5, 0, 0), 1e-9);
  }
}

// On a surface that is no elementary one, a second side on the same surface without a UV curve
// takes the first side's whole link instead of a projection of its own.
TEST(KvGeEdgeCurveClassification, ASecondSideOnTheSameSurfaceSharesTheFirstSidesLink) {
  // The patch (u, v) -> (10 u, v, 0) over the unit square, as a spline.
  KvArray<P> net;
  for (const P& p : {P(0, 0, 0), P(0, 1, 0), P(10, 0, 0), P(10, 1, 0)}) net.append(p);
  KvArray<double> k;
  for (double d : {0.0, 0.0, 1.0, 1.0}) k.append(d);
  const KvGeKnotSequence knots(k, 1e-9);
  KvGeNurbSurface patch(1, 1, 0, 0, 2, 2, net, KvArray<double>(), knots, knots);
  KvGeLineSeg2d onPatch(P2(0, 0.5), P2(1, 0.5));
  KvGeLineSeg3d above(P(0, 0.5, 0.01), P(10, 0.5, 0.01));
  Faces f;
  KvGeEdgeCurveData r;
  r.setCurve3d(&above, 0.0, 1.0);
  r.setFaceLink(0, link(patch, onPatch));
  r.setFaceLink(1, KvGeEdgeFaceLink{&patch, nullptr, 1e100, -1e100, false});
  kvgeClassifyEdgeCurve(r, tolerances(1e-3), &f.owner3d, &f.ownerUv);
  EXPECT_TRUE(f.ownerUv.empty());
  EXPECT_EQ(r.links[1].uvCurve, &onPatch);
  EXPECT_EQ(r.links[1].lower, 0.0);
  EXPECT_EQ(r.links[1].upper, 1.0);
}

TEST(KvGeEdgeCurveClassification, AProjectedUvCurveStaysInThePeriodOfTheOldOne) {
  // A line along the roller at 0.5 rad; the old UV curve runs one period over. The projection
  // lands in the base period and is moved by whole periods next to the old curve's start (its
  // upper end when the link is reversed).
  for (const bool reversed : {false, true}) {
    Faces f;
    KvGeLineSeg3d along(P(0, std::sin(0.5), 1 - std::cos(0.5)),
                        P(10, std::sin(0.5), 1 - std::cos(0.5)));
    const P2 a = f.roller.paramOf(along.evalPoint(0.0)), b = f.roller.paramOf(along.evalPoint(1.0));
    double periods[2] = {0.0, 0.0};
    for (int32_t d = 0; d < 2; ++d)
      if (!kvgeIsSurfacePeriodic(d == 0, &f.roller, 1e-9, &periods[d])) periods[d] = 0.0;
    ASSERT_TRUE(periods[0] > 0.0 || periods[1] > 0.0);
    const KvGeVector2d shift(periods[0], periods[1]);
    // Only the old curve's start counts: its other end lies a further period over.
    KvGeLineSeg2d old = reversed ? KvGeLineSeg2d(b + shift + shift, a + shift)
                                 : KvGeLineSeg2d(a + shift, b + shift + shift);
    KvGeEdgeCurveData r;
    r.setCurve3d(&along, 0.0, 1.0);
    KvGeEdgeFaceLink l{&f.roller, &old, 0.0, 1.0, reversed};
    ASSERT_TRUE(kvgeEdgeBuildUvCurve(r, l, 1e-6, &f.ownerUv, false));
    ASSERT_EQ(f.ownerUv.size(), 1u);
    EXPECT_EQ(l.uvCurve, f.ownerUv[0].get());
    EXPECT_FALSE(l.reversed);
    kvgecurvetest::expectNear(l.uvCurve->evalPoint(l.lower), a + shift, 1e-9);
    kvgecurvetest::expectNear(l.uvCurve->evalPoint(l.upper), b + shift, 1e-9);
  }
}

TEST(KvGeEdgeCurveClassification, EveryFailureHasItsMessage) {
  struct Case {
    const char* name;
    KvResult code;
    const char* message;
  };
  const Case cases[] = {
      {"no owner for 3D curves", eInvalidInput, "EdgeCurve: lacks owner for 3d curves"},
      {"no owner for UV curves", eInvalidInput, "EdgeCurve: lacks owner for UV curves"},
      {"non-manifold, two links", eInvalidInput, "EdgeCurve: non-manifold edge misses facelinks"},
      {"non-manifold, no curve", eInvalidInput, "EdgeCurve: non-manifold edge must have 3D-curve"},
      {"nothing at all", eInvalidInput, "EdgeCurve: no curve set"},
      // A helix on the roller has no plane nor iso-line under it, and its interpolation cannot
      // meet a tolerance finer than the arithmetic resolves.
      {"no 3D curve from a helix", eGeneralModelingFailure,
       "EdgeCurve: cannot build 3D approximation"},
      // The section of a cylinder by an oblique plane, an ellipse, has no closed-form image: the
      // interpolation cannot meet a tolerance finer than the arithmetic resolves, with the base
      // tolerance nor with the rebuild one (a thousand times it).
      {"no projection within the tolerance", eGeneralModelingFailure, "Cannot project 3D-curve"},
  };
  for (const Case& c : cases) {
    Faces f;
    KvGeLineSeg3d axis(P(0, 0, 0), P(10, 0, 0));
    KvGeLineSeg2d onFloor(P2(0, 0), P2(10, 0));
    KvGeLineSeg2d diagonal(P2(0, 0), P2(1, 1));
    KvGeCylinder upright(1.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), KvGeParamInterval(-10.0, 10.0),
                         -std::numbers::pi, std::numbers::pi);
    KvGeEllipArc3d section(P(0, 0, 0), V(1, 0, 1).unitCopy(), V(0, 1, 0), std::sqrt(2.0), 1.0,
                           0.0, 2.0);
    double base = 1e-6;
    KvGeEdgeFaceLink links[3] = {link(f.floor, onFloor), link(f.wall, onFloor),
                                 link(f.floor, onFloor)};
    KvGeEdgeCurveData r;
    KvGeCurve3dOwner* owner3d = &f.owner3d;
    KvGeCurve2dOwner* ownerUv = &f.ownerUv;
    int32_t linkCount = 0;
    const std::string name = c.name;
    if (name == "no owner for 3D curves") {
      r.setFaceLink(0, link(f.floor, onFloor));
      owner3d = nullptr;
    } else if (name == "no owner for UV curves") {
      r.setCurve3d(&axis, 0.0, 1.0);
      r.setFaceLink(0, KvGeEdgeFaceLink{&f.floor, nullptr, 1e100, -1e100, false});
      ownerUv = nullptr;
    } else if (name == "non-manifold, two links") {
      r.setCurve3d(&axis, 0.0, 1.0);
      r.addFlags(Flags::kNonManifold);
      linkCount = 2;
    } else if (name == "non-manifold, no curve") {
      r.addFlags(Flags::kNonManifold);
      linkCount = 3;
    } else if (name == "no 3D curve from a helix") {
      r.setFaceLink(0, link(f.roller, diagonal));
      base = 1e-20;
    } else if (name == "no projection within the tolerance") {
      r.setCurve3d(&section, 0.0, 2.0);
      r.setFaceLink(0, KvGeEdgeFaceLink{&upright, nullptr, 1e100, -1e100, false});
      base = 1e-20;
    }
    const auto run = [&] {
      kvgeClassifyEdgeCurve(r, tolerances(base), owner3d, ownerUv, linkCount ? links : nullptr,
                            linkCount);
    };
    EXPECT_EQ(messageOf(run), c.message) << c.name;
    EXPECT_EQ(kvgecurvetest::codeBehindMessage(run), c.code) << c.name;
  }
  // Tolerances that are not numbers are refused before any measurement.
  Faces f;
  KvGeLineSeg3d axis(P(0, 0, 0), P(10, 0, 0));
  KvGeEdgeCurveData r;
  r.setCurve3d(&axis, 0.0, 1.0);
  for (const double base : {std::nan(""), -1.0, 0.0, 1e301, std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(errorRaisedBy([&] {
                kvgeClassifyEdgeCurve(r, tolerances(base), &f.owner3d, &f.ownerUv);
              }),
              eInvalidInput)
        << base;
  }
  // So are domains that are no numbers, unbounded or reversed.
  for (const KvGeRange& domain : {KvGeRange{std::nan(""), 1.0}, KvGeRange{0.0, 1e100},
                                  KvGeRange{1.0, 0.0}}) {
    r.setCurve3d(&axis, domain.lowerBound, domain.upperBound);
    EXPECT_EQ(messageOf([&] { kvgeClassifyEdgeCurve(r, tolerances(1e-6), &f.owner3d, &f.ownerUv); }),
              "EdgeCurve: bad domain");
  }
}

TEST(KvGeEdgeCurveClassification, AHelixOnlyInParameterSpaceGetsAnInterpolated3dCurve) {
  // The diagonal of the roller's parameter space is a helix: neither a plane nor an iso-line
  // carries it, so its 3D curve is the image interpolated within the base tolerance, on the
  // UV curve's own parameters, and the edge on that one surface is onsurface.
  for (const double base : {1e-4, 1e-7}) {
    Faces f;
    KvGeLineSeg2d diagonal(P2(0, 0), P2(1, 1));
    KvGeEdgeCurveData r;
    r.setFaceLink(0, link(f.roller, diagonal));
    kvgeClassifyEdgeCurve(r, tolerances(base), &f.owner3d, &f.ownerUv);
    ASSERT_EQ(f.owner3d.size(), 1u) << base;
    EXPECT_EQ(r.curve3d, f.owner3d[0].get());
    EXPECT_EQ(r.type, Type::kOnSurface);
    EXPECT_EQ(r.lower, 0.0);
    EXPECT_EQ(r.upper, 1.0);
    for (int32_t k = 0; k <= 20; ++k) {
      const double t = k / 20.0;
      EXPECT_LE(r.curve3d->evalPoint(t).distanceTo(f.roller.evalPoint(diagonal.evalPoint(t))),
                base)
          << base << " " << t;
    }
    EXPECT_LE(r.tolerance, 1.5 * base) << base;
  }
  // Reversed, the built curve runs the other way over the reversed interval.
  Faces f;
  KvGeLineSeg2d diagonal(P2(0, 0), P2(1, 1));
  KvGeEdgeCurveData r;
  KvGeEdgeFaceLink reversed = link(f.roller, diagonal);
  reversed.reversed = true;
  r.setFaceLink(0, reversed);
  ASSERT_TRUE(kvgeEdgeBuildCurve3d(r, 0, 1e-6, &f.owner3d, false));
  kvgecurvetest::expectNear(r.curve3d->evalPoint(r.lower), f.roller.evalPoint(P2(1, 1)), 1e-6);
  kvgecurvetest::expectNear(r.curve3d->evalPoint(r.upper), f.roller.evalPoint(P2(0, 0)), 1e-6);
}

TEST(KvGeEdgeCurveClassification, NonManifoldEdgesTakeTheLargestLinkDeviation) {
  Faces f;
  KvGeLineSeg3d axis(P(0, 0, 0), P(10, 0, 0));
  KvGeLineSeg2d onFloor(P2(0, 0), P2(10, 0)), onWall(P2(0, 0), P2(10, 0));
  // The third link on a plane 2e-3 above the floor.
  KvGePlane raised(P(0, 0, 2e-3), V(1, 0, 0), V(0, 1, 0));
  KvGeEdgeFaceLink links[3] = {link(f.floor, onFloor), link(f.wall, onWall),
                               link(raised, onFloor)};
  KvGeEdgeCurveData r;
  r.setCurve3d(&axis, 0.0, 1.0);
  r.addFlags(Flags::kNonManifold);
  kvgeClassifyEdgeCurve(r, tolerances(1e-3), &f.owner3d, &f.ownerUv, links, 3);
  EXPECT_EQ(r.type, Type::kTolerant);
  EXPECT_NEAR(r.tolerance, 1.5 * 2e-3, 1e-12);
  EXPECT_EQ(r.flags, Flags::kNonManifold);
}

}  // namespace

}  // namespace kvgeedgecurveclassificationtest
