#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "KvError.h"
#include "KvGeAllocator.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurvePiece.h"
#include "KvGeEllipArc3d.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve3d.h"

namespace kvgecurvepiecetest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
constexpr double kPi = std::numbers::pi;

// A clamped cubic over [0, 4] with interior knots 1, 2, 3.
KvGeNurbCurve3d cubic() {
  const double knots[] = {0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4};
  const P points[] = {P(0, 0, 0), P(1, 2, 0), P(2, -1, 1), P(3, 3, 0),
                      P(4, 0, 2), P(5, 1, 0), P(6, 0, 0)};
  const double weights[] = {1, 2, 0.5, 1, 1.5, 1, 1};
  return KvGeNurbCurve3d(3, 11, knots, 7, points, weights);
}

std::string messageOf(const KvError& e) { return std::string(e.fullText().toAnsi()); }

TEST(KvGeCurvePiece, CutPieceKeepsTheCurvesParametersAndEnclosesIt) {
  const KvGeNurbCurve3d curve = cubic();
  KvGeStackAllocator arena;
  const KvGeCurvePiece piece(curve, KvGeRange{0.5, 2.7}, &arena, false);
  ASSERT_FALSE(piece.isExact());
  EXPECT_EQ(piece.nurbs.allocator, &arena);
  const KvGeExtents3d box = piece.boundingBox(curve);
  for (double t = 0.5; t <= 2.7; t += 0.01) {
    KvGeVector3d out[2];
    ASSERT_TRUE(piece.evaluate(curve, t, out, 2, 1e-9));
    const P p = P::kOrigin + out[0];
    EXPECT_LT(p.distanceTo(curve.evalPoint(t)), 1e-12) << t;
    EXPECT_EQ(box.distanceToPoint(p), 0.0);
  }
  EXPECT_LT(piece.endPoint(curve, false).distanceTo(curve.evalPoint(0.5)), 1e-12);
  EXPECT_LT(piece.endPoint(curve, true).distanceTo(curve.evalPoint(2.7)), 1e-12);
}

TEST(KvGeCurvePiece, WholeClampedCurveIsSharedWhenBorrowedAndCopiedOtherwise) {
  const KvGeNurbCurve3d curve = cubic();
  KvGeLightNurbCurve view;
  view.setViewOf(curve);
  const KvGeCurvePiece shared(curve, KvGeRange{0.0, 4.0 + 1e-10}, nullptr, true);
  EXPECT_EQ(shared.nurbs.controlPoints, view.controlPoints);
  EXPECT_EQ(shared.nurbs.allocator, nullptr);
  const KvGeCurvePiece copied(curve, KvGeRange{0.0, 4.0}, nullptr, false);
  EXPECT_NE(copied.nurbs.controlPoints, view.controlPoints);
  ASSERT_EQ(copied.nurbs.numControlPoints, 7);
  for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(copied.nurbs.controlPoints[i], view.controlPoints[i]);
}

TEST(KvGeCurvePiece, IntervalsTheNurbsCannotUsefullyCoverRaiseTheCutFailure) {
  const KvGeNurbCurve3d curve = cubic();
  struct Case {
    KvGeRange range;
    const char* message;
  };
  const Case cases[] = {
      {{1.0, 1.0 + 1e-10}, "Failed to cut NURBS curve on interval [1; 1.0000000001]"},
      {{5.0, 6.0}, "Failed to cut NURBS curve on interval [5; 6]"},
      {{0.123456789012345678, 0.1}, "Failed to cut NURBS curve on interval [0.123456789012346; 0.1]"},
  };
  for (const Case& c : cases) {
    try {
      const KvGeCurvePiece piece(curve, c.range, nullptr, false);
      ADD_FAILURE() << c.message;
    } catch (const KvError& e) {
      EXPECT_NE(messageOf(e).find(c.message), std::string::npos) << messageOf(e);
    }
  }
}

TEST(KvGeCurvePiece, SplitReportsWhichHalvesAreUsable) {
  const KvGeNurbCurve3d curve = cubic();
  const KvGeLine3d line(P(0, 0, 0), V(1, 0, 0));
  KvGeStackAllocator arena;
  const KvGeCurvePiece cut(curve, KvGeRange{1.0, 3.0}, &arena, false);
  const KvGeCurvePiece exact(line, KvGeRange{1.0, 3.0}, &arena, false);
  struct Case {
    double t;
    int32_t bits;
  };
  const Case cases[] = {{1.0 + 1e-12, 2}, {3.0 - 1e-12, 1}, {2.0, 3}, {1.7, 3}, {0.0, 2}, {9.0, 1}};
  for (const KvGeCurvePiece* piece : {&cut, &exact})
    for (const Case& c : cases) {
      KvGeCurvePiece lower, upper;
      EXPECT_EQ(piece->split(c.t, lower, upper, &arena, 1e-9), c.bits) << c.t;
      const double m = std::clamp(c.t, 1.0, 3.0);
      EXPECT_EQ(lower.interval.upperBound, m);
      EXPECT_EQ(upper.interval.lowerBound, m);
      if (piece->isExact() || c.bits != 3) continue;
      // The halves are the curve's own on each side of t.
      for (double s : {1.0, 0.5 * (1.0 + m), m}) {
        KvGeVector3d out[1];
        ASSERT_TRUE(lower.evaluate(curve, s, out, 1, 0.0));
        EXPECT_LT((P::kOrigin + out[0]).distanceTo(curve.evalPoint(s)), 1e-12);
      }
      EXPECT_LT(upper.endPoint(curve, true).distanceTo(curve.evalPoint(3.0)), 1e-12);
    }
  // Outside the interval the split leaves the cut curve whole on one side.
  KvGeCurvePiece lower, upper;
  EXPECT_EQ(cut.split(0.0, lower, upper, &arena, 1e-9), 2);
  EXPECT_EQ(upper.nurbs.numControlPoints, cut.nurbs.numControlPoints);
  EXPECT_EQ(lower.nurbs.knots, nullptr);
}

TEST(KvGeCurvePiece, CutOutLeavesThePartsBeforeAndAfter) {
  const KvGeNurbCurve3d curve = cubic();
  KvGeStackAllocator arena;
  const KvGeCurvePiece piece(curve, KvGeRange{0.0, 4.0}, &arena, false);
  KvGeCurvePiece before, after;
  EXPECT_EQ(piece.cutOut(1.5, 2.5, before, after, &arena, 1e-9), 3);
  EXPECT_LT(before.endPoint(curve, true).distanceTo(curve.evalPoint(1.5)), 1e-12);
  EXPECT_LT(after.endPoint(curve, false).distanceTo(curve.evalPoint(2.5)), 1e-12);
  EXPECT_EQ(piece.cutOut(0.0, 2.5, before, after, &arena, 1e-9), 2);
  EXPECT_EQ(piece.cutOut(1.0, 4.0, before, after, &arena, 1e-9), 1);
}

TEST(KvGeCurvePiece, SnapsOntoAKnotOnlyWithinAThousandthOfTheKnotRange) {
  const KvGeNurbCurve3d curve = cubic();
  const KvGeCurvePiece piece(curve, KvGeRange{0.0, 4.0}, nullptr, false);
  // Knot range 4: a thousandth is 0.004.
  EXPECT_EQ(piece.snapToKnot(2.0 + 0.0005 * 4), 2.0);
  EXPECT_EQ(piece.snapToKnot(2.0 - 0.0005 * 4), 2.0);
  EXPECT_EQ(piece.snapToKnot(2.0 + 0.002 * 4), 2.0 + 0.002 * 4);
  const KvGeLine3d line(P(0, 0, 0), V(1, 0, 0));
  EXPECT_EQ(KvGeCurvePiece(line, KvGeRange{0, 4}, nullptr, false).snapToKnot(2.0001), 2.0001);
}

TEST(KvGeCurvePiece, EvaluationAcceptsTheIntervalWidenedByTheTolerance) {
  const KvGeCircArc3d circle(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 1.0);
  const KvGeCurvePiece piece(circle, KvGeRange{1.0, 2.0}, nullptr, false);
  KvGeVector3d out[3];
  EXPECT_TRUE(piece.evaluate(circle, 1.0 - 1e-6, out, 3, 1e-6));
  EXPECT_NEAR(out[1].x, -std::sin(1.0 - 1e-6), 1e-12);  // the first derivative
  EXPECT_FALSE(piece.evaluate(circle, 1.0 - 1.1e-6, out, 3, 1e-6));
  EXPECT_FALSE(piece.evaluate(circle, 2.0 + 2e-6, out, 1, 1e-6));
  // A cut piece tests the widened interval before its NURBS, which reaches beyond it.
  const KvGeNurbCurve3d curve = cubic();
  const KvGeCurvePiece cut(curve, KvGeRange{1.5, 2.5}, nullptr, false);
  EXPECT_TRUE(cut.evaluate(curve, 1.5 - 1e-6, out, 2, 1e-6));
  EXPECT_FALSE(cut.evaluate(curve, 1.5 - 1.1e-6, out, 2, 1e-6));
  EXPECT_FALSE(cut.evaluate(curve, 2.5 + 2e-6, out, 2, 1e-6));
}

TEST(KvGeCurvePiece, LengthIsExactForArcsAndThreeChordsForEllipses) {
  const KvGeCircArc3d circle(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 2.0);
  EXPECT_NEAR(KvGeCurvePiece(circle, KvGeRange{0, kPi}, nullptr, false).length(circle), 2 * kPi,
              1e-9);
  const KvGeEllipArc3d ellipse(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 3.0, 1.0);
  const double third = kPi / 3;
  double chords = 0.0;
  for (int i = 0; i < 3; ++i)
    chords += ellipse.evalPoint(i * third).distanceTo(ellipse.evalPoint((i + 1) * third));
  EXPECT_NEAR(KvGeCurvePiece(ellipse, KvGeRange{0, kPi}, nullptr, false).length(ellipse), chords,
              1e-12);
  const KvGeNurbCurve3d curve = cubic();
  const KvGeCurvePiece cut(curve, KvGeRange{0.0, 4.0}, nullptr, false);
  double polygon = 0.0;
  for (int32_t i = 1; i < 7; ++i)
    polygon += cut.nurbs.controlPoints[i].distanceTo(cut.nurbs.controlPoints[i - 1]);
  EXPECT_DOUBLE_EQ(cut.length(curve), polygon);
}

TEST(KvGeCurvePiece, ClosestParamFindsPointsOnThePiece) {
  const KvGeNurbCurve3d curve = cubic();
  const KvGeCircArc3d circle(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 1.0);
  const KvGeCurvePiece cut(curve, KvGeRange{0.5, 3.5}, nullptr, false);
  const KvGeCurvePiece exact(circle, KvGeRange{0.0, 3.0}, nullptr, false);
  for (double t : {0.7, 1.9, 3.2}) {
    double param = 2.0;
    EXPECT_TRUE(cut.closestParam(curve, curve.evalPoint(t), KvGeTolerance{1e-9, 1e-7}, param, -1));
    EXPECT_NEAR(param, t, 1e-5);
    double onCircle = 1.0;
    EXPECT_TRUE(exact.closestParam(circle, circle.evalPoint(t * 0.9), {}, onCircle, 0));
    EXPECT_NEAR(onCircle, t * 0.9, 1e-9);
  }
  double off = 1.0;
  EXPECT_FALSE(exact.closestParam(circle, P(0, 0, 1), {}, off, 0));
}

TEST(KvGeCurvePiece, FramedBoxesHoldThePieceInTheFramesCoordinates) {
  // The frame maps its coordinates to the world: turned a quarter about z, then moved.
  const KvGeMatrix3d frame = KvGeMatrix3d::translationMatrix(V(10, -4, 2)) *
                             KvGeMatrix3d::rotationMatrix(kPi / 2, V(0, 0, 1));
  const KvGeMatrix3d toFrame = frame.inverted();
  const KvGeNurbCurve3d curve = cubic();
  const KvGeCircArc3d circle(P(1, 2, 3), V(0, 0, 1), V(1, 0, 0), 2.0);
  const KvGeCurvePiece cut(curve, KvGeRange{0.5, 2.7}, nullptr, false);
  const KvGeCurvePiece exact(circle, KvGeRange{0.3, 2.0}, nullptr, false);
  const struct {
    const KvGeCurvePiece* piece;
    const KvGeCurve3d* curve;
  } cases[] = {{&cut, &curve}, {&exact, &circle}};
  for (const auto& c : cases) {
    const KvGeExtents3d box = c.piece->boundingBox(*c.curve, frame);
    ASSERT_TRUE(box.isValidExtents());
    double nearest = 1e300;
    for (double t = c.piece->lower(); t <= c.piece->upper(); t += 0.01) {
      P p = c.curve->evalPoint(t);
      p.applyMatrix(toFrame);
      EXPECT_LE(box.distanceToPoint(p), 1e-9) << t;
      nearest = std::min(nearest, box.distanceToPoint(p));
    }
    // The box lies about the piece in those coordinates, not away from it.
    EXPECT_LE(box.maxPoint.x - box.minPoint.x, 8.0);
    EXPECT_EQ(nearest, 0.0);
  }
}

TEST(KvGeCurvePiece, CopiesShareTheArraysAndBorrowThem) {
  const KvGeNurbCurve3d curve = cubic();
  KvGeStackAllocator arena;
  const KvGeCurvePiece piece(curve, KvGeRange{0.5, 2.7}, &arena, false);
  KvGeCurvePiece copy;
  copy = piece;
  EXPECT_EQ(copy.nurbs.knots, piece.nurbs.knots);
  EXPECT_EQ(copy.nurbs.controlPoints, piece.nurbs.controlPoints);
  EXPECT_EQ(copy.nurbs.weights, piece.nurbs.weights);
  EXPECT_EQ(copy.nurbs.numKnots, piece.nurbs.numKnots);
  EXPECT_EQ(copy.nurbs.numControlPoints, piece.nurbs.numControlPoints);
  EXPECT_EQ(copy.nurbs.numWeights, piece.nurbs.numWeights);
  EXPECT_EQ(copy.interval.lowerBound, 0.5);
  EXPECT_EQ(copy.interval.upperBound, 2.7);
  // Only the piece that cut the arrays gives them back.
  EXPECT_EQ(copy.nurbs.allocator, nullptr);
  EXPECT_EQ(piece.nurbs.allocator, &arena);
}

TEST(KvGeCurvePiece, AFreshPieceIsEmptyAndExact) {
  const KvGeCurvePiece piece;
  EXPECT_TRUE(piece.isExact());
  EXPECT_EQ(piece.nurbs.numKnots, 0);
  EXPECT_EQ(piece.nurbs.controlPoints, nullptr);
  EXPECT_EQ(piece.nurbs.numControlPoints, 0);
  EXPECT_EQ(piece.nurbs.weights, nullptr);
  EXPECT_EQ(piece.nurbs.numWeights, 0);
  EXPECT_EQ(piece.lower(), 1e100);
  EXPECT_EQ(piece.upper(), -1e100);
  EXPECT_FALSE(piece.isLongerThan(0.0));
}

TEST(KvGeCurvePiece, IsLongerThanOnlyWhenTheIntervalExceedsTheTolerance) {
  const KvGeLine3d line(P(0, 0, 0), V(1, 0, 0));
  const KvGeCurvePiece piece(line, KvGeRange{1.0, 1.5}, nullptr, false);
  EXPECT_TRUE(piece.isLongerThan(0.4));
  EXPECT_FALSE(piece.isLongerThan(0.5));
  EXPECT_FALSE(piece.isLongerThan(0.6));
}

TEST(KvGeCurvePiece, HalvesTakeThePiecesOwnAllocatorWhenNoneIsGiven) {
  const KvGeNurbCurve3d curve = cubic();
  KvGeStackAllocator arena, other;
  const KvGeCurvePiece piece(curve, KvGeRange{0.5, 3.5}, &arena, false);
  KvGeCurvePiece lower, upper;
  ASSERT_EQ(piece.split(2.0, lower, upper, nullptr, 1e-9), 3);
  EXPECT_EQ(lower.nurbs.allocator, &arena);
  EXPECT_EQ(upper.nurbs.allocator, &arena);
  KvGeCurvePiece lower2, upper2;
  ASSERT_EQ(piece.split(2.0, lower2, upper2, &other, 1e-9), 3);
  EXPECT_EQ(lower2.nurbs.allocator, &other);
  EXPECT_EQ(upper2.nurbs.allocator, &other);
}

TEST(KvGeCurvePiece, ExactPiecesEndAtTheCurvesPointsAndCutOutByInterval) {
  const KvGeCircArc3d circle(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 2.0);
  const KvGeCurvePiece exact(circle, KvGeRange{0.5, 2.5}, nullptr, false);
  EXPECT_LT(exact.endPoint(circle, false).distanceTo(circle.evalPoint(0.5)), 1e-12);
  EXPECT_LT(exact.endPoint(circle, true).distanceTo(circle.evalPoint(2.5)), 1e-12);
  struct Case {
    double t1, t2;
    int32_t bits;
  };
  const Case cases[] = {{1.0, 2.0, 3}, {0.0, 2.0, 2}, {1.0, 3.0, 1}, {0.5, 2.5, 0}};
  for (const Case& c : cases) {
    KvGeCurvePiece before, after;
    EXPECT_EQ(exact.cutOut(c.t1, c.t2, before, after, nullptr, 1e-9), c.bits) << c.t1;
    EXPECT_EQ(before.interval.lowerBound, 0.5);
    EXPECT_EQ(before.interval.upperBound, std::clamp(c.t1, 0.5, 2.5));
    EXPECT_EQ(after.interval.lowerBound, std::clamp(c.t2, 0.5, 2.5));
    EXPECT_EQ(after.interval.upperBound, 2.5);
  }
  // A cut piece with nothing left on either side.
  const KvGeNurbCurve3d curve = cubic();
  KvGeStackAllocator arena;
  const KvGeCurvePiece cut(curve, KvGeRange{1.0, 3.0}, &arena, false);
  KvGeCurvePiece before, after;
  EXPECT_EQ(cut.cutOut(0.0, 4.0, before, after, &arena, 1e-9), 0);
}

TEST(KvGeCurvePiece, ACutPiecesPolygonIsItsOwnControlPoints) {
  const KvGeNurbCurve3d curve = cubic();
  KvGeStackAllocator arena;
  const KvGeCurvePiece cut(curve, KvGeRange{0.5, 2.7}, &arena, false);
  const KvGePoint3d* points = nullptr;
  int32_t count = 0;
  ASSERT_TRUE(cut.getPolygon(curve, points, count, arena));
  EXPECT_EQ(points, cut.nurbs.controlPoints);
  EXPECT_EQ(count, cut.nurbs.numControlPoints);
  // An exact piece's polygon is built for it and encloses the arc.
  const KvGeCircArc3d circle(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 1.0);
  const KvGeCurvePiece exact(circle, KvGeRange{0.0, 1.0}, nullptr, false);
  ASSERT_TRUE(exact.getPolygon(circle, points, count, arena));
  ASSERT_GE(count, 2);
  EXPECT_LT(points[0].distanceTo(circle.evalPoint(0.0)), 1e-9);
  EXPECT_LT(points[count - 1].distanceTo(circle.evalPoint(1.0)), 1e-9);
}

TEST(KvGeCurvePiece, SpanBoxesCoverTheSpansInsideTheInterval) {
  const KvGeNurbCurve3d curve = cubic();
  KvArray<KvGeCurveSpanBox> spans;
  kvgeCurveSpanBoxes(curve, KvGeRange{0.5, 3.0}, spans, 1e-9);
  // Spans [0,1], [1,2], [2,3] meet the interval; [3,4] only at its end.
  ASSERT_EQ(spans.length(), 3);
  EXPECT_EQ(spans[0].range.lowerBound, 0.5);
  EXPECT_EQ(spans[2].range.upperBound, 3.0);
  for (const KvGeCurveSpanBox& span : spans)
    for (double t = span.range.lowerBound; t <= span.range.upperBound; t += 0.01)
      EXPECT_EQ(span.box.distanceToPoint(curve.evalPoint(t)), 0.0);
  KvArray<KvGeCurveSpanBox> one;
  const KvGeLine3d line(P(0, 0, 0), V(1, 0, 0));
  kvgeCurveSpanBoxes(line, KvGeRange{0.0, 2.0}, one, 1e-9);
  ASSERT_EQ(one.length(), 1);
  EXPECT_NEAR(one[0].box.maxPoint.x, 2.0, 1e-9);
}

}  // namespace

}  // namespace kvgecurvepiecetest
