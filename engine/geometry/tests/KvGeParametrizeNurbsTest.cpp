#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "KvError.h"
#include "KvGeCurveTestSupport.h"
#include "KvGeLightNurbCurve.h"
#include "KvGeParametrizeNurbs.h"

namespace kvgeparametrizenurbstest {

namespace {

using kvgecurvetest::codeBehindMessage;
using kvgecurvetest::messageOf;
using P = KvGePoint3d;

P pointAt(const KvGeLightNurbCurve& c, double u) {
  P p;
  c.evaluate(u, &p, 1, 0.0);
  return p;
}

// A cubic over [0, 8] whose polygon doubles back on itself: a loop and a long return, so that
// the control point nearest to a point of the curve often belongs to another stretch of it.
struct Wiggly {
  std::vector<double> knots{0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 8, 8, 8};
  std::vector<P> points{P(0, 0, 0),  P(4, 3, 0),  P(8, 0, 0),   P(4, -3, 0),
                        P(0, 0, 0.5), P(4, 3, 1), P(8, 0, 1),   P(4, -2, 1.5),
                        P(1, 1, 0),  P(6, 1, 0.2), P(2, -1, 0.3)};
  KvGeLightNurbCurve curve;
  Wiggly() { curve.setView(knots.data(), 15, points.data(), 11, nullptr, 0); }
};

TEST(KvGeParametrizeNurbsCurve, FindsEveryPointOfTheCurve) {
  const Wiggly w;
  std::mt19937_64 random(42143);
  std::uniform_real_distribution<double> param(0.0, 8.0);
  int32_t subdivided = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const double u = param(random);
    const P target = pointAt(w.curve, u);
    KvGeParametrizeNurbsCurve solver;
    solver.set(w.curve, target, 1e-9, 0.0, 8.0, false);
    // Half the runs start from a guess outside the interval, which is ignored.
    solver.setStartParam(trial % 2 ? 9.5 : 1e100);
    ASSERT_TRUE(solver.solve()) << u;
    EXPECT_LE(solver.bestDistance, 1e-9);
    EXPECT_LE(pointAt(w.curve, solver.bestParam).distanceTo(target), 1e-9);
    EXPECT_GE(solver.bestParam, 0.0);
    EXPECT_LE(solver.bestParam, 8.0);
    if (solver.numVisits > 0) ++subdivided;
  }
  // The loop makes the first two stages miss some points, which the subdivision finds.
  EXPECT_GT(subdivided, 0);
}

TEST(KvGeParametrizeNurbsCurve, ErrorsAndLimits) {
  const Wiggly w;
  KvGeParametrizeNurbsCurve far;
  far.set(w.curve, P(40, 40, 40), 1e-6, 0.0, 8.0, false);
  EXPECT_FALSE(far.solve());
  EXPECT_LE(far.numVisits, 10001);
  EXPECT_LT(far.bestDistance, 1e100);
  // A second solve raises, even after a first that found nothing.
  EXPECT_EQ(messageOf([&] { far.solve(); }), "solve can't be called twice");
  EXPECT_EQ(codeBehindMessage([&] { far.solve(); }), eGeneralModelingFailure);
  // A tolerance that is not positive raises before anything is evaluated: the empty curve
  // would raise otherwise.
  for (double tol : {0.0, -1.0, std::nan("")}) {
    KvGeParametrizeNurbsCurve solver;
    solver.set(KvGeLightNurbCurve(), P(1, 2, 3), tol, 0.0, 1.0, false);
    EXPECT_EQ(messageOf([&] { solver.solve(); }),
              "KvGeParametrizeNurbsCurve needs positive tolerance");
    EXPECT_EQ(codeBehindMessage([&] { solver.solve(); }), eInvalidInput);
  }
}

TEST(KvGeParametrizeNurbsCurve, HalvesOnOneSideOfThePointAreDropped) {
  // The point lies in the box of the cap's polygon but beyond the polygon along the direction
  // from the Newton foot: after the first split neither half can reach it.
  const double knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
  const P points[] = {P(0, 0, 0), P(1, 1, 0), P(2, 1, 0), P(3, 0, 0)};
  KvGeLightNurbCurve cap;
  cap.setView(knots, 8, points, 4, nullptr, 0);
  KvGeParametrizeNurbsCurve solver;
  solver.set(cap, P(0.2, 0.9, 0), 1e-6, 0.0, 1.0, false);
  EXPECT_FALSE(solver.solve());
  EXPECT_EQ(solver.numVisits, 1);
  EXPECT_EQ(solver.numSplits, 1);
}

}  // namespace

}  // namespace kvgeparametrizenurbstest
