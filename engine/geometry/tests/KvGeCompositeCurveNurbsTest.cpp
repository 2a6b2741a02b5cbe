#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "KvError.h"
#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeCompositeCurve2d.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeCompositeCurveNurbs.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGePolyline3d.h"

namespace kvgecompositecurvenurbstest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
constexpr double kPi = 3.141592653589793;

// Two segments and a quarter arc joined end to end: global parameter [0, 2 + pi / 2].
KvGeCompositeCurve3d corner() {
  KvGeCurve3dList pieces;
  pieces.push_back(std::make_shared<KvGeLineSeg3d>(P(0, 0, 0), P(1, 0, 0)));
  pieces.push_back(std::make_shared<KvGeLineSeg3d>(P(1, 0, 0), P(1, 2, 0)));
  pieces.push_back(std::make_shared<KvGeCircArc3d>(P(0, 2, 0), V(0, 0, 1), V(1, 0, 0), 1.0, 0.0,
                                                   kPi / 2));
  return KvGeCompositeCurve3d(pieces);
}

TEST(KvGeCompositeCurveNurbs, PiecesJoinIntoOneCurveOnTheComposite) {
  const KvGeCompositeCurve3d composite = corner();
  KvGeParamInterval own;
  composite.getInterval(own);
  for (bool same : {false, true}) {
    SCOPED_TRACE(same);
    std::unique_ptr<KvGeNurbCurve3d> nurbs(
        kvgeCurveToNurbs(&composite, KvGeTolerance{1e-9, 1e-9}, same));
    ASSERT_TRUE(nurbs);
    EXPECT_LT(nurbs->startPoint().distanceTo(P(0, 0, 0)), 1e-12);
    EXPECT_LT(nurbs->endPoint().distanceTo(P(0, 3, 0)), 1e-12);
    // Every sample lies on one of the pieces.
    for (int i = 0; i <= 2000; ++i) {
      const double t = nurbs->startParam() + (nurbs->endParam() - nurbs->startParam()) * i / 2000;
      const P q = nurbs->evalPoint(t);
      const double onFirst = q.y == 0 ? std::fabs(q.z) : 1;
      const double onSecond = std::hypot(q.x - 1, q.z) + std::max(0.0, std::max(-q.y, q.y - 2));
      const double onArc = std::fabs(std::hypot(q.x, q.y - 2) - 1) + std::max(0.0, 2 - q.y);
      EXPECT_LE(std::min({onFirst, onSecond, onArc}), 1e-9) << t;
      if (same) {
        EXPECT_EQ(nurbs->startParam(), own.lowerBound);
        EXPECT_NEAR(nurbs->endParam(), own.upperBound, 1e-12);
        EXPECT_LE(q.distanceTo(composite.evalPoint(t)), 1e-9) << t;
      }
    }
  }
  // Over exactly one segment: that segment's own form over its local range.
  const KvGeParamInterval second(composite.localToGlobalParam(0.0, 1),
                                 composite.localToGlobalParam(1.0, 1));
  std::unique_ptr<KvGeNurbCurve3d> one(
      kvgeCurveRangeToNurbs(&composite, second, KvGeTolerance(), false));
  ASSERT_TRUE(one);
  EXPECT_EQ(one->degree(), 1);
  EXPECT_EQ(one->numControlPoints(), 2);
  EXPECT_LT(one->startPoint().distanceTo(P(1, 0, 0)), 1e-14);
  EXPECT_LT(one->endPoint().distanceTo(P(1, 2, 0)), 1e-14);
  // A request the composite's interval does not match exactly is refused.
  const KvGeParamInterval beyond(0.5, 9.0);
  try {
    delete kvgeCurveRangeToNurbs(&composite, beyond, KvGeTolerance(), false);
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotImplementedYet);
  }
}

TEST(KvGeCompositeCurveNurbs, APieceWithoutANurbsFormLeavesNoCurve) {
  // A polyline of one vertex has no NURBS form: the chain gives none, deleting what it built
  // before it, and raises nothing.
  const KvGeLineSeg3d first(P(0, 0, 0), P(1, 0, 0));
  const KvGePolyline3d point(KvArray<P>{P(1, 0, 0)});
  const KvGeLineSeg3d last(P(1, 0, 0), P(1, 1, 0));
  const KvGeCurve3d* chain[] = {&first, &point, &last};
  KvGeNurbCurve3d* out = reinterpret_cast<KvGeNurbCurve3d*>(&chain);
  bool closedMet = true;
  EXPECT_FALSE(kvgeCurveChainToNurbs(chain, 3, out, KvGeTolerance(), &closedMet));
  EXPECT_EQ(out, nullptr);
  EXPECT_FALSE(closedMet);
}

TEST(KvGeCompositeCurveNurbs, ChainsJoinOpenCurvesAndStopAtClosedOnes) {
  const KvGeLineSeg3d a(P(0, 0, 0), P(1, 0, 0));
  const KvGeCircArc3d b(P(1, 1, 0), V(0, 0, 1), V(0, -1, 0), 1.0, 0.0, kPi / 2);
  const KvGeLineSeg3d c(P(2, 1, 0), P(2, 5, 0));
  const KvGeCurve3d* open[] = {&a, &b, &c};
  KvGeNurbCurve3d* out = nullptr;
  bool closedMet = true;
  ASSERT_TRUE(kvgeCurveChainToNurbs(open, 3, out, KvGeTolerance(), &closedMet));
  std::unique_ptr<KvGeNurbCurve3d> joined(out);
  ASSERT_TRUE(joined);
  EXPECT_FALSE(closedMet);
  EXPECT_LT(joined->startPoint().distanceTo(P(0, 0, 0)), 1e-12);
  EXPECT_LT(joined->endPoint().distanceTo(P(2, 5, 0)), 1e-12);
  KvGeParamInterval interval;
  joined->getInterval(interval);
  EXPECT_EQ(interval.lowerBound, joined->knotAt(joined->degree()));
  EXPECT_EQ(interval.upperBound, joined->knotAt(joined->numControlPoints()));
  // A full circle in the chain stops it.
  const KvGeCircArc3d circle(P(3, 5, 0), V(0, 0, 1), 1.0);
  const KvGeCurve3d* withClosed[] = {&c, &circle};
  EXPECT_FALSE(kvgeCurveChainToNurbs(withClosed, 2, out, KvGeTolerance(), &closedMet));
  EXPECT_TRUE(closedMet);
  EXPECT_EQ(out, nullptr);
  EXPECT_TRUE(kvgeCurveChainToNurbs(open, 0, out, KvGeTolerance(), &closedMet));
  EXPECT_EQ(out, nullptr);
}

// A request open on a side is refused even though the clip would take the composite's own
// bound there; a range of the source's parameters shorter than 1e-12 whose ends coincide adds
// no piece, so nothing is built from it.
TEST(KvGeCompositeCurveNurbs, OpenRequestsAreRefusedAndAVanishingFirstPieceIsSkipped) {
  const KvGeCompositeCurve3d composite = corner();
  for (const KvGeParamInterval& request :
       {KvGeParamInterval(true, 0.5), KvGeParamInterval(false, 2.0), KvGeParamInterval()}) {
    for (bool same : {false, true}) {
      try {
        delete kvgeCurveRangeToNurbs(&composite, request, KvGeTolerance(), same);
        ADD_FAILURE() << "no error " << request.boundedBelow << request.boundedAbove;
      } catch (const KvError& e) {
        EXPECT_EQ(e.resultCode(), eNotImplementedYet);
      }
    }
  }
  const KvGeParamInterval vanishing(0.5, 0.5 + 5e-13, 1e-12);
  EXPECT_EQ(kvgeCurveRangeToNurbs(&composite, vanishing, KvGeTolerance{1e-9, 1e-9}, true), nullptr);
}

// Whether a chain stops at a closed piece is judged at the library's tolerance, not the
// caller's: a unit segment is no closed curve even when the caller joins within 10.
TEST(KvGeCompositeCurveNurbs, ChainsJudgeClosedPiecesAtTheDefaultTolerance) {
  const KvGeLineSeg3d a(P(0, 0, 0), P(1, 0, 0));
  const KvGeLineSeg3d b(P(1, 0, 0), P(1, 3, 0));
  const KvGeCurve3d* chain[] = {&a, &b};
  KvGeNurbCurve3d* out = nullptr;
  bool closedMet = true;
  EXPECT_TRUE(kvgeCurveChainToNurbs(chain, 2, out, KvGeTolerance{10, 10}, &closedMet));
  std::unique_ptr<KvGeNurbCurve3d> joined(out);
  EXPECT_FALSE(closedMet);
  ASSERT_TRUE(joined);
  EXPECT_LT(joined->endPoint().distanceTo(P(1, 3, 0)), 1e-14);
}

TEST(KvGeCompositeCurveNurbs, PlanarCurvesByLength) {
  // A degree-1 NURBS through (0,0), (3,4), (3,5): knots by the lengths, {0, 0, 5, 6, 6}.
  const KvArray<KvGePoint2d> points{KvGePoint2d(0, 0), KvGePoint2d(3, 4), KvGePoint2d(3, 5)};
  const KvGeNurbCurve2d polyline(1, KvGeKnotSequence(KvArray<double>{0, 0, 1, 7, 7}, 1e-9), points);
  std::unique_ptr<KvGeNurbCurve2d> byLength(kvgeCurve2dToNurbsByLength(&polyline, KvGeTolerance()));
  ASSERT_TRUE(byLength);
  const double expected[5] = {0, 0, 5, 6, 6};
  ASSERT_EQ(byLength->numKnots(), 5);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(byLength->knotAt(k), expected[k]);
  // A planar composite by length starts at 0 and ends at its length.
  KvGeCurve2dList pieces;
  pieces.push_back(std::make_shared<KvGeLineSeg2d>(KvGePoint2d(0, 0), KvGePoint2d(3, 4)));
  pieces.push_back(std::make_shared<KvGeLineSeg2d>(KvGePoint2d(3, 4), KvGePoint2d(3, 6)));
  const KvGeCompositeCurve2d composite(pieces);
  std::unique_ptr<KvGeNurbCurve2d> same(kvgeCurve2dToNurbs(&composite, KvGeTolerance(), true));
  ASSERT_TRUE(same);
  EXPECT_EQ(same->startParam(), 0.0);
  EXPECT_NEAR(same->endParam(), 7.0, 1e-12);
  EXPECT_LT(same->evalPoint(5.0).distanceTo(KvGePoint2d(3, 4)), 1e-12);
  std::unique_ptr<KvGeNurbCurve2d> joined(kvgeCurve2dToNurbs(&composite, KvGeTolerance(), false));
  ASSERT_TRUE(joined);
  EXPECT_LT(joined->evalPoint(joined->endParam()).distanceTo(KvGePoint2d(3, 6)), 1e-12);
  EXPECT_EQ(kvgeCurve2dToNurbsByLength(nullptr, KvGeTolerance()), nullptr);
}

// Over part of a planar composite, the first and last segments are cut at the range and the
// middle ones taken whole, joined in order.
TEST(KvGeCompositeCurveNurbs, PlanarCompositesAreCutAtTheirFirstAndLastSegments) {
  KvGeCurve2dList pieces;
  pieces.push_back(std::make_shared<KvGeLineSeg2d>(KvGePoint2d(0, 0), KvGePoint2d(4, 0)));
  pieces.push_back(std::make_shared<KvGeLineSeg2d>(KvGePoint2d(4, 0), KvGePoint2d(4, 3)));
  pieces.push_back(std::make_shared<KvGeLineSeg2d>(KvGePoint2d(4, 3), KvGePoint2d(0, 3)));
  const KvGeCompositeCurve2d composite(pieces);
  const double lo = composite.localToGlobalParam(0.25, 0), hi = composite.localToGlobalParam(0.5, 2);
  std::unique_ptr<KvGeNurbCurve2d> part(
      kvgeCurve2dRangeToNurbs(&composite, KvGeParamInterval(lo, hi), KvGeTolerance(), false));
  ASSERT_TRUE(part);
  EXPECT_EQ(part->degree(), 1);
  EXPECT_EQ(part->numControlPoints(), 4);
  KvGePoint2d q;
  const KvGePoint2d expected[4] = {KvGePoint2d(1, 0), KvGePoint2d(4, 0), KvGePoint2d(4, 3),
                                   KvGePoint2d(2, 3)};
  for (int32_t i = 0; i < 4; ++i) {
    part->controlPointAt(i, q);
    EXPECT_LT(q.distanceTo(expected[i]), 1e-14) << i;
  }
}

// A curve with neither a straight nor a composite form is sampled as the one piece of a
// composite: its parameters shifted to start at 0, the same points at the shifted parameters.
TEST(KvGeCompositeCurveNurbs, OtherPlanarCurvesByLengthStartAtZero) {
  const KvGeCircArc2d arc(KvGePoint2d(1, -2), 3.0, 0.5, 2.0);
  const KvGeTolerance tol{1e-9, 1e-9};
  std::unique_ptr<KvGeNurbCurve2d> byLength(kvgeCurve2dToNurbsByLength(&arc, tol));
  ASSERT_TRUE(byLength);
  EXPECT_EQ(byLength->startParam(), 0.0);
  EXPECT_NEAR(byLength->endParam(), 1.5, 1e-12);
  EXPECT_FALSE(byLength->isRational());
  for (int i = 0; i <= 100; ++i) {
    const double t = 1.5 * i / 100;
    EXPECT_LE(byLength->evalPoint(t).distanceTo(arc.evalPoint(t + 0.5)), 1.5e-9) << t;
  }
}

}  // namespace

}  // namespace kvgecompositecurvenurbstest
