#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbsValidation.h"
#include "KvGePoint3d.h"

namespace {

using P = KvGePoint3d;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The message of the first failure, "" when the call passes. Every failure must be a user error
// over eInvalidInput.
std::string failureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const KvError& e) {
    EXPECT_TRUE(e.context()->previous() && e.context()->previous()->resultCode() == eInvalidInput)
        << e.fullText().toAnsi();
    return e.description().toAnsi();
  }
  return "";
}

std::vector<P> pointsOf(size_t n) {
  std::vector<P> points;
  for (size_t i = 0; i < n; ++i)
    points.emplace_back(double(i), double(i * i) * 0.5, 1.0);
  return points;
}

struct DefinitionCase {
  const char* name;
  uint32_t checks;
  std::vector<double> knots;
  std::vector<P> points;
  std::vector<double> weights;
  double tolerance;
  const char* message;  // "" when the definition passes
};

TEST(KvGeNurbsValidation, WholeDefinitionsFailWithTheFirstMessageInOrder) {
  const uint32_t all = kNurbsCheckSizesAndValues | kNurbsChecksAfterKnotEdit |
                       kNurbsCheckKnotsClamped | kNurbsCheckWeightsPositive;
  const std::vector<double> quadratic{0, 0, 0, 0.3, 0.6, 1, 1, 1};
  std::vector<double> degree101(103, 0.0);
  const DefinitionCase cases[] = {
      {"no knots", all, {}, pointsOf(3), {}, 1e-9, "Knots are empty"},
      {"no points", all, quadratic, {}, {}, 1e-9, "Control points are empty"},
      {"eight knots, five points", all, quadratic, pointsOf(5), {}, 1e-9, ""},
      {"eight knots, seven points", all, quadratic, pointsOf(7), {}, 1e-9, "Degree is 0"},
      {"eight knots, nine points", all, quadratic, pointsOf(9), {}, 1e-9, "Degree is -2"},
      {"degree 101", all, degree101, pointsOf(1), {}, 1e-9, "Degree is too large: 101 > 100"},
      {"weights short",
       all,
       quadratic,
       pointsOf(5),
       {1, 1, 1},
       1e-9,
       "Number of points and weights is different: 5 != 3"},
      {"too few knots",
       all,
       {0, 0, 0, 1, 1},
       pointsOf(2),
       {},
       1e-9,
       "Knots vector has only 5 < 6 elements"},
      {"one interior knot", all, {0, 0, 0, 0.5, 1, 1, 1}, pointsOf(4), {}, 1e-9, ""},
      {"NaN decides before the unsorted knot",
       kNurbsCheckSizesAndValues | kNurbsCheckKnotsSorted,
       {0, 0, 0.9, 0.2, 0.3, kNaN, 1, 1, 1},
       pointsOf(6),
       {},
       1e-9,
       "Knot 5 is NaN"},
      {"unsorted without the size checks",
       kNurbsCheckKnotsSorted,
       {0, 0, 0.9, 0.2, 0.3, kNaN, 1, 1, 1},
       pointsOf(6),
       {},
       1e-9,
       "Knots are not sorted (3): 0.2 < 0.9"},
      {"infinite knot",
       all,
       {0, 0, 0, -kInf, 1, 1, 1},
       pointsOf(4),
       {},
       1e-9,
       "Knot 3 is infinite"},
      {"huge knot",
       all,
       {0, 0, 0, 0.5, 1, 1, 1e21},
       pointsOf(4),
       {},
       1e-9,
       "Knot 6 is huge: 1e+21"},
      {"a knot back within the tolerance",
       all,
       {0, 0, 0, 0.5, 0.4999999, 1, 1, 1},
       pointsOf(5),
       {},
       1e-6,
       ""},
      {"a knot back beyond the tolerance",
       all,
       {0, 0, 0, 0.5, 0.3, 1, 1, 1},
       pointsOf(5),
       {},
       1e-9,
       "Knots are not sorted (4): 0.3 < 0.5"},
      {"a chained group",
       all,
       {0, 0, 0, 0.5, 0.5000008, 0.5000016, 1, 1, 1},
       pointsOf(6),
       {},
       1e-6,
       "Knots group [3:6] at 0.5 is too wide: 1.6e-06 > 1e-06"},
      {"interior multiplicity above the degree",
       all,
       {0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1},
       pointsOf(6),
       {},
       1e-9,
       "Knots group [3:6] at 0.500 has multiplicity 3 > 2 = degree"},
      {"start not clamped",
       all,
       {0, 0, 0.1, 0.5, 1, 1, 1},
       pointsOf(4),
       {},
       1e-9,
       "Knots vector at start not clamped: 0.1 != 0   (diff = 0.1 / 1e-09)"},
      {"end not clamped",
       all,
       {0, 0, 0, 0.5, 0.9, 1, 1},
       pointsOf(4),
       {},
       1e-9,
       "Knots vector at end not clamped: 0.9 != 1   (diff = 0.1 / 1e-09)"},
      {"singular domain",
       kNurbsCheckKnotsNotSingular,
       {1, 1, 1, 1, 1, 1},
       pointsOf(3),
       {},
       1e-9,
       "Knots vector is singular: 1 = 1   (tol = 1e-09)"},
      {"a weight of exactly the threshold",
       all,
       quadratic,
       pointsOf(5),
       {1, 1e-9, 1, 1, 1},
       1e-9,
       "Weight 1 not positive: 1e-09"},
      {"a weight just above the threshold",
       all,
       quadratic,
       pointsOf(5),
       {1, 1.0001e-9, 1, 1, 1},
       1e-9,
       ""},
      {"a NaN point whatever the bits",
       0,
       quadratic,
       {P(0, 0, 0), P(0, kNaN, 0)},
       {},
       1e-9,
       "Control point 1 is NaN"},
  };
  for (const DefinitionCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failureOf([&] {
                kvgeValidateNurbsData(c.points.data(), int32_t(c.points.size()), c.weights.data(),
                                      int32_t(c.weights.size()), c.knots.data(),
                                      int32_t(c.knots.size()), c.tolerance, c.checks);
              }),
              c.message);
  }
}

struct KnotCase {
  uint32_t checks;
  std::vector<double> knots;
  int32_t degree;
  const char* message;
};

TEST(KvGeNurbsValidation, KnotChecksRunOnlyWhenTheirBitIsSet) {
  const KnotCase cases[] = {
      // End groups are measured against the order only.
      {kNurbsCheckMultiplicityDegree, {0, 0, 0, 0.5, 1, 1, 1}, 2, ""},
      {kNurbsCheckMultiplicityOrder,
       {0, 0, 0, 0, 0.5, 1, 1, 1},
       2,
       "Knots group [0:4] at 0.000 has multiplicity 4 > 3 = order"},
      {kNurbsCheckMultiplicityOrder,
       {0, 0, 0, 0.5, 1, 1, 1, 1},
       2,
       "Knots group [4:8] at 1.000 has multiplicity 4 > 3 = order"},
      {kNurbsCheckMultiplicityOrder, {0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1}, 2, ""},
      {kNurbsCheckKnotGroupWidth, {0, 0, 0, 0.5, 0.5000008, 0.5000016, 1, 1, 1}, 2, ""},
      {kNurbsCheckKnotsClamped, {0, 1, 2, 3, 4, 5}, 0, ""},
      {kNurbsCheckKnotsClamped,
       {0, 1, 2, 3, 4, 5},
       1,
       "Knots vector at start not clamped: 1 != 0   (diff = 1 / 1e-09)"},
      {kNurbsCheckKnotsNotSingular,
       {0, 0, 0, 1e-10, 1e-10, 1e-10},
       2,
       "Knots vector is singular: 0 = 1e-10   (tol = 1e-09)"},
      // Without the size checks a short vector is refused rather than read past its end.
      {kNurbsCheckKnotsClamped, {0, 0, 1, 1}, 2, "Knots vector has only 4 < 6 elements"},
      {kNurbsCheckKnotsNotSingular, {0, 1}, -1, "Degree is -1"},
      {kNurbsCheckKnotsSorted, {}, 2, ""},
      {kNurbsCheckMultiplicityOrder, {}, 2, ""},
  };
  for (const KnotCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.checks << " " << c.degree << " " << c.knots.size());
    EXPECT_EQ(failureOf([&] {
                kvgeValidateKnots(c.knots.data(), int32_t(c.knots.size()), c.degree, 1e-9,
                                  c.checks);
              }),
              c.message);
  }
}

TEST(KvGeNurbsValidation, CountsAreRefusedBeforeAnyValueIsRead) {
  // The count alone decides: the single value behind the pointer is never reached.
  const double one[1] = {1.0};
  EXPECT_EQ(
      failureOf([&] { kvgeValidateKnots(one, 100000001, 2, 1e-9, kNurbsCheckSizesAndValues); }),
      "Knots vector is very large: 100000001");
  EXPECT_EQ(
      failureOf([&] { kvgeValidateWeights(one, 100000001, 1e-9, kNurbsCheckSizesAndValues); }),
      "Weights vector is very large: 100000001");
  EXPECT_EQ(failureOf([&] { kvgeValidateWeights(one, -1, 1e-9, kNurbsCheckSizesAndValues); }),
            "Weights vector has negative size: -1");
}

struct WeightCase {
  uint32_t checks;
  std::vector<double> weights;
  const char* message;
};

TEST(KvGeNurbsValidation, WeightMessages) {
  const WeightCase cases[] = {
      {kNurbsCheckWeightsPresent, {}, "Weights are not present"},
      {kNurbsCheckSizesAndValues | kNurbsCheckWeightsPositive, {}, ""},
      {kNurbsCheckSizesAndValues, {1, kNaN, kInf}, "Weight 1 is NaN"},
      {kNurbsCheckSizesAndValues, {1, 2, -kInf}, "Weight 2 is infinite"},
      {kNurbsCheckSizesAndValues, {-1e21, 2}, "Weight 0 is huge: -1e+21"},
      {kNurbsCheckWeightsPositive, {2, 1e-9}, "Weight 1 not positive: 1e-09"},
      {kNurbsCheckWeightsPositive, {2, 0}, "Weight 1 not positive: 0"},
      {kNurbsCheckWeightsNotNegative, {0, 2}, ""},
      {kNurbsCheckWeightsNotNegative, {0, -0.5}, "Weight 1 negative: -0.5"},
      // Per weight the positive test comes first.
      {kNurbsCheckWeightsNotNegative | kNurbsCheckWeightsPositive,
       {-0.5},
       "Weight 0 not positive: -0.5"},
      // Values outside the size checks are not looked at.
      {kNurbsCheckWeightsNotNegative, {kNaN, 1e300}, ""},
  };
  for (const WeightCase& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(failureOf([&] {
                kvgeValidateWeights(c.weights.data(), int32_t(c.weights.size()), 1e-9, c.checks);
              }),
              c.message);
  }
}

TEST(KvGeNurbsValidation, ControlPointMessages) {
  const struct {
    std::vector<P> points;
    const char* message;
  } cases[] = {
      {{P(1e19, 0, 0), P(0, -1e19, 0), P(0, 0, 1e19)}, ""},
      {{P(0, 0, 0), P(1, 1, 1), P(1e19, 1e19, 0)}, "Control point 2 is huge: 1.41e+19"},
      {{P(0, 0, 0), P(kInf, kNaN, 0)}, "Control point 1 is NaN"},
      {{P(0, 0, -kInf), P(kNaN, 0, 0)}, "Control point 0 is infinite"},
      {{P(1e300, 1e300, 0)}, "Control point 0 is huge: 1.41e+300"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(
        failureOf([&] { kvgeValidateControlPoints(c.points.data(), int32_t(c.points.size())); }),
        c.message);
  }
}

KvGeNurbCurve3d quadraticCurve() {
  KvArray<double> knots;
  for (double k : {0.0, 0.0, 0.0, 0.25, 0.5, 0.75, 1.0, 1.0, 1.0})
    knots.append(k);
  KvArray<P> points;
  for (const P& p : pointsOf(6))
    points.append(p);
  return KvGeNurbCurve3d(2, KvGeKnotSequence(knots, 1e-9), points, KvArray<double>(), false);
}

TEST(KvGeNurbsValidation, AKnotEditFailsEveryLaterOperationUntilPutRight) {
  KvGeNurbCurve3d curve = quadraticCurve();
  const P before = curve.evalPoint(0.4);
  // Two interior knots equal to a third: multiplicity 3 on a quadratic.
  curve.setKnotAt(3, 0.5);
  curve.setKnotAt(5, 0.5);
  const std::string expected = "Knots group [3:6] at 0.500 has multiplicity 3 > 2 = degree";
  EXPECT_EQ(failureOf([&] { curve.evalPoint(0.4); }), expected);
  // The word stays set: a second operation fails the same way.
  EXPECT_EQ(failureOf([&] { curve.evalPoint(0.6); }), expected);
  curve.setKnotAt(3, 0.25);
  curve.setKnotAt(5, 0.75);
  EXPECT_EQ(failureOf([&] { curve.evalPoint(0.4); }), "");
  EXPECT_EQ(curve.evalPoint(0.4), before);
  // Unclamping the start is no part of what a knot edit checks: the first knot shapes nothing
  // inside the domain.
  curve.setKnotAt(0, -0.5);
  EXPECT_EQ(failureOf([&] { curve.evalPoint(0.4); }), "");
}

}  // namespace

namespace kvgenurbsvalidationbitstest {

// The check words are stored in curves and passed between modules as numbers: each bit keeps
// its value, and the knot-edit word is exactly the five knot checks.
TEST(KvGeNurbsValidation, CheckBitsKeepTheirValues) {
  const struct {
    uint32_t bit, value;
  } bits[] = {{kNurbsCheckSizesAndValues, 0x1},     {kNurbsCheckKnotsSorted, 0x2},
              {kNurbsCheckKnotGroupWidth, 0x4},     {kNurbsCheckKnotsNotSingular, 0x8},
              {kNurbsCheckMultiplicityOrder, 0x10}, {kNurbsCheckMultiplicityDegree, 0x20},
              {kNurbsCheckKnotsClamped, 0x40},      {kNurbsCheckWeightsNotNegative, 0x10000},
              {kNurbsCheckWeightsPositive, 0x20000}, {kNurbsCheckWeightsPresent, 0x40000},
              {kNurbsChecksAfterKnotEdit, 0x3e}};
  for (const auto& b : bits) EXPECT_EQ(b.bit, b.value);
}

}  // namespace kvgenurbsvalidationbitstest
