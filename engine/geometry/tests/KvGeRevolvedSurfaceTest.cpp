#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCone.h"
#include "KvGeCurve3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGePlane.h"
#include "KvGeRevolvedSurface.h"
#include "KvGeRevolvedSurfaceImpl.h"
#include "KvGeSphere.h"
#include "KvGeSurfaceImpl.h"
#include "KvGeCurveTestSupport.h"

namespace kvgerevolvedsurfacetest {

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

std::vector<V> derivatives(const KvGeSurface& s, const KvGePoint2d& uv, int order,
                           V* normal = nullptr) {
  std::vector<V> m(size_t((order + 1) * (order + 1)));
  ImplPeek::of(s).evaluate(uv, order, m.data(), normal);
  return m;
}

TEST(KvGeRevolvedSurface, SegmentTurnedAboutZIsTheUnitCylinder) {
  const KvGeLineSeg3d profile(P(1, 0, 0), P(1, 0, 1));
  const KvGeRevolvedSurface surface(profile, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0));
  EXPECT_EQ(surface.kind(), 83);
  for (double u : {0.0, 0.25, 1.0})
    for (double v : {0.0, 1.0, 4.0}) expectNear(surface.evalPoint(KvGePoint2d(u, v)), P(std::cos(v), std::sin(v), u), 1e-15);
  V normal;
  (void)derivatives(surface, KvGePoint2d(0.5, 0.0), 1, &normal);
  expectNear(normal, V(1, 0, 0), 1e-15);
  EXPECT_TRUE(surface.isClosedInV());
  EXPECT_TRUE(surface.isLeftHanded());
  KvGeRevolvedSurface ordered(surface);
  double start = 0, end = 0;
  ordered.setAngles(3, 1).getAngles(start, end);
  EXPECT_EQ(start, 1.0);
  EXPECT_EQ(end, 3.0);
  ordered.setAngles(0, 10).getAngles(start, end);
  EXPECT_EQ(end, 10.0);
  EXPECT_FALSE(KvGeRevolvedSurface(surface).setAngles(0, 1).isClosedInV());
}

// A circle of radius 1 about (3, 0, 0) in the profile frame turned about Z: a ring torus.
KvGeRevolvedSurface ring() {
  const KvGeCircArc3d circle(P(3, 0, 0), V(0, 1, 0), V(1, 0, 0), 1.0, 0.0, 2 * kPi);
  return KvGeRevolvedSurface(circle, P(1, 2, 3), V(0, 0, 1), V(1, 0, 0));
}

TEST(KvGeRevolvedSurface, DerivativesParametersAndClosestPoints) {
  const KvGeRevolvedSurface surface = ring();
  const double h = 1e-5;
  for (double u : {0.4, 2.0, 5.1}) {
    for (double v : {0.3, 2.9, 5.0}) {
      const auto m = derivatives(surface, KvGePoint2d(u, v), 3);
      const auto up = derivatives(surface, KvGePoint2d(u + h, v), 3);
      const auto um = derivatives(surface, KvGePoint2d(u - h, v), 3);
      const auto vp = derivatives(surface, KvGePoint2d(u, v + h), 3);
      const auto vm = derivatives(surface, KvGePoint2d(u, v - h), 3);
      for (int i = 0; i <= 2; ++i)
        for (int j = 0; i + j <= 2; ++j) {
          EXPECT_LT((m[(i + 1) * 4 + j] - (up[i * 4 + j] - um[i * 4 + j]) * (0.5 / h)).length(), 1e-6);
          EXPECT_LT((m[i * 4 + j + 1] - (vp[i * 4 + j] - vm[i * 4 + j]) * (0.5 / h)).length(), 1e-6);
        }
      // On the torus (x - 1, y - 2, z - 3): (sqrt(x^2 + y^2) - 3)^2 + z^2 = 1.
      const P p = surface.evalPoint(KvGePoint2d(u, v));
      EXPECT_NEAR(std::pow(std::hypot(p.x - 1, p.y - 2) - 3, 2) + std::pow(p.z - 3, 2), 1.0, 1e-12);
      const KvGePoint2d back = surface.paramOf(p);
      EXPECT_LT(surface.evalPoint(back).distanceTo(p), 1e-9);
    }
  }
  // The nearest point of the ring to a point in its hole lies on the inner side.
  const P found = surface.closestPointTo(P(1.5, 2, 3));
  expectNear(found, P(3, 2, 3), 1e-9);
  // Outside a partial angle range: the nearer end, the upper one on a tie.
  KvGeRevolvedSurface quarter = ring();
  quarter.setAngles(0, kPi / 2);
  KvGePoint2d uv;
  (void)quarter.closestPointTo(P(1 + 4, 2 - 1, 3), &uv, nullptr);
  EXPECT_NEAR(uv.y, 0.0, 1e-12);
  (void)quarter.closestPointTo(P(1 - 4, 2 - 4, 3), &uv, nullptr);
  EXPECT_NEAR(uv.y, kPi / 2, 1e-12);
}

// The k-th derivative of cos and sin.
double cosDerivative(int k, double x) {
  const double c = std::cos(x), s = std::sin(x);
  const double cycle[4] = {c, -s, -c, s};
  return cycle[k % 4];
}
double sinDerivative(int k, double x) { return cosDerivative(k + 3, x); }

TEST(KvGeRevolvedSurface, DerivativesOfEveryOrderFollowTheClosedForm) {
  // The circle of radius 1 about (3, 0, 0) in the xz plane, (3 + cos u, 0, -sin u), turned about
  // Z: S = centre + ((3 + cos u) cos v, (3 + cos u) sin v, -sin u), for both kinds of surface.
  const KvGeCircArc3d circle(P(3, 0, 0), V(0, 1, 0), V(1, 0, 0), 1.0, 0.0, 2 * kPi);
  const KvGeRevolvedSurface revolved(circle, P(1, 2, 3), V(0, 0, 1), V(1, 0, 0));
  const KvGeSpunSurf spun(circle, P(), V(0, 0, 1));
  struct Case {
    const KvGeSurface* surface;
    P centre;
  };
  for (const Case& c : {Case{&revolved, P(1, 2, 3)}, Case{&spun, P()}}) {
    for (const int order : {4, 6}) {
      for (const KvGePoint2d uv :
           {KvGePoint2d(0.4, 0.3), KvGePoint2d(2.0, 5.0), KvGePoint2d(5.1, 2.9)}) {
        SCOPED_TRACE(testing::Message()
                     << c.surface->kind() << " order " << order << " at " << uv.x << ", " << uv.y);
        const auto m = derivatives(*c.surface, uv, order);
        for (int i = 0; i <= order; ++i) {
          for (int j = 0; i + j <= order; ++j) {
            const double radial = (i == 0 ? 3.0 : 0.0) + cosDerivative(i, uv.x);
            V expected(radial * cosDerivative(j, uv.y), radial * sinDerivative(j, uv.y),
                       j == 0 ? -sinDerivative(i, uv.x) : 0.0);
            if (i == 0 && j == 0) expected += c.centre.asVector();
            EXPECT_LT((m[size_t(i * (order + 1) + j)] - expected).length(), 1e-12)
                << "(" << i << ", " << j << ")";
          }
        }
      }
    }
  }
}

TEST(KvGeRevolvedSurface, TiltedReferenceGivesBackTheTurningAngle) {
  // R = (1, 0, 1) leans towards the axis: x scales R(v), which keeps its axial part for every v,
  // and the angle found for a point is the turn about the axis, not the angle between R and the
  // point's radial direction.
  const KvGeLineSeg3d profile(P(1, 0, 0), P(2, 0, 1));
  const V ref(1, 0, 1);
  const KvGeRevolvedSurface surface(profile, P(0.5, -1, 2), V(0, 0, 1), ref);
  for (double u : {0.2, 0.7})
    for (double v : {0.3, kPi / 4, 2.0, 4.5}) {
      const P p = surface.evalPoint(KvGePoint2d(u, v));
      const double x = 1 + u, z = u;
      // B + x (cos v, sin v, 1) + z A.
      expectNear(p, P(0.5 + x * std::cos(v), -1 + x * std::sin(v), 2 + x + z), 1e-12);
      const KvGePoint2d back = surface.paramOf(p);
      EXPECT_NEAR(back.y, v, 1e-9) << u << " " << v;
      EXPECT_LT(surface.evalPoint(back).distanceTo(p), 1e-9);
      EXPECT_LT(surface.closestPointTo(p).distanceTo(p), 1e-9);
    }
  // A point on the axis takes v = 0 moved into the range; every v is clamped into it.
  KvGeRevolvedSurface part(surface);
  part.setAngles(1.0, 2.0);
  EXPECT_NEAR(part.paramOf(P(0.5, -1, 5)).y, 1.0, 1e-12);
  const P beyond = surface.evalPoint(KvGePoint2d(0.5, 3.5));
  const double v = part.paramOf(beyond).y;
  EXPECT_GE(v, 1.0);
  EXPECT_LE(v, 2.0);
}

TEST(KvGeRevolvedSurface, MirrorKeepsThePointSetAndFlipsTheNormalFlag) {
  const KvGeRevolvedSurface before = ring();
  KvGeRevolvedSurface after = ring();
  KvGeMatrix3d mirror;
  mirror.makeMirror(KvGePlane(P(0, 1, 0), V(1, 1, 0.5)));
  after.transformBy(mirror);
  EXPECT_TRUE(after.isNormalFlipped());
  for (double u : {0.5, 2.5})
    for (double v : {1.0, 4.0}) {
      P image = before.evalPoint(KvGePoint2d(u, v));
      image.applyMatrix(mirror);
      EXPECT_LT(after.closestPointTo(image).distanceTo(image), 1e-9);
    }
}

TEST(KvGeRevolvedSurface, ProfileOnTheAxisStillHasANormal) {
  // A cone from its apex on the axis: the parallel at u = 0 is a point.
  const KvGeLineSeg3d profile(P(0, 0, 0), P(1, 0, 1));
  const KvGeRevolvedSurface cone(profile, P(), V(0, 0, 1), V(1, 0, 0));
  V normal;
  (void)derivatives(cone, KvGePoint2d(0.0, 0.7), 1, &normal);
  EXPECT_NEAR(normal.length(), 1.0, 1e-12);
  V inside;
  (void)derivatives(cone, KvGePoint2d(0.5, 0.7), 1, &inside);
  EXPECT_GT(normal.dotProduct(inside), 0.99);
}

TEST(KvGeRevolvedSurface, IsoCurvesAndKindTests) {
  const KvGeRevolvedSurface surface = ring();
  for (bool isU : {true, false}) {
    const KvGeParamInterval range(0.2, 2.0);
    std::unique_ptr<KvGeCurve3d> curve(surface.makeIsoCurve(isU, 1.3, range));
    ASSERT_TRUE(curve);
    for (double t : {0.2, 1.1, 2.0}) {
      const P on = surface.evalPoint(isU ? KvGePoint2d(1.3, t) : KvGePoint2d(t, 1.3));
      EXPECT_LT(curve->closestPointTo(on).distanceTo(on), 1e-9);
    }
  }
  EXPECT_TRUE(kvgeIsAnalyticCurveKind(kCircArc3d));
  EXPECT_FALSE(kvgeIsAnalyticCurveKind(kNurbCurve3d));
  EXPECT_TRUE(kvgeIsAnalyticSurface(kTorus, nullptr));
  EXPECT_FALSE(kvgeIsAnalyticSurface(kNurbSurface, nullptr));
  EXPECT_FALSE(kvgeIsAnalyticSurface(83, nullptr));
  EXPECT_TRUE(kvgeIsAnalyticSurface(83, &ImplPeek::of(surface)));
  EXPECT_FALSE(kvgeHasExactParamOf(kEllipCone, nullptr));
  EXPECT_FALSE(kvgeHasExactParamOf(83, nullptr));
  EXPECT_TRUE(kvgeHasExactParamOf(83, &ImplPeek::of(surface)));
  const KvGeEllipArc3d ellipse(P(3, 0, 0), V(1, 0, 0), V(0, 0, 1), 1.0, 0.5);
  const KvGeRevolvedSurface oval(ellipse, P(), V(0, 0, 1), V(1, 0, 0));
  EXPECT_FALSE(kvgeHasExactParamOf(83, &ImplPeek::of(oval)));
  // Without a profile nothing is read.
  const KvGeRevolvedSurface empty;
  EXPECT_EQ(errorRaisedBy([&] { (void)empty.evalPoint(KvGePoint2d(0, 0)); }), eNotInitializedYet);
}

TEST(KvGeSpunSurface, StraightProfileSpunIsACylinder) {
  const KvGeLineSeg3d profile(P(2, 1, 0), P(2, 1, 3));
  const KvGeSpunSurf surface(profile, P(1, 1, 0), V(0, 0, 1));
  expectNear(surface.ref(), V(1, 0, 0));
  EXPECT_TRUE(surface.isClosedInV());
  for (double u : {0.1, 0.5, 0.9})
    for (double v : {0.2, 2.0, 5.0}) {
      const P p = surface.evalPoint(KvGePoint2d(u, v));
      expectNear(p, P(1 + std::cos(v), 1 + std::sin(v), 3 * u), 1e-12);
      const KvGePoint2d back = surface.paramOf(p);
      EXPECT_NEAR(back.x, u, 1e-9);
      EXPECT_NEAR(back.y, v, 1e-9);
    }
  expectNear(surface.evalPoint(KvGePoint2d(0.4, 0.0)), profile.evalPoint(0.4), 1e-12);
  // Derivatives against differences.
  const double h = 1e-5;
  const auto m = derivatives(surface, KvGePoint2d(0.4, 1.0), 2);
  const auto vp = derivatives(surface, KvGePoint2d(0.4, 1.0 + h), 2);
  const auto vm = derivatives(surface, KvGePoint2d(0.4, 1.0 - h), 2);
  EXPECT_LT((m[1] - (vp[0] - vm[0]) * (0.5 / h)).length(), 1e-8);
  EXPECT_LT((m[2] - (vp[1] - vm[1]) * (0.5 / h)).length(), 1e-8);
  // Iso-curves: constant v is the turned profile, constant u a circle starting at the profile.
  std::unique_ptr<KvGeCurve3d> turned(surface.makeIsoCurve(false, kPi / 2, KvGeParamInterval(0.0, 1.0)));
  expectNear(turned->evalPoint(0.5), surface.evalPoint(KvGePoint2d(0.5, kPi / 2)), 1e-12);
  std::unique_ptr<KvGeCurve3d> circle(surface.makeIsoCurve(true, 0.5, KvGeParamInterval(0.0, kPi)));
  expectNear(circle->evalPoint(0.0), profile.evalPoint(0.5), 1e-12);
  KvGePoint3d projected;
  EXPECT_EQ(errorRaisedBy([&] { (void)surface.project(P(5, 5, 1), projected); }), eNotImplementedYet);
}

TEST(KvGeSpunSurface, ProfileAcrossTheAxisIsSearchedByPlaneCrossings) {
  const KvGeLineSeg3d profile(P(-1, 0, 0), P(2, 0, 3));
  const KvGeSpunSurf surface(profile, P(), V(0, 0, 1));
  EXPECT_TRUE(std::isinf(surface.ref().x) && surface.ref().x < 0);
  const P on = surface.evalPoint(KvGePoint2d(0.8, 1.0));
  const KvGePoint2d back = surface.paramOf(on);
  EXPECT_LT(surface.evalPoint(back).distanceTo(on), 1e-6);
  // A mirror flips the normal flag and keeps the point set.
  KvGeSpunSurf mirrored(surface);
  KvGeMatrix3d mirror;
  mirror.makeMirror(KvGePlane(P(), V(1, 0, 0)));
  mirrored.transformBy(mirror);
  EXPECT_TRUE(mirrored.isNormalFlipped());
  P image = on;
  image.applyMatrix(mirror);
  EXPECT_LT(mirrored.closestPointTo(image).distanceTo(image), 1e-6);
}

}  // namespace

}  // namespace kvgerevolvedsurfacetest

namespace kvgerevolvedsurfacetest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;

// Profiles whose points keep x > 0 inside the sampled part of their interval, so that every
// sampled surface point has one (u, v) there up to whole turns of v.
struct RevolvedInversionCase {
  const char* name;
  std::unique_ptr<KvGeCurve3d> profile;
  V axis, ref;
  double uLow, uHigh;  // the sampled part of the profile's interval
};

std::vector<RevolvedInversionCase> revolvedInversionCases() {
  std::vector<RevolvedInversionCase> cases;
  const double kTurn = std::numbers::pi;
  // The half circle (sin t, 0, cos t), t in [0, pi], about its chord: a sphere of radius 2.
  const auto half = [] {
    return std::make_unique<KvGeCircArc3d>(P(0, 0, 0), V(0, 1, 0), V(0, 0, 1), 2.0, 0.0,
                                           std::numbers::pi);
  };
  cases.push_back({"sphere", half(), V(0, 0, 1), V(1, 0, 0), 0.05, kTurn - 0.05});
  cases.push_back({"sphere tilted ref", half(), V(0, 0, 1), V(1, 0, 0.7), 0.05, kTurn - 0.05});
  cases.push_back({"sphere long ref", half(), V(1, 1, 1), V(2.5, -1, 0.5), 0.05, kTurn - 0.05});
  // A circle of radius 1 about (3, 0, 0): a ring torus over the whole profile.
  cases.push_back({"torus",
                   std::make_unique<KvGeCircArc3d>(P(3, 0, 0), V(0, 1, 0), V(1, 0, 0), 1.0, 0.0,
                                                   2 * kTurn),
                   V(0, 1, 0), V(0.3, 0.4, 2.0), 0.0, 2 * kTurn});
  // A segment leaning away from the axis: a cone frustum.
  cases.push_back({"segment", std::make_unique<KvGeLineSeg3d>(P(0.5, 0, -1), P(2, 0, 1.5)),
                   V(0, 0, 1), V(0.6, 0.0, -0.4), 0.0, 1.0});
  // A cubic NURBS arch in the half plane x > 0.
  const double knots[] = {0, 0, 0, 0, 1, 2, 2, 2, 2};
  const P points[] = {P(0.5, 0, -2), P(2, 0, -1.5), P(0.7, 0, 0), P(2.5, 0, 1), P(1, 0, 2)};
  cases.push_back({"nurbs", std::make_unique<KvGeNurbCurve3d>(3, 9, knots, 5, points, nullptr),
                   V(1, -2, 0.5), V(0.2, 1.5, 1.0), 0.0, 2.0});
  return cases;
}

TEST(KvGeRevolvedSurface, EveryPointInvertsToItsOwnParametersInsideTheEnvelope) {
  std::mt19937 rng(120111);
  const auto cases = revolvedInversionCases();
  for (const RevolvedInversionCase& c : cases) {
    SCOPED_TRACE(c.name);
    const KvGeRevolvedSurface surface(*c.profile, P(0.5, -1, 2), c.axis, c.ref);
    KvGeParamInterval envelopeU, envelopeV;
    surface.getEnvelope(envelopeU, envelopeV);
    std::uniform_real_distribution<double> pickU(c.uLow, c.uHigh), pickV(0.0, 2 * kPi);
    for (int k = 0; k < 200; ++k) {
      const KvGePoint2d uv(pickU(rng), pickV(rng));
      const P p = surface.evalPoint(uv);
      for (const bool withParamOf : {true, false}) {
        const KvGePoint2d back = withParamOf ? surface.paramOf(p) : surface.parameterOf(p);
        ASSERT_LT(surface.evalPoint(back).distanceTo(p), 1e-9) << uv.x << " " << uv.y;
        EXPECT_GE(back.x, envelopeU.lowerBound - 1e-12) << uv.x << " " << uv.y;
        EXPECT_LE(back.x, envelopeU.upperBound + 1e-12) << uv.x << " " << uv.y;
        EXPECT_NEAR(back.x, uv.x, 1e-8) << uv.x << " " << uv.y;
        const double turns = std::remainder(back.y - uv.y, 2 * kPi);
        EXPECT_NEAR(turns, 0.0, 1e-8) << uv.x << " " << uv.y;
      }
    }
  }
}

// The nearest of a dense grid of surface points over the box: an upper bound of the distance.
double revolvedGridDistance(const KvGeSurface& surface, const P& target, double uLow, double uHigh,
                            double vLow, double vHigh) {
  constexpr int kSteps = 250;
  double best = 1e300;
  for (int i = 0; i <= kSteps; ++i)
    for (int j = 0; j <= kSteps; ++j) {
      const KvGePoint2d uv(uLow + (uHigh - uLow) * i / kSteps, vLow + (vHigh - vLow) * j / kSteps);
      best = std::min(best, surface.evalPoint(uv).distanceTo(target));
    }
  return best;
}

TEST(KvGeRevolvedSurface, ClosestPointsOffTheSurfaceAreExactForAnyReferenceVector) {
  struct Row {
    const char* name;
    int profile;  // index into revolvedInversionCases()
    V axis, ref;
    double vLow, vHigh;
  };
  const Row rows[] = {
      {"sphere tilted", 0, V(0, 0, 1), V(1, 0, 0.7), 0, 2 * kPi},
      {"sphere long", 0, V(1, 1, 1), V(2.5, -1, 0.5), 0, 2 * kPi},
      {"sphere short", 0, V(0, 0, 1), V(0.4, 0.1, 0), 0, 2 * kPi},
      {"torus tilted", 3, V(0, 1, 0), V(0.3, 0.4, 2.0), 0, 2 * kPi},
      {"segment tilted", 4, V(0, 0, 1), V(0.6, 0.0, -0.4), 0, 2 * kPi},
      {"nurbs skewed", 5, V(1, -2, 0.5), V(0.2, 1.5, 1.0), 0, 2 * kPi},
      {"nurbs part turn", 5, V(0, 0, 1), V(1.5, 0, 0.8), 0.5, 2.0},
      {"torus part turn", 3, V(0, 0, 1), V(0.5, 0, -0.5), 0.0, kPi / 2},
  };
  const auto profiles = revolvedInversionCases();
  std::mt19937 rng(120112);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const KvGeCurve3d& profile = *profiles[size_t(row.profile)].profile;
    KvGeRevolvedSurface surface(profile, P(0.5, -1, 2), row.axis, row.ref);
    surface.setAngles(row.vLow, row.vHigh);
    KvGeParamInterval envelopeU, envelopeV;
    surface.getEnvelope(envelopeU, envelopeV);
    const double uLow = envelopeU.lowerBound, uHigh = envelopeU.upperBound;
    std::uniform_real_distribution<double> pickU(uLow, uHigh), pickV(row.vLow, row.vHigh),
        offset(-0.6, 0.6), spread(-3.0, 3.0);
    for (int k = 0; k < 12; ++k) {
      // Points along the normal near the surface, and points anywhere around it.
      P target;
      if (k % 2 == 0) {
        V normal;
        const KvGePoint2d uv(pickU(rng), pickV(rng));
        (void)derivatives(surface, uv, 1, &normal);
        target = surface.evalPoint(uv) + normal * offset(rng);
      } else {
        target = P(0.5 + spread(rng), -1 + spread(rng), 2 + spread(rng));
      }
      KvGePoint2d uv;
      const P found = surface.closestPointTo(target, &uv, nullptr);
      expectNear(found, surface.evalPoint(uv), 1e-12);
      const double distance = found.distanceTo(target);
      const double grid = revolvedGridDistance(surface, target, uLow, uHigh, row.vLow, row.vHigh);
      EXPECT_LE(distance, grid + 1e-9) << target.x << " " << target.y << " " << target.z;
      // Inside the box the offset is normal to both parameter directions.
      const bool interiorU = uv.x > uLow + 1e-6 && uv.x < uHigh - 1e-6;
      const bool interiorV = uv.y > row.vLow + 1e-6 && uv.y < row.vHigh - 1e-6;
      const auto m = derivatives(surface, uv, 1);
      const V offsetVector = target - found;
      if (interiorU && distance > 1e-9)
        EXPECT_LT(std::fabs(offsetVector.dotProduct(m[2])), 1e-9 * m[2].length() * distance)
            << target.x << " " << target.y << " " << target.z;
      if (interiorV && distance > 1e-9)
        EXPECT_LT(std::fabs(offsetVector.dotProduct(m[1])), 1e-9 * m[1].length() * distance + 1e-12)
            << target.x << " " << target.y << " " << target.z;
    }
  }
}

}  // namespace

}  // namespace kvgerevolvedsurfacetest
