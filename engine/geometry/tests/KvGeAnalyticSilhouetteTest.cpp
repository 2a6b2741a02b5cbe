// The closed-form silhouettes by surface kind and the cutting of silhouette curves to a face.
// Every piece is checked against the surface's own derivatives: sampled on its 3D curve, the
// point lies on the surface and (Su x Sv) . V vanishes there, and its parameter curve gives the
// same points. Lengths are compared with values worked out here, and with the traced result of
// the same face (the builder with its closed forms switched off).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvGeCircArc3d.h"
#include "KvGeCone.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCylinder.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEllipCone.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeRegion.h"
#include "KvGeRegionTestSupport.h"
#include "KvGeRevolvedSurface.h"
#include "KvGeRuled.h"
#include "KvGeSilhouetteBuilder.h"
#include "KvGeSphere.h"
#include "KvGeSurface.h"
#include "KvGeTorus.h"
#include "KvGeUvBox.h"

namespace {

constexpr double kApPi = 3.14159265358979323846;

struct ApStats {
  double length = 0.0;
  int32_t pieces = 0;
  std::vector<KvGePoint3d> samples;
};

// Samples every piece; fails the test where a sample is no silhouette point of the surface.
ApStats apCheckPieces(const KvGeSilhouetteBuilder& builder, const KvGeSurface& surface,
                      const KvGeVector3d& view, double tol) {
  const KvGeVector3d unit = view * (1.0 / view.length());
  ApStats stats;
  for (const KvGeSilhouettePiece& piece : builder.silhouettes()) {
    ++stats.pieces;
    EXPECT_NE(piece.curve3d, nullptr);
    EXPECT_NE(piece.curve2d, nullptr);
    if (!piece.curve3d || !piece.curve2d) continue;
    EXPECT_LT(piece.range3d.lowerBound, piece.range3d.upperBound);
    const int32_t steps = 200;
    // Oriented: the curve runs with (T x N) . V >= 0, N the surface's normal, mostly. (A circle
    // where the normal runs along a revolution's axis, across the view, has that sign change
    // half way round: it counts as oriented when the votes are even within a few samples.)
    int32_t forward = 0, backward = 0;
    KvGePoint3d previous;
    for (int32_t k = 0; k <= steps; ++k) {
      const double t = piece.range3d.lowerBound +
                       (piece.range3d.upperBound - piece.range3d.lowerBound) * k / steps;
      const KvGePoint3d p = piece.curve3d->evalPoint(t);
      stats.samples.push_back(p);
      if (k > 0) stats.length += p.distanceTo(previous);
      previous = p;
      const KvGePoint2d uv = surface.paramOf(p);
      KvArray<KvGeVector3d> d;
      KvGeVector3d normal;
      const KvGePoint3d q = surface.evalPoint(uv, 1, d, normal);
      EXPECT_LE(q.distanceTo(p), 10 * tol) << k;
      KvGeVector3d tangent[1];
      piece.curve3d->evaluate(t, 1, tangent);
      (tangent[0].cross(normal).dotProduct(unit) >= 0.0 ? forward : backward) += 1;
      const KvGeVector3d n = d[0].cross(d[1]);
      // The cross product vanishes at a pole, where every direction is a tangent.
      if (n.length() > 1e-6) EXPECT_LE(std::fabs(n.dotProduct(unit)) / n.length(), 1e-5) << k;
      const double s = piece.range2d.lowerBound +
                       (piece.range2d.upperBound - piece.range2d.lowerBound) * k / steps;
      const KvGePoint3d fromUv = surface.evalPoint(piece.curve2d->evalPoint(s));
      EXPECT_LE(piece.curve3d->distanceTo(fromUv), 1e-4) << k;
    }
    EXPECT_GE(forward + 4, backward);
  }
  return stats;
}

struct ApFace {
  std::unique_ptr<KvGeSurface> surface;
  KvGeUvBox box;
  KvGeRegion region;
  bool withRegion = true;
};

void apBoxRegion(ApFace& face) {
  face.surface->getEnvelope(face.box);
  kvgeregiontest::addBoxLoop(face.region, face.box.u.lowerBound, face.box.v.lowerBound,
                             face.box.u.upperBound, face.box.v.upperBound);
  face.region.surface = face.surface.get();
}

bool apRun(KvGeSilhouetteBuilder& builder, const ApFace& face, const KvGeVector3d& view,
           bool analytic) {
  builder.setExclude(false)
      .setDirection(view)
      .setTolerance(KvGeTolerance{1e-6, 1e-6})
      .setAnalyticCases(analytic)
      .setSurface(face.surface.get(), face.box, face.withRegion ? &face.region : nullptr);
  return builder.run();
}

using ApMaker = std::function<std::unique_ptr<KvGeSurface>()>;

std::unique_ptr<KvGeSurface> apSphere() {
  return std::make_unique<KvGeSphere>(2.0, KvGePoint3d(1, -1, 0.5), KvGeVector3d(0, 0, 1),
                                      KvGeVector3d(1, 0, 0), -kApPi / 2, kApPi / 2, -kApPi, kApPi);
}
std::unique_ptr<KvGeSurface> apCylinder() {
  return std::make_unique<KvGeCylinder>(1.5, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                                        KvGeVector3d(1, 0, 0), KvGeParamInterval(-1.0, 3.0), 0.0,
                                        2 * kApPi);
}
std::unique_ptr<KvGeSurface> apCone() {
  // Half-angle 30 degrees about +z.
  return std::make_unique<KvGeCone>(std::cos(kApPi / 6), std::sin(kApPi / 6), KvGePoint3d(0, 0, 0),
                                    2.0, KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                                    KvGeParamInterval(-1.0, 1.0), 0.0, 2 * kApPi);
}
// The same cone with the stored pair (c, s) given: a sine of the other sign than the cosine
// narrows it along +z, its apex then above the base.
std::unique_ptr<KvGeSurface> apConeOf(double c, double s) {
  return std::make_unique<KvGeCone>(c, s, KvGePoint3d(0, 0, 0), 2.0, KvGeVector3d(0, 0, 1),
                                    KvGeVector3d(1, 0, 0), KvGeParamInterval(-1.0, 1.0), 0.0,
                                    2 * kApPi);
}
std::unique_ptr<KvGeSurface> apTorus(double major, double minor) {
  return std::make_unique<KvGeTorus>(major, minor, KvGePoint3d(0.5, 0, 0), KvGeVector3d(0, 0, 1),
                                     KvGeVector3d(1, 0, 0), -kApPi, kApPi, -kApPi, kApPi);
}
std::unique_ptr<KvGeSurface> apRevolvedTube() {
  // A circle of radius 1 about (3, 0, 0) in the xz plane turned about z.
  const KvGeCircArc3d profile(KvGePoint3d(3, 0, 0), KvGeVector3d(0, 1, 0), 1.0);
  return std::make_unique<KvGeRevolvedSurface>(profile, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                                               KvGeVector3d(1, 0, 0));
}
std::unique_ptr<KvGeSurface> apEllipCone() {
  // Half-angle 20 degrees, radii 2 and 1 at the base, about +z.
  return std::make_unique<KvGeEllipCone>(
      std::cos(kApPi / 9), std::sin(kApPi / 9), KvGePoint3d(0, 0, 0), 1.0, 2.0,
      KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), KvGeParamInterval(-0.5, 1.0), 0.0, 2 * kApPi);
}

std::unique_ptr<KvGeSurface> apEllipticExtrusion() {
  // An ellipse (radii 2 along x, 1 along y) in z = 0 swept up by 2.
  const KvGeEllipArc3d first(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                             2.0, 1.0);
  KvGeEllipArc3d second(first);
  second.transformBy(KvGeMatrix3d::translationMatrix(KvGeVector3d(0.0, 0.0, 2.0)));
  return std::make_unique<KvGeRuled>(first, second);
}

std::unique_ptr<KvGeSurface> apObliqueExtrusion() {
  // A circle in z = 0 swept along (1, 0, 2), which leans over its plane, as a NURBS surface.
  const KvGeCircArc3d first(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 1.0);
  KvGeCircArc3d second(first);
  second.transformBy(KvGeMatrix3d::translationMatrix(KvGeVector3d(1.0, 0.0, 2.0)));
  const KvGeRuled ruled(first, second);
  return std::unique_ptr<KvGeSurface>(kvgeConvertSurfaceToNurbs(ruled, KvGeTolerance{}, true));
}

struct ApCase {
  const char* name;
  ApMaker make;
  KvGeVector3d view;
  int32_t pieces;  // -1: not fixed (seam and pole cuts)
  double length;   // worked out from the geometry
};

TEST(KvGeAnalyticSilhouetteTest, ClosedFormsBySurfaceKind) {
  const double cone30 = 2.0 / std::cos(kApPi / 6);  // a ruling over u in [-1, 1]
  const ApCase cases[] = {
      {"sphere oblique", apSphere, {1, 2, 3}, -1, 2 * kApPi * 2.0},
      {"cylinder along axis", apCylinder, {0, 0, -2}, 0, 0.0},
      {"cylinder side-on", apCylinder, {1, 1, 0}, 2, 2 * 4.0},
      {"cylinder oblique", apCylinder, {0.3, -1, 2}, 2, 2 * 4.0},
      {"cone along axis", apCone, {0, 0, 1}, 0, 0.0},
      {"cone view inside opening", apCone, {0.2, 0.3, 1}, 0, 0.0},
      {"cone side-on", apCone, {0, 1, 0}, 2, 2 * cone30},
      {"cone from outside", apCone, {1, 0, 0.4}, 2, 2 * cone30},
      {"inward cone from outside",
       [] { return apConeOf(-std::cos(kApPi / 6), -std::sin(kApPi / 6)); },
       {1, 0, 0.4},
       2,
       2 * cone30},
      {"narrowing cone from outside",
       [] { return apConeOf(std::cos(kApPi / 6), -std::sin(kApPi / 6)); },
       {1, 0, 0.4},
       2,
       2 * cone30},
      {"narrowing inward cone from outside",
       [] { return apConeOf(-std::cos(kApPi / 6), std::sin(kApPi / 6)); },
       {1, 0, 0.4},
       2,
       2 * cone30},
      {"narrowing cone from below",
       [] { return apConeOf(std::cos(kApPi / 6), -std::sin(kApPi / 6)); },
       {0.3, 1, -0.5},
       2,
       2 * cone30},
      {"narrowing cone into its opening",
       [] { return apConeOf(std::cos(kApPi / 6), -std::sin(kApPi / 6)); },
       {0.2, 0.3, -1},
       0,
       0.0},
      {"torus along axis",
       [] { return apTorus(3, 1); },
       {0, 0, 1},
       -1,
       2 * kApPi * 4 + 2 * kApPi * 2},
      {"spindle torus along axis", [] { return apTorus(1, 1.5); }, {0, 0, 1}, -1, 2 * kApPi * 2.5},
      {"torus side-on",
       [] { return apTorus(3, 1); },
       {1, 1, 0},
       -1,
       2 * 2 * kApPi * 1 + 2 * 2 * kApPi * 3},
      {"revolved tube side-on",
       apRevolvedTube,
       {0, 1, 0},
       -1,
       2 * 2 * kApPi * 1 + 2 * 2 * kApPi * 3},
      {"cone along one ruling", apCone, {0.5, 0, std::sqrt(3.0) / 2}, 1, cone30},
      {"cone along one ruling, other way", apCone, {0.5, 0, -std::sqrt(3.0) / 2}, 1, cone30},
      {"elliptic cone side-on", apEllipCone, {0, 1, 0}, 2, -1.0},
      {"elliptic cone oblique", apEllipCone, {1, 0.5, 0.2}, 2, -1.0},
      {"elliptic cone into its opening", apEllipCone, {0.05, 0.02, 1}, 0, 0.0},
      {"oblique extrusion", apObliqueExtrusion, {0, 1, 1}, 2, 2 * std::sqrt(5.0)},
      {"elliptic extrusion across", apEllipticExtrusion, {0, 1, 0}, 2, 2 * 2.0},
      {"elliptic extrusion tilted", apEllipticExtrusion, {1, 1, 0.5}, 2, 2 * 2.0},
      {"elliptic extrusion along", apEllipticExtrusion, {0, 0, 1}, 0, 0.0},
      {"tilted lemon torus",
       [] {
         return std::make_unique<KvGeTorus>(-2.52642, 3.65409, KvGePoint3d(0, 0, 0),
                                            KvGeVector3d(0.655081, 0, 0.755559),
                                            KvGeVector3d(0.755559, 0, -0.655081), -0.807377,
                                            0.807377, -kApPi, kApPi);
       },
       {1, 0, 0},
       -1,
       -1.0},
  };
  for (const ApCase& c : cases) {
    SCOPED_TRACE(c.name);
    ApFace face;
    face.surface = c.make();
    apBoxRegion(face);
    KvGeSilhouetteBuilder builder;
    ASSERT_TRUE(apRun(builder, face, c.view, true));
    EXPECT_TRUE(builder.isAnalytic());
    const ApStats stats = apCheckPieces(builder, *face.surface, c.view, 1e-6);
    if (c.pieces >= 0) EXPECT_EQ(stats.pieces, c.pieces);
    if (c.length >= 0) EXPECT_NEAR(stats.length, c.length, 1e-3 * (1 + c.length));
  }
}

// The closed forms and the tracer find the same curves on the same faces.
TEST(KvGeAnalyticSilhouetteTest, ClosedFormsAgreeWithTracedCurves) {
  const ApCase cases[] = {
      {"sphere", apSphere, {1, 2, 3}, -1, 0},
      {"cylinder", apCylinder, {0.3, -1, 2}, -1, 0},
      {"cone", apCone, {1, 0, 0.4}, -1, 0},
      {"torus oblique", [] { return apTorus(3, 1); }, {0.4, 0.2, 1}, -1, 0},
      {"lemon torus oblique", [] { return apTorus(-2.5, 3.6); }, {0.4, 0.2, 1}, -1, 0},
      {"lemon torus nearly side-on", [] { return apTorus(-2.5, 3.6); }, {1, 0, 0.2}, -1, 0},
      {"revolved tube", apRevolvedTube, {1, 0, 0}, -1, 0},
      {"elliptic cone", apEllipCone, {1, 0.5, 0.2}, -1, 0},
      {"elliptic extrusion", apEllipticExtrusion, {1, 1, 0.5}, -1, 0},
  };
  for (const ApCase& c : cases) {
    SCOPED_TRACE(c.name);
    ApFace face;
    face.surface = c.make();
    apBoxRegion(face);
    KvGeSilhouetteBuilder analytic, traced;
    ASSERT_TRUE(apRun(analytic, face, c.view, true));
    ASSERT_TRUE(apRun(traced, face, c.view, false));
    EXPECT_TRUE(analytic.isAnalytic());
    EXPECT_FALSE(traced.isAnalytic());
    const ApStats a = apCheckPieces(analytic, *face.surface, c.view, 1e-6);
    const ApStats t = apCheckPieces(traced, *face.surface, c.view, 1e-6);
    ASSERT_GT(a.length, 0.0);
    EXPECT_NEAR(a.length, t.length, 2e-3 * a.length);
    // Every closed-form point lies on a traced curve and the other way round.
    auto nearest = [](const KvGeSilhouetteBuilder& b, const KvGePoint3d& p) {
      double best = 1e300;
      for (const KvGeSilhouettePiece& piece : b.silhouettes())
        if (piece.curve3d) best = std::min(best, piece.curve3d->distanceTo(p));
      return best;
    };
    for (const KvGePoint3d& p : a.samples)
      EXPECT_LE(nearest(traced, p), 1e-4);
    for (const KvGePoint3d& p : t.samples)
      EXPECT_LE(nearest(analytic, p), 1e-4);
  }
}

// Seen across its axis, a sphere's great circle runs through both poles: it is cut there, and
// every piece keeps its parameter curve inside the envelope (the seam cuts the rest).
TEST(KvGeAnalyticSilhouetteTest, GreatCircleIsCutAtPolesAndSeam) {
  for (const KvGeVector3d& view : {KvGeVector3d(1, 0, 0), KvGeVector3d(0.3, 1, 0),
                                   KvGeVector3d(1, 2, 3), KvGeVector3d(-1, 0.2, -0.5)}) {
    SCOPED_TRACE(view.x + 10 * view.y);
    ApFace face;
    face.surface = apSphere();
    apBoxRegion(face);
    KvGeSilhouetteBuilder builder;
    ASSERT_TRUE(apRun(builder, face, view, true));
    const ApStats stats = apCheckPieces(builder, *face.surface, view, 1e-6);
    EXPECT_NEAR(stats.length, 2 * kApPi * 2.0, 1e-3);
    const auto& sphere = static_cast<const KvGeSphere&>(*face.surface);
    const bool throughPoles = std::fabs(view.z) < 1e-12;
    if (throughPoles) EXPECT_GE(stats.pieces, 2);
    for (const KvGeSilhouettePiece& piece : builder.silhouettes()) {
      ASSERT_NE(piece.curve2d, nullptr);
      for (int32_t k = 1; k < 32; ++k) {
        const double t = piece.range3d.lowerBound +
                         (piece.range3d.upperBound - piece.range3d.lowerBound) * k / 32;
        const KvGePoint3d p = piece.curve3d->evalPoint(t);
        // No piece passes through a pole inside its range.
        EXPECT_GT(p.distanceTo(sphere.northPole()), 1e-3);
        EXPECT_GT(p.distanceTo(sphere.southPole()), 1e-3);
        const double s = piece.range2d.lowerBound +
                         (piece.range2d.upperBound - piece.range2d.lowerBound) * k / 32;
        const KvGePoint2d uv = piece.curve2d->evalPoint(s);
        EXPECT_GE(uv.x, face.box.u.lowerBound - 1e-6);
        EXPECT_LE(uv.x, face.box.u.upperBound + 1e-6);
        EXPECT_GE(uv.y, face.box.v.lowerBound - 1e-6);
        EXPECT_LE(uv.y, face.box.v.upperBound + 1e-6);
      }
    }
  }
}

// The model-space edges of a face made by apBoxRegion with one more loop, the clockwise hole
// [u0, u1] x [v0, v1] of a sphere: its two circles of latitude and two meridian arcs. The outer
// loop's edges have no model-space curves.
void apAddHoleEdges(ApFace& face, double u0, double u1, double v0, double v1) {
  const auto& sphere = static_cast<const KvGeSphere&>(*face.surface);
  const KvGePoint3d c = sphere.center();
  const double r = sphere.radius();
  const KvGeVector3d z(0, 0, 1);
  auto along = [](double v) { return KvGeVector3d(std::cos(v), std::sin(v), 0.0); };
  auto latitude = [&](double u) {
    return std::make_unique<KvGeCircArc3d>(c + z * (r * std::sin(u)), z, KvGeVector3d(1, 0, 0),
                                           r * std::cos(u), v0, v1);
  };
  auto meridian = [&](double v) {
    return std::make_unique<KvGeCircArc3d>(c, along(v).cross(z), along(v), r, u0, u1);
  };
  KvArray<const KvGeCurve3d*> none, hole;
  KvArray<KvGeRange> noRanges, holeRanges;
  KvArray<bool> noFlags, holeFlags;
  for (int32_t e = 0; e < 4; ++e) {
    none.pushBack(nullptr);
    noRanges.pushBack(KvGeRange{1e100, -1e100});
    noFlags.pushBack(false);
  }
  // The loop runs (u0, v0) -> (u0, v1) -> (u1, v1) -> (u1, v0).
  std::unique_ptr<KvGeCurve3d> sides[4] = {latitude(u0), meridian(v1), latitude(u1), meridian(v0)};
  const bool reversed[4] = {false, false, true, true};
  for (int32_t e = 0; e < 4; ++e) {
    KvGeParamInterval interval;
    sides[e]->getInterval(interval);
    hole.pushBack(sides[e].get());
    holeRanges.pushBack(KvGeRange{interval.lowerBound, interval.upperBound});
    holeFlags.pushBack(reversed[e]);
    face.region.ownedCurves3d.push_back(std::unique_ptr<KvGeEntity3d>(sides[e].release()));
  }
  face.region.curves3d.pushBack(none);
  face.region.curves3d.pushBack(hole);
  face.region.ranges3d.pushBack(noRanges);
  face.region.ranges3d.pushBack(holeRanges);
  face.region.reversed3d.pushBack(noFlags);
  face.region.reversed3d.pushBack(holeFlags);
}

// A sphere face with a rectangular hole in parameter space that the great circle crosses: the
// pieces end on the hole's boundary and leave out exactly the part of the circle inside it.
TEST(KvGeAnalyticSilhouetteTest, PiecesEndOnTheHoleBoundary) {
  const KvGeVector3d view(0, 1, 0.35);
  // Hole in (latitude, longitude).
  const double u0 = -0.6, u1 = 0.5, v0 = -0.4, v1 = 0.7;
  ApFace face;
  face.surface = apSphere();
  apBoxRegion(face);
  kvgeregiontest::addPolygonLoop(face.region, {{u0, v0}, {u0, v1}, {u1, v1}, {u1, v0}});
  apAddHoleEdges(face, u0, u1, v0, v1);
  KvGeSilhouetteBuilder builder;
  ASSERT_TRUE(apRun(builder, face, view, true));
  const ApStats stats = apCheckPieces(builder, *face.surface, view, 1e-6);
  // The independent measure: the great circle sampled finely, the length outside the hole.
  const auto& sphere = static_cast<const KvGeSphere&>(*face.surface);
  const KvGeCircArc3d circle(sphere.center(), view, sphere.radius());
  double outside = 0.0, inside = 0.0;
  const int32_t n = 20000;
  for (int32_t i = 0; i < n; ++i) {
    const KvGePoint3d a = circle.evalPoint(2 * kApPi * i / n);
    const KvGePoint3d b = circle.evalPoint(2 * kApPi * (i + 1) / n);
    const KvGePoint3d m = circle.evalPoint(2 * kApPi * (i + 0.5) / n);
    const KvGeVector3d r = (m - sphere.center()) * (1.0 / sphere.radius());
    const double latitude = std::asin(r.z);
    const double longitude = std::atan2(r.y, r.x);
    const bool inHole = latitude > u0 && latitude < u1 && longitude > v0 && longitude < v1;
    (inHole ? inside : outside) += a.distanceTo(b);
  }
  ASSERT_GT(inside, 0.5);  // the hole does cut the circle
  EXPECT_NEAR(stats.length, outside, 2e-3);
  // Ends of pieces that are not on the envelope's sides lie on the hole's boundary.
  int32_t onHole = 0;
  for (const KvGeSilhouettePiece& piece : builder.silhouettes()) {
    for (const double s : {piece.range2d.lowerBound, piece.range2d.upperBound}) {
      const KvGePoint2d uv = piece.curve2d->evalPoint(s);
      const bool onEnvelope = std::fabs(std::fabs(uv.y) - kApPi) < 1e-5 ||
                              std::fabs(std::fabs(uv.x) - kApPi / 2) < 1e-5;
      if (onEnvelope) continue;
      const bool onUSide = (std::fabs(uv.x - u0) < 1e-5 || std::fabs(uv.x - u1) < 1e-5) &&
                           uv.y > v0 - 1e-5 && uv.y < v1 + 1e-5;
      const bool onVSide = (std::fabs(uv.y - v0) < 1e-5 || std::fabs(uv.y - v1) < 1e-5) &&
                           uv.x > u0 - 1e-5 && uv.x < u1 + 1e-5;
      const bool onSide = onUSide || onVSide;
      EXPECT_TRUE(onSide) << uv.x << " " << uv.y;
      onHole += onSide ? 1 : 0;
    }
  }
  EXPECT_EQ(onHole, 2);
}

TEST(KvGeAnalyticSilhouetteTest, CurveOutsideTheRegionAddsNothing) {
  // Seen along its axis, the cylinder-like tube's rulings stay away from a thin band of the face.
  ApFace face;
  face.surface = apCylinder();
  face.surface->getEnvelope(face.box);
  face.region.surface = face.surface.get();
  // The rulings for this view stand at angles pi/2 and 3 pi/2; the band covers [0.2, 1.2].
  kvgeregiontest::addBoxLoop(face.region, -1.0, 0.2, 3.0, 1.2);
  KvGeSilhouetteBuilder builder;
  ASSERT_TRUE(apRun(builder, face, KvGeVector3d(1, 0, 0), true));
  EXPECT_EQ(builder.silhouettes().length(), 0);
  // The same band turned over one ruling keeps exactly that one.
  ApFace turned;
  turned.surface = apCylinder();
  turned.surface->getEnvelope(turned.box);
  turned.region.surface = turned.surface.get();
  kvgeregiontest::addBoxLoop(turned.region, -1.0, 1.0, 3.0, 2.0);
  KvGeSilhouetteBuilder other;
  ASSERT_TRUE(apRun(other, turned, KvGeVector3d(1, 0, 0), true));
  const ApStats stats = apCheckPieces(other, *turned.surface, KvGeVector3d(1, 0, 0), 1e-6);
  EXPECT_EQ(stats.pieces, 1);
  EXPECT_NEAR(stats.length, 4.0, 1e-6);
}

TEST(KvGeAnalyticSilhouetteTest, PlanesHaveNoSilhouette) {
  ApFace face;
  face.surface = std::make_unique<KvGePlane>(KvGePoint3d(0, 0, 1), KvGeVector3d(0, 0, 1));
  face.box = KvGeUvBox{KvGeParamInterval(-1.0, 1.0), KvGeParamInterval(-1.0, 1.0)};
  face.withRegion = false;
  for (const KvGeVector3d& view : {KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0)}) {
    KvGeSilhouetteBuilder builder;
    ASSERT_TRUE(apRun(builder, face, view, true));
    EXPECT_TRUE(builder.isAnalytic());
    EXPECT_EQ(builder.silhouettes().length(), 0);
  }
}

TEST(KvGeAnalyticSilhouetteTest, CurveModeLines) {
  struct Row {
    const char* name;
    KvGeVector3d view;
    bool line;
    bool analytic;
    int32_t pieces;
  };
  const Row rows[] = {
      {"parallel", {2, 4, -6}, true, true, 1},
      {"opposite", {-1, -2, 3}, true, true, 1},
      {"across", {1, 0, 0}, true, true, 0},
      {"circle", {0, 0, 1}, false, false, 0},
  };
  const KvGeLine3d line(KvGePoint3d(1, 1, 1), KvGeVector3d(1, 2, -3));
  const KvGeCircArc3d circle(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 1.0);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const KvGeParamInterval interval(-2.0, 5.0);
    KvGeSilhouetteBuilder builder;
    builder.setDirection(row.view).setCurve(
        row.line ? static_cast<const KvGeCurve3d*>(&line) : &circle, interval);
    const bool ok = builder.run();
    EXPECT_EQ(builder.isAnalytic(), row.analytic);
    if (row.analytic) EXPECT_TRUE(ok);
    EXPECT_EQ(builder.silhouettes().length(), row.pieces);
    if (row.pieces == 1) {
      const KvGeSilhouettePiece& piece = builder.silhouettes()[0];
      EXPECT_EQ(piece.curve3d, nullptr);
      EXPECT_DOUBLE_EQ(piece.range3d.lowerBound, -2.0);
      EXPECT_DOUBLE_EQ(piece.range3d.upperBound, 5.0);
      EXPECT_GT(piece.range2d.lowerBound, piece.range2d.upperBound);
    }
  }
}

}  // namespace

namespace {

// A curve handed in with its parameter curve is taken as it stands; a closed-form curve off the
// surface is refused and freed (the leak checker would see it otherwise).
TEST(KvGeAnalyticSilhouetteTest, GivenAndRefusedCurves) {
  ApFace face;
  face.surface = apSphere();
  apBoxRegion(face);
  KvGeSilhouetteBuilder builder;
  builder.setDirection(KvGeVector3d(0, 0, 1))
      .setTolerance(KvGeTolerance{1e-6, 1e-6})
      .setSurface(face.surface.get(), face.box, &face.region);
  const auto& sphere = static_cast<const KvGeSphere&>(*face.surface);
  auto equator = std::make_unique<KvGeCircArc3d>(sphere.center(), KvGeVector3d(0, 0, 1),
                                                 KvGeVector3d(1, 0, 0), 2.0, 0.5, 2.0);
  auto line = std::make_unique<KvGeLineSeg2d>(KvGePoint2d(0.0, 0.5), KvGePoint2d(0.0, 2.0));
  const KvGeCurve3d* given3d = equator.get();
  const KvGeCurve2d* given2d = line.get();
  builder.addSilhouette(equator.release(), nullptr, line.release(), nullptr);
  ASSERT_EQ(builder.silhouettes().length(), 1);
  const KvGeSilhouettePiece& piece = builder.silhouettes()[0];
  EXPECT_EQ(piece.curve3d, given3d);
  EXPECT_EQ(piece.curve2d, given2d);
  EXPECT_DOUBLE_EQ(piece.range3d.lowerBound, 0.5);
  EXPECT_DOUBLE_EQ(piece.range3d.upperBound, 2.0);
  EXPECT_DOUBLE_EQ(piece.range2d.lowerBound, 0.0);
  EXPECT_DOUBLE_EQ(piece.range2d.upperBound, 1.0);
  // Lifted off the sphere: no piece.
  builder.addAnalyticCurve(
      new KvGeCircArc3d(sphere.center() + KvGeVector3d(0, 0, 0.5), KvGeVector3d(0, 0, 1), 2.0));
  EXPECT_EQ(builder.silhouettes().length(), 1);
  // On it, but projected by the builder: a parameter curve of its own that follows it.
  builder.addAnalyticCurve(new KvGeCircArc3d(sphere.center(), KvGeVector3d(0, 0, 1),
                                             KvGeVector3d(1, 0, 0), 2.0, -1.0, 1.0));
  ASSERT_EQ(builder.silhouettes().length(), 2);
  const KvGeSilhouettePiece& added = builder.silhouettes()[1];
  ASSERT_NE(added.curve2d, nullptr);
  for (int32_t k = 0; k <= 10; ++k) {
    const double t =
        added.range3d.lowerBound + (added.range3d.upperBound - added.range3d.lowerBound) * k / 10;
    const double s =
        added.range2d.lowerBound + (added.range2d.upperBound - added.range2d.lowerBound) * k / 10;
    EXPECT_LE(face.surface->evalPoint(added.curve2d->evalPoint(s))
                  .distanceTo(added.curve3d->evalPoint(t)),
              1e-5);
  }
}

}  // namespace

namespace {

// Checks the pieces of a face whose axial range is open: a piece with an open end is sampled on
// a stretch of [-window, window] inside its range. Returns the summed length of bounded pieces.
double apCheckOpenPieces(const KvGeSilhouetteBuilder& builder, const KvGeSurface& surface,
                         const KvGeVector3d& view, double window, int32_t& openPieces) {
  const KvGeVector3d unit = view * (1.0 / view.length());
  double length = 0.0;
  openPieces = 0;
  for (const KvGeSilhouettePiece& piece : builder.silhouettes()) {
    EXPECT_NE(piece.curve3d, nullptr);
    EXPECT_NE(piece.curve2d, nullptr);
    if (!piece.curve3d || !piece.curve2d) continue;
    EXPECT_LT(piece.range3d.lowerBound, piece.range3d.upperBound);
    const bool open = piece.range3d.lowerBound < -1e99 || piece.range3d.upperBound > 1e99;
    openPieces += open ? 1 : 0;
    for (const bool in3d : {true, false}) {
      const KvGeRange& r = in3d ? piece.range3d : piece.range2d;
      const double lo = std::max(r.lowerBound, -window), hi = std::min(r.upperBound, window);
      EXPECT_LT(lo, hi);
      KvGePoint3d previous;
      for (int32_t k = 0; k <= 60; ++k) {
        const double t = lo + (hi - lo) * k / 60;
        KvGePoint3d p;
        if (in3d) {
          p = piece.curve3d->evalPoint(t);
          if (k > 0 && !open) length += p.distanceTo(previous);
          previous = p;
        } else {
          p = surface.evalPoint(piece.curve2d->evalPoint(t));
          EXPECT_LE(piece.curve3d->distanceTo(p), 1e-6) << "uv sample " << k;
        }
        const KvGePoint2d uv = surface.paramOf(p);
        KvArray<KvGeVector3d> d;
        KvGeVector3d normal;
        const KvGePoint3d q = surface.evalPoint(uv, 1, d, normal);
        EXPECT_LE(q.distanceTo(p), 1e-6) << k;
        const KvGeVector3d n = d[0].cross(d[1]);
        if (n.length() > 1e-6) EXPECT_LE(std::fabs(n.dotProduct(unit)) / n.length(), 1e-6) << k;
      }
    }
  }
  return length;
}

}  // namespace

// A cylinder or a cone whose axial range is open: the rulings are kept whole as lines where no
// loop bounds them, and end on the loops where a region does.
TEST(KvGeAnalyticSilhouetteTest, OpenAxialRangesGiveWholeOrLoopBoundedRulings) {
  auto openCylinder = [] {
    return std::make_unique<KvGeCylinder>(1.5, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                                          KvGeVector3d(1, 0, 0), KvGeParamInterval(), 0.0,
                                          2 * kApPi);
  };
  // A cone always stops at its apex: its open side is the far one, out at 1e100.
  auto openCone = [] {
    return std::make_unique<KvGeCone>(std::cos(kApPi / 6), std::sin(kApPi / 6),
                                      KvGePoint3d(0, 0, 0), 2.0, KvGeVector3d(0, 0, 1),
                                      KvGeVector3d(1, 0, 0), KvGeParamInterval(-1e100, 1e100), 0.0,
                                      2 * kApPi);
  };
  struct Row {
    const char* name;
    std::function<std::unique_ptr<KvGeSurface>()> make;
    KvGeVector3d view;
  };
  const Row rows[] = {
      {"cylinder side-on", openCylinder, {1, 1, 0}},
      {"cylinder oblique", openCylinder, {0.3, -1, 2}},
      {"cone side-on", openCone, {0, 1, 0}},
      {"cone from outside", openCone, {1, 0, 0.4}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // No loops: whole lines on the cylinder, rays from the apex on the cone.
    {
      ApFace face;
      face.surface = row.make();
      face.surface->getEnvelope(face.box);
      face.withRegion = false;
      KvGeSilhouetteBuilder builder;
      ASSERT_TRUE(apRun(builder, face, row.view, true));
      EXPECT_TRUE(builder.isAnalytic());
      int32_t open = 0;
      apCheckOpenPieces(builder, *face.surface, row.view, 20.0, open);
      EXPECT_EQ(open, 2);
      EXPECT_EQ(builder.silhouettes().length(), 2);
      // With validation on the open pieces are checked too and pass.
      KvGeSilhouetteBuilder validated;
      validated.setValidate(true);
      EXPECT_TRUE(apRun(validated, face, row.view, true));
    }
    // A band of loops, clear of the cone's apex: the rulings end on the loops. Every ruling of
    // these surfaces is as long over the band as the one at angle 0.
    {
      ApFace face;
      face.surface = row.make();
      face.surface->getEnvelope(face.box);
      face.region.surface = face.surface.get();
      const double u0 = -0.5, u1 = 2.0;
      kvgeregiontest::addBoxLoop(face.region, u0, 0.0, u1, 2 * kApPi);
      const double bandLength = face.surface->evalPoint(KvGePoint2d(u0, 0.0))
                                    .distanceTo(face.surface->evalPoint(KvGePoint2d(u1, 0.0)));
      ASSERT_GT(bandLength, 1.0);
      KvGeSilhouetteBuilder builder;
      ASSERT_TRUE(apRun(builder, face, row.view, true));
      int32_t open = 0;
      const double length = apCheckOpenPieces(builder, *face.surface, row.view, 1e9, open);
      EXPECT_EQ(open, 0);
      EXPECT_EQ(builder.silhouettes().length(), 2);
      EXPECT_NEAR(length, 2 * bandLength, 1e-6);
    }
  }
}

// Curve mode past the closed forms: the parameters where a curve turns in the view, its tangent
// along the view direction, found by the builder's generic stage and by an independent search
// here (sign changes of the tangent's cross product with the view, along the plane's normal, over
// 20000 steps of the curve's own derivative written out below).
TEST(KvGeAnalyticSilhouetteTest, CurveModeFindsWhereTheTangentRunsAlongTheView) {
  struct Row {
    const char* name;
    double a, b;  // ellipse radii along x and y, in the plane z = 1
    KvGeVector3d view;
    double from, to;  // the curve's interval
    int32_t turns;    // what the oracle must find
  };
  const Row rows[] = {
      {"circle along x", 2.0, 2.0, {1, 0, 0}, 0.0, 2 * kApPi, 2},
      {"ellipse along a diagonal", 3.0, 1.0, {1, 1, 0}, 0.0, 2 * kApPi, 2},
      {"ellipse arc, one turn inside", 3.0, 1.0, {1, 0, 0}, 0.5, 2.5, 1},
      {"ellipse arc, no turn inside", 3.0, 1.0, {0, 1, 0}, 0.5, 2.5, 0},
      {"ellipse seen along its normal", 3.0, 1.0, {0, 0, 1}, 0.0, 2 * kApPi, 0},
      {"ellipse, oblique view", 3.0, 1.0, {1, -2, 0.5}, 0.0, 2 * kApPi, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const KvGeEllipArc3d curve(KvGePoint3d(0, 0, 1), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                               row.a, row.b, row.from, row.to);
    // The oracle: T(t) = (-a sin t, b cos t, 0); T x V along z changes sign at a turn. A view
    // with a part along z never lies along a tangent in the plane.
    std::vector<double> expected;
    if (std::fabs(row.view.z) < 1e-12) {
      auto g = [&](double t) {
        return -row.a * std::sin(t) * row.view.y - row.b * std::cos(t) * row.view.x;
      };
      const int32_t n = 20000;
      for (int32_t i = 0; i < n; ++i) {
        double lo = row.from + (row.to - row.from) * i / n;
        double hi = row.from + (row.to - row.from) * (i + 1) / n;
        if ((g(lo) < 0) == (g(hi) < 0)) continue;
        for (int32_t k = 0; k < 60; ++k) {
          const double m = 0.5 * (lo + hi);
          ((g(m) < 0) == (g(lo) < 0) ? lo : hi) = m;
        }
        expected.push_back(0.5 * (lo + hi));
      }
    }
    ASSERT_EQ(int32_t(expected.size()), row.turns);
    KvGeSilhouetteBuilder builder;
    builder.setDirection(row.view).setTolerance(KvGeTolerance{1e-9, 1e-9});
    builder.setCurve(&curve, KvGeParamInterval(row.from, row.to));
    ASSERT_TRUE(builder.run());
    EXPECT_FALSE(builder.isAnalytic());
    ASSERT_EQ(builder.silhouettes().length(), int32_t(expected.size()));
    for (int32_t i = 0; i < builder.silhouettes().length(); ++i) {
      const KvGeSilhouettePiece& piece = builder.silhouettes()[i];
      EXPECT_EQ(piece.curve3d, nullptr);
      EXPECT_EQ(piece.curve2d, nullptr);
      EXPECT_NEAR(piece.range3d.lowerBound, expected[size_t(i)], 1e-6);
      EXPECT_NEAR(piece.range3d.upperBound, expected[size_t(i)], 1e-6);
    }
    // Without the generic stage nothing decides a curve of this kind.
    KvGeSilhouetteBuilder closedOnly;
    closedOnly.setDirection(row.view).setGenericCase(false);
    closedOnly.setCurve(&curve, KvGeParamInterval(row.from, row.to));
    EXPECT_FALSE(closedOnly.run());
  }
}
