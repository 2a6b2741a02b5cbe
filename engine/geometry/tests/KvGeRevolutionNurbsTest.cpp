#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>

#include "KvGeCircArc3d.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGePlane.h"
#include "KvGeRevolutionNurbs.h"
#include "KvGeRevolvedSurface.h"
#include "KvGeSphere.h"
#include "KvGeTorus.h"
#include "KvGeUvBox.h"

namespace kvgerevolutionnurbstest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
constexpr double kPi = 3.141592653589793;

struct Definition {
  int32_t du = 0, dv = 0, pu = 0, pv = 0, nu = 0, nv = 0;
  KvArray<P> points;
  KvArray<double> weights;
  KvGeKnotSequence ku, kv;
  explicit Definition(const KvGeNurbSurface& s) {
    s.getDefinition(du, dv, pu, pv, nu, nv, points, weights, ku, kv);
  }
};

// The largest value of the implicit equation over a 100 x 100 grid of the surface's envelope.
double worstOver(const KvGeNurbSurface& s, const std::function<double(const P&)>& implicit) {
  KvGeUvBox box;
  s.getEnvelope(box);
  double worst = 0.0;
  for (int i = 0; i < 100; ++i)
    for (int j = 0; j < 100; ++j) {
      const double u = box.u.lowerBound + (box.u.upperBound - box.u.lowerBound) * i / 99;
      const double v = box.v.lowerBound + (box.v.upperBound - box.v.lowerBound) * j / 99;
      worst = std::max(worst, std::fabs(implicit(s.evalPoint(KvGePoint2d(u, v)))));
    }
  return worst;
}

TEST(KvGeRevolutionNurbs, TheTableOfExactForms) {
  // A full sphere: a meridian of two pieces revolved in four, 5 x 9, degree 2 x 2, rational,
  // closed around the axis; each pole a row of one repeated point.
  const KvGeSphere sphere(2.0, P(1, 2, 3), V(0, 0, 1), V(1, 0, 0), -kPi / 2, kPi / 2, -kPi, kPi);
  std::unique_ptr<KvGeNurbSurface> ball(kvgeSurfaceToNurbs(&sphere, KvGeTolerance(), false));
  ASSERT_TRUE(ball);
  const Definition b(*ball);
  EXPECT_EQ(b.nu, 5);
  EXPECT_EQ(b.nv, 9);
  EXPECT_EQ(b.du, 2);
  EXPECT_EQ(b.dv, 2);
  EXPECT_FALSE(b.weights.isEmpty());
  EXPECT_TRUE(ball->isClosedInV());
  for (int j = 1; j < 9; ++j) {
    EXPECT_LT(b.points[j].distanceTo(b.points[0]), 1e-14);
    EXPECT_LT(b.points[4 * 9 + j].distanceTo(b.points[4 * 9]), 1e-14);
  }
  // A plane clipped to [0, 2] x [1, 3]: bilinear, corner O + 1 V.
  const P origin(5, 6, 7);
  const V uAxis(1, 2, 0), vAxis(0, 0, 3);
  const KvGePlane plane(origin, uAxis, vAxis);
  KvGeUvBox box;
  box.u = KvGeParamInterval(0.0, 2.0);
  box.v = KvGeParamInterval(1.0, 3.0);
  std::unique_ptr<KvGeNurbSurface> patch(kvgeSurfaceBoxToNurbs(&plane, box, KvGeTolerance(), true));
  ASSERT_TRUE(patch);
  const Definition p(*patch);
  EXPECT_EQ(p.du, 1);
  EXPECT_EQ(p.dv, 1);
  ASSERT_EQ(p.ku.length(), 4);
  ASSERT_EQ(p.kv.length(), 4);
  const double ku[4] = {0, 0, 2, 2}, kv[4] = {1, 1, 3, 3};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(p.ku[k], ku[k]);
    EXPECT_EQ(p.kv[k], kv[k]);
  }
  P storedOrigin;
  V storedU, storedV;
  plane.getOriginAndAxes(storedOrigin, storedU, storedV);
  EXPECT_LT(p.points[0].distanceTo(storedOrigin + storedV), 1e-14);
  // The plane's own parameters are kept.
  for (double u : {0.0, 0.7, 2.0})
    for (double v : {1.0, 2.2, 3.0})
      EXPECT_LT(patch->evalPoint(KvGePoint2d(u, v)).distanceTo(plane.evalPoint(KvGePoint2d(u, v))),
                1e-13);
  // A box beside a bounded side misses: no patch.
  KvGeUvBox none;
  none.u = KvGeParamInterval(0.0, 2.0);
  none.v = KvGeParamInterval(1.0, 1.0);
  EXPECT_EQ(kvgePlaneToNurbs(plane, none), nullptr);
}

TEST(KvGeRevolutionNurbs, TenThousandSamplesLieOnTheSource) {
  std::mt19937 random(99);
  std::uniform_real_distribution<double> unit(-1, 1), size(0.5, 20);
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    const P c(50 * unit(random), 50 * unit(random), 50 * unit(random));
    const V axis = V(unit(random), unit(random), 2 + unit(random)).unitCopy();
    const V ref = V(1, 0.3 * unit(random), 0).perpendicularPart(axis).unitCopy();
    const double big = size(random) + 20, small = size(random) * (round % 2 ? -1 : 1);
    const double scale = c.asVector().length() + big + std::fabs(small);
    const double u0 = -kPi / 2 + 0.3 * std::fabs(unit(random)), u1 = kPi / 2 - 0.2 * std::fabs(unit(random));
    const double v0 = -kPi + std::fabs(unit(random)), v1 = v0 + 0.5 + 5 * std::fabs(unit(random));
    const KvGeSphere sphere(big, c, axis, ref, u0, u1, v0, v1);
    std::unique_ptr<KvGeNurbSurface> s(kvgeSurfaceToNurbs(&sphere, KvGeTolerance(), false));
    ASSERT_TRUE(s);
    EXPECT_LE(worstOver(*s, [&](const P& q) { return q.distanceTo(c) - big; }), 1e-12 * scale);
    const KvGeTorus torus(big, small, c, axis, ref, -kPi, kPi, v0, v1);
    std::unique_ptr<KvGeNurbSurface> t(kvgeSurfaceToNurbs(&torus, KvGeTolerance(), false));
    ASSERT_TRUE(t);
    EXPECT_LE(worstOver(*t, [&](const P& q) {
                const V d = q - c;
                const double h = d.dotProduct(axis);
                const double rho = (d - axis * h).length();
                return std::hypot(rho - big, h) - std::fabs(small);
              }),
              1e-12 * scale);
    // A cone frustum: the profile, in the (ref, axis) plane of its own coordinates, is a
    // segment from radius 2 at height 0 to radius 5 at height 4.
    const KvGeLineSeg3d profile(P(2, 0, 0), P(5, 0, 4));
    KvGeRevolvedSurface frustum(profile, c, axis, ref);
    frustum.setAngles(v0, v1);
    std::unique_ptr<KvGeNurbSurface> f(kvgeSurfaceToNurbs(&frustum, KvGeTolerance(), false));
    ASSERT_TRUE(f);
    EXPECT_LE(worstOver(*f, [&](const P& q) {
                const V d = q - c;
                const double h = d.dotProduct(axis);
                return (d - axis * h).length() - (2 + 0.75 * h);
              }),
              1e-12 * scale);
    // The rational forms do not keep the angles: none with sameParametrization.
    EXPECT_EQ(kvgeSphereToNurbs(sphere, KvGeUvBox{}, KvGeTolerance(), true), nullptr);
    EXPECT_EQ(kvgeTorusToNurbs(torus, KvGeUvBox{}, KvGeTolerance(), true), nullptr);
    EXPECT_EQ(kvgeRevolvedSurfaceToNurbs(frustum, KvGeUvBox{}, KvGeTolerance(), true), nullptr);
  }
}

// The exact forms meet their source at the knots: along the ends of the box in both directions
// and at the revolution's piece boundary. A sphere with reversed v turns about -N, and a spun
// surface's profile is cut to the box's u range and turned to its first angle.
TEST(KvGeRevolutionNurbs, ReversedSpheresAndSpunProfilesMeetTheSourceAtTheKnots) {
  KvGeSphere sphere(2.0, P(1, 2, 3), V(0, 0, 1), V(1, 0, 0), -kPi / 2, kPi / 2, -kPi, kPi);
  sphere.setReverseV(true);
  ASSERT_TRUE(sphere.hasReversedV());
  const KvGeLineSeg3d profile(P(2, 1, 0), P(2, 1, 3));
  const KvGeSpunSurf spun(profile, P(1, 1, 0), V(0, 0, 1));
  struct Case {
    const char* name;
    const KvGeSurface* surface;
    double u0, u1, v0, v1;
  } cases[] = {
      {"reversed sphere", &sphere, -0.5, 1.0, 0.3, 2.0},
      {"spun segment", &spun, 0.2, 0.7, 0.5, 2.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeUvBox box;
    box.u = KvGeParamInterval(c.u0, c.u1);
    box.v = KvGeParamInterval(c.v0, c.v1);
    std::unique_ptr<KvGeNurbSurface> nurbs(
        kvgeSurfaceBoxToNurbs(c.surface, box, KvGeTolerance(), false));
    ASSERT_TRUE(nurbs);
    KvGeUvBox envelope;
    nurbs->getEnvelope(envelope);
    EXPECT_NEAR(envelope.u.lowerBound, c.u0, 1e-12);
    EXPECT_NEAR(envelope.u.upperBound, c.u1, 1e-12);
    EXPECT_NEAR(envelope.v.lowerBound, c.v0, 1e-12);
    EXPECT_NEAR(envelope.v.upperBound, c.v1, 1e-12);
    for (double u : {c.u0, c.u1})
      for (double v : {c.v0, 0.5 * (c.v0 + c.v1), c.v1}) {
        const KvGePoint2d uv(u, v);
        EXPECT_LT(nurbs->evalPoint(uv).distanceTo(c.surface->evalPoint(uv)), 1e-12)
            << u << " " << v;
      }
  }
  // Neither keeps the angle between the knots: nothing with sameParametrization.
  KvGeUvBox box;
  box.u = KvGeParamInterval(0.2, 0.7);
  box.v = KvGeParamInterval(0.5, 2.5);
  EXPECT_EQ(kvgeSpunSurfaceToNurbs(spun, box, KvGeTolerance(), true), nullptr);
}

// The revolution's u knots double every piece boundary and carry 1e-9, the middle rows carry the
// profile's weights times the arc's; a turn within the equal-vector value of [0, 2 pi] is
// accepted, beyond it refused. A swap exchanges the degrees and knots of the two directions.
TEST(KvGeRevolutionNurbs, KnotsAndWeightsOfTheRevolution) {
  const KvArray<P> points{P(3, 0, 0), P(4, 0, 0), P(4, 0, 1)};
  const KvGeNurbCurve3d open(2, KvGeKnotSequence(KvArray<double>{0, 0, 0, 1, 1, 1}, 1e-9), points,
                             KvArray<double>{1, 0.5, 1});
  const KvGeCircArc3d loop(P(5, 0, 0), V(0, 1, 0), 1.0);
  std::unique_ptr<KvGeNurbCurve3d> closed(kvgeCurveToNurbs(&loop, KvGeTolerance(), false));
  ASSERT_TRUE(closed);
  const KvGeTolerance tol{1e-10, 1e-10};
  struct Case {
    const char* name;
    const KvGeNurbCurve3d* profile;
    double span;
    int32_t pieces;
  } cases[] = {
      {"a quarter", &open, kPi / 2, 1},
      {"three pieces", &open, 1.2 * kPi, 3},
      {"a whole turn", &open, 2 * kPi, 4},
      {"a rounding beyond a whole turn", &open, 2 * kPi + 5e-11, 4},
      {"a closed profile", closed.get(), kPi, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeNurbSurface* out = nullptr;
    ASSERT_TRUE(kvgeRevolveNurbCurve(*c.profile, P(0, 0, 0), V(0, 0, 1), 0.25, 0.25 + c.span, out,
                                     tol));
    std::unique_ptr<KvGeNurbSurface> revolved(out);
    const Definition r(*revolved);
    EXPECT_EQ(r.du, 2);
    EXPECT_EQ(r.nu, 2 * c.pieces + 1);
    ASSERT_EQ(r.ku.length(), 2 * c.pieces + 4);
    EXPECT_EQ(r.ku.tolerance(), 1e-9);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(r.ku[k], 0.25);
      EXPECT_EQ(r.ku[r.ku.length() - 1 - k], 0.25 + c.span);
    }
    for (int32_t i = 1; i < c.pieces; ++i) {
      EXPECT_NEAR(r.ku[1 + 2 * i], 0.25 + c.span * i / c.pieces, 1e-15) << i;
      EXPECT_EQ(r.ku[2 + 2 * i], r.ku[1 + 2 * i]) << i;
    }
    const double w = std::cos(c.span / c.pieces / 2);
    if (c.profile == &open)
      for (int32_t row = 0; row < r.nu; ++row)
        EXPECT_NEAR(r.weights[row * 3 + 1], 0.5 * (row % 2 ? w : 1.0), 1e-15) << row;
    std::unique_ptr<KvGeNurbSurface> swapped(kvgeSwapNurbSurfaceUV(revolved.get()));
    const Definition s(*swapped);
    EXPECT_EQ(s.du, r.dv);
    EXPECT_EQ(s.dv, r.du);
    EXPECT_EQ(s.ku.length(), r.kv.length());
    EXPECT_EQ(s.kv.length(), r.ku.length());
  }
  KvGeNurbSurface* none = nullptr;
  EXPECT_FALSE(
      kvgeRevolveNurbCurve(open, P(0, 0, 0), V(0, 0, 1), 0, 2 * kPi + 1e-9, none, tol));
  EXPECT_FALSE(kvgeRevolveNurbCurve(open, P(0, 0, 0), V(0, 0, 1), 0, 5e-11, none, tol));
  EXPECT_EQ(none, nullptr);
  const KvGePlane plane(P(5, 6, 7), V(1, 2, 0), V(0, 0, 3));
  std::unique_ptr<KvGeNurbSurface> patch(
      kvgePlaneToNurbs(plane, KvGeUvBox{KvGeParamInterval(0.0, 2.0), KvGeParamInterval(1.0, 3.0)}));
  ASSERT_TRUE(patch);
  EXPECT_TRUE(Definition(*patch).weights.isEmpty());
}

// A revolved surface's profile is read in its (ref, axis) plane: its y is not used; over a box
// the profile is converted over the box's u range.
TEST(KvGeRevolutionNurbs, RevolvedProfilesIgnoreTheirYAndTakeTheBoxInU) {
  const KvGeLineSeg3d flat(P(2, 0, 0), P(5, 0, 4)), lifted(P(2, 7, 0), P(5, -3, 4));
  KvGeRevolvedSurface a(flat, P(1, 2, 3), V(0, 0, 1), V(1, 0, 0));
  KvGeRevolvedSurface b(lifted, P(1, 2, 3), V(0, 0, 1), V(1, 0, 0));
  a.setAngles(0.5, 2.0);
  b.setAngles(0.5, 2.0);
  const KvGeUvBox box{KvGeParamInterval(0.25, 0.75), KvGeParamInterval(0.0, 10.0)};
  std::unique_ptr<KvGeNurbSurface> na(kvgeRevolvedSurfaceToNurbs(a, box, KvGeTolerance(), false));
  std::unique_ptr<KvGeNurbSurface> nb(kvgeRevolvedSurfaceToNurbs(b, box, KvGeTolerance(), false));
  ASSERT_TRUE(na);
  ASSERT_TRUE(nb);
  KvGeUvBox envelope;
  na->getEnvelope(envelope);
  EXPECT_NEAR(envelope.u.lowerBound, 0.25, 1e-15);
  EXPECT_NEAR(envelope.u.upperBound, 0.75, 1e-15);
  EXPECT_NEAR(envelope.v.lowerBound, 0.5, 1e-15);
  EXPECT_NEAR(envelope.v.upperBound, 2.0, 1e-15);
  for (double u : {0.25, 0.5, 0.75})
    for (double v : {0.5, 1.2, 2.0}) {
      const KvGePoint2d uv(u, v);
      EXPECT_LT(na->evalPoint(uv).distanceTo(nb->evalPoint(uv)), 1e-14) << u << " " << v;
    }
  EXPECT_LT(na->evalPoint(KvGePoint2d(0.25, 0.5)).distanceTo(a.evalPoint(KvGePoint2d(0.25, 0.5))),
            1e-13);
}

// A spun closed profile over its whole range stays whole (its two ends are one point); over a
// range that ends on the seam it is cut from the range's start round to the seam.
TEST(KvGeRevolutionNurbs, SpunClosedProfilesAreCutToTheBoxRange) {
  const KvGeCircArc3d tube(P(3, 0, 0), V(0, 1, 0), V(1, 0, 0), 1.0, 0.0, 2 * kPi);
  const KvGeSpunSurf spun(tube, P(0, 0, 0), V(0, 0, 1));
  for (const double u0 : {0.0, kPi}) {
    SCOPED_TRACE(u0);
    const KvGeUvBox box{KvGeParamInterval(u0, 2 * kPi), KvGeParamInterval(0.5, 2.0)};
    std::unique_ptr<KvGeNurbSurface> nurbs(
        kvgeSpunSurfaceToNurbs(spun, box, KvGeTolerance(), false));
    ASSERT_TRUE(nurbs);
    KvGeUvBox envelope;
    nurbs->getEnvelope(envelope);
    for (const double u : {envelope.u.lowerBound, envelope.u.upperBound})
      for (const double v : {0.5, 2.0}) {
        const double source = u == envelope.u.lowerBound ? u0 : 2 * kPi;
        EXPECT_LT(nurbs->evalPoint(KvGePoint2d(u, v))
                      .distanceTo(spun.evalPoint(KvGePoint2d(source, v))),
                  1e-9)
            << u << " " << v;
      }
    // The middle of the profile's range: the tube's inner side for the whole tube, its top
    // (the half from pi round to the seam) for the cut one.
    const double mid = 0.5 * (envelope.u.lowerBound + envelope.u.upperBound);
    const P q = nurbs->evalPoint(KvGePoint2d(mid, 0.5));
    if (u0 == 0.0)
      EXPECT_NEAR(std::hypot(q.x, q.y), 2.0, 1e-9);
    else
      EXPECT_NEAR(q.z, 1.0, 1e-9);
  }
}

TEST(KvGeRevolutionNurbs, RevolutionAndSwapOfAProfile) {
  // A quarter arc standing off the axis, revolved by 3 pi / 2 about z: 7 rows of 3 points.
  KvArray<double> knots{0, 0, 0, 1, 1, 1};
  const KvArray<P> points{P(3, 0, 0), P(4, 0, 0), P(4, 0, 1)};
  const KvGeNurbCurve3d profile(2, KvGeKnotSequence(knots, 1e-9), points, KvArray<double>{1, 0.5, 1});
  KvGeNurbSurface* out = nullptr;
  ASSERT_TRUE(kvgeRevolveNurbCurve(profile, P(0, 0, 0), V(0, 0, 1), 0, 1.5 * kPi, out,
                                   KvGeTolerance()));
  std::unique_ptr<KvGeNurbSurface> revolved(out);
  const Definition r(*revolved);
  EXPECT_EQ(r.nu, 7);
  EXPECT_EQ(r.nv, 3);
  // Every row is the profile turned: heights and distances from the axis stay.
  for (int i = 0; i < 7; i += 2)
    for (int j = 0; j < 3; ++j) {
      EXPECT_NEAR(r.points[i * 3 + j].z, points[j].z, 1e-14);
      EXPECT_NEAR(std::hypot(r.points[i * 3 + j].x, r.points[i * 3 + j].y), points[j].x, 1e-13);
    }
  // Between the rows too: every point of the surface is a point of the rational profile turned
  // about the axis, so the middle rows carry the profile's weights times the arc's.
  for (double angle : {0.3, 1.0, 2.5, 4.0})
    for (double t : {0.2, 0.5, 0.9}) {
      const P onSurface = revolved->evalPoint(KvGePoint2d(angle, t));
      const P onProfile = profile.evalPoint(t);
      EXPECT_NEAR(onSurface.z, onProfile.z, 1e-13) << angle << " " << t;
      EXPECT_NEAR(std::hypot(onSurface.x, onSurface.y), std::hypot(onProfile.x, onProfile.y),
                  1e-13)
          << angle << " " << t;
    }
  std::unique_ptr<KvGeNurbSurface> swapped(kvgeSwapNurbSurfaceUV(revolved.get()));
  ASSERT_TRUE(swapped);
  const Definition s(*swapped);
  EXPECT_EQ(s.nu, 3);
  EXPECT_EQ(s.nv, 7);
  EXPECT_EQ(s.du, r.dv);
  EXPECT_EQ(s.dv, r.du);
  for (double u : {0.0, 0.3, 1.0})
    for (double v : {0.0, 1.1, 1.5 * kPi})
      EXPECT_LT(swapped->evalPoint(KvGePoint2d(u, v)).distanceTo(revolved->evalPoint(KvGePoint2d(v, u))),
                1e-13);
  EXPECT_EQ(kvgeSwapNurbSurfaceUV(nullptr), nullptr);
  // A turn of more than a full circle, or of nothing, makes no surface.
  KvGeNurbSurface* none = nullptr;
  EXPECT_FALSE(kvgeRevolveNurbCurve(profile, P(0, 0, 0), V(0, 0, 1), 0, 7, none, KvGeTolerance()));
  EXPECT_FALSE(kvgeRevolveNurbCurve(profile, P(0, 0, 0), V(0, 0, 1), 1, 1, none, KvGeTolerance()));
  EXPECT_EQ(none, nullptr);
}

}  // namespace

}  // namespace kvgerevolutionnurbstest
