#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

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
  const KvGePlane plane(P(0, 0, 1), V(1, 0, 0), V(0, 1, 0));
  // Two concentric ovals in the plane x = 1: the ruled surface between them is flat, but a rail
  // that is an elliptical arc and no circle rules every form out.
  const KvGeEllipArc3d oval(P(1, 1, 1), V(0, 1, 0), V(0, 0, 1), 2.0, 1.0, 0.5, 2.0);
  const KvGeEllipArc3d smallOval(P(1, 1, 1), V(0, 1, 0), V(0, 0, 1), 1.0, 0.5, 0.5, 2.0);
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
      {"plane", std::make_shared<KvGePlane>(plane), -1},
      {"ruled between ovals", std::make_shared<KvGeRuled>(oval, smallOval), -1},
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
    recognizer.keepsParameterisation = true;  // left from an earlier recognition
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

TEST(KvGeAnalyticRecognizer, DefaultsAndSettersDecideWhatIsCloseEnough) {
  KvGeAnalyticRecognizer recognizer;
  EXPECT_EQ(recognizer.tolerance.equalVector, 1e-9);
  EXPECT_EQ(recognizer.tolerance.equalPoint, 1e-9);
  EXPECT_EQ(recognizer.sampleCount, 30);
  EXPECT_FALSE(recognizer.keepsParameterisation);
  // A quadratic whose middle control point lies 1e-9 off the chord bends at most 5e-10 away.
  const KvGeNurbCurve3d knotted = [] {
    const double knots[] = {0, 0, 0, 1, 1, 1};
    const P points[] = {P(0, 0, 0), P(1, 0, 1e-9), P(2, 0, 0)};
    return KvGeNurbCurve3d(2, 6, knots, 3, points, nullptr);
  }();
  const auto straight = recognizer.recognizeCurve(&knotted, nullptr);
  ASSERT_NE(straight, nullptr);
  EXPECT_EQ(straight->kind(), kLineSeg3d);
  recognizer.setTolerance(1e-10);
  EXPECT_EQ(recognizer.tolerance.equalVector, 1e-10);
  EXPECT_EQ(recognizer.tolerance.equalPoint, 1e-10);
  const auto bent = recognizer.recognizeCurve(&knotted, nullptr);
  EXPECT_TRUE(bent == nullptr || bent->kind() != kLineSeg3d);
  recognizer.setSampleCount(7);
  EXPECT_EQ(recognizer.sampleCount, 7);
}

TEST(KvGeAnalyticRecognizer, TheCornerPlaneRunsItsFirstAxisAlongTheSurfacesV) {
  // A unit-speed square at z = 1, seen over part of its box.
  const auto square = bilinear(P(0, 0, 1), P(0, 1, 1), P(1, 0, 1), P(1, 1, 1));
  KvGeUvBox box;
  box.u = KvGeParamInterval(0.25, 1.0);
  box.v = KvGeParamInterval(0.5, 1.0);
  KvGeAnalyticRecognizer recognizer;
  const auto plane = recognizer.recognizeSurface(square.get(), &box);
  ASSERT_NE(plane, nullptr);
  ASSERT_EQ(plane->kind(), kPlane);
  for (const double u : {0.25, 0.6, 1.0})
    for (const double v : {0.5, 0.7, 1.0})
      EXPECT_LT(plane->evalPoint(KvGePoint2d(v, u)).distanceTo(
                    square->evalPoint(KvGePoint2d(u, v))),
                1e-12)
          << u << " " << v;
}

TEST(KvGeAnalyticRecognizer, UnboundedParametersAreSampledOnAThousandEachWay) {
  // An endless line about the axis: its profile parameter is unbounded both ways.
  const KvGeLine3d vertical(P(2, 0, 0), V(0, 0, 1));
  const KvGeRevolvedSurface surface(vertical, P(1, 2, 3), V(0, 0, 1), V(1, 0, 0));
  KvGeParamInterval u, v;
  surface.getEnvelope(u, v);
  ASSERT_FALSE(u.boundedBelow || u.boundedAbove);
  KvGeAnalyticRecognizer recognizer;
  const auto result = recognizer.recognizeSurface(&surface, nullptr);
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->kind(), kCylinder);
  KvGeParamInterval height;
  static_cast<const KvGeCylinder&>(*result).getHeight(height);
  EXPECT_EQ(height.lowerBound, -1000.0);
  EXPECT_EQ(height.upperBound, 1000.0);
  // A box bounded on one side keeps that side.
  KvGeUvBox above;
  above.u.set(false, 5.0);  // bounded above only
  above.v = v;
  const auto part = recognizer.recognizeSurface(&surface, &above);
  ASSERT_NE(part, nullptr);
  ASSERT_EQ(part->kind(), kCylinder);
  static_cast<const KvGeCylinder&>(*part).getHeight(height);
  EXPECT_EQ(height.lowerBound, -1000.0);
  EXPECT_EQ(height.upperBound, 5.0);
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
  const KvGeNurbCurve3d parabola =
      nurbsThrough({P(0, 0, 0), P(1, 1, 0), P(2, 0, 0)}, 2, {0, 0, 0, 1, 1, 1});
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
      // Bent by 1e-6 over a length of 2, it keeps within 1e-19 of the circle through its ends
      // and its middle.
      {"flat bent NURBS", &bent, kCircArc3d, false},
      {"parabola", &parabola, -1, false},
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
    // A segment carries the input's interval; an arc made of a NURBS its own angles.
    const bool sameInterval = c.kind == kLineSeg3d || c.keeps;
    if (sameInterval) {
      EXPECT_NEAR(got.lowerBound, own.lowerBound, 1e-12);
      EXPECT_NEAR(got.upperBound, own.upperBound, 1e-12);
    }
    EXPECT_LT(c.input->evalPoint(own.lowerBound).distanceTo(result->evalPoint(got.lowerBound)),
              1e-9);
    EXPECT_LT(c.input->evalPoint(own.upperBound).distanceTo(result->evalPoint(got.upperBound)),
              1e-9);
    // Every point on the result; for the circle (same parameterisation) at the same parameter.
    for (int i = 0; i <= 10; ++i) {
      const double t = own.lowerBound + (own.upperBound - own.lowerBound) * i / 10.0;
      const P p = c.input->evalPoint(t);
      if (sameInterval && (c.keeps || i == 0 || i == 10))
        EXPECT_LT(p.distanceTo(result->evalPoint(t)), 1e-9) << t;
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

// A rational quadratic curve of Bezier spans, control points and weights given span by span
// (the end point of one span is the start of the next) over the given distinct knots.
KvGeNurbCurve3d rationalQuadratic(const std::vector<P>& points, const std::vector<double>& weights,
                                  const std::vector<double>& breaks) {
  KvArray<P> cps;
  KvArray<double> w;
  for (const P& p : points) cps.append(p);
  for (const double x : weights) w.append(x);
  KvArray<double> k;
  k.append(breaks.front());
  for (const double b : breaks) {
    k.append(b);
    k.append(b);
  }
  k.append(breaks.back());
  return KvGeNurbCurve3d(2, KvGeKnotSequence(k, 1e-12), cps, w);
}

// The arc of the unit circle at the origin in the xy plane from 0 to 90 degrees, its middle weight
// cos 45; scaling the weights by 1, lambda, lambda^2 moves its parameterisation, not its points.
KvGeNurbCurve3d reweightedQuarter(double lambda) {
  const double w = std::sqrt(0.5);
  return rationalQuadratic({P(1, 0, 0), P(1, 1, 0), P(0, 1, 0)}, {1.0, w * lambda, lambda * lambda},
                           {0.0, 1.0});
}

// The whole unit circle of four quarter spans (weights 1, cos 45, 1, ...) over uneven knots.
KvGeNurbCurve3d squareCircle(double shift, double weightFactor, double lift = 0.0) {
  const double w = std::sqrt(0.5) * weightFactor;
  return rationalQuadratic({P(1, 0, 0), P(1, 1, lift), P(0, 1, 0), P(-1, 1, 0), P(-1, 0, 0),
                            P(-1, -1, 0), P(0, -1, 0), P(1 + shift, -1, 0), P(1, 0, 0)},
                           {1, w, 1, w, 1, w, 1, w, 1}, {0.0, 0.5, 2.0, 2.2, 4.0});
}

TEST(KvGeAnalyticRecognizer, ExactNurbsArcsAreTheirArcs) {
  const V tilted = V(1, 2, 3).unitCopy();
  const V across = V(0, 3, -2).unitCopy();
  const struct {
    const char* name;
    KvGeCircArc3d arc;  // the arc the NURBS traces
    std::shared_ptr<KvGeCurve3d> nurbs;  // null: the project's conversion of the arc
  } cases[] = {
      {"quarter", KvGeCircArc3d(P(1, 2, 3), V(0, 0, 1), V(1, 0, 0), 2.0, 0.0, kPi / 2), nullptr},
      {"half", KvGeCircArc3d(P(-4, 0, 1), V(0, 1, 0), V(1, 0, 0), 0.5, 0.0, kPi), nullptr},
      {"three quarters", KvGeCircArc3d(P(0, 0, 0), tilted, across, 3.0, 0.0, 1.5 * kPi), nullptr},
      {"full", KvGeCircArc3d(P(10, -20, 5), tilted, across, 7.0, 0.0, 2 * kPi), nullptr},
      {"several spans, far out", KvGeCircArc3d(P(1e4, 2e4, 0), V(0, 0, -1), V(0, 1, 0), 250.0,
                                               0.3, 5.9),
       nullptr},
      {"small", KvGeCircArc3d(P(0.5, 0.5, 0.5), V(1, 0, 0), V(0, 1, 0), 1e-3, 0.0, 2.0), nullptr},
      {"weights 1, l w, l^2 (l = 3)",
       KvGeCircArc3d(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 1.0, 0.0, kPi / 2),
       std::make_shared<KvGeNurbCurve3d>(reweightedQuarter(3.0))},
      {"weights 1, l w, l^2 (l = 0.2)",
       KvGeCircArc3d(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 1.0, 0.0, kPi / 2),
       std::make_shared<KvGeNurbCurve3d>(reweightedQuarter(0.2))},
      {"square circle on uneven knots",
       KvGeCircArc3d(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 1.0, 0.0, 2 * kPi),
       std::make_shared<KvGeNurbCurve3d>(squareCircle(0.0, 1.0))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<KvGeCurve3d> input = c.nurbs;
    if (!input) input.reset(c.arc.toNurbsCurve());
    ASSERT_NE(input, nullptr);
    ASSERT_EQ(input->kind(), kNurbCurve3d);
    KvGeAnalyticRecognizer recognizer;
    recognizer.keepsParameterisation = true;
    const auto result = recognizer.recognizeCurve(input.get(), nullptr);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->kind(), kCircArc3d);
    EXPECT_FALSE(recognizer.keepsParameterisation);
    const auto& arc = static_cast<const KvGeCircArc3d&>(*result);
    EXPECT_LT(arc.center().distanceTo(c.arc.center()), 1e-9);
    EXPECT_NEAR(arc.radius(), c.arc.radius(), 1e-9);
    // The same sense of travel, from the NURBS start to its end, over the same sweep.
    EXPECT_NEAR(arc.normal().dotProduct(c.arc.normal()), 1.0, 1e-9);
    EXPECT_NEAR(arc.endAng() - arc.startAng(), c.arc.endAng() - c.arc.startAng(), 1e-9);
    KvGeParamInterval own;
    input->getInterval(own);
    EXPECT_LT(arc.evalPoint(arc.startAng()).distanceTo(input->evalPoint(own.lowerBound)), 1e-9);
    EXPECT_LT(arc.evalPoint(arc.endAng()).distanceTo(input->evalPoint(own.upperBound)), 1e-9);
    for (int i = 0; i <= 200; ++i) {
      const P p = input->evalPoint(own.lowerBound + (own.upperBound - own.lowerBound) * i / 200);
      EXPECT_LT(p.distanceTo(arc.closestPointTo(p)), 1e-9) << i;
      EXPECT_LT(p.distanceTo(c.arc.closestPointTo(p)), 1e-9) << i;
    }
  }
}

TEST(KvGeAnalyticRecognizer, NearCirclesBeyondTheToleranceAreRefused) {
  const KvGeEllipArc3d oval(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 1.0, 1.0 + 1e-7, 0.0, kPi);
  std::shared_ptr<KvGeCurve3d> ovalNurbs(oval.toNurbsCurve());
  const struct {
    const char* name;
    std::shared_ptr<KvGeCurve3d> input;
  } cases[] = {
      {"a control point off by 1e-7", std::make_shared<KvGeNurbCurve3d>(squareCircle(1e-7, 1.0))},
      {"corner weights 1e-6 high",
       std::make_shared<KvGeNurbCurve3d>(squareCircle(0.0, 1.0 + 1e-6))},
      {"an ellipse 1e-7 out of round", ovalNurbs},
      // One quarter span lifted stays a plane conic, but the whole circle leaves its plane.
      {"a corner lifted 1e-7", std::make_shared<KvGeNurbCurve3d>(squareCircle(0.0, 1.0, 1e-7))},
      {"a parabola", std::make_shared<KvGeNurbCurve3d>(rationalQuadratic(
                         {P(1, 0, 0), P(1, 1, 0), P(0, 1, 0)}, {1.0, 1.0, 1.0}, {0.0, 1.0}))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.input, nullptr);
    KvGeAnalyticRecognizer recognizer;
    EXPECT_EQ(recognizer.recognizeCurve(c.input.get(), nullptr), nullptr);
    // A coarser tolerance takes the near-circles (not the parabola) for circles.
    recognizer.setTolerance(1e-5);
    const auto coarse = recognizer.recognizeCurve(c.input.get(), nullptr);
    EXPECT_EQ(coarse != nullptr, std::string(c.name) != "a parabola");
  }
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
