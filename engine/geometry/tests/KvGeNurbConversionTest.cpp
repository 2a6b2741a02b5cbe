#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "KvError.h"
#include "KvGeCurveTestSupport.h"
#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeCompositeCurve2d.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeCone.h"
#include "KvGeCylinder.h"
#include "KvGeEllipCone.h"
#include "KvGeEllipArc2d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEllipCylinder.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGePlane.h"
#include "KvGePolyline3d.h"
#include "KvGeUvBox.h"
#include "KvGeReplayOperators.h"
#include "KvGeRuled.h"
#include "KvGeSphere.h"
#include "KvGeTorus.h"
#include "KvReplayManager.h"
#include "KvReplayTestListener.h"

namespace kvgenurbconversiontest {

namespace {

using kvgecurvetest::errorRaisedBy;
using P = KvGePoint3d;

KvArray<double> doubles(std::initializer_list<double> list) {
  KvArray<double> a;
  for (double d : list)
    a.append(d);
  return a;
}

KvGeNurbCurve3d quarterCircle() {
  KvArray<P> points;
  points.append(P(1, 0, 0));
  points.append(P(1, 1, 0));
  points.append(P(0, 1, 0));
  return KvGeNurbCurve3d(2, KvGeKnotSequence(doubles({0, 0, 0, 1, 1, 1}), 1e-9), points,
                         doubles({1, std::sqrt(0.5), 1}));
}

TEST(KvGeNurbConversion, SamePointsAtTheSameParameters) {
  const KvGeNurbCurve3d arc = quarterCircle();
  const KvGeLineSeg3d segment(P(1, 2, 3), P(4, 6, 3));
  const KvGeParamInterval quarter(0.25, 0.5), longer(0.5, 2.0);
  struct Case {
    const char* name;
    const KvGeCurve3d* curve;
    const KvGeParamInterval* range;  // null: the whole curve
    double from, to;
    int32_t degree;
  } cases[] = {
      {"nurbs whole", &arc, nullptr, 0, 1, 2},
      {"nurbs range", &arc, &quarter, 0.25, 0.5, 2},
      {"segment whole", &segment, nullptr, 0, 1, 1},
      // A range reaching beyond the curve's own interval is clipped to it.
      {"segment range", &segment, &longer, 0.5, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<KvGeNurbCurve3d> nurbs(
        c.range ? kvgeConvertCurve3dRangeToNurbs(*c.curve, *c.range, kvgeDefaultTolerance, true)
                : kvgeConvertCurve3dToNurbs(*c.curve, kvgeDefaultTolerance, true));
    ASSERT_TRUE(nurbs);
    EXPECT_EQ(nurbs->degree(), c.degree);
    EXPECT_EQ(nurbs->startParam(), c.from);
    EXPECT_EQ(nurbs->endParam(), c.to);
    for (int i = 0; i <= 10; ++i) {
      const double t = c.from + (c.to - c.from) * i / 10.0;
      EXPECT_LT(nurbs->evalPoint(t).distanceTo(c.curve->evalPoint(t)), 1e-12) << t;
    }
  }
  // An empty range gives no curve; the constructor from a curve converts the same way.
  EXPECT_EQ(kvgeConvertCurve3dRangeToNurbs(segment, KvGeParamInterval(1.0, 1.0),
                                           kvgeDefaultTolerance, true),
            nullptr);
  const KvGeNurbCurve3d fromSegment(static_cast<const KvGeCurve3d&>(segment));
  EXPECT_EQ(fromSegment.degree(), 1);
  EXPECT_LT(fromSegment.evalPoint(0.7).distanceTo(segment.evalPoint(0.7)), 1e-14);
}

TEST(KvGeNurbConversion, OtherCurvesAreInterpolatedWithinTheTolerance) {
  const KvGeCircArc3d circle(P(1, 2, 3), KvGeVector3d(0, 0, 1), 2.0);
  const KvGeCircArc3d far(P(3e4, 0, 0), KvGeVector3d(0, 1, 0), 1e4);
  KvGeCurve3dList pieces;
  pieces.push_back(std::make_shared<KvGeLineSeg3d>(P(0, 0, 0), P(1, 0, 0)));
  pieces.push_back(std::make_shared<KvGeLineSeg3d>(P(1, 0, 0), P(1, 2, 0)));
  const KvGeCompositeCurve3d corner(pieces);
  struct Case {
    const char* name;
    const KvGeCurve3d* curve;
    double tolerance;
    int32_t degree;
    double bound;  // what the points may deviate
  } cases[] = {
      {"circle, coarse", &circle, 1e-4, 3, 1e-4},
      {"circle, fine", &circle, 1e-9, 3, 1e-9},
      {"large circle far out", &far, 1e-7, 3, 1e-7},
      // Straight pieces interpolated one by one and joined at the corner: exact in the cubics.
      {"composite with a corner", &corner, 1e-12, 3, 1e-12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<KvGeNurbCurve3d> nurbs(
        kvgeConvertCurve3dToNurbs(*c.curve, KvGeTolerance{c.tolerance, c.tolerance}, true));
    ASSERT_TRUE(nurbs);
    EXPECT_EQ(nurbs->degree(), c.degree);
    KvGeParamInterval interval;
    c.curve->getInterval(interval);
    EXPECT_EQ(nurbs->startParam(), interval.lowerBound);
    EXPECT_EQ(nurbs->endParam(), interval.upperBound);
    // The curve's own parameters are kept: compared by parameter, densely.
    for (int i = 0; i <= 500; ++i) {
      const double t = interval.lowerBound + (interval.upperBound - interval.lowerBound) * i / 500;
      EXPECT_LT(nurbs->evalPoint(t).distanceTo(c.curve->evalPoint(t)), c.bound) << t;
    }
  }
  // Without the curve's own parameters an arc takes its exact rational form.
  std::unique_ptr<KvGeNurbCurve3d> exact(
      kvgeConvertCurve3dToNurbs(circle, kvgeDefaultTolerance, false));
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->degree(), 2);
  EXPECT_TRUE(exact->isRational());
  for (int i = 0; i <= 100; ++i) {
    const P p =
        exact->evalPoint(exact->startParam() + (exact->endParam() - exact->startParam()) * i / 100);
    EXPECT_NEAR(p.distanceTo(P(1, 2, 3)), 2.0, 1e-12);
  }
  // The planar conversion is the same engine.
  const KvGeCircArc2d arc(KvGePoint2d(0, 0), 1.0, 0.0, 2.0);
  std::unique_ptr<KvGeNurbCurve2d> planar(
      kvgeConvertCurve2dToNurbs(arc, KvGeTolerance{1e-8, 1e-8}, true));
  ASSERT_TRUE(planar);
  for (double t : {0.0, 0.37, 1.1, 2.0}) {
    const KvGePoint2d p = planar->evalPoint(t);
    EXPECT_NEAR(p.x, std::cos(t), 1e-8);
    EXPECT_NEAR(p.y, std::sin(t), 1e-8);
  }
}

TEST(KvGeNurbConversion, PlanarCurves) {
  const KvGeLineSeg2d segment(KvGePoint2d(0, 1), KvGePoint2d(2, 5));
  const KvGeParamInterval half(0.0, 0.5);
  std::unique_ptr<KvGeNurbCurve2d> whole(
      kvgeConvertCurve2dToNurbs(segment, kvgeDefaultTolerance, false));
  std::unique_ptr<KvGeNurbCurve2d> part(
      kvgeConvertCurve2dRangeToNurbs(*whole, half, kvgeDefaultTolerance, false));
  ASSERT_TRUE(whole);
  ASSERT_TRUE(part);
  EXPECT_EQ(part->endParam(), 0.5);
  for (double t : {0.0, 0.2, 0.5}) {
    const KvGePoint2d a = part->evalPoint(t), b = segment.evalPoint(t);
    EXPECT_LT(std::hypot(a.x - b.x, a.y - b.y), 1e-14);
  }
}

// A side the request leaves open takes the curve's own bound; a planar NURBS curve over part of
// its range is cut there, knots and all.
TEST(KvGeNurbConversion, OpenSidesTakeTheCurvesBoundsAndPlanarNurbsAreCut) {
  const KvGeLineSeg3d segment(P(1, 2, 3), P(4, 6, 3));
  struct Case {
    const char* name;
    KvGeParamInterval request;
    double from, to;
  } cases[] = {
      {"open above", KvGeParamInterval(true, 0.3), 0.3, 1.0},
      {"open below", KvGeParamInterval(false, 0.6), 0.0, 0.6},
      {"open on both sides", KvGeParamInterval(), 0.0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool same : {false, true}) {
      std::unique_ptr<KvGeNurbCurve3d> nurbs(
          kvgeCurveRangeToNurbs(&segment, c.request, kvgeDefaultTolerance, same));
      ASSERT_TRUE(nurbs);
      EXPECT_NEAR(nurbs->startParam(), c.from, 1e-15);
      EXPECT_NEAR(nurbs->endParam(), c.to, 1e-15);
      EXPECT_LT(nurbs->startPoint().distanceTo(segment.evalPoint(c.from)), 1e-14);
      EXPECT_LT(nurbs->endPoint().distanceTo(segment.evalPoint(c.to)), 1e-14);
    }
  }
  const KvArray<KvGePoint2d> points{KvGePoint2d(0, 0), KvGePoint2d(1, 2), KvGePoint2d(3, 2)};
  const KvGeNurbCurve2d planar(2, KvGeKnotSequence(doubles({0, 0, 0, 1, 1, 1}), 1e-9), points);
  std::unique_ptr<KvGeNurbCurve2d> part(
      kvgeCurve2dRangeToNurbs(&planar, KvGeParamInterval(0.25, 0.75), kvgeDefaultTolerance, false));
  ASSERT_TRUE(part);
  EXPECT_NEAR(part->knotAt(0), 0.25, 1e-15);
  EXPECT_NEAR(part->knotAt(part->numKnots() - 1), 0.75, 1e-15);
  for (double t : {0.25, 0.4, 0.75}) {
    const KvGePoint2d a = part->evalPoint(t), b = planar.evalPoint(t);
    EXPECT_LT(std::hypot(a.x - b.x, a.y - b.y), 1e-14) << t;
  }
}

// A NURBS surface keeps its net; its envelope becomes the part of its own that the box covers,
// and a box beside it gives no surface.
TEST(KvGeNurbConversion, NurbSurfacesTakeTheOverlapOfTheirEnvelopeWithTheBox) {
  KvArray<P> net;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) net.append(P(i, j, 0.25 * i * j));
  const KvGeNurbSurface surface(2, 2, 0, 0, 3, 3, net, KvArray<double>(),
                                KvGeKnotSequence(doubles({0, 0, 0, 1, 1, 1}), 1e-9),
                                KvGeKnotSequence(doubles({0, 0, 0, 1, 1, 1}), 1e-9));
  struct Case {
    const char* name;
    KvGeParamInterval u, v;
    bool built;
    double u0, u1, v0, v1;
  } cases[] = {
      {"inside", {0.2, 0.7}, {0.1, 0.9}, true, 0.2, 0.7, 0.1, 0.9},
      {"reaching beyond", {0.5, 3.0}, {-2.0, 0.4}, true, 0.5, 1.0, 0.0, 0.4},
      {"whole", {0.0, 1.0}, {0.0, 1.0}, true, 0.0, 1.0, 0.0, 1.0},
      {"beside it", {2.0, 3.0}, {0.0, 1.0}, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeUvBox box;
    box.u = c.u;
    box.v = c.v;
    std::unique_ptr<KvGeNurbSurface> copy(
        kvgeSurfaceBoxToNurbs(&surface, box, kvgeDefaultTolerance, true));
    ASSERT_EQ(copy != nullptr, c.built);
    if (!copy) continue;
    KvGeUvBox envelope;
    copy->getEnvelope(envelope);
    EXPECT_NEAR(envelope.u.lowerBound, c.u0, 1e-15);
    EXPECT_NEAR(envelope.u.upperBound, c.u1, 1e-15);
    EXPECT_NEAR(envelope.v.lowerBound, c.v0, 1e-15);
    EXPECT_NEAR(envelope.v.upperBound, c.v1, 1e-15);
    const KvGePoint2d uv(0.5 * (c.u0 + c.u1), 0.5 * (c.v0 + c.v1));
    EXPECT_LT(copy->evalPoint(uv).distanceTo(surface.evalPoint(uv)), 1e-14);
  }
}

TEST(KvGeNurbConversion, HostileInputGivesNothingQuickly) {
  const KvGeLineSeg3d segment(P(0, 0, 0), P(1, 0, 0));
  const KvGeCircArc3d circle(P(0, 0, 0), KvGeVector3d(0, 0, 1), 1.0);
  const KvGeLineSeg3d degenerate(P(1, 1, 1), P(1, 1, 1));
  const double nan = std::nan(""), inf = HUGE_VAL;
  struct Case {
    const char* name;
    const KvGeCurve3d* curve;
    KvGeParamInterval range;
  } cases[] = {
      {"nan lower", &segment, {nan, 1.0}},
      {"nan upper", &circle, {0.0, nan}},
      {"empty", &circle, {1.0, 1.0}},
      {"inverted", &segment, {0.8, 0.2}},
      {"disjoint", &segment, {2.0, 3.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool same : {false, true}) {
      // Null, or refused as bad input before any sample is taken.
      KvGeNurbCurve3d* result = nullptr;
      const KvResult raised = errorRaisedBy(
          [&] { result = kvgeCurveRangeToNurbs(c.curve, c.range, kvgeDefaultTolerance, same); });
      EXPECT_TRUE(raised == eOk || raised == eInvalidInput) << raised;
      EXPECT_EQ(result, nullptr);
      delete result;
    }
  }
  // Bounds beyond 1e99 count as none: the curve's own are taken.
  for (const double big : {inf, 1e300}) {
    std::unique_ptr<KvGeNurbCurve3d> whole(kvgeCurveRangeToNurbs(
        &circle, KvGeParamInterval(-big, big), kvgeDefaultTolerance, false));
    ASSERT_TRUE(whole);
    EXPECT_LT(whole->startPoint().distanceTo(whole->endPoint()), 1e-14);
  }
  // A zero-length segment keeps its one point; null entities give null.
  std::unique_ptr<KvGeNurbCurve3d> point(kvgeCurveToNurbs(&degenerate, kvgeDefaultTolerance, true));
  if (point) EXPECT_LT(point->evalPoint(0.5).distanceTo(P(1, 1, 1)), 1e-14);
  EXPECT_EQ(kvgeCurveToNurbs(nullptr, kvgeDefaultTolerance, false), nullptr);
  EXPECT_EQ(kvgeCurve2dToNurbs(nullptr, kvgeDefaultTolerance, false), nullptr);
  EXPECT_EQ(kvgeSurfaceToNurbs(nullptr, kvgeDefaultTolerance, false), nullptr);
  // An arc whose points lie near 1e300 builds nothing wrong: no points off the circle.
  const KvGeCircArc3d far(P(1e300, 0, 0), KvGeVector3d(0, 0, 1), 1.0);
  std::unique_ptr<KvGeNurbCurve3d> farAway(kvgeCurveToNurbs(&far, kvgeDefaultTolerance, false));
  if (farAway) EXPECT_TRUE(std::isfinite(farAway->startPoint().x));
}

// sameParametrization decides between the exact rational forms, whose knots run over the angles,
// and the interpolated ones, which give the source's point at the source's parameter.
TEST(KvGeNurbConversion, SameParametrizationSendsArcsAndSpheresToInterpolation) {
  const KvGeCircArc3d arc(P(1, 2, 3), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), 2.0, 0.5, 4.0);
  const KvGeTolerance tol{1e-9, 1e-9};
  std::unique_ptr<KvGeNurbCurve3d> exact(kvgeCurveToNurbs(&arc, tol, false));
  std::unique_ptr<KvGeNurbCurve3d> same(kvgeCurveToNurbs(&arc, tol, true));
  ASSERT_TRUE(exact);
  ASSERT_TRUE(same);
  EXPECT_TRUE(exact->isRational());
  EXPECT_EQ(exact->degree(), 2);
  EXPECT_EQ(exact->knotAt(0), 0.5);
  EXPECT_EQ(exact->knotAt(exact->numKnots() - 1), 4.0);
  EXPECT_FALSE(same->isRational());
  EXPECT_EQ(same->degree(), 3);
  for (int i = 0; i <= 1000; ++i) {
    const double t = 0.5 + 3.5 * i / 1000;
    EXPECT_LE(same->evalPoint(t).distanceTo(arc.evalPoint(t)), 1e-9) << t;
  }
  const KvGeSphere sphere(2.0, P(0, 0, 1), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), -1.0, 1.0,
                          0.0, 2.0);
  std::unique_ptr<KvGeNurbSurface> rational(kvgeSurfaceToNurbs(&sphere, tol, false));
  std::unique_ptr<KvGeNurbSurface> interpolated(kvgeSurfaceToNurbs(&sphere, tol, true));
  ASSERT_TRUE(rational);
  ASSERT_TRUE(interpolated);
  KvArray<double> weights;
  EXPECT_FALSE(rational->getWeights(weights).isEmpty());
  EXPECT_TRUE(interpolated->getWeights(weights).isEmpty());
  for (double u : {-1.0, -0.3, 0.4, 1.0})
    for (double v : {0.0, 0.7, 2.0}) {
      const KvGePoint2d uv(u, v);
      EXPECT_LE(interpolated->evalPoint(uv).distanceTo(sphere.evalPoint(uv)), 1e-9);
    }
}

// Each kind reaches its own builder: straight kinds give degree 1, arcs without
// sameParametrization their exact rational quadratic, with it (and every kind without an exact
// form) the non-rational cubic interpolant; planes a bilinear patch, tori like spheres.
TEST(KvGeNurbConversion, EachKindReachesItsBuilder) {
  const KvGeTolerance tol{1e-9, 1e-9};
  const KvGePolyline3d polyline(KvArray<P>{P(0, 0, 0), P(1, 0, 0), P(1, 2, 0), P(3, 2, 1)});
  const KvGeEllipArc3d ellipse(P(1, 2, 3), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), 3.0, 1.0,
                               0.25, 2.5);
  const KvGeLine3d line(P(1, 2, 3), KvGeVector3d(1, -1, 0.5));
  struct Curve3dCase {
    const char* name;
    const KvGeCurve3d* curve;
    bool same;
    int32_t degree;
    bool rational;
  } curves3d[] = {
      {"polyline", &polyline, false, 1, false},
      {"polyline at its parameters", &polyline, true, 1, false},
      {"ellipse", &ellipse, false, 2, true},
      {"ellipse at its parameters", &ellipse, true, 3, false},
      {"line", &line, false, 3, false},
  };
  for (const Curve3dCase& c : curves3d) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<KvGeNurbCurve3d> nurbs(
        kvgeCurveRangeToNurbs(c.curve, KvGeParamInterval(0.5, 2.0), tol, c.same));
    ASSERT_TRUE(nurbs);
    EXPECT_EQ(nurbs->degree(), c.degree);
    EXPECT_EQ(nurbs->isRational(), c.rational);
    EXPECT_NEAR(nurbs->startParam(), 0.5, 1e-12);
    EXPECT_NEAR(nurbs->endParam(), 2.0, 1e-12);
    // The rational arcs run over the same range, but not at the angle's pace.
    if (!c.rational)
      EXPECT_LT(nurbs->evalPoint(0.75).distanceTo(c.curve->evalPoint(0.75)), 1e-8);
  }
  const KvGeCircArc2d circle2d(KvGePoint2d(1, -2), 3.0, 0.5, 4.0);
  const KvGeEllipArc2d ellipse2d(KvGePoint2d(0, 1), KvGeVector2d(1, 0), KvGeVector2d(0, 1), 2.0,
                                 0.5, 0.0, 3.0);
  const KvGeLineSeg2d segment2d(KvGePoint2d(0, 1), KvGePoint2d(2, 5));
  struct Curve2dCase {
    const char* name;
    const KvGeCurve2d* curve;
    bool same;
    int32_t degree;
    bool rational;
  } curves2d[] = {
      {"circle", &circle2d, false, 2, true},
      {"circle at its parameters", &circle2d, true, 3, false},
      {"ellipse", &ellipse2d, false, 2, true},
      {"ellipse at its parameters", &ellipse2d, true, 3, false},
      {"segment", &segment2d, false, 1, false},
      {"segment at its parameters", &segment2d, true, 1, false},
  };
  for (const Curve2dCase& c : curves2d) {
    SCOPED_TRACE(std::string("2d ") + c.name);
    std::unique_ptr<KvGeNurbCurve2d> nurbs(kvgeCurve2dToNurbs(c.curve, tol, c.same));
    ASSERT_TRUE(nurbs);
    EXPECT_EQ(nurbs->degree(), c.degree);
    EXPECT_EQ(nurbs->isRational(), c.rational);
    KvGeParamInterval own;
    c.curve->getInterval(own);
    EXPECT_NEAR(nurbs->startParam(), own.lowerBound, 1e-12);
    EXPECT_NEAR(nurbs->endParam(), own.upperBound, 1e-12);
  }
  const KvGePlane plane(P(0, 0, 1), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  const KvGeTorus torus(3.0, 1.0, P(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), 0.0,
                        1.5, 0.0, 2.0);
  const KvGeParamInterval unit(0.0, 1.0);
  struct SurfaceCase {
    const char* name;
    const KvGeSurface* surface;
    bool same;
    int32_t degreeU, degreeV;
    bool rational;
  } surfaces[] = {
      {"plane", &plane, false, 1, 1, false},
      {"plane at its parameters", &plane, true, 1, 1, false},
      {"torus", &torus, false, 2, 2, true},
      {"torus at its parameters", &torus, true, 3, 3, false},
  };
  for (const SurfaceCase& c : surfaces) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<KvGeNurbSurface> nurbs(
        kvgeSurfaceBoxToNurbs(c.surface, KvGeUvBox{unit, unit}, tol, c.same));
    ASSERT_TRUE(nurbs);
    EXPECT_EQ(nurbs->degreeInU(), c.degreeU);
    EXPECT_EQ(nurbs->degreeInV(), c.degreeV);
    KvArray<double> weights;
    EXPECT_EQ(!nurbs->getWeights(weights).isEmpty(), c.rational);
    const KvGePoint2d uv(0.5, 0.25);
    if (c.same) EXPECT_LT(nurbs->evalPoint(uv).distanceTo(c.surface->evalPoint(uv)), 1e-8);
  }
  // Nothing to convert gives nothing, over a range as over the whole.
  EXPECT_EQ(kvgeCurveRangeToNurbs(nullptr, unit, tol, false), nullptr);
  EXPECT_EQ(kvgeCurve2dRangeToNurbs(nullptr, unit, tol, false), nullptr);
  EXPECT_EQ(kvgeSurfaceBoxToNurbs(nullptr, KvGeUvBox{unit, unit}, tol, false), nullptr);
  const KvGeCompositeCurve2d empty{KvGeCurve2dList{}};
  EXPECT_EQ(kvgeCurve2dToNurbs(&empty, tol, false), nullptr);
  EXPECT_EQ(kvgeCurve2dToNurbs(&empty, tol, true), nullptr);
}

// Surfaces straight along one direction come back ruled: degree 1 across two rows of points in
// that direction (u, the height, for cones and cylinders; v, the rulings, for the ruled kind),
// exact along the sections, and with sameParametrization at the source's own parameters.
TEST(KvGeNurbConversion, ConesCylindersAndRuledSurfacesAreRuledBetweenTwoRows) {
  const double c = std::cos(0.4), s = std::sin(0.4);
  const KvGeVector3d axis = KvGeVector3d(0.2, -0.3, 1.0).unitCopy();
  const KvGeVector3d ref = KvGeVector3d(1.0, 0.5, 0.1).perpendicularPart(axis).unitCopy();
  const KvGeCone cone(c, s, P(1, 2, 3), 2.0, axis, ref, KvGeParamInterval(-0.5, 1.0), 0.2, 4.0);
  const KvGeCylinder cylinder(1.5, P(-1, 0, 2), axis, ref, KvGeParamInterval(-1.0, 2.0), -1.0,
                              2.0);
  const KvGeEllipCone ellipCone(c, s, P(0, 1, 0), 1.0, 2.5, axis, ref,
                                KvGeParamInterval(0.0, 1.5), 0.0, 2 * M_PI);
  const KvGeEllipCylinder ellipCylinder(0.5, 1.25, P(3, 3, 3), axis, ref,
                                        KvGeParamInterval(-2.0, 0.5), 1.0, 5.5);
  const KvGeCircArc3d arc(P(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), 1.0, 0.0,
                          M_PI);
  const KvGeLineSeg3d segment(P(1, 0, 2), P(-1, 1, 2));
  const KvGeRuled ruled(arc, segment);
  struct Case {
    const char* name;
    const KvGeSurface* surface;
    bool rational, straightInU;
  } cases[] = {{"cone", &cone, true, true},
               {"cylinder", &cylinder, true, true},
               {"elliptic cone", &ellipCone, true, true},
               {"elliptic cylinder", &ellipCylinder, true, true},
               {"ruled", &ruled, false, false}};
  const KvGeTolerance tol{1e-9, 1e-9};
  for (const Case& k : cases)
    for (const bool same : {false, true}) {
      SCOPED_TRACE(std::string(k.name) + (same ? " at its parameters" : ""));
      std::unique_ptr<KvGeNurbSurface> n(kvgeSurfaceToNurbs(k.surface, tol, same));
      ASSERT_TRUE(n);
      int32_t du = 0, dv = 0, pu = 0, pv = 0, nu = 0, nv = 0;
      KvArray<P> points;
      KvArray<double> weights;
      KvGeKnotSequence ku, kv;
      n->getDefinition(du, dv, pu, pv, nu, nv, points, weights, ku, kv);
      EXPECT_EQ(k.straightInU ? du : dv, 1);
      EXPECT_EQ(k.straightInU ? nu : nv, 2);
      EXPECT_EQ(!weights.isEmpty(), k.rational && !same);
      KvGeUvBox env;
      k.surface->getEnvelope(env);
      // Sources and results share u; v is shared only at the source's parameters.
      for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 8; ++j) {
          const double u = env.u.lowerBound + (env.u.upperBound - env.u.lowerBound) * i / 8;
          const double v = env.v.lowerBound + (env.v.upperBound - env.v.lowerBound) * j / 8;
          const P p = n->evalPoint(KvGePoint2d(u, v));
          if (same || !k.rational) {
            EXPECT_LT(p.distanceTo(k.surface->evalPoint(KvGePoint2d(u, v))), 1e-8);
          } else {
            const KvGePoint2d uv = k.surface->paramOf(p);
            EXPECT_LT(p.distanceTo(k.surface->evalPoint(uv)), 1e-9);
          }
        }
    }
}

// The full cylinder: two rows of the nine points of the exact circle.
TEST(KvGeNurbConversion, AFullCylinderIsTwoByNinePoints) {
  const KvGeCylinder cylinder(2.0, P(0, 0, 0), KvGeVector3d::kZAxis, KvGeVector3d::kXAxis,
                              KvGeParamInterval(0.0, 3.0), 0.0, 2 * M_PI);
  std::unique_ptr<KvGeNurbSurface> n(kvgeSurfaceToNurbs(&cylinder, kvgeDefaultTolerance, false));
  ASSERT_TRUE(n);
  int32_t du = 0, dv = 0, pu = 0, pv = 0, nu = 0, nv = 0;
  KvArray<P> points;
  KvArray<double> weights;
  KvGeKnotSequence ku, kv;
  n->getDefinition(du, dv, pu, pv, nu, nv, points, weights, ku, kv);
  EXPECT_EQ(du, 1);
  EXPECT_EQ(dv, 2);
  EXPECT_EQ(nu, 2);
  EXPECT_EQ(nv, 9);
  // The builder asks for 17 (open) and 26 (closed, rational); the surface classifies its own form
  // and adds periodic to v, the seam being as smooth as the rest of the circle.
  EXPECT_EQ(pu, 17);
  EXPECT_EQ(pv, 26 | 4);
  ASSERT_EQ(weights.length(), 18);
  for (int j = 0; j < 9; ++j) {
    EXPECT_NEAR(weights[j], j % 2 ? std::sqrt(0.5) : 1.0, 1e-15) << j;
    EXPECT_NEAR(points[j].distanceTo(points[9 + j] - KvGeVector3d(0, 0, 3)), 0.0, 1e-15) << j;
  }
}

TEST(KvGeNurbConversion, RecordsTheResultWithoutOwningIt) {
  struct Listener : KvReplayTestListener {
    std::string family;
    const KvGeEntity3d* result = nullptr;
    bool owns = true;
    double tolerance = 0;
    void inputRecord(const KvReplay::Operator& op, const std::string&) override {
      family = op.name().toAnsi();
    }
    void outputRecord(const KvReplay::Operator& op, const std::string&) override {
      if (auto* c = dynamic_cast<const KvGeReplayConvertToNurbs*>(&op)) {
        result = c->result.entity3d();
        owns = c->result.owns();
        tolerance = c->tolerance.equalVector;
      }
    }
  } listener;
  const ReplayManager::Settings saved = ReplayManager::instance().settings();
  ReplayManager::Settings on;
  on.enabled = true;
  ReplayManager::instance().configure(on);
  ReplayManager::instance().setListener(&listener);
  std::unique_ptr<KvGeNurbCurve3d> nurbs(
      kvgeConvertCurve3dToNurbs(quarterCircle(), KvGeTolerance{1e-3, 1e-6}, true));
  ReplayManager::instance().setListener(nullptr);
  ReplayManager::instance().configure(saved);
  EXPECT_EQ(listener.family, "Converttonurbs");
  EXPECT_EQ(listener.result, nurbs.get());
  EXPECT_FALSE(listener.owns);
  // Both values of the recorded pair are the point tolerance.
  EXPECT_EQ(listener.tolerance, 1e-6);
}

}  // namespace

}  // namespace kvgenurbconversiontest
