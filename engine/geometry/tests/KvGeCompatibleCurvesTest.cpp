#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "KvGeCircArc3d.h"
#include "KvGeCompatibleCurves.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeSplineOracleViews.h"

namespace {

using namespace kvgesplineoracle;
using P = KvGePoint3d;
using Out = std::vector<std::unique_ptr<KvGeNurbCurve3d>>;

// Every output shares the first output's degree and knots, and runs over its source's
// parameter range linearly mapped onto its own.
void expectCompatibleAndFaithful(const std::vector<Curve>& sources, const Out& out) {
  ASSERT_EQ(out.size(), sources.size());
  const Curve first = oracleOf(*out[0]);
  for (size_t i = 0; i < out.size(); ++i) {
    ASSERT_TRUE(out[i]);
    const Curve c = oracleOf(*out[i]);
    EXPECT_EQ(c.degree, first.degree);
    EXPECT_EQ(c.knots, first.knots);
    EXPECT_EQ(c.points.size(), first.points.size());
    const Curve& s = sources[i];
    const double gap = largestGap([&](double t) { return c.at(t); },
                                  [&](double t) {
                                    const double f = (t - c.start()) / (c.end() - c.start());
                                    return s.at(s.start() + f * (s.end() - s.start()));
                                  },
                                  c.start(), c.end(), 400);
    EXPECT_LT(gap, 1e-9) << "curve " << i;
  }
}

TEST(KvGeCompatibleCurves, RandomCurvesShareDegreeAndKnotsAndKeepTheirShape) {
  std::mt19937 random(1071);
  for (int32_t trial = 0; trial < 30; ++trial) {
    const int32_t count = 2 + trial % 3;
    std::vector<Curve> sources;
    std::vector<KvGeNurbCurve3d> nurbs;
    for (int32_t i = 0; i < count; ++i) {
      const int32_t degree = 1 + int32_t(random() % 4);
      sources.push_back(
          randomCurve(random, degree, degree + 1 + int32_t(random() % 5), true, false));
      nurbs.push_back(nurbsOf(sources.back()));
    }
    std::vector<const KvGeCurve3d*> in;
    for (const auto& c : nurbs)
      in.push_back(&c);
    Out out;
    kvgeMakeCurvesCompatible(in, out, KvGeTolerance(), false, nullptr);
    SCOPED_TRACE(trial);
    expectCompatibleAndFaithful(sources, out);
  }
}

TEST(KvGeCompatibleCurves, DomainsThatDifferAreMappedOntoTheUnitRange) {
  const Curve a{2, {0, 0, 0, 1, 1, 1}, {P(0, 0, 0), P(1, 1, 0), P(2, 0, 0)}, {}};
  const Curve b{3,
                {0, 0, 0, 0, 0.5, 2, 2, 2, 2},
                {P(0, 0, 1), P(1, 2, 1), P(2, 2, 1), P(3, 1, 1), P(4, 0, 1)},
                {}};
  const KvGeNurbCurve3d na = nurbsOf(a), nb = nurbsOf(b);
  Out out;
  kvgeMakeCurvesCompatible({&na, &nb}, out, KvGeTolerance(), false, nullptr);
  expectCompatibleAndFaithful({a, b}, out);
  EXPECT_EQ(out[0]->startParam(), 0.0);
  EXPECT_EQ(out[0]->endParam(), 1.0);
  EXPECT_EQ(out[0]->degree(), 3);
  // b's inner knot 0.5 of [0, 2] lands at 0.25 of the common range.
  EXPECT_TRUE(out[0]->knots().contains(0.25));
}

TEST(KvGeCompatibleCurves, MatchingRationalFormsStayRationalOthersAreInterpolated) {
  const KvGeCircArc3d c1(P(0, 0, 0), KvGeVector3d::kZAxis, 1.0);
  const KvGeCircArc3d c2(P(0, 0, 2), KvGeVector3d::kZAxis, 3.0);
  const KvGeLineSeg3d line(P(0, 0, 0), P(4, 1, 0));
  const KvGeCircArc3d half(P(0, 0, 1), KvGeVector3d::kZAxis, KvGeVector3d::kXAxis, 2.0, 0.0,
                           std::numbers::pi);
  // The unit circle's exact form again with its weights scaled: proportional to the first
  // curve's, or, with one of them moved by 1e-6 of itself, no longer.
  const std::unique_ptr<KvGeNurbCurve3d> exact(kvgeCurveToNurbs(&c1, KvGeTolerance(), false));
  ASSERT_TRUE(exact && exact->isRational());
  int32_t degree = 0;
  bool isRational = false, periodic = false;
  KvGeKnotSequence knots;
  KvArray<P> points;
  KvArray<double> weights;
  exact->getDefinition(degree, isRational, periodic, knots, points, weights);
  KvArray<double> doubled = weights, skewed = weights;
  for (int32_t j = 0; j < weights.length(); ++j) {
    doubled.writableAt(j) = 2 * weights[j];
    skewed.writableAt(j) = 2 * weights[j] * (j == 3 ? 1 + 1e-6 : 1.0);
  }
  const KvGeNurbCurve3d scaled(degree, knots, points, doubled, periodic);
  const KvGeNurbCurve3d unequal(degree, knots, points, skewed, periodic);
  struct Case {
    const char* name;
    const KvGeCurve3d* a;
    const KvGeCurve3d* b;
    bool rational;
  };
  const Case cases[] = {{"two circles", &c1, &c2, true},
                        {"circle and segment", &c1, &line, false},
                        {"circle and half circle", &c1, &half, false},
                        {"circle and proportional weights", &c1, &scaled, true},
                        {"circle and weights not proportional", &c1, &unequal, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Out out;
    kvgeMakeCurvesCompatible({k.a, k.b}, out, KvGeTolerance{1e-9, 1e-9}, false, nullptr);
    ASSERT_TRUE(out[0] && out[1]);
    EXPECT_EQ(out[0]->isRational(), k.rational);
    EXPECT_EQ(out[1]->isRational(), k.rational);
    EXPECT_EQ(out[0]->numControlPoints(), out[1]->numControlPoints());
    if (!k.rational) EXPECT_EQ(out[0]->degree(), 3);
    // Whatever the form, each output lies on its own source.
    for (int32_t s = 0; s <= 100; ++s) {
      const double t =
          out[0]->startParam() + (out[0]->endParam() - out[0]->startParam()) * s / 100.0;
      EXPECT_NEAR(c1.closestPointTo(out[0]->evalPoint(t)).distanceTo(out[0]->evalPoint(t)), 0.0,
                  1e-8);
    }
  }
}

TEST(KvGeCompatibleCurves, TwoCurvesWithARangeAreCutToThatFraction) {
  const Curve a{1, {0, 0, 4, 4}, {P(0, 0, 0), P(4, 0, 0)}, {}};
  const Curve b{2, {1, 1, 1, 3, 3, 3}, {P(0, 1, 0), P(2, 3, 0), P(4, 1, 0)}, {}};
  const KvGeNurbCurve3d na = nurbsOf(a), nb = nurbsOf(b);
  const KvGeParamInterval middle(0.25, 0.75);
  Out out;
  kvgeMakeCurvesCompatible({&na, &nb}, out, KvGeTolerance(), false, &middle);
  ASSERT_TRUE(out[0] && out[1]);
  EXPECT_LT(out[0]->startPoint().distanceTo(a.at(1.0)), 1e-12);
  EXPECT_LT(out[0]->endPoint().distanceTo(a.at(3.0)), 1e-12);
  EXPECT_LT(out[1]->startPoint().distanceTo(b.at(1.5)), 1e-12);
  EXPECT_LT(out[1]->endPoint().distanceTo(b.at(2.5)), 1e-12);
  EXPECT_EQ(out[0]->knots().asArray().length(), out[1]->knots().asArray().length());
  // A part of the curves asks for their own parameters even when the caller did not: circles,
  // whose exact forms would match, are interpolated.
  const KvGeCircArc3d c1(P(0, 0, 0), KvGeVector3d::kZAxis, 1.0);
  const KvGeCircArc3d c2(P(0, 0, 2), KvGeVector3d::kZAxis, 3.0);
  kvgeMakeCurvesCompatible({&c1, &c2}, out, KvGeTolerance{1e-9, 1e-9}, false, &middle);
  ASSERT_TRUE(out[0] && out[1]);
  EXPECT_FALSE(out[0]->isRational());
  EXPECT_FALSE(out[1]->isRational());
}

TEST(KvGeCompatibleCurves, ANullAmongThreeGivesThreeNulls) {
  const Curve a{1, {0, 0, 1, 1}, {P(0, 0, 0), P(1, 0, 0)}, {}};
  const KvGeNurbCurve3d na = nurbsOf(a);
  Out out;
  kvgeMakeCurvesCompatible({&na, nullptr, &na}, out, KvGeTolerance(), false, nullptr);
  ASSERT_EQ(out.size(), 3u);
  for (const auto& c : out)
    EXPECT_FALSE(c);
  // Two entries with one null: nothing to match, so the other takes the general path and comes
  // back as the cubic interpolant, not as its own degree-1 form.
  kvgeMakeCurvesCompatible({&na, nullptr}, out, KvGeTolerance(), false, nullptr);
  ASSERT_EQ(out.size(), 2u);
  ASSERT_TRUE(out[0]);
  EXPECT_EQ(out[0]->degree(), 3);
  EXPECT_FALSE(out[1]);
}

// An unbounded line is interpolated over [-1e10, 1e10]; a circle too large for the interpolation
// to follow within the tolerance has no form on the general path, and fails the whole set.
TEST(KvGeCompatibleCurves, ACurveTheInterpolationCannotFollowFailsTheWholeSet) {
  const Curve a{1, {0, 0, 1, 1}, {P(0, 0, 0), P(1, 0, 0)}, {}};
  const KvGeNurbCurve3d na = nurbsOf(a);
  const KvGeCircArc3d unreachable(P(0, 0, 0), KvGeVector3d::kZAxis, 1e9);
  Out out;
  kvgeMakeCurvesCompatible({&na, &unreachable, &na}, out, KvGeTolerance(), false, nullptr);
  ASSERT_EQ(out.size(), 3u);
  for (const auto& c : out)
    EXPECT_FALSE(c);
  const KvGeLine3d line(P(0, 0, 0), KvGeVector3d::kXAxis);
  kvgeMakeCurvesCompatible({&na, &line}, out, KvGeTolerance(), false, nullptr);
  ASSERT_EQ(out.size(), 2u);
  ASSERT_TRUE(out[0] && out[1]);
  EXPECT_DOUBLE_EQ(out[1]->startPoint().x, -1e10);
  EXPECT_DOUBLE_EQ(out[1]->endPoint().x, 1e10);
}

}  // namespace
