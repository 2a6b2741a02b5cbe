#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc2d.h"
#include "KvGeCurve3d.h"
#include "KvGeHeapPool.h"
#include "KvGeLine3dImpl.h"
#include "KvGeLine2d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeMatrix2d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNotImplemented.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve2dImpl.h"
#include "KvGeNurbCurve3d.h"
#include "KvGePointOnCurve2d.h"
#include "KvGePolyline2d.h"
#include "KvGePosition2d.h"
#include "KvGeRay2d.h"
#include "KvGeReplayOperators.h"
#include "KvReplayManager.h"
#include "KvReplayTestListener.h"

namespace kvgenurbcurve2dtest {

namespace {

using P = KvGePoint2d;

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

KvGeNurbCurve2d quarterCircle() {
  return KvGeNurbCurve2d(2, KvGeKnotSequence(doubles({0, 0, 0, 1, 1, 1}), 1e-9),
                         points({{1, 0}, {1, 1}, {0, 1}}), doubles({1, std::sqrt(0.5), 1}));
}

KvGeNurbCurve2d cubic() {
  return KvGeNurbCurve2d(3, KvGeKnotSequence(doubles({0, 0, 0, 0, 1, 2, 2, 2, 2}), 1e-9),
                         points({{0, 0}, {1, 2}, {3, 3}, {5, 1}, {6, 0}}));
}

double gap(const P& a, const P& b) { return std::hypot(a.x - b.x, a.y - b.y); }

int32_t codeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

TEST(KvGeNurbCurve2d, EvaluatesAndEditsKeepingTheShape) {
  const KvGeNurbCurve2d arc = quarterCircle();
  for (int i = 0; i <= 10; ++i) {
    const P p = arc.evalPoint(i / 10.0);
    EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, 1e-14);
  }
  struct Case {
    const char* name;
    KvGeNurbCurve2d curve;
    std::function<void(KvGeNurbCurve2d&)> edit;
    double from, to;
  } cases[] = {
      {"insert", cubic(), [](KvGeNurbCurve2d& c) { c.insertKnot(0.5); }, 0, 2},
      {"insert rational", quarterCircle(), [](KvGeNurbCurve2d& c) { c.addKnot(0.3); }, 0, 1},
      {"trim", cubic(), [](KvGeNurbCurve2d& c) { c.hardTrimByParams(0.4, 1.7); }, 0.4, 1.7},
      {"make rational", cubic(), [](KvGeNurbCurve2d& c) { c.makeRational(3); }, 0, 2},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvGeNurbCurve2d before(c.curve);
    c.edit(c.curve);
    EXPECT_FALSE(c.curve.isEqualTo(before));
    EXPECT_EQ(c.curve.startParam(), c.from);
    EXPECT_EQ(c.curve.endParam(), c.to);
    for (int i = 0; i <= 10; ++i) {
      const double t = c.from + (c.to - c.from) * i / 10.0;
      EXPECT_LT(gap(c.curve.evalPoint(t), before.evalPoint(t)), 1e-12) << t;
    }
  }
}

TEST(KvGeNurbCurve2d, AccessorsAndIndexErrors) {
  KvGeNurbCurve2d c = cubic();
  EXPECT_EQ(c.degree(), 3);
  EXPECT_EQ(c.numKnots(), 9);
  EXPECT_EQ(c.numControlPoints(), 5);
  P p;
  EXPECT_EQ(gap(c.pointAtStart(p), P(0, 0)), 0.0);
  EXPECT_EQ(gap(c.pointAtEnd(p), P(6, 0)), 0.0);
  c.setControlPointAt(2, P(3, 5));
  EXPECT_EQ(gap(c.controlPointAt(2, p), P(3, 5)), 0.0);
  EXPECT_EQ(c.weightCount(), 0);
  c.setWeightAt(1, 2.0);
  EXPECT_EQ(c.weightCount(), 5);
  EXPECT_EQ(c.weightAt(0), 1.0);
  EXPECT_EQ(c.weightAt(1), 2.0);
  EXPECT_EQ(codeOf([&] { c.knotAt(9); }), eInvalidIndex);
  EXPECT_EQ(codeOf([&] { c.controlPointAt(5, p); }), eInvalidIndex);
  EXPECT_EQ(codeOf([&] { c.setControlPointAt(-1, p); }), eInvalidIndex);
  EXPECT_EQ(codeOf([&] { c.elevateDegree(-1); }), eInvalidInput);
  EXPECT_FALSE(c.evalMode());
  c.setEvalMode(true);
  EXPECT_TRUE(c.evalMode());
}

TEST(KvGeNurbCurve2d, ConversionsAndEmbedding) {
  const KvGeLineSeg2d segment(P(1, 1), P(4, 5));
  const KvGeNurbCurve2d straight(segment);
  EXPECT_EQ(straight.degree(), 1);
  for (double t : {0.0, 0.3, 1.0})
    EXPECT_LT(gap(straight.evalPoint(t), segment.evalPoint(t)), 1e-14);
  const KvGeNurbCurve2d copied(static_cast<const KvGeCurve2d&>(quarterCircle()));
  EXPECT_TRUE(copied.isEqualTo(quarterCircle()));
  const std::unique_ptr<KvGeCurve3d> embedded(quarterCircle().makeEmbedded3dCurve());
  ASSERT_TRUE(embedded);
  EXPECT_EQ(embedded->kind(), kNurbCurve3d);
  const KvGePoint3d q = embedded->evalPoint(0.4);
  const P r = quarterCircle().evalPoint(0.4);
  EXPECT_LT(std::hypot(q.x - r.x, q.y - r.y), 1e-14);
  EXPECT_EQ(q.z, 0.0);
}

TEST(KvGeNurbCurve2d, IntersectionsWithOtherCurves) {
  // The quarter circle against straight cuts: every parameter found maps to a point on both.
  const KvGeNurbCurve2d arc = quarterCircle();
  const KvGeLineSeg2d diagonal(P(0, 0), P(2, 2));
  const KvGeLineSeg2d chordAbove(P(-1, 0.8), P(2, 0.8));
  const KvGeLineSeg2d missing(P(2, 2), P(3, 3));
  const struct {
    const char* name;
    const KvGeCurve2d* other;
    int32_t count;
  } cases[] = {
      {"diagonal", &diagonal, 1},
      {"horizontal chord", &chordAbove, 1},
      {"apart", &missing, 0},
      {"the cubic leaving the origin", nullptr, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvGeNurbCurve2d cut = cubic();
    const KvGeCurve2d& other = c.other ? *c.other : cut;
    KvArray<double> params, otherParams;
    ASSERT_EQ(arc.intersectWith(other, params, kvgeDefaultTolerance, &otherParams), c.count);
    ASSERT_EQ(otherParams.length(), c.count);
    for (int32_t i = 0; i < c.count; ++i) {
      const P p = arc.evalPoint(params[i]);
      EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, 1e-12);
      EXPECT_LT(gap(p, other.evalPoint(otherParams[i])), 1e-9);
    }
  }
  KvArray<double> params;
  ASSERT_EQ(arc.intersectWith(diagonal, params), 1);
  const P onDiagonal = arc.evalPoint(params[0]);
  EXPECT_NEAR(onDiagonal.x, std::sqrt(0.5), 1e-9);
  EXPECT_NEAR(onDiagonal.y, std::sqrt(0.5), 1e-9);
}

TEST(KvGeNurbCurve2d, EditsAreRecordedWithTheCurveBefore) {
  struct Listener : KvReplayTestListener {
    std::string method;
    std::unique_ptr<KvGeEntity2d> input;
    const KvGeEntity2d* output = nullptr;
    void inputRecord(const KvReplay::Operator& op, const std::string&) override {
      if (auto* m = dynamic_cast<const KvGeReplayModification*>(&op)) {
        method = std::string(op.name().toAnsi()) + "/" + m->method.toAnsi();
        input = m->input.entity2d()->copy();
      }
    }
    void outputRecord(const KvReplay::Operator& op, const std::string&) override {
      if (auto* m = dynamic_cast<const KvGeReplayModification*>(&op)) output = m->output.entity2d();
    }
  } listener;
  const ReplayManager::Settings saved = ReplayManager::instance().settings();
  ReplayManager::Settings on;
  on.enabled = true;
  ReplayManager::instance().configure(on);
  ReplayManager::instance().setListener(&listener);
  KvGeNurbCurve2d c = cubic();
  c.insertKnot(1.5);
  ReplayManager::instance().setListener(nullptr);
  ReplayManager::instance().configure(saved);
  EXPECT_EQ(listener.method, "curve2d3dmodification/insertKnot");
  ASSERT_TRUE(listener.input);
  EXPECT_TRUE(listener.input->isEqualTo(cubic()));
  EXPECT_EQ(listener.output, &c);
  EXPECT_EQ(c.numKnots(), 10);
}

}  // namespace

// The planar curve is the 3D curve of the same definition at z = 0: points and derivatives at
// a thousand parameters.
TEST(KvGeNurbCurve2d, EqualsItsSpatialCurveAtZeroHeight) {
  const KvArray<double> weights = doubles({1, 0.5, 2, 1, 0.8});
  const KvGeKnotSequence knots(doubles({0, 0, 0, 0, 1, 2, 2, 2, 2}), 1e-9);
  const KvArray<P> planar = points({{0, 0}, {1, 2}, {3, 3}, {5, 1}, {6, 0}});
  KvArray<KvGePoint3d> spatial;
  for (const P& p : planar)
    spatial.append(KvGePoint3d(p.x, p.y, 0.0));
  const KvGeNurbCurve2d flat(3, knots, planar, weights);
  const KvGeNurbCurve3d space(3, knots, spatial, weights);
  for (int i = 0; i <= 1000; ++i) {
    const double t = 2.0 * i / 1000;
    KvGeVector2d d2[3];
    KvGeVector3d d3[3];
    P p2;
    KvGePoint3d p3;
    flat.evaluate(p2, t, 3, d2);
    p3 = space.evaluate(t, 3, d3);
    ASSERT_LT(std::hypot(p2.x - p3.x, p2.y - p3.y), 1e-13) << t;
    for (int k = 0; k < 3; ++k)
      ASSERT_LT(std::hypot(d2[k].x - d3[k].x, d2[k].y - d3[k].y), 1e-9 * (1 + d3[k].length()));
  }
}

TEST(KvGeNurbCurve2d, FitDataRoundTrip) {
  const KvArray<P> fit = points({{0, 0}, {1, 1.5}, {2.5, 1}, {4, 2}, {5, 0}});
  const KvGeVector2d startTangent(1, 1), endTangent(1, -2);
  KvGeNurbCurve2d fitted;
  fitted.setFitData(fit, startTangent, endTangent, KvGeTolerance{1e-10, 1e-10});
  // The interpolation passes through its fit points.
  for (const P& p : fit)
    EXPECT_LT(fitted.distanceTo(p), 1e-9);
  int32_t degree = 0;
  bool rational = true, periodic = true;
  KvGeKnotSequence knots;
  KvArray<P> controlPoints;
  KvArray<double> weights;
  fitted.getDefinition(degree, rational, periodic, knots, controlPoints, weights);
  EXPECT_EQ(degree, 3);
  EXPECT_FALSE(rational);
  ASSERT_EQ(controlPoints.length(), fitted.numControlPoints());

  // Stored with both forms, the curve comes back exactly: the same definition and the same fit
  // data, nothing interpolated again.
  KvGeNurbCurve2d restored;
  kvgeNurbCurve2dSetDefinitionAndFit(restored, degree, knots, controlPoints, weights, periodic, fit,
                                     startTangent, endTangent);
  EXPECT_TRUE(restored.isEqualTo(fitted, KvGeTolerance{0.0, 0.0}));
  EXPECT_EQ(restored.numFitPoints(), fit.length());
  KvArray<P> fitBack = points({{9, 9}});
  KvGeTolerance tolBack;
  bool tangentsExist = false;
  KvGeVector2d startBack, endBack;
  ASSERT_TRUE(restored.getFitData(fitBack, tolBack, tangentsExist, startBack, endBack));
  ASSERT_EQ(fitBack.length(), fit.length());
  for (int32_t i = 0; i < fit.length(); ++i)
    EXPECT_EQ(gap(fitBack[i], fit[i]), 0.0);
  EXPECT_TRUE(tangentsExist);
  EXPECT_EQ(gap(P(startBack.x, startBack.y), P(1, 1)), 0.0);
  EXPECT_EQ(gap(P(endBack.x, endBack.y), P(1, -2)), 0.0);

  // Fit data that differs from the control points is kept as written as well.
  KvGeNurbCurve2d odd;
  kvgeNurbCurve2dSetDefinitionAndFit(
      odd, 3, KvGeKnotSequence(doubles({0, 0, 0, 0, 1, 2, 2, 2, 2}), 1e-9),
      points({{0, 0}, {1, 2}, {3, 3}, {5, 1}, {6, 0}}), KvArray<double>(), false,
      points({{7, 7}, {8, 8}}), KvGeVector2d(), KvGeVector2d());
  EXPECT_TRUE(odd.isEqualTo(cubic()));
  ASSERT_TRUE(odd.getFitData(fitBack, tolBack, tangentsExist, startBack, endBack));
  EXPECT_EQ(fitBack.length(), 2);
  EXPECT_FALSE(tangentsExist);
}

TEST(KvGeNurbCurve2d, QueriesAgainstDenseSampling) {
  const KvGeNurbCurve2d c = cubic();
  const int n = 100000;
  double chords = 0.0;
  for (int i = 1; i <= n; ++i)
    chords += gap(c.evalPoint(2.0 * i / n), c.evalPoint(2.0 * (i - 1) / n));
  EXPECT_NEAR(c.length(), chords, 1e-6);
  // Lengths are integrated to a relative 1e-6.
  EXPECT_NEAR(c.length(0.0, c.paramAtLength(0.0, 3.0)), 3.0, 3e-6);
  for (const P& q : {P(2, 0), P(3, 5), P(-1, -1), P(6.5, 0.2)}) {
    const P nearest = c.closestPointTo(q);
    double best = 1e300;
    for (int i = 0; i <= n; ++i)
      best = std::min(best, gap(c.evalPoint(2.0 * i / n), q));
    EXPECT_LE(gap(nearest, q), best + 1e-12);
    EXPECT_GE(gap(nearest, q), best - 10.0 * 2.0 / n);
  }
  // The quarter circle closed by its chord: a quarter of the disc less the triangle.
  double area = 0.0;
  ASSERT_TRUE(quarterCircle().areaBetween(0.0, 1.0, area, KvGeTolerance{1e-10, 1e-7}));
  EXPECT_NEAR(area, std::atan(1.0) - 0.5, 1e-6);
  // Control points that coincide make a point.
  const KvGeNurbCurve2d dot(2, KvGeKnotSequence(doubles({0, 0, 0, 1, 1, 1}), 1e-9),
                            points({{2, 2}, {2, 2}, {2, 2}}));
  int32_t kind = -1;
  EXPECT_TRUE(dot.isDegenerate(kind));
  EXPECT_EQ(kind, kPosition2d);
  EXPECT_FALSE(c.isDegenerate(kind));
}

TEST(KvGeNurbCurve2d, SplitPiecesReproduceTheCurve) {
  const KvGeNurbCurve2d c = cubic();
  KvGeCurve2d *a = nullptr, *b = nullptr;
  c.getSplitCurves(0.0, a, b);
  std::unique_ptr<KvGeCurve2d> first(a), second(b);
  EXPECT_FALSE(first);
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->isEqualTo(c));
  c.getSplitCurves(2.0, a, b);
  first.reset(a);
  second.reset(b);
  ASSERT_TRUE(first);
  EXPECT_FALSE(second);
  c.getSplitCurves(0.7, a, b);
  first.reset(a);
  second.reset(b);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->kind(), kNurbCurve2d);
  for (int i = 0; i <= 20; ++i) {
    const double t1 = 0.7 * i / 20, t2 = 0.7 + 1.3 * i / 20;
    EXPECT_LT(gap(first->evalPoint(t1), c.evalPoint(t1)), 1e-12);
    EXPECT_LT(gap(second->evalPoint(t2), c.evalPoint(t2)), 1e-12);
  }
}

}  // namespace kvgenurbcurve2dtest

namespace kvgenurbcurve2dtest {

TEST(KvGeNurbCurve2d, TransformsMoveEveryPointAsTheMatrixDoes) {
  const KvGeNurbCurve2d original = cubic();
  // A turn about (1, 2), a shift, then a mirror-free stretch along x.
  KvGeMatrix2d m = KvGeMatrix2d::rotationMatrix(0.7, P(1, 2));
  m.entry[0][2] += 3.0;
  m.entry[1][2] -= 1.5;
  m.entry[0][0] *= 2.0;
  m.entry[0][1] *= 2.0;
  m.entry[0][2] *= 2.0;
  KvGeNurbCurve2d moved = cubic();
  moved.transformBy(m);
  for (int i = 0; i <= 400; ++i) {
    const double t = 2.0 * i / 400;
    const P p = original.evalPoint(t);
    const P expected(m.entry[0][0] * p.x + m.entry[0][1] * p.y + m.entry[0][2],
                     m.entry[1][0] * p.x + m.entry[1][1] * p.y + m.entry[1][2]);
    EXPECT_LT(gap(moved.evalPoint(t), expected), 1e-12) << t;
  }
  // Fit points follow the curve.
  KvGeNurbCurve2d fitted;
  fitted.setFitData(points({{0, 0}, {1, 1}, {3, 0}}), KvGeVector2d(1, 0), KvGeVector2d(1, 0),
                    KvGeTolerance{1e-10, 1e-10});
  fitted.transformBy(KvGeMatrix2d::translationMatrix(KvGeVector2d(5, 6)));
  P fit;
  ASSERT_TRUE(fitted.getFitPointAt(1, fit));
  EXPECT_LT(gap(fit, P(6, 7)), 1e-12);
  EXPECT_LT(fitted.distanceTo(P(6, 7)), 1e-9);
}

TEST(KvGeNurbCurve2d, PointQueriesAgainstDenseSampling) {
  const KvGeNurbCurve2d c = cubic();
  const int n = 100000;
  for (const P& q : {P(2, 0), P(3, 5), P(6.5, 0.2)}) {
    double best = 1e300, bestParam = 0.0;
    for (int i = 0; i <= n; ++i) {
      const double t = 2.0 * i / n, d = gap(c.evalPoint(t), q);
      if (d < best) {
        best = d;
        bestParam = t;
      }
    }
    EXPECT_NEAR(c.distanceTo(q), best, 10.0 * 2.0 / n);
    EXPECT_NEAR(c.paramOf(q), bestParam, 1e-3);
  }
  double param = -1.0;
  const P on = c.evalPoint(1.3);
  EXPECT_TRUE(c.isOn(on, param));
  EXPECT_NEAR(param, 1.3, 1e-9);
  EXPECT_FALSE(c.isOn(P(on.x, on.y + 0.01), param));
  P start, end;
  ASSERT_TRUE(c.startPointIfBounded(start));
  ASSERT_TRUE(c.endPointIfBounded(end));
  EXPECT_EQ(gap(start, P(0, 0)), 0.0);
  EXPECT_LT(gap(end, P(6, 0)), 1e-15);
}

}  // namespace kvgenurbcurve2dtest

namespace kvgenurbcurve2dtest {

TEST(KvGeNurbCurve2d, FilledFromAndIntoSpace) {
  // Control points of the cubic lifted to different heights: the plane keeps none of them.
  const KvGeNurbCurve2d reference = cubic();
  KvArray<KvGePoint3d> lifted;
  for (int32_t i = 0; i < reference.numControlPoints(); ++i) {
    P p;
    reference.controlPointAt(i, p);
    lifted.append(KvGePoint3d(p.x, p.y, 1.0 + i));
  }
  const KvArray<double> knotValues = doubles({0, 0, 0, 0, 1, 2, 2, 2, 2});
  KvGeNurbCurve2dImpl set, raw;
  set.set3d(3, KvGeKnotSequence(knotValues, 1e-9), lifted, KvArray<double>(), false);
  raw.setRaw3d(3, knotValues, 1e-9, lifted, KvArray<double>(), false);
  for (int32_t i = 0; i < lifted.length(); ++i) {
    EXPECT_EQ(set.core.controlPointAt(i).z, 0.0);
    EXPECT_EQ(raw.core.controlPointAt(i).z, 0.0);
  }
  for (int i = 0; i <= 1000; ++i) {
    const double t = 2.0 * i / 1000;
    KvGeVector2d a[1], b[1];
    set.evaluate(t, 0, a);
    raw.evaluate(t, 0, b);
    const P expected = reference.evalPoint(t);
    EXPECT_LT(gap(P(a[0].x, a[0].y), expected), 1e-14);
    EXPECT_LT(gap(P(b[0].x, b[0].y), expected), 1e-14);
  }

  // Into space: only a NURBS curve can take it, and it then carries the fit data too.
  KvGeNurbCurve2dImpl flat;
  KvArray<KvGePoint3d> fit;
  for (const P& p : {P(0, 0), P(1, 1), P(3, 0)})
    fit.append(KvGePoint3d(p.x, p.y, 0.0));
  flat.core.setFitDataCore(fit, KvGeVector3d(1, 0, 0), KvGeVector3d(1, 0, 0),
                           KvGeTolerance{1e-10, 1e-10});
  KvGeNurbCurve3dImpl target;
  flat.convertTo3d(target);
  EXPECT_EQ(target.fitPoints_.length(), 3);
  for (int i = 0; i <= 1000; ++i) {
    const double t = flat.startParam() + (flat.endParam() - flat.startParam()) * i / 1000;
    KvGeVector2d p[1];
    flat.evaluate(t, 0, p);
    const KvGePoint3d q = target.evalPoint(t);
    EXPECT_LT(std::hypot(q.x - p[0].x, q.y - p[0].y), 1e-14);
    EXPECT_EQ(q.z, 0.0);
  }
  KvGeLineSeg3dImpl segment;
  EXPECT_EQ(codeOf([&] { flat.convertTo3d(segment); }), eNotThatKindOfClass);
}

}  // namespace kvgenurbcurve2dtest

namespace kvgenurbcurve2dtest {

TEST(KvGeNurbCurve2d, NearestPairsAgainstAGrid) {
  const KvGeNurbCurve2d c = cubic();
  // An arc through three points over the cubic (embedded as a 3D arc), and a bulged segment
  // chain below it (embedded as a surface curve on the XY plane).
  const KvGeCircArc2d arc(P(1, 5), P(3, 4.2), P(5, 5));
  KvGeSegmentChain2d chain;
  chain.vertices().append(P(0, -2));
  chain.vertices().append(P(3, -1));
  chain.vertices().append(P(6, -2));
  chain.bulges().append(0.3);
  chain.bulges().append(0.0);
  chain.bulges().append(0.0);
  for (const KvGeCurve2d* other :
       {static_cast<const KvGeCurve2d*>(&arc), static_cast<const KvGeCurve2d*>(&chain)}) {
    P onOther;
    const P onThis = c.closestPointTo(*other, onOther);
    const double answer = gap(onThis, onOther);
    KvGeParamInterval r;
    other->getInterval(r);
    std::vector<P> a, b;
    for (int i = 0; i <= 2000; ++i) {
      a.push_back(c.evalPoint(2.0 * i / 2000));
      b.push_back(other->evalPoint(r.lowerBound + (r.upperBound - r.lowerBound) * i / 2000));
    }
    double best = 1e300;
    for (const P& p : a)
      for (const P& q : b)
        best = std::min(best, gap(p, q));
    EXPECT_LE(answer, best + 1e-9);
    EXPECT_GE(answer, best - 1e-2);
    EXPECT_LT(c.distanceTo(onThis), 1e-9);
    EXPECT_LT(other->distanceTo(onOther), 1e-9);
  }
}

}  // namespace kvgenurbcurve2dtest

namespace kvgenurbcurve2dtest {

TEST(KvGeNurbCurve2d, LocalClosestPointsRefineTheGivenParameters) {
  const KvGeNurbCurve2d c = cubic();
  const KvGeLineSeg2d above(P(-1, 4), P(7, 4));
  KvGePointOnCurve2d onCurve, onLine;
  onCurve.setCurve(c).setParameter(0.7);
  onLine.setCurve(above).setParameter(0.2);
  c.getLocalClosestPoints(above, onCurve, onLine);
  const double t = onCurve.parameter(), s = onLine.parameter();
  const P a = c.evalPoint(t), b = above.evalPoint(s);
  // A stationary pair: the gap is square to both curves (the cubic's tangent by central
  // differences).
  const double h = 1e-6;
  const P ahead = c.evalPoint(t + h), behind = c.evalPoint(t - h);
  const double tx = (ahead.x - behind.x) / (2 * h), ty = (ahead.y - behind.y) / (2 * h);
  const double gx = b.x - a.x, gy = b.y - a.y;
  EXPECT_NEAR((gx * tx + gy * ty) / std::hypot(tx, ty), 0.0, 1e-7);
  EXPECT_NEAR(gx, 0.0, 1e-7);
  // The only local minimum here is the global one: no pair of a dense grid is nearer.
  const int n = 20000;
  double best = 1e300;
  for (int i = 0; i <= n; ++i)
    best = std::min(best, 4.0 - c.evalPoint(2.0 * i / n).y);
  EXPECT_LE(gap(a, b), best + 1e-9);
  EXPECT_GE(gap(a, b), best - 10.0 * 2.0 / n);

  // From a point: the foot the start leads to, where the gap is square to the curve.
  KvGePointOnCurve2d fromPoint;
  fromPoint.setCurve(c).setParameter(0.5);
  const P target(3, 5);
  c.getLocalClosestPoints(target, fromPoint);
  const double u = fromPoint.parameter();
  const P foot = c.evalPoint(u), next = c.evalPoint(u + h), previous = c.evalPoint(u - h);
  const double ux = (next.x - previous.x) / (2 * h), uy = (next.y - previous.y) / (2 * h);
  EXPECT_NEAR(((target.x - foot.x) * ux + (target.y - foot.y) * uy) / std::hypot(ux, uy), 0.0,
              1e-7);
  EXPECT_NE(u, 0.5);
}

}  // namespace kvgenurbcurve2dtest

namespace kvgenurbcurve2dtest {

TEST(KvGeNurbCurve2d, TheCarriedCurveIsMarkedPlanarAndItsSpatialFormsAreNot) {
  const KvArray<double> knots = doubles({0, 0, 0, 1, 1, 1});
  KvGeNurbCurve2dImpl flat;
  KvArray<KvGePoint3d> arch;
  arch.append(KvGePoint3d(0, 0, 0));
  arch.append(KvGePoint3d(1, 2, 0));
  arch.append(KvGePoint3d(2, 0, 0));
  flat.set3d(2, KvGeKnotSequence(knots, 1e-9), arch, KvArray<double>(), false);
  EXPECT_EQ(flat.core.dimension(), 2);
  EXPECT_EQ(KvGeNurbCurve2dImpl(flat).core.dimension(), 2);

  std::unique_ptr<KvGeCurve3dImpl> embedded(flat.makeEmbedded3dCurve());
  ASSERT_EQ(embedded->kind(), kNurbCurve3d);
  const auto& inSpace = static_cast<const KvGeNurbCurve3dImpl&>(*embedded);
  EXPECT_EQ(inSpace.dimension(), 3);
  KvGeNurbCurve3dImpl target(2);
  flat.convertTo3d(target);
  EXPECT_EQ(target.dimension(), 3);
  // Same definition, different dimension: not equal; two curves of space are.
  EXPECT_TRUE(inSpace.isEqualTo(target, kvgeDefaultTolerance));
  EXPECT_FALSE(flat.core.isEqualTo(inSpace, kvgeDefaultTolerance));
  EXPECT_TRUE(flat.core.isEqualTo(KvGeNurbCurve2dImpl(flat).core, kvgeDefaultTolerance));

  // A matrix that shears x by z and lifts z: a plain curve of the plane keeps its heights and
  // ignores them, a curve of space and a rational curve of the plane move as points.
  KvGeMatrix3d shearLift;
  shearLift.entry[0][2] = 1.0;
  shearLift.entry[2][3] = 5.0;
  shearLift.entry[1][3] = -1.0;
  KvArray<KvGePoint3d> raised;
  for (const KvGePoint3d& p : {KvGePoint3d(0, 0, 3), KvGePoint3d(1, 2, 3), KvGePoint3d(2, 0, 3)})
    raised.append(p);
  struct Case {
    int32_t dimension;
    bool rational;
    bool asPoints;
  };
  for (const Case& c : {Case{2, false, false}, Case{3, false, true}, Case{2, true, true}}) {
    SCOPED_TRACE(c.dimension * 10 + int(c.rational));
    KvGeNurbCurve3dImpl curve(c.dimension);
    KvArray<double> weights;
    if (c.rational)
      for (double w : {1.0, 0.5, 1.0})
        weights.append(w);
    curve.set(2, KvGeKnotSequence(knots, 1e-9), raised, weights, false, true);
    curve.transformBy(shearLift);
    for (int32_t i = 0; i < 3; ++i) {
      const KvGePoint3d before = raised[i], after = curve.controlPointAt(i);
      const KvGePoint3d expected =
          c.asPoints ? KvGePoint3d(before.x + before.z, before.y - 1, before.z + 5)
                     : KvGePoint3d(before.x, before.y - 1, before.z);
      EXPECT_NEAR(after.x, expected.x, 1e-14);
      EXPECT_NEAR(after.y, expected.y, 1e-14);
      EXPECT_NEAR(after.z, expected.z, 1e-14);
    }
  }
}

}  // namespace kvgenurbcurve2dtest

namespace kvgenurbcurve2dtest {

TEST(KvGeNurbCurve2d, ACollapsedCurveAnswersAPositionInThePlane) {
  const KvGeNurbCurve2d dot(2, KvGeKnotSequence(doubles({0, 0, 0, 1, 1, 1}), 1e-9),
                            points({{2, -3}, {2 + 1e-11, -3}, {2, -3 + 1e-11}}));
  KvGeEntity2d* entity = nullptr;
  ASSERT_TRUE(dot.isDegenerate(entity));
  const std::unique_ptr<KvGeEntity2d> owned(entity);
  ASSERT_NE(entity, nullptr);
  ASSERT_EQ(entity->kind(), kPosition2d);
  EXPECT_TRUE(entity->isOfKind(kPointEnt2d));
  const KvGePosition2d& position = static_cast<const KvGePosition2d&>(*entity);
  EXPECT_EQ(position.point2d().x, 2.0);
  EXPECT_EQ(position.point2d().y, -3.0);
  int32_t kind = -1;
  EXPECT_TRUE(dot.isDegenerate(kind));
  EXPECT_EQ(kind, kPosition2d);

  KvGeEntity2d* none = reinterpret_cast<KvGeEntity2d*>(uintptr_t(1));
  EXPECT_FALSE(cubic().isDegenerate(none));
  EXPECT_EQ(none, nullptr);

  // The position compares by distance, copies its point and cannot be moved.
  const KvGePosition2d copy(position);
  EXPECT_TRUE(copy.isEqualTo(position));
  EXPECT_TRUE(copy.isEqualTo(KvGePosition2d(2, -3 + 1e-11)));
  EXPECT_FALSE(copy.isEqualTo(KvGePosition2d(2, -3 + 1e-9)));
  KvGePosition2d moved(copy);
  moved.set(5, 6);
  EXPECT_EQ(moved.point2d().x, 5.0);
  EXPECT_EQ(copy.point2d().x, 2.0);
  EXPECT_EQ(codeOf([&] { moved.transformBy(KvGeMatrix2d::translationMatrix(KvGeVector2d(1, 0))); }),
            eNotImplementedYet);
}

}  // namespace kvgenurbcurve2dtest

namespace kvgenurbcurve2dtest {

// The plane curve and the curve in space answer the forwarded queries and edits alike: the same
// definition, weights and fit tangents, and the weight edit hands back the curve it changed.
TEST(KvGeNurbCurve2d, ForwardedQueriesAnswerAsTheCurveInSpace) {
  const KvGeKnotSequence knots(doubles({0, 0, 0, 0, 1, 2, 2, 2, 2}), 1e-9);
  const KvArray<P> planar = points({{0, 0}, {1, 2}, {3, 3}, {5, 1}, {6, 0}});
  KvArray<KvGePoint3d> spatial;
  for (const P& p : planar) spatial.append(KvGePoint3d(p.x, p.y, 0.0));
  KvGeNurbCurve2d flat(3, knots, planar);
  KvGeNurbCurve3d space(3, knots, spatial, false);
  EXPECT_EQ(flat.weightCount(), 0);
  EXPECT_EQ(space.numWeights(), 0);
  EXPECT_EQ(&flat.setWeightAt(2, 0.25), &flat);
  EXPECT_EQ(&space.setWeightAt(2, 0.25), &space);
  ASSERT_EQ(flat.weightCount(), 5);
  ASSERT_EQ(space.numWeights(), 5);
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(flat.weightAt(i), space.weightAt(i)) << i;
  EXPECT_EQ(flat.weightAt(2), 0.25);
  EXPECT_EQ(codeOf([&] { (void)flat.weightAt(5); }), eInvalidIndex);
  EXPECT_EQ(codeOf([&] { (void)space.weightAt(-1); }), eInvalidIndex);

  int32_t degree2 = 0, degree3 = 0;
  bool rational2 = false, rational3 = false, periodic2 = true, periodic3 = true;
  KvGeKnotSequence knots2, knots3;
  KvArray<P> points2;
  KvArray<KvGePoint3d> points3;
  KvArray<double> weights2, weights3;
  flat.getDefinition(degree2, rational2, periodic2, knots2, points2, weights2);
  space.getDefinition(degree3, rational3, periodic3, knots3, points3, weights3);
  EXPECT_EQ(degree2, 3);
  EXPECT_EQ(degree3, 3);
  EXPECT_TRUE(rational2 && rational3);
  EXPECT_FALSE(periodic2 || periodic3);
  ASSERT_EQ(knots2.length(), 9);
  ASSERT_EQ(knots3.length(), 9);
  for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(knots2[i], knots3[i]) << i;
  ASSERT_EQ(points2.length(), 5);
  ASSERT_EQ(points3.length(), 5);
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(gap(points2[i], planar[i]), 0.0) << i;
    EXPECT_EQ(points3[i].z, 0.0) << i;
    EXPECT_EQ(weights2[i], weights3[i]) << i;
  }

  // Fit tangents: derived from fit data that an edit left derivable, or none.
  const KvArray<P> fit = points({{0, 0}, {1, 1.5}, {2.5, 1}, {4, 2}, {5, 0}});
  KvArray<KvGePoint3d> fit3;
  for (const P& p : fit) fit3.append(KvGePoint3d(p.x, p.y, 0.0));
  KvGeNurbCurve2d fitted2;
  KvGeNurbCurve3d fitted3;
  fitted2.setFitData(fit, KvGeVector2d(1, 1), KvGeVector2d(1, -2), KvGeTolerance{1e-10, 1e-10});
  fitted3.setFitData(fit3, KvGeVector3d(1, 1, 0), KvGeVector3d(1, -2, 0),
                     KvGeTolerance{1e-10, 1e-10});
  KvGeVector2d start2, end2;
  KvGeVector3d start3, end3;
  EXPECT_TRUE(fitted2.getFitTangents(start2, end2));
  EXPECT_TRUE(fitted3.queryFitTangents(start3, end3));
  EXPECT_EQ(start2.x, start3.x);
  EXPECT_EQ(start2.y, start3.y);
  EXPECT_EQ(end2.x, 1.0);
  EXPECT_EQ(end2.y, -2.0);
  EXPECT_FALSE(flat.getFitTangents(start2, end2));
  EXPECT_FALSE(space.queryFitTangents(start3, end3));
}

// The implementation restores a stored edge by itself: the definition as given and the fit data
// as written, neither recomputed; a tangent counts only when it has length.
TEST(KvGeNurbCurve2d, TheImplementationRestoresDefinitionAndFitDataAsGiven) {
  const KvGeKnotSequence knots(doubles({0, 0, 0, 0, 1, 2, 2, 2, 2}), 1e-9);
  const KvArray<P> control = points({{0, 0}, {1, 2}, {3, 3}, {5, 1}, {6, 0}});
  const KvArray<P> fit = points({{7, 7}, {8, 8}, {9, 7}});
  struct Case {
    KvGeVector2d start, end;
    bool startDefined, endDefined;
  };
  const Case cases[] = {
      {KvGeVector2d(1, 1), KvGeVector2d(1, -2), true, true},
      {KvGeVector2d(), KvGeVector2d(0, 3), false, true},
      {KvGeVector2d(1e-12, 0), KvGeVector2d(), false, false},
  };
  for (const Case& c : cases) {
    KvGeNurbCurve2dImpl impl;
    impl.setWithFitData(3, knots, control, doubles({1, 2, 1, 2, 1}), false, fit, c.start, c.end);
    ASSERT_EQ(impl.numControlPoints(), control.length());
    for (int32_t i = 0; i < control.length(); ++i)
      EXPECT_EQ(gap(impl.controlPointAt(i), control[i]), 0.0) << i;
    EXPECT_TRUE(impl.isRational());
    EXPECT_EQ(impl.core.fitPoints_.length(), fit.length());
    for (int32_t i = 0; i < fit.length(); ++i) {
      EXPECT_EQ(impl.core.fitPoints_[i].x, fit[i].x);
      EXPECT_EQ(impl.core.fitPoints_[i].y, fit[i].y);
      EXPECT_EQ(impl.core.fitPoints_[i].z, 0.0);
    }
    EXPECT_EQ(impl.core.startDefined_, c.startDefined);
    EXPECT_EQ(impl.core.endDefined_, c.endDefined);
    EXPECT_EQ(impl.core.startTangent_.x, c.start.x);
    EXPECT_EQ(impl.core.endTangent_.y, c.end.y);
    // The same as the public restoring routine gives.
    KvGeNurbCurve2d viaPublic;
    kvgeNurbCurve2dSetDefinitionAndFit(viaPublic, 3, knots, control, doubles({1, 2, 1, 2, 1}),
                                       false, fit, c.start, c.end);
    EXPECT_TRUE(impl.isEqualTo(*viaPublic.implOfKind<KvGeNurbCurve2dImpl>(kNurbCurve2d),
                               KvGeTolerance{0.0, 0.0}));
    EXPECT_EQ(viaPublic.numFitPoints(), fit.length());

    // set drops the fit data again; assign copies both forms and leaves a self-assignment alone.
    KvGeNurbCurve2dImpl copy;
    copy.assign(impl);
    copy.assign(copy);
    EXPECT_EQ(copy.core.fitPoints_.length(), fit.length());
    EXPECT_TRUE(copy.isEqualTo(impl, KvGeTolerance{0.0, 0.0}));
    impl.set(3, knots, control, KvArray<double>(), false);
    EXPECT_EQ(impl.core.fitPoints_.length(), 0);
    EXPECT_FALSE(impl.isRational());
  }
}

// The spline base's queries answered through the implementation, as the public curve and the
// curve in space answer them.
TEST(KvGeNurbCurve2d, SplineBaseQueriesAnswerForTheCarriedCurve) {
  struct Case {
    const char* what;
    KvGeNurbCurve2d curve;
    bool rational;
  };
  const Case cases[] = {
      {"weighted quarter circle", quarterCircle(), true},
      {"plain cubic", cubic(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvGeSplineEnt2dImpl& base = *c.curve.implOfKind<KvGeNurbCurve2dImpl>(kNurbCurve2d);
    EXPECT_EQ(base.isRational(), c.rational);
    EXPECT_EQ(base.isRational(), c.curve.isRational());
    EXPECT_EQ(base.order(), c.curve.degree() + 1);
    // No spline of the plane gives the continuity at a knot: the curve in space reports it.
    try {
      (void)base.continuityAtKnot(1, kvgeDefaultTolerance);
      ADD_FAILURE() << "continuity answered";
    } catch (const KvError_GeNotImplemted& e) {
      EXPECT_EQ(e.description(), KvString(u"Not implemented yet method "
                                          u"KvGeSplineEnt3dImpl::continuityAtKnot for Ge type "
                                          u"kNurbCurve3d"));
    }
  }
}

// y = 4t(1 - t), x = 2t over [0, 1]: the crossings with a line are the roots of a quadratic,
// solved here in closed form.
TEST(KvGeNurbCurve2d, CrossingsWithLinearEntitiesComeInTheCurvesOrder) {
  const KvGeNurbCurve2d arch(2, KvGeKnotSequence(doubles({0, 0, 0, 1, 1, 1}), 1e-9),
                             points({{0, 0}, {1, 2}, {2, 0}}));
  const auto rootsAtHeight = [](double c) {
    const double r = std::sqrt(1.0 - c);
    return std::vector<double>{(1.0 - r) / 2.0, (1.0 + r) / 2.0};
  };
  struct Case {
    const char* what;
    std::unique_ptr<KvGeLinearEnt2d> line;
    std::vector<double> params;
  };
  Case cases[] = {
      {"unbounded line across", std::make_unique<KvGeLine2d>(P(-1, 0.75), KvGeVector2d(1, 0)),
       rootsAtHeight(0.75)},
      {"line at the other height", std::make_unique<KvGeLine2d>(P(5, 0.19), KvGeVector2d(-2, 0)),
       rootsAtHeight(0.19)},
      {"segment over the left half", std::make_unique<KvGeLineSeg2d>(P(-1, 0.75), P(1, 0.75)),
       {rootsAtHeight(0.75)[0]}},
      {"ray to the right from the middle",
       std::make_unique<KvGeRay2d>(P(1.2, 0.75), KvGeVector2d(1, 0)), {rootsAtHeight(0.75)[1]}},
      {"vertical through the top", std::make_unique<KvGeLine2d>(P(1, -3), KvGeVector2d(0, 1)),
       {0.5}},
      {"above the arch", std::make_unique<KvGeLine2d>(P(0, 1.5), KvGeVector2d(1, 0)), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvArray<P> found = points({{9, 9}});
    KvArray<double> params = doubles({42});
    EXPECT_EQ(arch.intersectWith(*c.line, found, kvgeDefaultTolerance, &params),
              !c.params.empty());
    ASSERT_EQ(found.length(), int32_t(c.params.size()));
    ASSERT_EQ(params.length(), int32_t(c.params.size()));
    for (size_t i = 0; i < c.params.size(); ++i) {
      const double t = c.params[i];
      EXPECT_NEAR(params[int32_t(i)], t, 1e-9);
      EXPECT_LT(gap(found[int32_t(i)], P(2 * t, 4 * t * (1 - t))), 1e-9);
    }
    // Without a parameter array only the points come back.
    KvArray<P> only;
    EXPECT_EQ(arch.intersectWith(*c.line, only), !c.params.empty());
    EXPECT_EQ(only.length(), int32_t(c.params.size()));
  }
}

// A NURBS curve taking a NURBS curve copies the data into the implementation it holds; any other
// pairing replaces the implementation by a copy of the source's, which then lives on its own.
TEST(KvGeNurbCurve2d, AssignmentCopiesNurbsDataInPlaceAndReplacesOtherKinds) {
  const KvGeNurbCurve2d circle = quarterCircle();
  KvGeNurbCurve2d target = cubic();
  const KvGeNurbCurve2dImpl* held = target.implOfKind<KvGeNurbCurve2dImpl>(kNurbCurve2d);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(&kvgeAssignCurve2d(target, circle), &target);
  EXPECT_EQ(target.implOfKind<KvGeNurbCurve2dImpl>(kNurbCurve2d), held);
  EXPECT_TRUE(target.isEqualTo(circle, KvGeTolerance{0.0, 0.0}));
  kvgeAssignCurve2d(target, target);
  EXPECT_TRUE(target.isEqualTo(circle, KvGeTolerance{0.0, 0.0}));

  // A segment seen as a curve takes the NURBS curve whole.
  KvGeLineSeg2d segment(P(0, 0), P(1, 0));
  KvGeCurve2d& segmentAsCurve = segment;
  kvgeAssignCurve2d(segmentAsCurve, circle);
  EXPECT_EQ(segmentAsCurve.kind(), kNurbCurve2d);
  EXPECT_TRUE(segmentAsCurve.isEqualTo(circle, KvGeTolerance{0.0, 0.0}));

  // A NURBS curve seen as a curve takes a segment: a copy, untouched when the source moves on.
  KvGeNurbCurve2d spline = cubic();
  KvGeCurve2d& splineAsCurve = spline;
  KvGeLineSeg2d diagonal(P(0, 0), P(2, 2));
  kvgeAssignCurve2d(splineAsCurve, diagonal);
  EXPECT_EQ(splineAsCurve.kind(), kLineSeg2d);
  diagonal.set(P(5, 0), P(6, 0));
  EXPECT_TRUE(splineAsCurve.isOn(P(1, 1)));
  EXPECT_FALSE(splineAsCurve.isOn(P(5.5, 0)));
}

TEST(KvGeNurbCurve2d, ImplementationsComeFromTheirPool) {
  KvGeHeapPool* pool = KvGePooled<KvGeNurbCurve2dImpl>::pool();
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(KvGePooled<KvGeNurbCurve2dImpl>::pool(), pool);
  if (!kvgeHeapPoolingOn()) GTEST_SKIP() << "pooling is switched off in this process";
  const int32_t used = pool->usedCount();
  {
    const KvGeNurbCurve2d curve = cubic();
    EXPECT_EQ(pool->usedCount(), used + 1);
    const KvGeNurbCurve2d copy(curve);
    EXPECT_EQ(pool->usedCount(), used + 2);
  }
  EXPECT_EQ(pool->usedCount(), used);
}

}  // namespace kvgenurbcurve2dtest
