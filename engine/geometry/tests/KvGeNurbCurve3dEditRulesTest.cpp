// The rules of the curve's edits where a call changes less than it seems to ask: fit points that
// fall onto their neighbours, knots that exist already, trims that reach beyond the curve.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbTestSupport.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvResult.h"

namespace kvgenurbcurve3deditrulestest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;

KvArray<P> editRulesPoints(std::initializer_list<P> list) {
  KvArray<P> a;
  for (const P& p : list)
    a.append(p);
  return a;
}

// A cubic over [0, 2] with one interior knot at 1.
KvGeNurbCurve3d editRulesCubic() {
  return KvGeNurbCurve3d(
      3, kvgenurbtest::knots({0, 0, 0, 0, 1, 2, 2, 2, 2}),
      editRulesPoints({P(0, 0, 0), P(1, 2, 0), P(3, 3, 1), P(5, 1, -1), P(6, 0, 0)}), false);
}

int32_t editRulesCode(const std::function<void()>& f) {
  try {
    f();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

// The largest distance between two curves over [from, to], by parameter.
double editRulesGap(const KvGeNurbCurve3d& a, const KvGeNurbCurve3d& b, double from, double to,
                    double shift = 0.0) {
  double worst = 0.0;
  for (int i = 0; i <= 200; ++i) {
    const double t = from + (to - from) * i / 200.0;
    worst = std::max(worst, a.evalPoint(t).distanceTo(b.evalPoint(t + shift)));
  }
  return worst;
}

}  // namespace

// A fit point moved onto its neighbour is stored once, and one added within the fit tolerance of
// its neighbour is not added at all: either way the curve still passes through every fit point.
TEST(KvGeNurbCurve3dEditRules, FitPointsThatMeetTheirNeighboursAreStoredOnce) {
  const KvArray<P> fit = editRulesPoints({P(0, 0, 0), P(1, 1, 0), P(2, 0, 0), P(3, 1, 0)});
  const KvGeTolerance fitTolerance{1e-10, 1e-3};
  struct Case {
    const char* name;
    std::function<bool(KvGeNurbCurve3d&)> edit;
    int32_t count;
  };
  const Case cases[] = {
      {"moved onto the next point",
       [](KvGeNurbCurve3d& c) { return c.setFitPointAt(1, P(2, 0, 0)); }, 3},
      {"moved onto itself", [](KvGeNurbCurve3d& c) { return c.setFitPointAt(2, P(2, 0, 0)); }, 4},
      {"moved elsewhere", [](KvGeNurbCurve3d& c) { return c.setFitPointAt(2, P(2, -1, 0)); }, 4},
      {"added within the tolerance before its neighbour",
       [](KvGeNurbCurve3d& c) { return c.addFitPointAt(2, P(2, 5e-4, 0)); }, 4},
      {"added within the tolerance after the last point",
       [](KvGeNurbCurve3d& c) { return c.addFitPointAt(4, P(3, 1, 5e-4)); }, 4},
      {"added beyond the tolerance",
       [](KvGeNurbCurve3d& c) { return c.addFitPointAt(2, P(2, 0.1, 0)); }, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeNurbCurve3d curve;
    curve.setFitData(fit, V(), V(), fitTolerance);
    ASSERT_TRUE(c.edit(curve));
    ASSERT_EQ(curve.numFitPoints(), c.count);
    for (int32_t i = 1; i < curve.numFitPoints(); ++i) {
      P a, b;
      curve.getFitPointAt(i - 1, a);
      curve.getFitPointAt(i, b);
      EXPECT_GT(a.distanceTo(b), 1e-10) << i;
    }
    // The interpolation has a span between every two fit points to work with.
    ASSERT_EQ(curve.numControlPoints(), c.count + 2);
    for (int32_t i = 0; i < curve.numFitPoints(); ++i) {
      P q;
      curve.getFitPointAt(i, q);
      EXPECT_LT(curve.distanceTo(q), fitTolerance.equalPoint) << i;
    }
  }
}

// addKnot adds a knot only where there is none; insertKnot raises an existing knot's
// multiplicity.
TEST(KvGeNurbCurve3dEditRules, AddingAKnotThatExistsChangesNothing) {
  struct Case {
    const char* name;
    double value;
    int32_t addedKnots;
    int32_t insertedKnots;
  };
  const Case cases[] = {
      {"a new knot", 0.5, 1, 1},
      {"an existing knot", 1.0, 0, 1},
      {"within the knot tolerance of one", 1.0 + 1e-10, 0, 1},
      {"at the start", 0.0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeNurbCurve3d added = editRulesCubic(), inserted = editRulesCubic();
    added.addKnot(c.value);
    inserted.insertKnot(c.value);
    EXPECT_EQ(added.numKnots(), 9 + c.addedKnots);
    EXPECT_EQ(inserted.numKnots(), 9 + c.insertedKnots);
    EXPECT_LT(editRulesGap(added, editRulesCubic(), 0, 2), 1e-12);
  }
  // The planar curve shares the rule.
  KvArray<KvGePoint2d> flat;
  for (const KvGePoint2d& q : {KvGePoint2d(0, 0), KvGePoint2d(1, 2), KvGePoint2d(3, 1),
                               KvGePoint2d(4, 0), KvGePoint2d(5, 2)})
    flat.append(q);
  KvGeNurbCurve2d planar(3, kvgenurbtest::knots({0, 0, 0, 0, 1, 2, 2, 2, 2}), flat);
  planar.addKnot(1.0);
  EXPECT_EQ(planar.numKnots(), 9);
}

// A trim reaching beyond the curve keeps what there is of it; a trim to the whole curve cuts
// nothing, so the fit data stays; a periodic curve takes a range a whole turn away as this turn.
TEST(KvGeNurbCurve3dEditRules, TrimsAreClampedToTheCurve) {
  struct Case {
    const char* name;
    double from, to;
    double start, end;  // the interval after the trim
  };
  const Case cases[] = {
      {"before the start", -1.0, 1.5, 0.0, 1.5},
      {"beyond the end", 0.5, 7.0, 0.5, 2.0},
      {"beyond both ends", -3.0, 3.0, 0.0, 2.0},
  };
  const KvGeNurbCurve3d original = editRulesCubic();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeNurbCurve3d curve = editRulesCubic();
    ASSERT_EQ(editRulesCode([&] { curve.hardTrimByParams(c.from, c.to); }), eOk);
    EXPECT_EQ(curve.startParam(), c.start);
    EXPECT_EQ(curve.endParam(), c.end);
    EXPECT_LT(curve.startPoint().distanceTo(original.evalPoint(c.start)), 1e-12);
    EXPECT_LT(curve.endPoint().distanceTo(original.evalPoint(c.end)), 1e-12);
    EXPECT_LT(editRulesGap(curve, original, c.start, c.end), 1e-12);
  }
  KvGeNurbCurve3d curve = editRulesCubic();
  EXPECT_EQ(editRulesCode([&] { curve.hardTrimByParams(2.0, 1.0); }), eInvalidInput);
  EXPECT_EQ(editRulesCode([&] { curve.hardTrimByParams(3.0, 4.0); }), eInvalidInput);
  EXPECT_EQ(editRulesCode([&] { curve.hardTrimByParams(0.5, std::nan("")); }), eInvalidInput);
  EXPECT_LT(editRulesGap(curve, original, 0, 2), 1e-12);

  // The whole of a fit curve: its fit points are kept as they were given.
  KvGeNurbCurve3d fitted;
  const KvArray<P> fit = editRulesPoints({P(0, 0, 0), P(1, 1, 0), P(2, 0, 1), P(3, 1, 0)});
  fitted.setFitData(fit, V(1, 0, 0), V(), KvGeTolerance{1e-10, 1e-10});
  fitted.hardTrimByParams(fitted.startParam(), fitted.endParam());
  ASSERT_TRUE(fitted.hasFitData());
  ASSERT_EQ(fitted.numFitPoints(), 4);
  V start, end;
  bool startDefined = false, endDefined = true;
  fitted.getFitTangents(start, end, startDefined, endDefined);
  EXPECT_TRUE(startDefined);
  EXPECT_FALSE(endDefined);
  for (int32_t i = 0; i < 4; ++i) {
    P q;
    fitted.getFitPointAt(i, q);
    EXPECT_EQ(q.distanceTo(fit[i]), 0.0) << i;
  }

  // A periodic closed cubic over [0, 4]: [4.5, 5.5] is [0.5, 1.5].
  KvGeNurbCurve3d periodic(3, kvgenurbtest::knots({0, 1, 2, 3, 4}),
                           editRulesPoints({P(0, 0, 0), P(2, 0, 0), P(2, 2, 1), P(0, 2, 0)}), true);
  ASSERT_TRUE(periodic.isClosed());
  double period = 0.0;
  ASSERT_TRUE(periodic.isPeriodic(period));
  const KvGeNurbCurve3d whole(periodic);
  ASSERT_EQ(editRulesCode([&] { periodic.hardTrimByParams(4.5, 5.5); }), eOk);
  EXPECT_NEAR(periodic.startParam(), 0.5, 1e-12);
  EXPECT_NEAR(periodic.endParam(), 1.5, 1e-12);
  EXPECT_LT(editRulesGap(periodic, whole, 0.5, 1.5), 1e-12);
}

// A stored spline keeps unclamped knots as written; the edits that need clamped ends cut the
// curve to its domain first and keep its shape.
TEST(KvGeNurbCurve3dEditRules, EditsOfAStoredUnclampedCurveKeepItsShape) {
  const KvArray<P> net =
      editRulesPoints({P(0, 0, 0), P(1, 2, 0), P(3, 3, 1), P(5, 1, -1), P(6, 0, 0), P(7, 2, 1)});
  const KvGeKnotSequence uniform = kvgenurbtest::knots({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  struct Case {
    const char* name;
    std::function<void(KvGeNurbCurve3d&)> edit;
  };
  const Case cases[] = {
      {"elevateDegree", [](KvGeNurbCurve3d& c) { c.elevateDegree(1); }},
      {"makeNonPeriodic", [](KvGeNurbCurve3d& c) { c.makeNonPeriodic(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeNurbCurve3d stored;
    stored.setDefinitionAndFitData(3, net, uniform, KvArray<double>(), KvArray<P>(), V(), V(),
                                   false, false, false, KvGeTolerance{1e-10, 1e-10});
    ASSERT_EQ(stored.knotAt(0), 0.0);
    ASSERT_EQ(stored.startParam(), 3.0);
    const KvGeNurbCurve3d before(stored);
    c.edit(stored);
    const int32_t p = stored.degree(), k = stored.numKnots();
    EXPECT_EQ(stored.knotAt(0), 3.0);
    EXPECT_EQ(stored.knotAt(p), 3.0);
    EXPECT_EQ(stored.knotAt(k - 1), 6.0);
    EXPECT_EQ(stored.knotAt(k - 1 - p), 6.0);
    EXPECT_LT(editRulesGap(stored, before, 3.0, 6.0), 1e-12);
  }
}

// makeOpen opens a closed curve by giving up its closing point; an open curve only loses the
// periodic flag.
TEST(KvGeNurbCurve3dEditRules, MakeOpenGivesUpTheClosingPoint) {
  const KvArray<P> loop =
      editRulesPoints({P(0, 0, 0), P(2, 0, 0), P(3, 2, 1), P(1, 3, 0), P(-1, 2, 0), P(0, 0, 0)});
  struct Case {
    const char* name;
    KvGeNurbCurve3d curve;
    int32_t controlPointsLost;
  };
  KvGeNurbCurve3d fitLoop;
  fitLoop.setFitData(editRulesPoints({P(0, 0, 0), P(2, 0, 0), P(3, 2, 1), P(0, 0, 0)}), V(), V(),
                     KvGeTolerance{1e-10, 1e-10});
  Case cases[] = {
      {"closed by its control points",
       KvGeNurbCurve3d(3, kvgenurbtest::knots({0, 0, 0, 0, 1, 2, 3, 3, 3, 3}), loop, false), 1},
      {"periodic",
       KvGeNurbCurve3d(
           3, kvgenurbtest::knots({0, 1, 2, 3, 4, 5}),
           editRulesPoints({P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(0, 1, 0), P(0.5, 2, 0)}), true),
       1},
      {"open", editRulesCubic(), 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvGeNurbCurve3d before(c.curve);
    c.curve.makeOpen();
    double period = 0.0;
    EXPECT_FALSE(c.curve.isPeriodic(period));
    EXPECT_EQ(c.curve.numControlPoints(), before.numControlPoints() - c.controlPointsLost);
    EXPECT_EQ(c.curve.numKnots(), c.curve.numControlPoints() + c.curve.degree() + 1);
    EXPECT_EQ(c.curve.isClosed(), false);
    EXPECT_LT(c.curve.startPoint().distanceTo(before.startPoint()), 1e-12);
    // The points that stay are the old ones.
    for (int32_t i = 0; i < c.curve.numControlPoints(); ++i)
      EXPECT_EQ(c.curve.controlPointAt(i).distanceTo(before.controlPointAt(i)), 0.0) << i;
  }
  // A fit loop loses its closing fit point and passes through the others, open.
  fitLoop.makeOpen();
  ASSERT_EQ(fitLoop.numFitPoints(), 3);
  EXPECT_FALSE(fitLoop.isClosed());
  for (int32_t i = 0; i < 3; ++i) {
    P q;
    fitLoop.getFitPointAt(i, q);
    EXPECT_LT(fitLoop.distanceTo(q), 1e-9) << i;
  }
}

// Fit data with its own knots needs a full cubic knot vector for those points; any other count
// is refused and the curve keeps what it had.
TEST(KvGeNurbCurve3dEditRules, FitKnotsMustFitTheFitPoints) {
  const KvArray<P> before = editRulesPoints({P(0, 0, 0), P(1, 2, 0), P(3, 1, 1), P(4, 4, 0)});
  const KvArray<P> fit = editRulesPoints({P(0, 0, 0), P(1, 1, 0), P(2, 0, 0)});
  struct Case {
    const char* name;
    KvGeKnotSequence knots;
    bool accepted;
  };
  const Case cases[] = {
      {"six more", kvgenurbtest::knots({0, 0, 0, 0, 0.3, 1, 1, 1, 1}), true},
      {"five more", kvgenurbtest::knots({0, 0, 0, 0, 1, 1, 1, 1}), false},
      {"seven more", kvgenurbtest::knots({0, 0, 0, 0, 0.3, 0.6, 1, 1, 1, 1}), false},
      {"none", kvgenurbtest::knots({}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeNurbCurve3d curve;
    curve.setFitData(before, V(), V(), KvGe::kSqrtChord, KvGeTolerance{1e-10, 1e-10});
    const KvGeNurbCurve3d original(curve);
    const int32_t code = editRulesCode([&] {
      curve.setFitData(c.knots, fit, V(), V(), KvGeTolerance{1e-10, 1e-10}, false);
    });
    EXPECT_EQ(code, c.accepted ? eOk : eInvalidInput);
    KvGe::KvGeKnotParameterization value = KvGe::kChord;
    curve.getFitKnotParameterization(value);
    EXPECT_EQ(value, c.accepted ? KvGe::kCustomParameterization : KvGe::kSqrtChord);
    ASSERT_EQ(curve.numFitPoints(), c.accepted ? 3 : 4);
    if (c.accepted) {
      // The fit points sit at the given parameters.
      EXPECT_LT(curve.evalPoint(0.3).distanceTo(P(1, 1, 0)), 1e-9);
    } else {
      EXPECT_LT(editRulesGap(curve, original, original.startParam(), original.endParam()),
                0.0 + 1e-15);
    }
  }
}

}  // namespace kvgenurbcurve3deditrulestest
