#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeKnotUtilities.h"
#include "KvGeLightNurbCurve.h"

namespace kvgeknotutilitiestest {

namespace {

using P = KvGePoint3d;

KvArray<double> arrayOf(const std::vector<double>& values) {
  KvArray<double> a;
  for (double v : values) a.append(v);
  return a;
}

std::vector<double> valuesOf(const KvArray<double>& a) {
  return std::vector<double>(a.begin(), a.end());
}

// The message of an eInvalidInput error raised by f, empty when none was.
template <class F>
std::string invalidInputMessage(F&& f) {
  try {
    f();
  } catch (const KvError& e) {
    // A message comes with the code as its previous error; a bare code is the error itself.
    const KvResult code =
        e.context()->previous() ? e.context()->previous()->resultCode() : e.resultCode();
    EXPECT_EQ(code, eInvalidInput);
    return std::string(e.fullText().toAnsi()) + " ";
  }
  return {};
}

}  // namespace

TEST(KvGeKnotUtilities, UpperBoundAgreesWithALinearScan) {
  std::mt19937 rng(1);
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<double> v(rng() % 40);
    double t = 0;
    for (double& x : v) x = t += double(rng() % 3);
    for (int i = 0; i < 20; ++i) {
      const double value = double(int(rng() % 90) - 5) / 2.0;
      size_t expected = 0;
      while (expected < v.size() && !(value < v[expected])) ++expected;
      EXPECT_EQ(size_t(kvgeUpperBound(v.data(), v.data() + v.size(), value) - v.data()), expected);
    }
    // A NaN passes every element.
    EXPECT_EQ(kvgeUpperBound(v.data(), v.data() + v.size(), std::nan("")), v.data() + v.size());
  }
}

TEST(KvGeKnotUtilities, SpanAndMultiplicityTable) {
  const std::vector<double> doubled = {0, 0, 0, 0.5, 0.5, 1, 1, 1};
  const std::vector<double> single = {0, 0, 0, 0.5, 1, 1, 1};
  // Fewer knots than a degree-2 vector needs (drawing data before validation): nothing is read
  // past the end and no multiplicity is counted.
  const std::vector<double> tooShort = {0, 0, 1};
  struct Case {
    const std::vector<double>* knots;
    double x;
    int32_t span, multiplicity;
  };
  const Case cases[] = {
      {&doubled, 0.5, 4, 2},           {&doubled, 1.0, 4, 3},       {&doubled, 0.0, 2, 3},
      {&doubled, 0.5 - 5e-10, 4, 2},   {&doubled, 0.25, 2, 0},      {&single, 0.5, 3, 1},
      {&single, 0.5 + 5e-10, 3, 1},    {&single, 0.75, 3, 0},       {&single, 1.0 - 1e-10, 3, 3},
      {&tooShort, 1.0, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.x << " of " << c.knots->size() << " knots");
    int32_t span = -1, multiplicity = -1;
    kvgeKnotSpanAndMultiplicity(c.x, 2, c.knots->data(), int32_t(c.knots->size()), span,
                                multiplicity, 1e-9);
    EXPECT_EQ(span, c.span);
    EXPECT_EQ(multiplicity, c.multiplicity);
  }
}

TEST(KvGeKnotUtilities, RangeSpansCapTheEndMultiplicities) {
  const std::vector<double> u = {0, 0, 0, 0.5, 0.5, 1, 1, 1};
  struct Case {
    double x0, x1;
    int32_t startIndex, startMultiplicity, endIndex, endMultiplicity;
  };
  const Case cases[] = {
      // The whole domain: both ends counted at most p times, the end index past the end knots.
      {0.0, 1.0, 3, 2, 7, 2},
      // Inner bounds keep their multiplicities.
      {0.5, 0.75, 5, 2, 5, 0},
      {0.25, 0.5, 3, 0, 5, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "[" << c.x0 << ", " << c.x1 << "]");
    int32_t s = -1, m = -1, e = -1, n = -1;
    EXPECT_TRUE(kvgeKnotRangeSpans(c.x0, c.x1, 2, u.data(), int32_t(u.size()), 1e-9, s, m, e, n));
    EXPECT_EQ(s, c.startIndex);
    EXPECT_EQ(m, c.startMultiplicity);
    EXPECT_EQ(e, c.endIndex);
    EXPECT_EQ(n, c.endMultiplicity);
  }
}

TEST(KvGeKnotUtilities, SnapToKnotTable) {
  const double u[] = {0, 0, 0, 0.5, 1, 1, 1};
  struct Case {
    double x, fraction, result;
  };
  const Case cases[] = {{0.5004, 0.001, 0.5}, {0.502, 0.001, 0.502}, {0.4996, 0.001, 0.5},
                        {0.9995, 0.001, 1.0}, {-0.0005, 0.001, 0.0}, {0.75, 0.3, 0.5},
                        {0.3, 0.0, 0.3}};
  for (const Case& c : cases) EXPECT_EQ(kvgeSnapToKnot(u, 7, c.x, c.fraction), c.result) << c.x;
}

TEST(KvGeKnotUtilities, MergeKeepsTheFirstRangeFirstAtEqualValues) {
  // 0.0 and -0.0 compare equal; their signs tell which range each came from.
  const double a[] = {-1, 0.0, 2, 2};
  const double b[] = {-0.0, 1, 2, 5};
  KvArray<double> out;
  out.append(-7);
  kvgeMergeSortedKnots(a, a + 4, b, b + 4, out);
  const std::vector<double> expected = {-7, -1, 0, 0, 1, 2, 2, 2, 5};
  ASSERT_EQ(valuesOf(out), expected);
  EXPECT_FALSE(std::signbit(out[2]));
  EXPECT_TRUE(std::signbit(out[3]));
}

TEST(KvGeKnotUtilities, MapsKnotsOntoIntervalsBothWays) {
  struct Case {
    std::vector<double> knots;
    int32_t index;
    double a, b;
    std::vector<double> result;
  };
  const Case cases[] = {
      {{0, 0, 0, 2, 4, 4, 4}, 2, 0, 1, {0, 0, 0, 0.5, 1, 1, 1}},
      {{0, 0, 0, 1, 4, 4, 4}, 2, 10, 18, {10, 10, 10, 12, 18, 18, 18}},
      // Backwards: the image of the decreasing map, ascending over [b, a].
      {{0, 0, 0, 1, 4, 4, 4}, 2, 1, 0, {0, 0, 0, 0.75, 1, 1, 1}},
      // An index inside the end knots maps the stretch between those knots.
      {{-1, 0, 1, 4, 5}, 1, 0, 8, {-2, 0, 2, 8, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "onto [" << c.a << ", " << c.b << "]");
    KvArray<double> knots = arrayOf(c.knots);
    kvgeMapKnotsToInterval(knots, c.index, c.a, c.b);
    const std::vector<double> got = valuesOf(knots);
    ASSERT_EQ(got.size(), c.result.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.result[i], 1e-15) << i;
    // Backwards and forwards over the same pair give mirrored spacings.
    for (size_t i = 1; i < got.size(); ++i) EXPECT_LE(got[i - 1], got[i]);
  }
  KvArray<double> normal = arrayOf({2, 2, 3, 6, 6});
  kvgeNormalizeKnots(normal, 1);
  EXPECT_EQ(valuesOf(normal), (std::vector<double>{0, 0, 0.25, 1, 1}));
  KvArray<double> reversed = arrayOf({0, 0, 1, 3, 3});
  kvgeReverseKnots(reversed, 1);
  EXPECT_EQ(valuesOf(reversed), (std::vector<double>{0, 0, 2, 3, 3}));
  // Index faults and a stretch without length.
  KvArray<double> small = arrayOf({0, 1, 2});
  EXPECT_THROW(kvgeMapKnotsToInterval(small, 3, 0, 1), KvError);
  EXPECT_THROW(kvgeMapKnotsToInterval(small, -1, 0, 1), KvError);
  EXPECT_THROW(kvgeReverseKnots(small, 5), KvError);
  KvArray<double> flat = arrayOf({1, 1, 1, 1});
  EXPECT_FALSE(invalidInputMessage([&] { kvgeMapKnotsToInterval(flat, 1, 0, 1); }).empty());
  EXPECT_EQ(valuesOf(flat), (std::vector<double>{1, 1, 1, 1}));
}

TEST(KvGeKnotUtilities, ClampingTestsTable) {
  struct Case {
    std::vector<double> knots;
    double tol;
    bool clamped, atEnd;
  };
  const Case cases[] = {
      {{0, 0, 0, 0.5, 1, 1, 1}, 1e-9, true, true},
      {{0, 0, 0.1, 0.5, 1, 1, 1}, 1e-9, false, true},
      {{0, 0, 0, 0.5, 0.9, 1, 1}, 1e-9, false, false},
      // A drift, each knot within tol of the one before, still counts.
      {{0, 0.8e-9, 1.6e-9, 0.5, 1, 1, 1}, 1e-9, true, true},
      {{0, 1, 2, 3, 4, 5, 6}, 1e-9, false, false},
      {{0, 0}, 1e-9, false, false},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(index++);
    const int32_t n = int32_t(c.knots.size());
    EXPECT_EQ(kvgeIsClampedKnots(c.knots.data(), n, 2, c.tol), c.clamped);
    EXPECT_EQ(kvgeIsClampedKnotsAtEnd(c.knots.data(), n, 2, c.tol), c.atEnd);
  }
}

TEST(KvGeKnotUtilities, SpanOverlapsOfARange) {
  const double u[] = {0, 0, 0, 0.5, 1, 1, 1};
  KvArray<KvGeSpanOverlap> out;
  kvgeCollectSpanOverlaps(2, u, 7, 0.25, 0.75, out, 1e-9);
  ASSERT_EQ(out.length(), 2);
  EXPECT_EQ(out[0].from, 0.25);
  EXPECT_EQ(out[0].to, 0.5);
  EXPECT_EQ(out[0].span, 0);
  EXPECT_EQ(out[1].from, 0.5);
  EXPECT_EQ(out[1].to, 0.75);
  EXPECT_EQ(out[1].span, 1);
  // An empty span is skipped but keeps its ordinal; a touching range gives nothing.
  const double doubled[] = {0, 0, 0, 0.5, 0.5, 1, 1, 1};
  KvArray<KvGeSpanOverlap> more;
  kvgeCollectSpanOverlaps(2, doubled, 8, 0.5, 2.0, more, 1e-9);
  ASSERT_EQ(more.length(), 1);
  EXPECT_EQ(more[0].span, 2);
  EXPECT_EQ(more[0].from, 0.5);
  EXPECT_EQ(more[0].to, 1.0);
  KvArray<KvGeSpanOverlap> none;
  kvgeCollectSpanOverlaps(2, u, 5, 0, 1, none, 1e-9);
  kvgeCollectSpanOverlaps(2, u, 7, 1.0, 3.0, none, 1e-9);
  EXPECT_TRUE(none.isEmpty());
}

TEST(KvGeKnotUtilities, StartingParametersFromTheClosestControlPoint) {
  const P points[] = {P(0, 0, 0), P(1, 0, 0), P(2, 0, 0), P(1, 0, 0), P(4, 0, 0)};
  EXPECT_EQ(kvgeClosestControlPointIndex(points, 5, P(1.1, 0, 0)), 1);  // first of equal ones
  EXPECT_EQ(kvgeClosestControlPointIndex(points, 0, P(0, 0, 0)), -1);
  const P nan(std::nan(""), 0, 0);
  const P huge[] = {P(1e200, 0, 0), nan};
  EXPECT_EQ(kvgeClosestControlPointIndex(huge, 2, P(0, 0, 0)), -1);
  EXPECT_EQ(kvgeClosestControlPointIndex(points, 5, nan), -1);

  const double cubic[] = {0, 0, 0, 0, 1, 2, 2, 2, 2};
  struct Case {
    int32_t index;
    double expected;
  };
  // Point 0: max(0, 0.02); point 2: the mean of knots 4 and 4; the last is held 1 % inside.
  for (const Case& c : {Case{0, 0.02}, Case{2, 1.0}, Case{4, 1.98}})
    EXPECT_NEAR(kvgeControlPointParameter(4, c.index, cubic, 9), c.expected, 1e-15) << c.index;
  // An odd order averages two neighbouring knots.
  const double quadratic[] = {0, 0, 0, 1, 3, 3, 3};
  EXPECT_NEAR(kvgeControlPointParameter(3, 1, quadratic, 7), 0.5, 1e-15);

  EXPECT_NEAR(kvgeCurveParameterGuess(points, 5, cubic, 9, P(3.9, 0, 0)), 1.98, 1e-15);
  const std::string message = invalidInputMessage([&] { kvgeCurveParameterGuess(huge, 2, cubic, 9, P()); });
  EXPECT_NE(message.find("Failed to find closest control point"), std::string::npos) << message;
  // As many knots as points: no order, and no knot below index 0 is read.
  EXPECT_FALSE(invalidInputMessage([&] { kvgeCurveParameterGuess(points, 5, cubic, 5, P()); }).empty());

  // A 3 x 2 net: the closest point (2, 1) gives the curve rule in each direction.
  const P net[] = {P(0, 0, 0), P(0, 1, 0), P(1, 0, 0), P(1, 1, 0), P(2, 0, 0), P(2, 1, 0)};
  const double ku[] = {0, 0, 0, 1, 1, 1}, kv[] = {0, 0, 1, 1};
  KvGePoint2d uv;
  kvgeSurfaceParameterGuess(uv, net, 3, 2, ku, 6, kv, 4, P(2.1, 0.9, 0));
  EXPECT_NEAR(uv.x, 0.99, 1e-15);
  EXPECT_NEAR(uv.y, 0.99, 1e-15);
  EXPECT_FALSE(invalidInputMessage([&] {
                 kvgeSurfaceParameterGuess(uv, net, 0, 2, ku, 6, kv, 4, P());
               }).empty());
}

TEST(KvGeKnotUtilities, PolygonAndNetLengths) {
  // A 2 x 3 net: rows (0,0)-(3,0)-(3,4) of length 7 and (0,1)-(1,1)-(1,2) of length 2; columns
  // of lengths 1, sqrt 5 and sqrt 8.
  const P net[] = {P(0, 0, 0), P(3, 0, 0), P(3, 4, 0), P(0, 1, 0), P(1, 1, 0), P(1, 2, 0)};
  EXPECT_DOUBLE_EQ(kvgeControlPolygonLength(net, 3), 7.0);
  EXPECT_DOUBLE_EQ(kvgePolylineLength(net, 2, 3), 1.0);
  EXPECT_DOUBLE_EQ(kvgePolylineLength(net, 1, 1), 0.0);
  EXPECT_DOUBLE_EQ(kvgeNetMaxLineLength(true, net, 2, 3), 7.0);
  EXPECT_DOUBLE_EQ(kvgeNetMaxLineLength(false, net, 2, 3), std::sqrt(8.0));
  EXPECT_DOUBLE_EQ(kvgeNetMaxLineLength(false, net, 0, 0), 0.0);
}

TEST(KvGeKnotUtilities, LightCurveLengthAgreesWithIntegration) {
  // A straight cubic gives its chord exactly; a bent one agrees with Simpson's rule over the
  // curve's own speed within the relative tolerance; NaN points end without hanging.
  const double u[] = {0, 0, 0, 0, 0.3, 0.7, 1, 1, 1, 1};
  const P line[] = {P(0, 0, 0), P(1, 1, 0), P(2, 2, 0), P(3, 3, 0), P(5, 5, 0), P(7, 7, 0)};
  KvGeLightNurbCurve straight;
  straight.setView(u, 10, line, 6, nullptr, 0);
  EXPECT_EQ(kvgeLightCurveLength(3, straight, 1e-9, 1e-12), line[5].distanceTo(line[0]));

  const P bent[] = {P(0, 0, 0), P(1, 3, 0), P(3, -2, 1), P(5, 4, 0), P(6, 0, 2), P(8, 1, 0)};
  KvGeLightNurbCurve curve;
  curve.setView(u, 10, bent, 6, nullptr, 0);
  double integral = 0;
  const int steps = 20000;
  for (int i = 0; i <= steps; ++i) {
    KvGeVector3d d[2];
    ASSERT_TRUE(curve.evaluate(double(i) / steps, 1, d));
    integral += d[1].length() * (i == 0 || i == steps ? 1 : (i % 2 ? 4 : 2));
  }
  integral /= 3.0 * steps;
  const double length = kvgeLightCurveLength(3, curve, 1e-8, 1e-12);
  EXPECT_NEAR(length, integral, 1e-7 * integral);

  const P broken[] = {P(0, 0, 0), P(1, 3, 0), P(3, -2, 1), P(5, 4, 0), P(6, 0, 2), P(std::nan(""), 1, 0)};
  KvGeLightNurbCurve bad;
  bad.setView(u, 10, broken, 6, nullptr, 0);
  EXPECT_TRUE(std::isnan(kvgeLightCurveLength(3, bad, 1e-10, 1e-12)));
  // A domain no longer than twice the parameter tolerance is measured by its chord.
  EXPECT_EQ(kvgeLightCurveLength(3, curve, 1e-8, 0.5), bent[5].distanceTo(bent[0]));
  // A closed loop below 1e-14 in polygon length is half its polygon, not split further.
  const double bezier[] = {0, 0, 0, 0, 1, 1, 1, 1};
  const P tiny[] = {P(0, 0, 0), P(2e-15, 0, 0), P(2e-15, 2e-15, 0), P(0, 0, 0)};
  KvGeLightNurbCurve loop;
  loop.setView(bezier, 8, tiny, 4, nullptr, 0);
  const double polygon = kvgeControlPolygonLength(tiny, 4);
  ASSERT_LT(polygon, 1e-14);
  EXPECT_EQ(kvgeLightCurveLength(3, loop, 1e-9, 1e-12), polygon / 2);
  // Degree 1: the polygon itself.
  const double linearKnots[] = {0, 0, 1, 2, 2};
  const P corner[] = {P(0, 0, 0), P(3, 0, 0), P(3, 4, 0)};
  KvGeLightNurbCurve polyline;
  polyline.setView(linearKnots, 5, corner, 3, nullptr, 0);
  EXPECT_EQ(kvgeLightCurveLength(1, polyline, 1e-9, 1e-12), 7.0);
}

}  // namespace kvgeknotutilitiestest
