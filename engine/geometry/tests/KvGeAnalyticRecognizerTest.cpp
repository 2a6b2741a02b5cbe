#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <random>

#include "KvError.h"
#include "KvGeAnalyticRecognizer.h"
#include "KvGeCircArc3d.h"
#include "KvGeCone.h"
#include "KvGeCylinder.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEntityKind.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeNurbTestSupport.h"
#include "KvGePlane.h"
#include "KvGeRevolvedSurface.h"
#include "KvGeRuled.h"
#include "KvGeSphere.h"
#include "KvGeTorus.h"
#include "KvGeUvBox.h"

namespace kvgeanalyticrecognizertest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
constexpr double kPi = std::numbers::pi;

using kvgenurbtest::knots;

// A bilinear patch through four corners: (0,0) (0,1) (1,0) (1,1) in (u, v).
std::shared_ptr<KvGeSurface> bilinear(P p00, P p01, P p10, P p11) {
  KvArray<P> net;
  net.append(p00);
  net.append(p01);
  net.append(p10);
  net.append(p11);
  return std::make_shared<KvGeNurbSurface>(1, 1, 0, 0, 2, 2, net, KvArray<double>(),
                                           knots({0, 0, 1, 1}), knots({0, 0, 1, 1}));
}

// A bicubic patch whose z bulges: no plane.
std::shared_ptr<KvGeSurface> bulged() {
  KvArray<P> net;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) net.append(P(i, j, (i == 1 || i == 2) && j == 1 ? 0.5 : 0.0));
  return std::make_shared<KvGeNurbSurface>(3, 3, 0, 0, 4, 4, net, KvArray<double>(),
                                           knots({0, 0, 0, 0, 1, 1, 1, 1}),
                                           knots({0, 0, 0, 0, 1, 1, 1, 1}));
}

// The profile in the frame of the axis: x radial, z axial, in the plane y = 0.
std::shared_ptr<KvGeSurface> revolved(const KvGeCurve3d& profile, double u0, double u1) {
  auto s = std::make_shared<KvGeRevolvedSurface>(profile, P(1, 2, 3), V(0, 0, 1), V(1, 0, 0));
  s->setAngles(0.0, 1.5 * kPi);
  s->setEnvelope(KvGeParamInterval(u0, u1), KvGeParamInterval(0.0, 1.5 * kPi));
  return s;
}

// The test's own measure of the result: the largest distance of a grid of input points from
// the result, found through the result's closest point.
double worstDeviation(const KvGeSurface& input, const KvGeSurface& result) {
  KvGeParamInterval u, v;
  input.getEnvelope(u, v);
  double worst = 0.0;
  for (int i = 0; i <= 16; ++i)
    for (int j = 0; j <= 16; ++j) {
      const KvGePoint2d uv(u.lowerBound + (u.upperBound - u.lowerBound) * i / 16.0,
                           v.lowerBound + (v.upperBound - v.lowerBound) * j / 16.0);
      const P p = input.evalPoint(uv);
      worst = std::max(worst, p.distanceTo(result.closestPointTo(p)));
    }
  return worst;
}

TEST(KvGeAnalyticRecognizer, SurfacesTable) {
  const KvGeCircArc3d semicircle(P(0, 0, 2), V(0, -1, 0), V(0, 0, -1), 1.5, 0.0, kPi);
  const KvGeCircArc3d tube(P(4, 0, 0), V(0, -1, 0), V(1, 0, 0), 1.0, 0.0, 2 * kPi);
  const KvGeLineSeg3d vertical(P(2, 0, -1), P(2, 0, 3));
  // Through the axis at parameter 0: the apex is the profile's start.
  const KvGeLineSeg3d throughAxis(P(0, 0, 0), P(1, 0, 1));
  const KvGeLineSeg3d twoNappes(P(-1, 0, -1), P(1, 0, 1));
  const KvGeCircArc3d ring0(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 2.0, 0.0, kPi);
  const KvGeCircArc3d ring1(P(0, 0, 5), V(0, 0, 1), V(1, 0, 0), 2.0, 0.0, kPi);
  const KvGeCircArc3d narrow1(P(0, 0, 5), V(0, 0, 1), V(1, 0, 0), 1.0, 0.0, kPi);
  const KvGeLineSeg3d rail0(P(0, 0, 0), P(4, 0, 0));
  const KvGeLineSeg3d rail1(P(0, 3, 0), P(4, 3, 0));
  const KvGeSphere sphere;
  const struct {
    const char* name;
    std::shared_ptr<KvGeSurface> input;
    int32_t kind;  // -1: none
  } cases[] = {
      {"exact rectangle", bilinear(P(0, 0, 1), P(0, 2, 1), P(3, 0, 1), P(3, 2, 1)), kPlane},
      {"tilted rectangle", bilinear(P(0, 0, 0), P(0, 2, 2), P(3, 0, 0), P(3, 2, 2)), kPlane},
      {"planar trapezoid", bilinear(P(0, 0, 0), P(1, 2, 0), P(4, 0, 0), P(3, 2, 0)), kPlane},
      {"collapsed side", bilinear(P(0, 0, 0), P(0, 0, 0), P(3, 0, 0), P(3, 2, 0)), -1},
      {"twisted", bilinear(P(0, 0, 0), P(0, 1, 0), P(1, 0, 0), P(1, 1, 1)), -1},
      {"bulged", bulged(), -1},
      {"sphere", std::make_shared<KvGeSphere>(sphere), -1},
      {"revolved semicircle", revolved(semicircle, 0.0, kPi), kSphere},
      {"revolved circle", revolved(tube, 0.0, 2 * kPi), kTorus},
      {"revolved vertical line", revolved(vertical, 0.0, 1.0), kCylinder},
      {"revolved line through the axis", revolved(throughAxis, 0.0, 1.0), kCone},
      {"revolved line across the axis", revolved(twoNappes, 0.0, 1.0), -1},
      {"ruled equal circles", std::make_shared<KvGeRuled>(ring0, ring1), kCylinder},
      {"ruled narrowing circles", std::make_shared<KvGeRuled>(ring0, narrow1), kCone},
      {"ruled parallel lines", std::make_shared<KvGeRuled>(rail0, rail1), kPlane},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeAnalyticRecognizer recognizer;
    const std::unique_ptr<KvGeSurface> result = recognizer.recognizeSurface(c.input.get(), nullptr);
    EXPECT_FALSE(recognizer.keepsParameterisation);
    if (c.kind < 0) {
      EXPECT_EQ(result, nullptr);
      continue;
    }
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->kind(), c.kind);
    EXPECT_LE(worstDeviation(*c.input, *result), 1e-8);
  }
}

TEST(KvGeAnalyticRecognizer, RevolvedFormsHaveTheirGeometry) {
  const KvGeCircArc3d semicircle(P(0, 0, 2), V(0, -1, 0), V(0, 0, -1), 1.5, 0.0, kPi);
  KvGeAnalyticRecognizer recognizer;
  auto sphere = recognizer.recognizeSurface(revolved(semicircle, 0.0, kPi).get(), nullptr);
  ASSERT_NE(sphere, nullptr);
  ASSERT_EQ(sphere->kind(), kSphere);
  const auto& s = static_cast<const KvGeSphere&>(*sphere);
  // The axis origin displaced by the circle centre's z along the axis.
  EXPECT_LT(s.center().distanceTo(P(1, 2, 5)), 1e-12);
  EXPECT_NEAR(s.radius(), 1.5, 1e-12);

  const KvGeLineSeg3d throughAxis(P(0, 0, 0), P(1, 0, 1));
  auto cone = recognizer.recognizeSurface(revolved(throughAxis, 0.0, 1.0).get(), nullptr);
  ASSERT_NE(cone, nullptr);
  ASSERT_EQ(cone->kind(), kCone);
  const auto& k = static_cast<const KvGeCone&>(*cone);
  EXPECT_TRUE(std::isfinite(k.baseRadius()));
  EXPECT_NEAR(k.baseRadius(), 1.0, 1e-12);
  EXPECT_NEAR(k.halfAngle(), kPi / 4, 1e-12);
  EXPECT_LT(k.apex().distanceTo(P(1, 2, 3)), 1e-12);
  KvGeParamInterval height;
  k.heightRange(height);
  EXPECT_TRUE(std::isfinite(height.lowerBound) && std::isfinite(height.upperBound));
}

TEST(KvGeAnalyticRecognizer, BoxRestrictsThePartConsidered) {
  // A fold: planar on u in [0, 1], bent beyond.
  KvArray<P> net;
  for (const P p : {P(0, 0, 0), P(0, 1, 0), P(1, 0, 0), P(1, 1, 0), P(2, 0, 1), P(2, 1, 1)})
    net.append(p);
  const KvGeNurbSurface fold(1, 1, 0, 0, 3, 2, net, KvArray<double>(), knots({0, 0, 1, 2, 2}),
                             knots({0, 0, 1, 1}));
  KvGeAnalyticRecognizer recognizer;
  EXPECT_EQ(recognizer.recognizeSurface(&fold, nullptr), nullptr);
  KvGeUvBox flat;
  flat.u = KvGeParamInterval(0.0, 1.0);
  auto plane = recognizer.recognizeSurface(&fold, &flat);
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(plane->kind(), kPlane);
}

KvGeNurbCurve3d nurbsThrough(std::initializer_list<P> points, int32_t degree,
                             std::initializer_list<double> knotList) {
  KvArray<P> cps;
  for (const P& p : points) cps.append(p);
  return KvGeNurbCurve3d(degree, knots(knotList), cps, KvArray<double>());
}

TEST(KvGeAnalyticRecognizer, CurvesTable) {
  const KvGeNurbCurve3d straight =
      nurbsThrough({P(0, 0, 0), P(1, 1, 1), P(1.5, 1.5, 1.5), P(3, 3, 3)}, 3, {0, 0, 0, 0, 2, 2, 2, 2});
  const KvGeNurbCurve3d bent =
      nurbsThrough({P(0, 0, 0), P(1, 1e-6, 0), P(2, 0, 0)}, 2, {0, 0, 0, 1, 1, 1});
  const KvGeNurbCurve3d closed =
      nurbsThrough({P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(0, 0, 0)}, 3, {0, 0, 0, 0, 1, 1, 1, 1});
  const KvGeEllipArc3d round(P(1, 1, 1), V(0, 1, 0), V(0, 0, 1), 2.0, 2.0, 0.5, 2.0);
  const KvGeEllipArc3d oval(P(1, 1, 1), V(0, 1, 0), V(0, 0, 1), 2.0, 1.0, 0.5, 2.0);
  const KvGeCircArc3d arc(P(0, 0, 0), V(0, 0, 1), 1.0);
  const KvGeLineSeg3d segment(P(0, 0, 0), P(1, 0, 0));
  const struct {
    const char* name;
    const KvGeCurve3d* input;
    int32_t kind;
    bool keeps;
  } cases[] = {
      {"straight NURBS", &straight, kLineSeg3d, false},
      {"bent NURBS", &bent, -1, false},
      {"closed NURBS", &closed, -1, false},
      {"round ellipse", &round, kCircArc3d, true},
      {"oval ellipse", &oval, -1, false},
      {"circle", &arc, -1, false},
      {"segment", &segment, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeAnalyticRecognizer recognizer;
    recognizer.keepsParameterisation = true;
    const auto result = recognizer.recognizeCurve(c.input, nullptr);
    EXPECT_EQ(recognizer.keepsParameterisation, c.keeps);
    if (c.kind < 0) {
      EXPECT_EQ(result, nullptr);
      continue;
    }
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->kind(), c.kind);
    KvGeParamInterval own, got;
    c.input->getInterval(own);
    result->getInterval(got);
    EXPECT_NEAR(got.lowerBound, own.lowerBound, 1e-12);
    EXPECT_NEAR(got.upperBound, own.upperBound, 1e-12);
    // The same points at both ends; for the circle (same parameterisation) everywhere.
    for (int i = 0; i <= 10; ++i) {
      const double t = own.lowerBound + (own.upperBound - own.lowerBound) * i / 10.0;
      const P p = c.input->evalPoint(t);
      if (c.keeps || i == 0 || i == 10) EXPECT_LT(p.distanceTo(result->evalPoint(t)), 1e-9) << t;
      EXPECT_LT(p.distanceTo(result->closestPointTo(p)), 1e-9) << t;
    }
  }
  // A sub-interval of the bent curve near its end is straight enough at a coarse tolerance.
  KvGeAnalyticRecognizer coarse;
  coarse.setTolerance(1e-5);
  const KvGeParamInterval part(0.0, 0.5);
  const auto line = coarse.recognizeCurve(&bent, &part);
  ASSERT_NE(line, nullptr);
  KvGeParamInterval got;
  line->getInterval(got);
  EXPECT_EQ(got.upperBound, 0.5);
  // An interval that misses the curve: none.
  const KvGeParamInterval beyond(5.0, 6.0);
  EXPECT_EQ(coarse.recognizeCurve(&bent, &beyond), nullptr);
}

TEST(KvGeAnalyticRecognizer, FitPlaneToPoints) {
  std::mt19937 random(118);
  std::uniform_real_distribution<double> uniform(-10.0, 10.0);
  for (int trial = 0; trial < 20; ++trial) {
    // Two spanning vectors; the expected normal is their cross product.
    const V a(uniform(random), uniform(random), uniform(random));
    const V b(uniform(random), uniform(random), uniform(random));
    V expected = a.cross(b);
    expected.makeUnit();
    const P base(uniform(random), uniform(random), uniform(random));
    KvArray<P> points;
    for (int i = 0; i < 30; ++i) points.append(base + a * uniform(random) + b * uniform(random));
    P origin;
    V normal;
    ASSERT_TRUE(kvgeFitPlaneToPoints(points, origin, normal));
    EXPECT_NEAR(std::fabs(normal.dotProduct(expected)), 1.0, 1e-9);
    EXPECT_NEAR((origin - base).dotProduct(expected), 0.0, 1e-8);
  }
  P origin;
  V normal;
  EXPECT_FALSE(kvgeFitPlaneToPoints(KvArray<P>(), origin, normal));
  EXPECT_FALSE(kvgeFitPlaneToPoints(KvArray<P>{P(0, 0, 0), P(1, 1, 1), P(2, 2, 2)}, origin, normal));
  EXPECT_FALSE(kvgeFitPlaneToPoints(
      KvArray<P>{P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), P(0, 0, 1)}, origin, normal));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(kvgeFitPlaneToPoints(KvArray<P>{P(0, 0, 0), P(1, 0, 0), P(nan, 1, 0)}, origin,
                                    normal));
}

TEST(KvGeAnalyticRecognizer, HostileInputAnswersNoneQuickly) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const auto started = std::chrono::steady_clock::now();
  for (const double bad : {nan, inf, -inf, 1e300}) {
    SCOPED_TRACE(bad);
    KvGeAnalyticRecognizer recognizer;
    const auto surface = bilinear(P(0, 0, 0), P(0, 1, 0), P(1, 0, 0), P(1, 1, bad));
    EXPECT_EQ(recognizer.recognizeSurface(surface.get(), nullptr), nullptr);
    // The NURBS curve refuses points that are not finite; a huge middle point bends the curve.
    try {
      const KvGeNurbCurve3d curve =
          nurbsThrough({P(0, 0, 0), P(1, bad, 0), P(2, 0, 0)}, 2, {0, 0, 0, 1, 1, 1});
      EXPECT_EQ(recognizer.recognizeCurve(&curve, nullptr), nullptr);
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eInvalidInput);
      EXPECT_FALSE(std::isfinite(bad));
    }
    // A line that reaches 1e300: its samples overflow nothing, and it is a line.
    const KvGeNurbCurve3d far = nurbsThrough({P(0, 0, 0), P(1e300, 0, 0)}, 1, {0, 0, 1, 1});
    const auto line = recognizer.recognizeCurve(&far, nullptr);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->kind(), kLineSeg3d);
    const KvGeParamInterval badRange(0.0, bad);
    const KvGeLineSeg3d segment(P(0, 0, 0), P(1, 0, 0));
    EXPECT_EQ(recognizer.recognizeCurve(&segment, &badRange), nullptr);
  }
  KvGeAnalyticRecognizer recognizer;
  EXPECT_EQ(recognizer.recognizeSurface(nullptr, nullptr), nullptr);
  EXPECT_EQ(recognizer.recognizeCurve(nullptr, nullptr), nullptr);
  // A sample count of 0 still checks the corners: a twisted patch is no plane.
  recognizer.setSampleCount(0);
  const auto twisted = bilinear(P(0, 0, 0), P(0, 1, 0), P(1, 0, 0), P(1, 1, 1));
  EXPECT_EQ(recognizer.recognizeSurface(twisted.get(), nullptr), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

}  // namespace

}  // namespace kvgeanalyticrecognizertest
