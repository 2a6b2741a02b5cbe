// The closest-point operator's distance check against samples of the curves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "KvGeCircArc3d.h"
#include "KvGeLine3d.h"
#include "KvGePoint3d.h"
#include "KvGeReplayOperators.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"

namespace {

constexpr double kCheckPi = 3.14159265358979323846;

// The text carries five significant digits: numbers read back agree to about 1e-4.
struct DistanceText {
  bool parsed = false;
  double found = 0, sampled = 0, tol = 0;
};

DistanceText parseDistanceText(const KvString& text) {
  DistanceText out;
  const std::string s = text.toAnsi();
  out.parsed = std::sscanf(s.c_str(), "Point distance: %lf vs %lf with tol=%lf", &out.found,
                           &out.sampled, &out.tol) == 3;
  return out;
}

using CheckedQuery = KvGeReplayClosestPointTo;

// A point query of the curve under the given method, whatever inputs that method reads.
std::unique_ptr<CheckedQuery> pointQuery(const KvGeCurve3d& curve, const KvGePoint3d& point,
                                         int32_t method, double tol = 1e-6) {
  std::unique_ptr<CheckedQuery> op(
      CheckedQuery::createCurve3dPoint(curve, point, false, KvGeTolerance{tol, tol}));
  op->method = method;
  return op;
}

// A unit circle in the xy plane: the nearest point to (3, 0, 0) is (1, 0, 0) at distance 2.
const KvGeCircArc3d& unitCircle() {
  static const KvGeCircArc3d circle(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 1.0);
  return circle;
}

TEST(ReplayClosestPointCheck, PointResultsAreJudgedAgainstTheSampledMinimum) {
  struct Row {
    KvGePoint3d result;
    bool ok;
    double found;
  };
  // The true minimum is 2; the far side of the circle is at 4 and a quarter turn at sqrt(10).
  const Row rows[] = {
      {KvGePoint3d(1, 0, 0), true, 2.0},
      {KvGePoint3d(-1, 0, 0), false, 4.0},
      {KvGePoint3d(0, 1, 0), false, std::sqrt(10.0)},
  };
  for (const Row& row : rows) {
    auto op = pointQuery(unitCircle(), KvGePoint3d(3, 0, 0), CheckedQuery::kClosestPointToPoint);
    op->setPointOnThis(row.result);
    const KvReplay::Verdict verdict = op->validate();
    EXPECT_EQ(verdict.ok, row.ok) << std::string(verdict.message.toAnsi());
    const DistanceText text = parseDistanceText(verdict.message);
    ASSERT_TRUE(text.parsed) << std::string(verdict.message.toAnsi());
    EXPECT_NEAR(text.found, row.found, 1e-4);
    // A thousandth of the circumference apart, samples come within 1e-5 of the true minimum.
    EXPECT_NEAR(text.sampled, 2.0, 1e-4);
    EXPECT_NEAR(text.tol, 1e-6, 1e-11);
  }
}

TEST(ReplayClosestPointCheck, ParameterResultsAreEvaluatedOnTheCurve) {
  // Parameter a quarter turn along: the point (0, 1, 0), sqrt(10) from the query point.
  auto op = pointQuery(unitCircle(), KvGePoint3d(3, 0, 0), CheckedQuery::kGetClosestPointToPoint);
  op->setParam(kCheckPi / 2);
  KvReplay::Verdict verdict = op->validate();
  EXPECT_FALSE(verdict.ok);
  EXPECT_NEAR(parseDistanceText(verdict.message).found, std::sqrt(10.0), 1e-4);

  op->setParam(0.0);
  verdict = op->validate();
  EXPECT_TRUE(verdict.ok) << std::string(verdict.message.toAnsi());
  EXPECT_NEAR(parseDistanceText(verdict.message).found, 2.0, 1e-4);
}

TEST(ReplayClosestPointCheck, ParametersOutsideTheirIntervalsAreNamed) {
  const KvGeLineSeg3d segment(KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0));
  KvGeParamInterval range;
  segment.getInterval(range);
  ASSERT_TRUE(range.isBounded());
  auto op = pointQuery(segment, KvGePoint3d(3, 4, 0), CheckedQuery::kGetClosestPointToPoint);
  op->setParam(range.upperBound + 1.0);
  const KvReplay::Verdict first = op->validate();
  EXPECT_FALSE(first.ok);
  EXPECT_EQ(std::string(first.message.toAnsi()),
            "The parameter of the first point is not included in the interval of the curve.");

  const KvGeLineSeg3d other(KvGePoint3d(0, 5, 0), KvGePoint3d(10, 5, 0));
  std::unique_ptr<CheckedQuery> curves(
      CheckedQuery::createCurve3dCurve(segment, other, true, kvgeDefaultTolerance));
  curves->setParams(range.lowerBound, range.lowerBound - 1.0);
  const KvReplay::Verdict second = curves->validate();
  EXPECT_FALSE(second.ok);
  EXPECT_EQ(std::string(second.message.toAnsi()),
            "The parameter of the second point is not included in the interval of the curve.");
}

TEST(ReplayClosestPointCheck, LocalQueriesAreBoundByTheIntervalsTheyWereGiven) {
  // A quarter of the circle away from the query point: its nearest point there is the arc's end
  // at (0, 1, 0), sqrt(10) from (3, 0, 0), while the whole circle comes within 2.
  const KvGeParamInterval quarter(kCheckPi / 2, kCheckPi);
  std::unique_ptr<CheckedQuery> op(CheckedQuery::createCurve3dLocalPoint(
      unitCircle(), KvGePoint3d(3, 0, 0), 2.0, &quarter, true, KvGeTolerance{1e-6, 1e-6}));
  ASSERT_EQ(op->method, CheckedQuery::kGetLocalClosestPointsPoint);
  ASSERT_FALSE(op->thisIvNull);
  op->setParam(kCheckPi / 2);
  KvReplay::Verdict verdict = op->validate();
  EXPECT_TRUE(verdict.ok) << std::string(verdict.message.toAnsi());
  const DistanceText text = parseDistanceText(verdict.message);
  ASSERT_TRUE(text.parsed);
  EXPECT_NEAR(text.sampled, std::sqrt(10.0), 1e-4);
  // A parameter outside the given interval, though on the curve.
  op->setParam(0.0);
  verdict = op->validate();
  EXPECT_FALSE(verdict.ok);
  EXPECT_EQ(std::string(verdict.message.toAnsi()),
            "The parameter of the first point is not included in the interval of the curve.");
  // Without an interval the whole circle is searched: the quarter-turn answer is too far.
  op->thisIvNull = true;
  op->setParam(kCheckPi / 2);
  EXPECT_FALSE(op->validate().ok);
}

TEST(ReplayClosestPointCheck, CurvePairsIncludingAPointLikeCurveAreSampled) {
  // A segment of no length as the second curve: its chord step would be 0.
  const KvGeLineSeg3d dot(KvGePoint3d(3, 0, 0), KvGePoint3d(3, 0, 0));
  std::unique_ptr<CheckedQuery> op(
      CheckedQuery::createCurve3dCurve(unitCircle(), dot, false, KvGeTolerance{1e-6, 1e-6}));
  op->setPointsOnBoth(KvGePoint3d(1, 0, 0), KvGePoint3d(3, 0, 0));
  const KvReplay::Verdict verdict = op->validate();
  EXPECT_TRUE(verdict.ok) << std::string(verdict.message.toAnsi());
  const DistanceText text = parseDistanceText(verdict.message);
  ASSERT_TRUE(text.parsed);
  EXPECT_NEAR(text.found, 2.0, 1e-6);
  EXPECT_NEAR(text.sampled, 2.0, 1e-4);
}

TEST(ReplayClosestPointCheck, AnUnboundedCurveIsSampledAtParameterZeroOnly) {
  // The line's point at 0 is its base point, 5 from the query point; the true minimum is 4.
  const KvGeLine3d line(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0));
  const KvGePoint3d query(3, 4, 0);
  const KvGePoint3d atZero = line.evalPoint(0.0);
  const double expectedSampled = atZero.distanceTo(query);
  ASSERT_NEAR(expectedSampled, 5.0, 1e-12);

  auto good = pointQuery(line, query, CheckedQuery::kClosestPointToPoint);
  good->setPointOnThis(KvGePoint3d(3, 0, 0));
  KvReplay::Verdict verdict = good->validate();
  EXPECT_TRUE(verdict.ok) << std::string(verdict.message.toAnsi());
  EXPECT_NEAR(parseDistanceText(verdict.message).sampled, expectedSampled, 1e-4);

  // sqrt(7^2 + 4^2) = 8.06 exceeds the single sample's 5.
  auto bad = pointQuery(line, query, CheckedQuery::kClosestPointToPoint);
  bad->setPointOnThis(KvGePoint3d(10, 0, 0));
  verdict = bad->validate();
  EXPECT_FALSE(verdict.ok);
  EXPECT_NEAR(parseDistanceText(verdict.message).found, std::sqrt(65.0), 1e-4);
}

TEST(ReplayClosestPointCheck, QueriesOutsideTheCheckedSetPassUnchecked) {
  const KvGePoint3d query(3, 0, 0);
  const KvGeVector3d along(0, 0, 1);
  // Along a direction, and methods of no query: not checked even with a wrong result.
  for (int32_t method : {int32_t(CheckedQuery::kProjClosestPointToPoint), 8, 10,
                         int32_t(CheckedQuery::kUnknownMethod)}) {
    std::unique_ptr<CheckedQuery> op(CheckedQuery::createCurve3dProjPoint(
        unitCircle(), query, along, false, kvgeDefaultTolerance));
    op->method = method;
    op->setPointOnThis(KvGePoint3d(-1, 0, 0));
    const KvReplay::Verdict verdict = op->validate();
    EXPECT_TRUE(verdict.ok) << method;
    EXPECT_EQ(std::string(verdict.message.toAnsi()), "eNotInitializedYet") << method;
  }
  // A curve query whose other curve is missing.
  std::unique_ptr<CheckedQuery> lone(
      CheckedQuery::createCurve3dPoint(unitCircle(), query, false, kvgeDefaultTolerance));
  lone->method = CheckedQuery::kClosestPointToCurve;
  const KvReplay::Verdict verdict = lone->validate();
  EXPECT_TRUE(verdict.ok);
  EXPECT_EQ(std::string(verdict.message.toAnsi()), "eNotInitializedYet");
}

}  // namespace
