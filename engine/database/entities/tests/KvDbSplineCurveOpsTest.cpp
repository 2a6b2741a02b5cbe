#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "KvArray.h"
#include "KvDbCurve.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbSpline.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurve3d.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

namespace kvdbsplinecurveopstest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;

// A cubic over [0, 1] with one interior knot, bending in three dimensions.
KvSmartPtr<KvDbSpline> splineOpsCubic() {
  const double knots[] = {0, 0, 0, 0, 0.4, 1, 1, 1, 1};
  const P points[] = {P(0, 0, 0), P(1, 3, 0), P(3, 3, 1), P(5, -1, 2), P(7, 0, 0)};
  KvArray<P> controlPoints;
  for (const P& p : points)
    controlPoints.append(p);
  const KvSmartPtr<KvDbSpline> spline = KvDbSpline::createInstance();
  spline->setNurbsData(3, false, false, false, controlPoints, KvGeKnotSequence(9, knots, 1e-9),
                       KvArray<double>(), 1e-10);
  return spline;
}

// The length between two parameters from a fine chord polygon of the entity's own points.
double splineOpsChordLength(const KvDbSpline& spline, double from, double to) {
  constexpr int kSteps = 20000;
  double length = 0;
  P previous;
  spline.pointFromParam(from, previous);
  for (int i = 1; i <= kSteps; ++i) {
    P next;
    spline.pointFromParam(from + (to - from) * i / kSteps, next);
    length += previous.distanceTo(next);
    previous = next;
  }
  return length;
}

class SplineCurveOps : public KvDbEntitiesTest {};

}  // namespace

TEST_F(SplineCurveOps, DistancesAndParametersFollowTheCurve) {
  const KvSmartPtr<KvDbSpline> spline = splineOpsCubic();
  const double whole = splineOpsChordLength(*spline, 0.0, 1.0);
  const struct {
    double param;
    double expected;  // -1: the whole length
  } kCases[] = {{0.0, 0.0}, {0.25, -2}, {0.4, -2}, {0.9, -2}, {1.0, -1}, {1.7, -1}, {-0.5, 0.0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.param);
    double dist = -99;
    ASSERT_EQ(spline->distFromParam(c.param, dist), eOk);
    const double expected = c.expected == -1   ? whole
                            : c.expected == -2 ? splineOpsChordLength(*spline, 0.0, c.param)
                                               : c.expected;
    EXPECT_NEAR(dist, expected, 1e-4);
    if (c.param > 0.0 && c.param < 1.0) {
      double back = -1;
      ASSERT_EQ(spline->paramFromDist(dist, back), eOk);
      EXPECT_NEAR(back, c.param, 1e-5);
      // The point itself gives its parameter back, the point beside it is refused.
      P onCurve;
      ASSERT_EQ(spline->pointFromParam(c.param, onCurve), eOk);
      double t = -1;
      ASSERT_EQ(spline->paramFromPoint(onCurve, t), eOk);
      EXPECT_NEAR(t, c.param, 1e-8);
      EXPECT_EQ(spline->paramFromPoint(onCurve + V(0, 0, 0.01), t), eInvalidInput);
    }
  }
}

TEST_F(SplineCurveOps, PointsAreGivenJustPastTheKnotsButNotFurther) {
  const KvSmartPtr<KvDbSpline> spline = splineOpsCubic();
  P start, end;
  ASSERT_EQ(spline->pointOfStart(start), eOk);
  ASSERT_EQ(spline->pointOfEnd(end), eOk);
  const struct {
    double param;
    KvResult expected;
    P near;  // the point answered, when it is answered
  } kCases[] = {
      {-1e-11, eOk, start}, {-1e-9, eInvalidInput, start},
      {1.0 + 1e-11, eOk, end}, {1.0 + 1e-9, eInvalidInput, end},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.param);
    P p(99, 99, 99);
    EXPECT_EQ(spline->pointFromParam(c.param, p), c.expected);
    if (c.expected == eOk) EXPECT_LT(p.distanceTo(c.near), 1e-9);
  }
}

TEST_F(SplineCurveOps, SplitsOnceForRepeatedAndEndParameters) {
  const KvSmartPtr<KvDbSpline> spline = splineOpsCubic();
  spline->putColorIndex(3);
  const struct {
    std::vector<double> params;
    std::vector<double> cuts;  // the expected pieces run between these
  } kCases[] = {
      {{0.5, 0.5, 0.0, 1.0}, {0.0, 0.5, 1.0}},
      {{0.7, 0.2}, {0.0, 0.2, 0.7, 1.0}},
      {{0.0, 1.0, 2.0}, {0.0, 1.0}},
      {{}, {0.0, 1.0}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.params.size());
    KvArray<double> params;
    for (double t : c.params)
      params.append(t);
    KvArray<KvSmartPtr<KvDbEntity>> pieces;
    ASSERT_EQ(spline->splitAtParams(params, pieces), eOk);
    ASSERT_EQ(pieces.length(), int32_t(c.cuts.size()) - 1);
    for (int32_t i = 0; i < pieces.length(); ++i) {
      const KvSmartPtr<KvDbSpline> piece = KvDbSpline::cast(pieces[i].get());
      ASSERT_TRUE(piece);
      EXPECT_EQ(piece->fetchColorIndex(), 3);
      P from, to, expectedFrom, expectedTo;
      ASSERT_EQ(piece->pointOfStart(from), eOk);
      ASSERT_EQ(piece->pointOfEnd(to), eOk);
      spline->pointFromParam(c.cuts[i], expectedFrom);
      spline->pointFromParam(c.cuts[i + 1], expectedTo);
      EXPECT_LT(from.distanceTo(expectedFrom), 1e-9) << i;
      EXPECT_LT(to.distanceTo(expectedTo), 1e-9) << i;
      // Every point of the piece lies on the original between the cuts.
      double a = 0, b = 0;
      piece->paramOfStart(a);
      piece->paramOfEnd(b);
      for (int k = 1; k < 8; ++k) {
        P p;
        piece->pointFromParam(a + (b - a) * k / 8, p);
        double t = -1;
        ASSERT_EQ(spline->paramFromPoint(p, t), eOk) << k;
        EXPECT_GT(t, c.cuts[i] - 1e-9);
        EXPECT_LT(t, c.cuts[i + 1] + 1e-9);
      }
    }
  }
  // The spline itself keeps its curve.
  double end = 0;
  ASSERT_EQ(spline->paramOfEnd(end), eOk);
  EXPECT_DOUBLE_EQ(end, 1.0);
}

TEST_F(SplineCurveOps, TakesSegmentsArcsAndItsOwnKindOfCurve) {
  {
    const KvSmartPtr<KvDbSpline> spline = KvDbSpline::createInstance();
    ASSERT_EQ(
        spline->fromGeCurve(KvGeLineSeg3d(P(1, 2, 3), P(4, 6, 3)), nullptr, kvgeDefaultTolerance),
        eOk);
    EXPECT_EQ(spline->splineType(), KvDbSpline::kControlPoints);
    P a, b;
    spline->pointOfStart(a);
    spline->pointOfEnd(b);
    EXPECT_LT(a.distanceTo(P(1, 2, 3)), 1e-12);
    EXPECT_LT(b.distanceTo(P(4, 6, 3)), 1e-12);
  }
  {
    // A quarter arc: the spline runs from its start to its end on the circle and nowhere else.
    const double pi = std::numbers::pi;
    const KvGeCircArc3d arc(P(1, 1, 0), V(0, 0, 1), V(1, 0, 0), 2.0, pi / 4, 3 * pi / 4);
    const KvSmartPtr<KvDbSpline> spline = KvDbSpline::createInstance();
    ASSERT_EQ(spline->fromGeCurve(arc, nullptr, kvgeDefaultTolerance), eOk);
    P a, b;
    spline->pointOfStart(a);
    spline->pointOfEnd(b);
    EXPECT_LT(a.distanceTo(P(1 + std::sqrt(2.0), 1 + std::sqrt(2.0), 0)), 1e-9);
    EXPECT_LT(b.distanceTo(P(1 - std::sqrt(2.0), 1 + std::sqrt(2.0), 0)), 1e-9);
    double s = 0, e = 0;
    spline->paramOfStart(s);
    spline->paramOfEnd(e);
    for (int k = 0; k <= 16; ++k) {
      P p;
      spline->pointFromParam(s + (e - s) * k / 16, p);
      EXPECT_NEAR(p.distanceTo(P(1, 1, 0)), 2.0, 1e-9) << k;
      EXPECT_GE(p.y, 1 + std::sqrt(2.0) - 1e-9) << k;  // within the quarter above the centre
    }
  }
  {
    // Its own kind, through the curve interface, both ways.
    const KvSmartPtr<KvDbSpline> source = splineOpsCubic();
    std::unique_ptr<KvGeCurve3d> copy;
    ASSERT_EQ(static_cast<const KvDbCurve&>(*source).toGeCurve(copy), eOk);
    const KvSmartPtr<KvDbSpline> spline = KvDbSpline::createInstance();
    ASSERT_EQ(spline->fromGeCurve(*copy, nullptr, kvgeDefaultTolerance), eOk);
    for (int k = 0; k <= 10; ++k) {
      P p, q;
      source->pointFromParam(k / 10.0, p);
      spline->pointFromParam(k / 10.0, q);
      EXPECT_LT(p.distanceTo(q), 1e-12) << k;
    }
  }
  // Another kind leaves the spline as it was.
  const KvSmartPtr<KvDbSpline> spline = splineOpsCubic();
  EXPECT_EQ(spline->fromGeCurve(KvGeLine3d(P(0, 0, 0), V(1, 0, 0)), nullptr, kvgeDefaultTolerance),
            eNotImplementedYet);
  EXPECT_EQ(spline->numControlPoints(), 5);
}

TEST_F(SplineCurveOps, ExplodesAtCornersOnly) {
  const double knots[] = {0, 0, 0, 1, 1, 2, 2, 2};
  const struct {
    const char* what;
    std::vector<KvGePoint3d> points;
    KvResult result;
  } kCases[] = {
      {"corner", {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 0}}, eOk},
      {"straight through the double knot",
       {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {4, 0, 0}},
       eNotApplicable},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    KvArray<P> controlPoints;
    for (const P& p : c.points)
      controlPoints.append(p);
    const KvSmartPtr<KvDbSpline> spline = KvDbSpline::createInstance();
    ASSERT_EQ(spline->setNurbsData(2, false, false, false, controlPoints,
                                   KvGeKnotSequence(8, knots, 1e-9), KvArray<double>(), 1e-10),
              eOk);
    KvArray<KvDbObjectPtr> pieces;
    ASSERT_EQ(spline->explodeDefault(pieces), c.result);
    if (c.result != eOk) {
      EXPECT_TRUE(pieces.isEmpty());
      continue;
    }
    // Two splines meeting at the corner control point, which the curve passes through.
    ASSERT_EQ(pieces.length(), 2);
    const P ends[3] = {c.points[0], c.points[2], c.points[4]};
    for (int32_t i = 0; i < 2; ++i) {
      const KvSmartPtr<KvDbSpline> piece = KvDbSpline::cast(pieces[i].get());
      ASSERT_TRUE(piece);
      P from, to;
      piece->pointOfStart(from);
      piece->pointOfEnd(to);
      EXPECT_LT(from.distanceTo(ends[i]), 1e-9) << i;
      EXPECT_LT(to.distanceTo(ends[i + 1]), 1e-9) << i;
    }
  }
  KvArray<KvDbObjectPtr> none;
  EXPECT_EQ(splineOpsCubic()->explodeDefault(none), eNotApplicable);  // smooth
}

// The area between a planar spline and its chord, against the shoelace area of a fine polygon of
// its own points; a spline out of any plane has none.
TEST_F(SplineCurveOps, AreaIsBetweenThePlanarCurveAndItsChord) {
  const double knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
  const struct {
    std::vector<KvGePoint3d> points;
    KvResult result;
  } kCases[] = {
      {{{0, 0, 0}, {1, 3, 0}, {3, 3, 0}, {4, 0, 0}}, eOk},
      {{{0, 0, 5}, {0, 2, 6}, {0, 2, 9}, {0, 0, 10}}, eOk},  // in the YZ plane
      {{{0, 0, 0}, {1, 3, 0}, {3, 3, 2}, {4, 0, -1}}, eNotApplicable},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.points[3].z);
    KvArray<P> controlPoints;
    for (const P& p : c.points)
      controlPoints.append(p);
    const KvSmartPtr<KvDbSpline> spline = KvDbSpline::createInstance();
    ASSERT_EQ(spline->setNurbsData(3, false, false, false, controlPoints,
                                   KvGeKnotSequence(8, knots, 1e-9), KvArray<double>(), 1e-10),
              eOk);
    double area = -1;
    ASSERT_EQ(spline->areaOf(area), c.result);
    if (c.result != eOk) continue;
    // Shoelace over the sampled points, in the plane's own axes (the curve is planar).
    const V u = (c.points[3] - c.points[0]) * (1.0 / (c.points[3] - c.points[0]).length());
    const V side = c.points[1] - c.points[0];
    const V w = side - u * side.dotProduct(u);
    const V v = w * (1.0 / w.length());
    double twice = 0;
    P previous = c.points[0];
    for (int k = 1; k <= 4000; ++k) {
      P next;
      spline->pointFromParam(k / 4000.0, next);
      const V a = previous - c.points[0], b = next - c.points[0];
      twice += a.dotProduct(u) * b.dotProduct(v) - b.dotProduct(u) * a.dotProduct(v);
      previous = next;
    }
    EXPECT_NEAR(area, std::fabs(twice) / 2, 1e-3 * std::fabs(twice));
  }
}

}  // namespace kvdbsplinecurveopstest

namespace kvdbsplinecurveopstest {

namespace {

// An extension that answers for the spline with values of its own.
class AnsweringSplinePE : public KvDbSplinePE {
 public:
  KvResult paramFromPoint(const KvDbSpline* spline, const KvGePoint3d&, double& param) override {
    asked = spline;
    param = 42.0;
    return eWasErased;
  }
  KvResult areaOf(const KvDbSpline* spline, double& area) override {
    asked = spline;
    area = 7.0;
    return eNotApplicable;
  }
  const KvDbSpline* asked = nullptr;
};

}  // namespace

TEST_F(SplineCurveOps, AnAttachedExtensionAnswersForParametersOfPointsAndArea) {
  const KvSmartPtr<KvDbSpline> spline = splineOpsCubic();
  P onCurve;
  ASSERT_EQ(spline->pointFromParam(0.5, onCurve), eOk);
  double param = 0.0;
  double area = 0.0;
  EXPECT_EQ(spline->paramFromPoint(onCurve, param), eOk);
  EXPECT_NEAR(param, 0.5, 1e-8);
  KvStaticRxObject<AnsweringSplinePE> extension;
  KvDbSpline::staticClass()->addExtension(KvDbSplinePE::staticClass(), &extension);
  const KvResult paramResult = spline->paramFromPoint(onCurve, param);
  const KvDbSpline* askedForParam = extension.asked;
  extension.asked = nullptr;
  const KvResult areaResult = spline->areaOf(area);
  KvDbSpline::staticClass()->removeExtension(KvDbSplinePE::staticClass());
  EXPECT_EQ(paramResult, eWasErased);
  EXPECT_EQ(param, 42.0);
  EXPECT_EQ(askedForParam, spline.get());
  EXPECT_EQ(areaResult, eNotApplicable);
  EXPECT_EQ(area, 7.0);
  EXPECT_EQ(extension.asked, spline.get());
}

}  // namespace kvdbsplinecurveopstest
