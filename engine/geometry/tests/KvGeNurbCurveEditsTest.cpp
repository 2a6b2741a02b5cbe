#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbTestSupport.h"

namespace kvgenurbcurveeditstest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;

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

using kvgenurbtest::knots;

int32_t codeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

KvGeNurbCurve3d cubic() {
  return KvGeNurbCurve3d(3, knots({0, 0, 0, 0, 1, 2, 2, 2, 2}),
                         points({{0, 0, 0}, {1, 2, 0}, {3, 3, 1}, {5, 1, -1}, {6, 0, 0}}),
                         KvArray<double>());
}

// Half of the unit circle from (1, 0) over (0, 1) to (-1, 0): two rational quadratic quarters.
KvGeNurbCurve3d halfCircle() {
  const double w = std::sqrt(0.5);
  return KvGeNurbCurve3d(2, knots({0, 0, 0, 1, 1, 2, 2, 2}),
                         points({{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {-1, 1, 0}, {-1, 0, 0}}),
                         doubles({1, w, 1, w, 1}));
}

// A polyline with a corner at parameter 1 and a straight joint at parameter 3 where the speed
// doubles.
KvGeNurbCurve3d polyline() {
  return KvGeNurbCurve3d(1, knots({0, 0, 1, 3, 4, 4}),
                         points({{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {1, 4, 0}}), KvArray<double>());
}

// The same point at every parameter of [from, to].
void expectSameShape(const KvGeNurbCurve3d& actual, const KvGeNurbCurve3d& expected, double from,
                     double to, double tol = 1e-10) {
  for (int i = 0; i <= 40; ++i) {
    const double t = from + (to - from) * i / 40.0;
    EXPECT_LT(actual.evalPoint(t).distanceTo(expected.evalPoint(t)), tol) << t;
  }
}

std::vector<double> paramsOf(const KvArray<double>& a) { return {a.begin(), a.end()}; }

TEST(KvGeNurbCurveEdits, DegreeElevationKeepsTheShapeAndTheCorners) {
  const KvGeNurbCurve3d periodic(3, knots({0, 1, 2, 3, 4, 5}),
                                 points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 2, 0}}),
                                 KvArray<double>(), true);
  struct Case {
    const char* name;
    KvGeNurbCurve3d curve;
    int32_t increment;
    int32_t points;  // control points afterwards: n + increment per span of the clamped form
  } cases[] = {
      {"cubic by one", cubic(), 1, 7},
      {"cubic by three", cubic(), 3, 11},
      {"rational half circle", halfCircle(), 2, 9},
      {"polyline with a corner", polyline(), 2, 10},
      {"periodic, clamped first", periodic, 1, 5 + 3 + 5},
      // A break whose sides meet is reduced to the degree first, as the curve it joins up to.
      {"quadratic with an interior break",
       KvGeNurbCurve3d(2, knots({0, 0, 0, 1, 1, 1, 2, 2, 2}),
                       points({{0, 0, 0}, {1, 2, 0}, {2, 0, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 0}}),
                       KvArray<double>()),
       1, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeNurbCurve3d elevated = c.curve;
    const int32_t degree = c.curve.degree();
    elevated.elevateDegree(c.increment);
    EXPECT_EQ(elevated.degree(), degree + c.increment);
    EXPECT_EQ(elevated.numControlPoints(), c.points);
    EXPECT_EQ(elevated.isRational(), c.curve.isRational());
    EXPECT_EQ(elevated.startParam(), c.curve.startParam());
    EXPECT_EQ(elevated.endParam(), c.curve.endParam());
    expectSameShape(elevated, c.curve, c.curve.startParam(), c.curve.endParam());
    KvArray<double> before, after;
    c.curve.getParamsOfG1Discontinuity(before);
    elevated.getParamsOfG1Discontinuity(after);
    EXPECT_EQ(paramsOf(after), paramsOf(before));
  }
  KvGeNurbCurve3d curve = cubic();
  EXPECT_EQ(codeOf([&] { curve.elevateDegree(98); }), eInvalidInput);
  EXPECT_TRUE(curve.isEqualTo(cubic()));
}

TEST(KvGeNurbCurveEdits, ControlPointsAreAddedAtAKnotAndDeletedWithOne) {
  // Degree 1: the added point becomes a vertex at the knot.
  KvGeNurbCurve3d line = polyline();
  ASSERT_TRUE(line.addControlPointAt(2.0, P(5, 5, 5)));
  EXPECT_EQ(line.numControlPoints(), 5);
  EXPECT_EQ(line.evalPoint(2.0), P(5, 5, 5));
  EXPECT_EQ(line.evalPoint(1.0), P(1, 0, 0));
  // Deleting a point takes the knot p + 1 + index with it (p + 1 for the first two points).
  ASSERT_TRUE(line.deleteControlPointAt(2));
  EXPECT_TRUE(line.isEqualTo(KvGeNurbCurve3d(1, knots({0, 0, 1, 2, 4, 4}),
                                             points({{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {1, 4, 0}}),
                                             KvArray<double>())));
  KvGeNurbCurve3d front = polyline();
  ASSERT_TRUE(front.deleteControlPointAt(0));
  EXPECT_TRUE(front.isEqualTo(KvGeNurbCurve3d(1, knots({0, 0, 3, 4, 4}),
                                              points({{1, 0, 0}, {1, 2, 0}, {1, 4, 0}}),
                                              KvArray<double>())));

  // Cubic: the point goes in beside the points of the knot's span, its index depending on where
  // in the span the knot lies; the curve before that span keeps its shape.
  const KvGeNurbCurve3d longer(
      3, knots({0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4}),
      points({{0, 0, 0}, {1, 2, 0}, {3, 3, 1}, {5, 1, -1}, {6, 0, 0}, {7, 1, 0}, {8, 0, 1}}),
      KvArray<double>());
  struct Added {
    double knot;
    int32_t index;
    int32_t knotIndex;
  } added[] = {{0.2, 1, 4}, {0.5, 2, 4}, {1.5, 2, 5}, {3.5, 4, 7}, {3.8, 5, 7}};
  for (const Added& c : added) {
    SCOPED_TRACE(c.knot);
    KvGeNurbCurve3d curve = longer;
    ASSERT_TRUE(curve.addControlPointAt(c.knot, P(4, 4, 4), 2.0));
    ASSERT_EQ(curve.numControlPoints(), 8);
    EXPECT_EQ(curve.numKnots(), 12);
    EXPECT_EQ(curve.knotAt(c.knotIndex), c.knot);
    EXPECT_EQ(curve.controlPointAt(c.index), P(4, 4, 4));
    for (int32_t i = 0; i < c.index; ++i)
      EXPECT_EQ(curve.controlPointAt(i), longer.controlPointAt(i));
    // A weight is kept only by a curve that has weights.
    EXPECT_FALSE(curve.isRational());
  }
  KvGeNurbCurve3d rational = longer;
  rational.makeRational(1.0);
  ASSERT_TRUE(rational.addControlPointAt(3.5, P(4, 4, 4), 2.0));
  EXPECT_EQ(rational.weightAt(4), 2.0);

  struct Refused {
    const char* name;
    std::function<bool(KvGeNurbCurve3d&)> edit;
  } refused[] = {
      {"knot at the start", [](KvGeNurbCurve3d& c) { return c.addControlPointAt(0.0, P()); }},
      {"knot beyond the end", [](KvGeNurbCurve3d& c) { return c.addControlPointAt(7.0, P()); }},
      {"index below", [](KvGeNurbCurve3d& c) { return c.deleteControlPointAt(-1); }},
      {"index beyond", [](KvGeNurbCurve3d& c) { return c.deleteControlPointAt(5); }},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.name);
    KvGeNurbCurve3d c = cubic();
    EXPECT_FALSE(r.edit(c));
    EXPECT_TRUE(c.isEqualTo(cubic()));
  }
  // A Bezier cubic cannot lose a point and stay cubic.
  KvGeNurbCurve3d bezier(3, knots({0, 0, 0, 0, 1, 1, 1, 1}),
                         points({{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}}), KvArray<double>());
  EXPECT_FALSE(bezier.deleteControlPointAt(1));
}

TEST(KvGeNurbCurveEdits, JoiningTwoPiecesGivesTheWholeCurve) {
  const KvGeNurbCurve3d whole = cubic();
  KvGeNurbCurve3d first = whole;
  first.hardTrimByParams(0.0, 1.3);
  KvGeNurbCurve3d second = whole;
  second.hardTrimByParams(1.3, 2.0);
  KvGeNurbCurve3d reversed = second;
  reversed.reverseParam();
  KvGeNurbCurve3d elevated = second;
  elevated.elevateDegree(1);
  KvGeNurbCurve3d rational = second;
  rational.makeRational(3.0);

  struct Case {
    const char* name;
    const KvGeNurbCurve3d* self;
    const KvGeNurbCurve3d* other;
    int32_t degree;
  } cases[] = {
      {"end meets start", &first, &second, 3},
      {"end meets end", &first, &reversed, 3},
      {"start meets end: the other goes in front", &second, &first, 3},
      {"higher degree", &first, &elevated, 4},
      {"rational", &first, &rational, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeNurbCurve3d joined = *c.self;
    joined.joinWith(c.other);
    EXPECT_EQ(joined.degree(), c.degree);
    EXPECT_EQ(joined.startParam(), 0.0);
    EXPECT_NEAR(joined.endParam(), 2.0, 1e-12);
    expectSameShape(joined, whole, 0.0, 2.0);
  }
  // The 2D join works on the same engine.
  KvArray<KvGePoint2d> flat;
  for (const P& p : {P(0, 0, 0), P(1, 1, 0), P(2, 0, 0)})
    flat.append(KvGePoint2d(p.x, p.y));
  KvGeNurbCurve2d a(1, knots({0, 0, 1, 2, 2}), flat);
  KvGeNurbCurve2d b = a;
  b.reverseParam();
  a.joinWith(&b);
  EXPECT_EQ(a.numControlPoints(), 5);
  KvGePoint2d end;
  a.pointAtEnd(end);
  EXPECT_EQ(end, KvGePoint2d(0, 0));

  KvGeNurbCurve3d detached = whole;
  detached.moveBy(V(0, 0, 10));
  KvGeNurbCurve3d self = first;
  EXPECT_EQ(codeOf([&] { self.joinWith(&detached); }), eInvalidInput);
  EXPECT_TRUE(self.isEqualTo(first));
}

TEST(KvGeNurbCurveEdits, AChainJoinedPieceByPieceKeepsEveryPieceAndItsParameters) {
  // Sixty segments of a winding path, every third one given the wrong way round and every
  // fifth one quadratic, joined one after the other to the first: the joined curve holds every
  // corner in turn, each piece's parameter length moved on by the end of the curve before it,
  // and the first piece's knot at a negative zero comes out as a plain zero, as a copy makes it.
  const int32_t count = 60;
  std::vector<P> corners;
  for (int32_t i = 0; i <= count; ++i)
    corners.emplace_back(i, std::sin(0.7 * i) * 3, std::cos(0.3 * i));
  std::vector<KvGeNurbCurve3d> pieces;
  std::vector<double> lengths;
  for (int32_t i = 0; i < count; ++i) {
    const double start = i == 0 ? -0.0 : 0.25 * i;
    const double length = 0.5 + 0.125 * (i % 7);
    lengths.push_back(length);
    const P& a = corners[size_t(i)];
    const P& b = corners[size_t(i + 1)];
    if (i % 5 == 4) {
      const P middle = a + 0.5 * (b - a);
      pieces.emplace_back(2, knots({start, start, start, start + length, start + length,
                                    start + length}),
                          KvArray<P>{a, middle, b}, false);
    } else {
      pieces.emplace_back(1, knots({start, start, start + length, start + length}),
                          KvArray<P>{a, b}, false);
    }
    if (i % 3 == 2) pieces.back().reverseParam();
  }
  ASSERT_TRUE(std::signbit(pieces[0].knots()[0]));
  KvGeNurbCurve3d two = pieces[0];
  two.joinWith(&pieces[1]);
  EXPECT_FALSE(std::signbit(two.knots()[0]));
  EXPECT_FALSE(std::signbit(two.knots()[1]));
  EXPECT_EQ(two.numControlPoints(), 3);
  KvGeNurbCurve3d joined = pieces[0];
  for (int32_t i = 1; i < count; ++i) joined.joinWith(&pieces[size_t(i)]);
  EXPECT_FALSE(std::signbit(joined.startParam()));
  EXPECT_EQ(joined.startParam(), 0.0);
  double end = 0.0;
  for (int32_t i = 0; i < count; ++i) {
    const double from = end;
    end = end + lengths[size_t(i)];
    EXPECT_NEAR(joined.evalPoint(from).distanceTo(corners[size_t(i)]), 0.0, 1e-9) << i;
    const double middle = 0.5 * (from + end);
    const P expected = corners[size_t(i)] + 0.5 * (corners[size_t(i + 1)] - corners[size_t(i)]);
    EXPECT_NEAR(joined.evalPoint(middle).distanceTo(expected), 0.0, 1e-9) << i;
  }
  EXPECT_NEAR(joined.endParam(), end, 1e-9);
  EXPECT_EQ(joined.endPoint(), corners.back());
  EXPECT_GE(joined.degree(), 2);
}

TEST(KvGeNurbCurveEdits, DiscontinuitiesOfTheFirstDerivative) {
  KvGeNurbCurve3d smoothWithTripleKnot = cubic();
  smoothWithTripleKnot.insertKnot(0.5).insertKnot(0.5).insertKnot(0.5);
  struct Case {
    const char* name;
    KvGeNurbCurve3d curve;
    std::vector<double> c1, g1;
  } cases[] = {
      // At 3 the direction stays and the speed changes (parameter spans 2 and 1).
      {"polyline", polyline(), {1, 3}, {1}},
      {"smooth cubic", cubic(), {}, {}},
      {"smooth cubic with a knot of full multiplicity", smoothWithTripleKnot, {}, {}},
      {"half circle of two quarters", halfCircle(), {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvArray<double> c1, g1;
    EXPECT_EQ(c.curve.getParamsOfC1Discontinuity(c1), !c.c1.empty());
    EXPECT_EQ(c.curve.getParamsOfG1Discontinuity(g1), !c.g1.empty());
    EXPECT_EQ(paramsOf(c1), c.c1);
    EXPECT_EQ(paramsOf(g1), c.g1);
  }
}

TEST(KvGeNurbCurveEdits, PeriodicAndOpenFormsKeepThePoints) {
  const KvGeNurbCurve3d periodic(3, knots({0, 1, 2, 3, 4, 5}),
                                 points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 2, 0}}),
                                 KvArray<double>(), true);
  double period = 0.0;
  ASSERT_TRUE(periodic.isPeriodic(period));
  const std::pair<const char*, std::function<void(KvGeNurbCurve3d&)>> opening[] = {
      {"makeNonPeriodic", [](KvGeNurbCurve3d& c) { c.makeNonPeriodic(); }},
  };
  for (const auto& [name, open] : opening) {
    SCOPED_TRACE(name);
    KvGeNurbCurve3d curve = periodic;
    open(curve);
    EXPECT_FALSE(curve.isPeriodic(period));
    EXPECT_EQ(curve.knotAt(0), curve.knotAt(3)) << "clamped at the start";
    EXPECT_EQ(curve.startParam(), 0.0);
    EXPECT_EQ(curve.endParam(), 5.0);
    expectSameShape(curve, periodic, 0.0, 5.0);
    curve.makePeriodic();
    EXPECT_TRUE(curve.isPeriodic(period));
    EXPECT_EQ(period, 5.0);
    expectSameShape(curve, periodic, 0.0, 5.0);
  }
  // An open curve is closed first.
  KvGeNurbCurve3d open = cubic();
  open.makePeriodic();
  EXPECT_TRUE(open.isPeriodic(period));
  expectSameShape(open, cubic(), 0.0, 2.0);
}

TEST(KvGeNurbCurveEdits, DefinitionWithFitDataIsStoredAsGiven) {
  const KvGeNurbCurve3d source = cubic();
  const KvArray<P> fit = points({{0, 0, 0}, {3, 2, 0}, {6, 0, 0}});
  KvGeNurbCurve3d curve;
  curve.setDefinitionAndFitData(3, points({{0, 0, 0}, {1, 2, 0}, {3, 3, 1}, {5, 1, -1}, {6, 0, 0}}),
                                source.knots(), KvArray<double>(), fit, V(1, 0, 0), V(0, -1, 0),
                                true, false, false, KvGeTolerance{1e-3, 1e-3});
  EXPECT_TRUE(curve.isEqualTo(source));
  KvArray<P> storedFit;
  KvGeTolerance tol;
  bool tangents = false;
  V start, end;
  ASSERT_TRUE(curve.queryFitData(storedFit, tol, tangents, start, end));
  EXPECT_EQ(storedFit, fit);
  EXPECT_EQ(tol.equalPoint, 1e-3);
  EXPECT_LT((start - V(1, 0, 0)).length(), 1e-15);
  bool startDefined = false, endDefined = true;
  curve.getFitTangents(start, end, startDefined, endDefined);
  EXPECT_TRUE(startDefined);
  EXPECT_FALSE(endDefined);

  // Interpolated again from the fit data: through the points, with the given tangent.
  curve.purgeFitData();
  curve.setFitData(fit, V(2, 0, 0), V(0, -3, 0), KvGeTolerance{1e-10, 1e-10});
  for (const P& p : fit)
    EXPECT_LT(curve.distanceTo(p), 1e-9);
  const KvArray<V> atStart = curve.evaluate(curve.startParam(), 1);
  const KvArray<V> atEnd = curve.evaluate(curve.endParam(), 1);
  EXPECT_LT((atStart[1].unitCopy() - V(1, 0, 0)).length(), 1e-12);
  EXPECT_LT((atEnd[1].unitCopy() - V(0, -1, 0)).length(), 1e-12);
}

TEST(KvGeNurbCurveEdits, PlanarFitDataIsInterpolatedThroughItsPoints) {
  using P2 = KvGePoint2d;
  using V2 = KvGeVector2d;
  KvArray<P2> fit;
  for (const P2& p : {P2(0, 0), P2(3, 4), P2(6, 4), P2(6, 0)})
    fit.append(p);
  KvGeNurbCurve2d curve;
  curve.setFitData(fit, V2(0, 2), V2(0, -1), KvGeTolerance{1e-10, 1e-10});
  EXPECT_EQ(curve.degree(), 3);
  EXPECT_EQ(curve.numFitPoints(), 4);
  EXPECT_TRUE(curve.hasFitData());
  // Chord parameters: the points sit at the running chord lengths 0, 5, 8 and 12.
  const double chords[] = {0, 5, 8, 12};
  for (int32_t i = 0; i < 4; ++i) {
    const P2 p = curve.evalPoint(chords[i]);
    EXPECT_LT(std::hypot(p.x - fit[i].x, p.y - fit[i].y), 1e-12) << i;
  }
  V2 ends[2];
  P2 point;
  curve.evaluate(point, 0.0, 1, &ends[0]);
  curve.evaluate(point, 12.0, 1, &ends[1]);
  EXPECT_NEAR(ends[0].x, 0.0, 1e-12);
  EXPECT_GT(ends[0].y, 0.0);
  EXPECT_NEAR(ends[1].x, 0.0, 1e-12);
  EXPECT_LT(ends[1].y, 0.0);

  ASSERT_TRUE(curve.setFitPointAt(1, P2(3, 5)));
  P2 moved;
  ASSERT_TRUE(curve.getFitPointAt(1, moved));
  EXPECT_EQ(moved, P2(3, 5));
  EXPECT_FALSE(curve.deleteFitPointAt(4));
  ASSERT_TRUE(curve.deleteFitPointAt(3));
  EXPECT_EQ(curve.numFitPoints(), 3);
  const P2 end = curve.evalPoint(curve.endParam());
  EXPECT_LT(std::hypot(end.x - 6, end.y - 4), 1e-12);
  EXPECT_TRUE(curve.purgeFitData());
  EXPECT_FALSE(curve.hasFitData());
  EXPECT_EQ(curve.numControlPoints(), 5) << "the definition stays";
}

TEST(KvGeNurbCurveEdits, SplineBaseAnswersForTheNurbsCurve) {
  const KvGeNurbCurve3d curve = cubic();
  const KvGeSplineEnt3d& spline = curve;
  EXPECT_EQ(spline.degree(), 3);
  EXPECT_EQ(spline.numKnots(), 9);
  EXPECT_EQ(spline.numControlPoints(), 5);
  EXPECT_EQ(spline.knotAt(4), 1.0);
  P point;
  EXPECT_EQ(spline.controlPointAt(2, point), P(3, 3, 1));
  EXPECT_EQ(spline.pointAtEndParam(point), P(6, 0, 0));
  EXPECT_FALSE(spline.hasFitData());
  EXPECT_EQ(codeOf([&] { spline.knotAt(9); }), eInvalidIndex);

  KvArray<KvGePoint2d> flat;
  flat.append(KvGePoint2d(0, 0));
  flat.append(KvGePoint2d(2, 1));
  const KvGeNurbCurve2d curve2d(1, knots({0, 0, 1, 1}), flat);
  const KvGeSplineEnt2d& spline2d = curve2d;
  EXPECT_EQ(spline2d.degree(), 1);
  KvGePoint2d end;
  EXPECT_EQ(spline2d.pointAtEnd(end), KvGePoint2d(2, 1));
  EXPECT_EQ(codeOf([&] { spline2d.controlPointAt(2, end); }), eInvalidIndex);
}

}  // namespace

}  // namespace kvgenurbcurveeditstest
