// What becomes of a curve's fit data when its definition is reweighted, reversed or moved.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <numbers>

#include "KvArray.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbTestSupport.h"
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

}  // namespace kvgenurbcurve3dfitdatatest
