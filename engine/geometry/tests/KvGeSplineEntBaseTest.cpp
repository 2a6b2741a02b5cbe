#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

#include "KvError.h"
#include "KvGeCurveTestSupport.h"
#include "KvGeErrorRecorder.h"
#include "KvGeLine2dImpl.h"
#include "KvGeLine3dImpl.h"
#include "KvGeNotImplemented.h"
#include "KvGeNurbCurve2dImpl.h"
#include "KvGeNurbCurve3dImpl.h"
#include "KvGePolyline2dImpl.h"
#include "KvGePolyline3dImpl.h"

namespace kvgesplineentbasetest {

namespace {

using P = KvGePoint3d;
using kvgecurvetest::errorRaisedBy;

KvArray<P> pointsOf(std::initializer_list<P> list) {
  KvArray<P> a;
  for (const P& p : list)
    a.append(p);
  return a;
}

// A non-rational spline of the degree through the control points, clamped over [0, 1].
KvGeNurbCurve3dImpl splineOf(int32_t degree, std::initializer_list<P> controlPoints) {
  const KvArray<P> points = pointsOf(controlPoints);
  KvArray<double> knots;
  for (int32_t i = 0; i <= degree; ++i)
    knots.append(0.0);
  for (int32_t i = 1; i < points.length() - degree; ++i)
    knots.append(double(i) / (points.length() - degree));
  for (int32_t i = 0; i <= degree; ++i)
    knots.append(1.0);
  KvGeNurbCurve3dImpl curve;
  curve.set(degree, KvGeKnotSequence(knots, 1e-9), points, KvArray<double>(), false, true);
  return curve;
}

}  // namespace

TEST(KvGeSplineEnt3dImplTable, StraightByTheControlPoints) {
  struct Case {
    int32_t degree;
    std::initializer_list<P> points;
    bool straight;
  };
  const Case cases[] = {
      {1, {P(0, 0, 0), P(3, 4, 0)}, true},
      {2, {P(0, 0, 0), P(1, 1, 1), P(3, 3, 3)}, true},
      {3, {P(0, 0, 0), P(1, 1, 1), P(2, 2, 2), P(-4, -4, -4)}, true},  // doubling back
      {2, {P(0, 0, 0), P(1, 1, 0), P(3, 3, 0.1)}, false},
      {2, {P(1, 0, 0), P(3, 0, 0), P(1, 0, 0)}, false},  // ends where it starts
  };
  for (const Case& c : cases) {
    const KvGeNurbCurve3dImpl curve = splineOf(c.degree, c.points);
    KvGeLine3dImpl line;
    EXPECT_EQ(curve.isStraight(&line, kvgeDefaultTolerance), c.straight);
    if (!c.straight) continue;
    // The line carries every point of the curve.
    for (int i = 0; i <= 50; ++i) {
      const P p = curve.KvGeCurve3dImpl::evalPoint(i / 50.0);
      const P q = curve.controlPointAt(0);
      const KvGeVector3d d = curve.controlPointAt(curve.numControlPoints() - 1) - q;
      EXPECT_NEAR((p - q).cross(d).length(), 0.0, 1e-12);
      EXPECT_LT(line.distanceTo(p), 1e-12);
    }
  }
}

TEST(KvGeSplineEnt3dImpl, KnotRangeAndPeriod) {
  KvGeNurbCurve3dImpl cubic;
  cubic.set(3, KvGeKnotSequence(KvArray<double>({0, 0, 0, 0, 1, 2, 2, 2, 2}), 1e-9),
            pointsOf({P(0, 0, 0), P(1, 2, 0), P(3, 3, 0), P(5, 1, 0), P(6, 0, 0)}),
            KvArray<double>(), false, true);
  EXPECT_EQ(cubic.order(), 4);
  EXPECT_EQ(cubic.knotRangeStart(), 0.0);
  EXPECT_EQ(cubic.knotRangeEnd(), 2.0);
  EXPECT_EQ(errorRaisedBy([&] { (void)cubic.knotAt(-1); }), eInvalidIndex);
  EXPECT_EQ(errorRaisedBy([&] { (void)cubic.knotAt(cubic.numKnots()); }), eInvalidIndex);
  // The base's rule over its own fields.
  double period = -7.0;
  EXPECT_FALSE(cubic.KvGeSplineEnt3dImpl::isPeriodic(period));
  EXPECT_EQ(period, -7.0);
  KvGeNurbCurve3dImpl marked = cubic;
  marked.periodic_ = true;
  EXPECT_TRUE(marked.KvGeSplineEnt3dImpl::isPeriodic(period));
  EXPECT_EQ(period, marked.endParam() - marked.startParam());
  EXPECT_EQ(marked.knotRangeStart(), 0.0);
  EXPECT_EQ(marked.knotRangeEnd(), 2.0);
  marked.knots_ = KvGeKnotSequence(KvArray<double>({-1, 0, 0, 0, 1, 2, 2, 2, 3}), 1e-9);
  EXPECT_EQ(marked.knotRangeStart(), -1.0);
  EXPECT_EQ(marked.knotRangeEnd(), 3.0);
  KvGeParamInterval range;
  P start, end;
  cubic.getInterval(range, start, end);
  kvgecurvetest::expectNear(start, P(0, 0, 0));
  kvgecurvetest::expectNear(end, P(6, 0, 0));
}

TEST(KvGeSplineEnt3dImpl, PolylineAnswersAsASplineOfItsVertices) {
  KvGePolyline3dImpl polyline(pointsOf({P(0, 0, 0), P(3, 4, 0), P(3, 4, 12)}));
  EXPECT_FALSE(polyline.isOfKind(kSplineEnt3d));
  EXPECT_EQ(polyline.order(), 1);
  EXPECT_EQ(polyline.numControlPoints(), 3);
  EXPECT_EQ(polyline.numKnots(), 3);
  kvgecurvetest::expectNear(polyline.controlPointAt(2), P(3, 4, 12));
  EXPECT_EQ(errorRaisedBy([&] { (void)polyline.controlPointAt(3); }), eInvalidIndex);
  EXPECT_EQ(errorRaisedBy([&] { (void)polyline.knotAt(-1); }), eInvalidIndex);
  // Moving a control point measures the knots again.
  polyline.setControlPointAt(2, P(3, 4, 24));
  EXPECT_EQ(polyline.knotAt(2), 29.0);
  EXPECT_EQ(polyline.endParam(), 29.0);
  // The spline operations it has no answer of its own to name the base and the polyline.
  try {
    (void)polyline.degree();
    FAIL() << "a polyline has no degree of its own";
  } catch (const KvError_GeNotImplemted& e) {
    EXPECT_EQ(e.description(), KvString(u"Not implemented yet method KvGeSplineEnt3dImpl::degree "
                                        u"for Ge type kPolyline3d"));
  }
}

TEST(KvGeSplineEnt2dImplTable, StraightByTheControlPoints) {
  using Q = KvGePoint2d;
  struct Case {
    std::initializer_list<Q> points;
    bool straight;
  };
  const Case cases[] = {
      {{Q(0, 0), Q(3, 4)}, true},
      {{Q(0, 0), Q(1, 1), Q(3, 3)}, true},
      {{Q(0, 0), Q(1, 1), Q(3, 3.1)}, false},
      {{Q(0, 0), Q(2, 0), Q(0, 0)}, false},  // a closed polygon, collinear or not
      {{Q(5, 5)}, false},
  };
  for (const Case& c : cases) {
    KvArray<Q> points;
    for (const Q& q : c.points)
      points.append(q);
    const KvGePolyline2dImpl polyline(points);
    KvGeLine2dImpl line;
    EXPECT_EQ(polyline.KvGeSplineEnt2dImpl::isStraight(&line, kvgeDefaultTolerance), c.straight)
        << points.length();
    if (!c.straight) continue;
    for (int32_t i = 0; i < points.length(); ++i) {
      // The control point lies on the line handed back.
      const KvGeVector2d d = points[i] - line.originPoint();
      EXPECT_NEAR(d.x * line.direction().y - d.y * line.direction().x, 0.0, 1e-12);
    }
  }
}

TEST(KvGeSplineEnt2dImpl, FieldsAndIndexRules) {
  using Q = KvGePoint2d;
  // A spline whose class fills no knots: none, both parameters 0, and no knot to read.
  const KvGeNurbCurve2dImpl empty;
  EXPECT_EQ(empty.KvGeSplineEnt2dImpl::numKnots(), 0);
  EXPECT_EQ(empty.KvGeSplineEnt2dImpl::startParam(), 0.0);
  EXPECT_EQ(empty.KvGeSplineEnt2dImpl::endParam(), 0.0);
  EXPECT_EQ(errorRaisedBy([&] { (void)empty.KvGeSplineEnt2dImpl::knotAt(0); }), eInvalidIndex);
  double period = 3.0;
  EXPECT_FALSE(empty.KvGeSplineEnt2dImpl::isPeriodic(period));
  EXPECT_EQ(period, 3.0);
  // The polyline keeps a knot per vertex in the base's knots.
  KvArray<Q> points;
  for (const Q& q : {Q(0, 0), Q(3, 4), Q(3, 4), Q(6, 8)})
    points.append(q);
  KvGePolyline2dImpl polyline(points);
  ASSERT_EQ(polyline.knots().length(), 4);
  EXPECT_EQ(polyline.knots()[1], 5.0);
  EXPECT_EQ(polyline.knots()[2], 5.0);
  EXPECT_EQ(polyline.knots()[3], 10.0);
  EXPECT_EQ(errorRaisedBy([&] { (void)polyline.knotAt(-1); }), eInvalidIndex);
  KvGeParamInterval range;
  Q start, end;
  polyline.getInterval(range, start, end);
  EXPECT_EQ(range.upperBound, 10.0);
  EXPECT_EQ(end.x, 6.0);
  EXPECT_EQ(end.y, 8.0);
  try {
    (void)polyline.degree();
    FAIL() << "a polyline has no degree of its own";
  } catch (const KvError_GeNotImplemted& e) {
    EXPECT_EQ(e.description(), KvString(u"Not implemented yet method KvGeSplineEnt2dImpl::degree "
                                        u"for Ge type kPolyline2d"));
  }
}

}  // namespace kvgesplineentbasetest

namespace kvgesplineentbasetest {

namespace {

// A spline that adds nothing to the base: every default shows through.
class BareSpline3d : public KvGeSplineEnt3dImpl {};

}  // namespace

TEST(KvGeSplineEnt3dImpl, DefaultsNameTheBaseAndTheKind) {
  const BareSpline3d bare;
  struct Case {
    const char16_t* method;
    std::function<void()> call;
  };
  const Case cases[] = {
      {u"KvGeSplineEnt3dImpl::copy", [&] { delete bare.copy(); }},
      {u"KvGeSplineEnt3dImpl::degree", [&] { (void)bare.degree(); }},
      {u"KvGeSplineEnt3dImpl::numControlPoints", [&] { (void)bare.numControlPoints(); }},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << "the bare spline must report the missing operation";
    } catch (const KvError_GeNotImplemted& e) {
      EXPECT_EQ(e.description(), KvString(u"Not implemented yet method ") + KvString(c.method) +
                                     KvString(u" for Ge type kSplineEnt3d"));
    }
  }
  // With a handler that returns, copy answers null.
  KvGeErrorRecorder recorder;
  EXPECT_EQ(bare.copy(), nullptr);
  ASSERT_EQ(KvGeErrorRecorder::codes().size(), 1u);
  EXPECT_EQ(KvGeErrorRecorder::codes()[0], eNotImplementedYet);
}

}  // namespace kvgesplineentbasetest
