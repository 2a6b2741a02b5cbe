// What becomes of a curve's fit data when its definition is reweighted, reversed or moved, and
// how its interval may be narrowed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <numbers>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbTestSupport.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

namespace kvgenurbcurve3dfitdatatest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;

KvArray<P> fitDataPoints(std::initializer_list<P> list) {
  KvArray<P> a;
  for (const P& p : list)
    a.append(p);
  return a;
}

// Three cubic Bezier pieces over [0, 3] meeting at angles at 1 and 2.5.
KvGeNurbCurve3d fitDataKinkedCubic() {
  return KvGeNurbCurve3d(
      3, kvgenurbtest::knots({0, 0, 0, 0, 1, 1, 1, 2.5, 2.5, 2.5, 3, 3, 3, 3}),
      fitDataPoints({P(0, 0, 0), P(1, 2, 0), P(2, 2, 1), P(3, 0, 0), P(4, -1, 2), P(5, 3, 0),
                     P(6, 3, 1), P(7, 2, 0), P(8, 4, 0), P(9, 0, 0)}),
      false);
}

}  // namespace

// Fit curves are non-rational cubics, so fit data derived from a reweighted curve would describe
// another curve: a weight edit drops the fit data for good, while the other definition edits
// leave it derivable.
TEST(KvGeNurbCurve3dFitData, AWeightEditDropsTheFitDataForGood) {
  struct Case {
    const char* name;
    std::function<void(KvGeNurbCurve3d&)> edit;
    bool derivable;
  };
  const Case cases[] = {
      {"setWeightAt", [](KvGeNurbCurve3d& c) { c.setWeightAt(1, 2.0); }, false},
      {"setControlPointAt", [](KvGeNurbCurve3d& c) { c.setControlPointAt(1, P(0, 5, 0)); }, true},
      {"setKnotAt", [](KvGeNurbCurve3d& c) { c.setKnotAt(4, c.knotAt(4) + 0.1); }, true},
  };
  const KvArray<P> fit = fitDataPoints({P(0, 0, 0), P(1, 2, 0), P(3, 1, 1), P(4, 4, 0)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeNurbCurve3d curve;
    curve.setFitData(fit, V(), V(), KvGeTolerance{1e-10, 1e-10});
    ASSERT_EQ(curve.numControlPoints(), 6);
    c.edit(curve);
    EXPECT_FALSE(curve.hasFitData());
    EXPECT_EQ(curve.numFitPoints() > 0, c.derivable);
    if (!c.derivable) {
      // The definition itself is what the edit made of it.
      EXPECT_TRUE(curve.isRational());
      EXPECT_EQ(curve.weightAt(1), 2.0);
      EXPECT_EQ(curve.weightAt(0), 1.0);
    }
  }
}

// The stored-curve setter, the weight setter and the fit-data update under the names the
// database's restore code calls.
TEST(KvGeNurbCurve3dFitData, StoredCurveFormsKeepWhatTheyAreGiven) {
  const KvGeKnotSequence uniform = kvgenurbtest::knots({0, 0, 0, 0, 1, 1, 1, 1});
  const KvArray<P> net = fitDataPoints({P(0, 0, 0), P(1, 2, 0), P(3, 2, 1), P(4, 0, 0)});
  const KvArray<P> fit = fitDataPoints({P(0, 0, 0), P(2, 1.5, 0.5), P(4, 0, 0)});
  KvGeNurbCurve3d curve;
  curve.setWithFitData(3, uniform, net, KvArray<double>(), false, fit, V(1, 0, 0), V(0, -1, 0),
                       true, false, KvGeTolerance{1e-6, 1e-6});
  // Nothing recomputed: both forms stay as given, side by side.
  ASSERT_EQ(curve.numControlPoints(), 4);
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(curve.controlPointAt(i), net[i]);
    P p;
    EXPECT_EQ(&curve.controlPointAt(i, p), &p);
    EXPECT_EQ(p, net[i]);
  }
  ASSERT_EQ(curve.numKnots(), 8);
  ASSERT_TRUE(curve.hasFitData());
  ASSERT_EQ(curve.numFitPoints(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    P p;
    ASSERT_TRUE(curve.getFitPointAt(i, p));
    EXPECT_EQ(p, fit[i]);
  }
  V start, end;
  bool startDefined = false, endDefined = true;
  curve.getFitTangents(start, end, startDefined, endDefined);
  EXPECT_TRUE(start.equalsComponentwise(V(1, 0, 0), 0.0));
  EXPECT_TRUE(startDefined);
  EXPECT_FALSE(endDefined);
  KvGeTolerance fitTol;
  ASSERT_TRUE(curve.queryFitTolerance(fitTol));
  EXPECT_EQ(fitTol.equalPoint, 1e-6);

  // The weight setter: only an index of a control point.
  const struct {
    int32_t index;
    bool raises;
  } weights[] = {{-1, true}, {0, false}, {3, false}, {4, true}};
  for (const auto& w : weights) {
    SCOPED_TRACE(w.index);
    KvGeNurbCurve3d edited(curve);
    KvResult code = eOk;
    try {
      edited.assignWeightAt(w.index, 0.5);
    } catch (const KvError& e) {
      code = e.resultCode();
    }
    EXPECT_EQ(code, w.raises ? eInvalidIndex : eOk);
    if (!w.raises) {
      EXPECT_TRUE(edited.isRational());
      EXPECT_EQ(edited.weightAt(w.index), 0.5);
    }
  }

  // The fit-data update brings back what a definition edit dropped, and nothing after a weight
  // edit dropped it for good.
  KvGeNurbCurve3d moved;
  moved.setFitData(fit, V(), V(), KvGeTolerance{1e-10, 1e-10});
  moved.setControlPointAt(1, P(0, 5, 0));
  ASSERT_FALSE(moved.hasFitData());
  moved.syncFitData();
  EXPECT_TRUE(moved.hasFitData());
  KvGeNurbCurve3d weighted;
  weighted.setFitData(fit, V(), V(), KvGeTolerance{1e-10, 1e-10});
  weighted.assignWeightAt(1, 2.0);
  weighted.syncFitData();
  EXPECT_FALSE(weighted.hasFitData());
}

// Under the curve's own knots the fit data of a kinked cubic is kept piece by piece; dropping
// the definition rebuilds it from those pieces. They must follow every change of the curve.
TEST(KvGeNurbCurve3dFitData, ThePiecesBetweenTheKinksFollowTheCurve) {
  const KvGeNurbCurve3d original = fitDataKinkedCubic();
  const KvGeMatrix3d turn = KvGeMatrix3d::rotationMatrix(std::numbers::pi / 3, V(0, 0, 1)) *
                            KvGeMatrix3d::translationMatrix(V(5, -2, 1));
  struct Case {
    const char* name;
    std::function<void(KvGeNurbCurve3d&)> edit;
    // Where the edited original curve is at t.
    std::function<P(double)> expected;
    // The pieces are dropped by a reversal, so the kinks are rounded off but the curve still
    // runs from the old end to the old start.
    double allowed;
  };
  const Case cases[] = {
      {"rotation and translation", [&](KvGeNurbCurve3d& c) { c.transformBy(turn); },
       [&](double t) {
         P q = original.evalPoint(t);
         q.applyMatrix(turn);
         return q;
       },
       1e-9},
      {"reversal", [](KvGeNurbCurve3d& c) { c.reverseParam(); },
       [&](double t) { return original.evalPoint(3.0 - t); }, -1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeNurbCurve3d curve(original);
    ASSERT_TRUE(curve.buildFitData(KvGe::kCustomParameterization));
    c.edit(curve);
    ASSERT_TRUE(curve.hasFitData());
    // The definition goes; the next query rebuilds it from the fit data.
    ASSERT_TRUE(curve.setFitTolerance(KvGeTolerance{1e-10, 1e-10}));
    ASSERT_GT(curve.numControlPoints(), 0);
    const double a = curve.startParam(), b = curve.endParam();
    EXPECT_LT(curve.startPoint().distanceTo(c.expected(0.0)), 1e-9);
    EXPECT_LT(curve.endPoint().distanceTo(c.expected(3.0)), 1e-9);
    if (c.allowed < 0) continue;
    double worst = 0.0;
    for (int i = 0; i <= 600; ++i) {
      const double s = double(i) / 600;
      worst = std::max(worst, curve.evalPoint(a + s * (b - a)).distanceTo(c.expected(3.0 * s)));
    }
    EXPECT_LT(worst, c.allowed);
  }
}

// An interval is taken whole when bounded on both sides and inside the knot domain; beyond the
// domain only a curve whose ends coincide, which evaluation wraps, accepts one.
TEST(KvGeNurbCurve3dFitData, TheIntervalNarrowsWithinTheKnotDomain) {
  const KvGeNurbCurve3d open = fitDataKinkedCubic();
  // A closed quadratic: its first and last control points coincide.
  const KvGeNurbCurve3d closed(
      2, kvgenurbtest::knots({0, 0, 0, 1, 2, 3, 3, 3}),
      fitDataPoints({P(0, 0, 0), P(2, 0, 0), P(2, 2, 0), P(0, 2, 1), P(0, 0, 0)}), false);
  struct Case {
    const char* name;
    bool closedCurve;
    KvGeParamInterval interval;
    bool accepted;
  };
  const Case cases[] = {
      {"inside", false, KvGeParamInterval(0.5, 2.0), true},
      {"the whole domain", false, KvGeParamInterval(0.0, 3.0), true},
      {"within the knot tolerance", false, KvGeParamInterval(-1e-10, 3.0 + 1e-10), true},
      {"below the domain", false, KvGeParamInterval(-1.0, 2.0), false},
      {"above the domain", false, KvGeParamInterval(1.0, 3.5), false},
      {"open above", false, KvGeParamInterval(true, 0.5), false},
      {"backwards", false, KvGeParamInterval(2.0, 0.5), false},
      {"not finite", false, KvGeParamInterval(0.5, std::nan("")), false},
      {"across the seam of a closed curve", true, KvGeParamInterval(-1.0, 2.0), true},
      {"closed, backwards", true, KvGeParamInterval(2.0, -1.0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeNurbCurve3d curve(c.closedCurve ? closed : open);
    const KvGeNurbCurve3d& reference = c.closedCurve ? closed : open;
    ASSERT_EQ(curve.setInterval(c.interval), c.accepted);
    const double lower = c.accepted ? c.interval.lowerBound : 0.0;
    const double upper = c.accepted ? c.interval.upperBound : 3.0;
    EXPECT_EQ(curve.startParam(), lower);
    EXPECT_EQ(curve.endParam(), upper);
    // The ends are the points of the curve at the new bounds, wrapped by the period when closed.
    const double period = 3.0;
    const auto at = [&](double t) {
      if (c.closedCurve) t -= period * std::floor(t / period);
      return reference.evalPoint(t);
    };
    EXPECT_LT(curve.startPoint().distanceTo(at(lower)), 1e-9);
    EXPECT_LT(curve.endPoint().distanceTo(at(upper)), 1e-9);
    // Without an argument the interval is the knot domain again.
    curve.setInterval();
    EXPECT_EQ(curve.startParam(), 0.0);
    EXPECT_EQ(curve.endParam(), 3.0);
  }
  // The planar curve carries the same rule.
  KvArray<KvGePoint2d> flat;
  for (const KvGePoint2d& q :
       {KvGePoint2d(0, 0), KvGePoint2d(1, 2), KvGePoint2d(3, 1), KvGePoint2d(4, 0)})
    flat.append(q);
  KvGeNurbCurve2d planar(3, kvgenurbtest::knots({0, 0, 0, 0, 2, 2, 2, 2}), flat);
  EXPECT_TRUE(planar.setInterval(KvGeParamInterval(0.5, 1.5)));
  KvGeParamInterval got;
  planar.getInterval(got);
  EXPECT_EQ(got.lowerBound, 0.5);
  EXPECT_EQ(got.upperBound, 1.5);
  EXPECT_FALSE(planar.setInterval(KvGeParamInterval(-0.5, 1.5)));
}

}  // namespace kvgenurbcurve3dfitdatatest
