// Path curves lengthened at their ends: segments along their own direction, arcs by angles, NURBS
// curves by a searched parameter that adds at least the asked length, and the curves that cannot
// be lengthened.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeBracketThreshold.h"
#include "KvGeCircArc3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEntityKind.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbExtrusion.h"
#include "KvGeParamInterval.h"
#include "KvGePolyline3d.h"
#include "KvMdPathCurveExtension.h"

namespace kvmdpathcurveextensiontest {
namespace {

const KvGeTolerance kTol{1e-10, 1e-10};
constexpr KvGeTolerance kLengthTol{1e-10, 1e-10};

KvResult extensionCodeOf(const KvError& e) {
  const auto& previous = e.context()->previous();
  return previous ? previous->resultCode() : e.resultCode();
}

// y = x^2 over [0, 2] as a quadratic Bezier curve, or a cubic over two spans.
KvGeNurbCurve3d extensionParabola() {
  KvArray<KvGePoint3d> points{KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0), KvGePoint3d(2, 4, 0)};
  return KvGeNurbCurve3d(2, KvGeKnotSequence(KvArray<double>{0, 0, 0, 1, 1, 1}, 1e-9), points,
                         KvArray<double>(), false);
}

KvGeNurbCurve3d extensionCubic() {
  KvArray<KvGePoint3d> points{KvGePoint3d(0, 0, 0), KvGePoint3d(1, 2, 0), KvGePoint3d(3, 2, 1),
                              KvGePoint3d(4, 0, 1), KvGePoint3d(6, -1, 0)};
  return KvGeNurbCurve3d(3, KvGeKnotSequence(KvArray<double>{0, 0, 0, 0, 0.5, 2, 2, 2, 2}, 1e-9),
                         points, KvArray<double>(), false);
}

TEST(KvMdPathCurveExtension, SegmentGrowsAlongItselfAndSmallAmountsCountAsNone) {
  const KvGeLineSeg3d segment(KvGePoint3d(1, 1, 0), KvGePoint3d(4, 5, 0));
  const KvGeVector3d d(0.6, 0.8, 0);
  struct Row {
    double amounts[2];
    double expected[2];
  };
  const Row rows[] = {
      {{0.5e-10, 2.0}, {0.0, 2.0}},
      {{1.5, 0.0}, {1.5, 0.0}},
      {{0.25, 3.0}, {0.25, 3.0}},
      {{-1.0, 1e-11}, {0.0, 0.0}},
  };
  for (const Row& r : rows) {
    double amounts[2] = {r.amounts[0], r.amounts[1]};
    const auto extended = kvmdExtendPathCurve(amounts, segment, kTol);
    ASSERT_TRUE(extended);
    ASSERT_EQ(extended->kind(), kLineSeg3d);
    EXPECT_EQ(amounts[0], r.expected[0]);
    EXPECT_EQ(amounts[1], r.expected[1]);
    const auto& result = static_cast<const KvGeLineSeg3d&>(*extended);
    EXPECT_TRUE(result.startPoint().isEqualTo(segment.startPoint() - d * r.expected[0]));
    EXPECT_TRUE(result.endPoint().isEqualTo(segment.endPoint() + d * r.expected[1]));
  }
}

TEST(KvMdPathCurveExtension, ZeroLengthSegmentRaisesTheKernelError) {
  const KvGeLineSeg3d segment(KvGePoint3d(1, 1, 0), KvGePoint3d(1, 1, 0));
  double amounts[2] = {1.0, 1.0};
  EXPECT_THROW(kvmdExtendPathCurve(amounts, segment, kTol), KvError);
}

TEST(KvMdPathCurveExtension, ArcsTurnFurtherByTheAngles) {
  const KvGeCircArc3d circular(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                               2.0, 0.5, 2.0);
  const KvGeEllipArc3d elliptical(KvGePoint3d(1, 0, 0), KvGeVector3d(1, 0, 0),
                                  KvGeVector3d(0, 1, 0), 3.0, 1.0, 0.5, 2.0);
  struct Row {
    const KvGeCurve3d* arc;
    double amounts[2];
    double start, end;
  };
  const Row rows[] = {
      {&circular, {0.1, 0.0}, 0.4, 2.0},
      {&circular, {0.0, 0.3}, 0.5, 2.3},
      {&elliptical, {0.2, 0.7}, 0.3, 2.7},
      {&elliptical, {1e-12, 0.1}, 0.5, 2.1},
  };
  for (const Row& r : rows) {
    double amounts[2] = {r.amounts[0], r.amounts[1]};
    const auto extended = kvmdExtendPathCurve(amounts, *r.arc, kTol);
    ASSERT_TRUE(extended);
    ASSERT_EQ(extended->kind(), r.arc->kind());
    KvGeParamInterval interval;
    extended->getInterval(interval);
    EXPECT_NEAR(interval.lowerBound, r.start, 1e-12);
    EXPECT_NEAR(interval.upperBound, r.end, 1e-12);
    // The same circle or ellipse: the old points stay on the new arc.
    for (const double t : {0.5, 1.25, 2.0}) {
      EXPECT_LT(extended->evalPoint(t).distanceTo(r.arc->evalPoint(t)), 1e-12);
    }
  }
  // The kind asked for and the kind of the arc must agree.
  std::unique_ptr<KvGeCurve3d> arc;
  const double amounts[2] = {0.1, 0.1};
  EXPECT_FALSE(extendArcByAngles(kEllipArc3d, circular, amounts, arc));
  EXPECT_FALSE(arc);
  EXPECT_TRUE(extendArcByAngles(kCircArc3d, circular, amounts, arc));
  EXPECT_TRUE(arc);
}

TEST(KvMdPathCurveExtension, AnAmountThatIsNoFiniteNumberIsRefused) {
  const KvGeLineSeg3d segment(KvGePoint3d(1, 1, 0), KvGePoint3d(4, 5, 0));
  const KvGeCircArc3d arc(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), 2.0,
                          0.5, 2.0);
  const KvGeNurbCurve3d parabola = extensionParabola();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    const KvGeCurve3d* curve;
    double amounts[2];
  };
  // Left alone, a NaN moved the segment's end to no point, turned the arc to no angle and let
  // the NURBS curve come back unextended.
  const Row rows[] = {
      {&segment, {0.0, nan}}, {&segment, {inf, 1.0}}, {&arc, {nan, 0.1}},
      {&arc, {0.0, inf}},     {&parabola, {0.0, nan}}, {&parabola, {-inf, 1.0}},
  };
  for (const Row& r : rows) {
    double amounts[2] = {r.amounts[0], r.amounts[1]};
    try {
      const auto extended = kvmdExtendPathCurve(amounts, *r.curve, kTol);
      ADD_FAILURE() << "no error for " << r.amounts[0] << ", " << r.amounts[1] << " on kind "
                    << r.curve->kind();
    } catch (const KvError& e) {
      EXPECT_EQ(extensionCodeOf(e), eInvalidInput);
      EXPECT_NE(std::string(e.fullText().toAnsi()).find("Extension amount is not finite"),
                std::string::npos);
    }
  }
}

TEST(KvMdPathCurveExtension, OtherKindsAreNotExtended) {
  KvArray<KvGePoint3d> points{KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0), KvGePoint3d(1, 1, 0)};
  const KvGePolyline3d polyline(points);
  double amounts[2] = {1.0, 1.0};
  EXPECT_FALSE(kvmdExtendPathCurve(amounts, polyline, kTol));
}

// The length the curve gains when its definition is rebuilt over [s - a, e + b].
double gainedLength(const KvGeNurbCurve3d& curve, double a, double b) {
  int32_t degree = 0;
  bool rational = false, periodic = false;
  KvGeKnotSequence knots;
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  curve.getDefinition(degree, rational, periodic, knots, points, weights);
  const std::unique_ptr<KvGeNurbCurve3d> rebuilt(
      kvgeExtendedNurbCurve(degree, knots, points, weights,
                            KvGeParamInterval(curve.startParam() - a, curve.endParam() + b)));
  return rebuilt->length(kLengthTol) - curve.length(kLengthTol);
}

TEST(KvMdPathCurveExtension, NurbsGainsAtLeastTheLengthAndLessThanOneBisectionMore) {
  const KvGeNurbCurve3d parabola = extensionParabola();
  const KvGeNurbCurve3d cubic = extensionCubic();
  struct Row {
    const KvGeNurbCurve3d* curve;
    double amounts[2];
  };
  const Row rows[] = {
      {&parabola, {0.0, 1.0}},
      {&parabola, {2.5, 0.0}},
      {&cubic, {0.3, 4.0}},
      {&cubic, {1e-11, 0.75}},
  };
  for (const Row& r : rows) {
    double amounts[2] = {r.amounts[0], r.amounts[1]};
    const auto extended = kvmdExtendPathCurve(amounts, *r.curve, kTol);
    ASSERT_TRUE(extended);
    ASSERT_EQ(extended->kind(), kNurbCurve3d);
    const auto& result = static_cast<const KvGeNurbCurve3d&>(*extended);
    const double s = r.curve->startParam(), e = r.curve->endParam();
    const double grownStart = s - result.startParam(), grownEnd = result.endParam() - e;
    // The old curve is kept between its parameters.
    for (const double f : {0.0, 0.3, 1.0})
      EXPECT_LT(result.evalPoint(s + f * (e - s)).distanceTo(r.curve->evalPoint(s + f * (e - s))),
                1e-9);
    for (int32_t k = 0; k < 2; ++k) {
      const double grown = k == 0 ? grownStart : grownEnd;
      if (amounts[k] == 0.0) {
        EXPECT_EQ(grown, 0.0) << k;
        continue;
      }
      EXPECT_GT(grown, 0.0);
      const double full =
          k == 0 ? gainedLength(*r.curve, grown, 0) : gainedLength(*r.curve, 0, grown);
      EXPECT_GE(full, amounts[k]) << k;
      // The bracket [c, 2c] bisected ten times is at most 1/1024 of its upper end wide, and its
      // lower end adds less than the amount.
      const double shorter = grown * (1.0 - 1.0 / 1024.0);
      const double below =
          k == 0 ? gainedLength(*r.curve, shorter, 0) : gainedLength(*r.curve, 0, shorter);
      EXPECT_LT(below, amounts[k]) << k;
    }
    EXPECT_LT(std::abs(result.length(kLengthTol) - r.curve->length(kLengthTol) -
                       gainedLength(*r.curve, grownStart, grownEnd)),
              1e-9);
  }
}

TEST(KvMdPathCurveExtension, NurbsThatCannotBeCarriedPastItsKnotsRaises144) {
  // A Bezier arch of degree 10: its definition keeps its knot range when rebuilt wider, so no
  // widening adds length. It came back unchanged, as if extended.
  KvArray<KvGePoint3d> points;
  for (int32_t i = 0; i <= 10; ++i)
    points.pushBack(KvGePoint3d(i, i % 2, 0));
  KvArray<double> knots;
  for (int32_t i = 0; i < 22; ++i)
    knots.pushBack(i < 11 ? 0.0 : 1.0);
  const KvGeNurbCurve3d curve(10, KvGeKnotSequence(knots, 1e-9), points, KvArray<double>(), false);
  for (const int32_t end : {0, 1}) {
    double amounts[2] = {0.0, 0.0};
    amounts[end] = 0.5;
    try {
      kvmdExtendPathCurve(amounts, curve, kTol);
      ADD_FAILURE() << "no error at end " << end;
    } catch (const KvError& e) {
      EXPECT_EQ(extensionCodeOf(e), eGeneralModelingFailure);
      EXPECT_NE(std::string(e.fullText().toAnsi())
                    .find("Path curve cannot be extended by the length asked"),
                std::string::npos);
    }
  }
}

TEST(KvMdPathCurveExtension, NurbsWithAnEndSpanOfNoLengthRaises144) {
  // The first span's control points coincide: its chords measure nothing, and the estimate of
  // the parameter that adds a length would be infinite.
  KvArray<KvGePoint3d> points{KvGePoint3d(0, 0, 0), KvGePoint3d(0, 0, 0), KvGePoint3d(2, 1, 0)};
  const KvGeNurbCurve3d curve(1, KvGeKnotSequence(KvArray<double>{0, 0, 1, 2, 2}, 1e-9), points,
                              KvArray<double>(), false);
  double amounts[2] = {1.0, 0.0};
  try {
    kvmdExtendPathCurve(amounts, curve, kTol);
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(extensionCodeOf(e), eGeneralModelingFailure);
    EXPECT_NE(std::string(e.fullText().toAnsi()).find("Initial estimate should be positive"),
              std::string::npos);
  }
  // The other end is measured as usual.
  double atEnd[2] = {0.0, 1.0};
  const auto extended = kvmdExtendPathCurve(atEnd, curve, kTol);
  ASSERT_TRUE(extended);
  EXPECT_GE(extended->length(kLengthTol) - curve.length(kLengthTol), 1.0);
}

// The new end is where the bracket search lands when it starts from half the amount scaled by
// the end span's parameter length over its three-chord length, and bisects ten times.
TEST(KvMdPathCurveExtension, NurbsEndIsTheBracketFromTheEndSpanEstimate) {
  const KvGeNurbCurve3d parabola = extensionParabola();
  const KvGeNurbCurve3d cubic = extensionCubic();
  struct Row {
    const char* name;
    const KvGeNurbCurve3d* curve;
    int32_t end;
    double amount;
    double spanFrom, spanTo;  // the curve's first or last knot span
  };
  const Row rows[] = {
      {"parabola, end", &parabola, 1, 1.0, 0.0, 1.0},
      {"cubic, start", &cubic, 0, 0.3, 0.0, 0.5},
      {"cubic, end", &cubic, 1, 4.0, 0.5, 2.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const double s = r.curve->startParam(), e = r.curve->endParam();
    double chords = 0.0;
    for (int32_t i = 0; i < 3; ++i)
      chords += r.curve->evalPoint(r.spanFrom + (r.spanTo - r.spanFrom) * (i + 1) / 3.0)
                    .distanceTo(r.curve->evalPoint(r.spanFrom + (r.spanTo - r.spanFrom) * i / 3.0));
    const double x0 = r.amount * (r.spanTo - r.spanFrom) / chords * 0.5;
    auto addsEnough = [&](double x) {
      return (r.end == 0 ? gainedLength(*r.curve, x, 0) : gainedLength(*r.curve, 0, x)) >= r.amount;
    };
    double low = 0.0, high = 0.0;
    kvgeBracketThreshold(x0, addsEnough, 10, low, high, 100);
    double amounts[2] = {0.0, 0.0};
    amounts[r.end] = r.amount;
    const auto extended = kvmdExtendPathCurve(amounts, *r.curve, kTol);
    ASSERT_TRUE(extended);
    const auto& result = static_cast<const KvGeNurbCurve3d&>(*extended);
    EXPECT_DOUBLE_EQ(result.startParam(), r.end == 0 ? s - high : s);
    EXPECT_DOUBLE_EQ(result.endParam(), r.end == 1 ? e + high : e);
  }
}

}  // namespace
}  // namespace kvmdpathcurveextensiontest
