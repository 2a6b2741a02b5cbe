// The arc-length engine on its own: the dimension arc concentric with the measured arc from a
// quarter turn on and moved along the bisector below it (also far from the origin, where the
// crossings need a wider tolerance), a dimension arc inside the measured arc, the arc symbol
// before or above the text and the text frame that takes it in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>

#include "KvAngularRecomputorEngine.h"
#include "KvGeTolerance.h"

namespace kvarclenenginetest {

namespace {

constexpr double kPi = std::numbers::pi;

KvGePoint3d at(const KvGePoint3d& c, double radius, double angle) {
  return KvGePoint3d(c.x + radius * std::cos(angle), c.y + radius * std::sin(angle), 0.0);
}

// |a x b| / (|a| |b|): zero for parallel directions.
double sineBetween(const KvGeVector3d& a, const KvGeVector3d& b) {
  return std::fabs(a.x * b.y - a.y * b.x) / (a.length() * b.length());
}

std::string where(const KvGePoint3d& p) {
  return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
}

// An engine for the measured arc about c of radius 10 from angle a0 over sweep, with the arc
// point on the bisector at arcRadius.
KvArcLenRecomputorEngine laidOut(const KvGePoint3d& c, double a0, double sweep, double arcRadius) {
  KvArcLenRecomputorEngine e;
  e.centre = c;
  e.extOrigin1 = at(c, 10.0, a0);
  e.extOrigin2 = at(c, 10.0, a0 + sweep);
  e.arcPoint = at(c, arcRadius, a0 + sweep / 2.0);
  e.computeDimensionArc();
  return e;
}

}  // namespace

TEST(KvArcLenEngine, IntersectionToleranceWidensBeyondAMillionOnEitherSide) {
  const struct {
    KvGePoint3d centre;
    double tolerance;
  } cases[] = {
      {{2e6, 0, 0}, 1e-8},  {{0, 2e6, 0}, 1e-8},    {{-2e6, 0, 0}, 1e-8},
      {{0, -2e6, 0}, 1e-8}, {{1e6, 1e6, 0}, 1e-10}, {{5, -7, 0}, 1e-10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(where(c.centre));
    const KvGeTolerance t = kvArcLenIntersectionTolerance(c.centre);
    EXPECT_EQ(t.equalPoint, c.tolerance);
    EXPECT_EQ(t.equalVector, c.tolerance);
  }
}

TEST(KvArcLenEngine, LineMeetsCircleWithinTheTolerance) {
  // A horizontal line at height 10 + miss above the circle of radius 10 about (x, 0).
  const KvGeTolerance wide{1e-8, 1e-8};
  const struct {
    double x, miss;
    KvGeTolerance tol;
    bool meets;
  } cases[] = {
      {0.0, 5e-9, kvgeDefaultTolerance, false},
      {0.0, 5e-9, wide, true},
      {2e6, 5e-9, wide, true},
      {-2e6, 5e-9, wide, true},
      {2e6, 5e-8, wide, false},
      {0.0, 0.0, kvgeDefaultTolerance, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " miss " + std::to_string(c.miss));
    const KvGePoint3d centre(c.x, 0, 0);
    KvGePoint3d out(1, 2, 3);
    const bool meets =
        kvLineCircleNearest(KvGePoint3d(c.x - 50, 10 + c.miss, 0), KvGeVector3d(1, 0, 0), centre,
                            10.0, KvGePoint3d(c.x, 20, 0), c.tol, out);
    EXPECT_EQ(meets, c.meets);
    if (meets) {
      // The touching point: straight above the centre.
      EXPECT_NEAR(out.x - c.x, 0.0, 1e-3);
      EXPECT_NEAR(out.y, 10.0, 1e-7);
      EXPECT_EQ(out.z, 0.0);
    }
  }
  // A line that crosses: the crossing nearer to the given point, on both line and circle.
  for (const double x : {0.0, 3e6, -3e6}) {
    SCOPED_TRACE(x);
    const KvGePoint3d centre(x, 0, 0);
    for (const double side : {1.0, -1.0}) {
      KvGePoint3d out;
      ASSERT_TRUE(kvLineCircleNearest(KvGePoint3d(x, 9, 0), KvGeVector3d(1, 0, 0), centre, 10.0,
                                      KvGePoint3d(x + side * 100, 9, 0),
                                      kvArcLenIntersectionTolerance(centre), out));
      EXPECT_NEAR(out.x - x, side * std::sqrt(19.0), 1e-8);
      EXPECT_NEAR(out.y, 9.0, 1e-8);
    }
  }
  KvGePoint3d out;
  EXPECT_FALSE(kvLineCircleNearest(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 0),
                                   KvGePoint3d(0, 0, 0), 10.0, KvGePoint3d(), kvgeDefaultTolerance,
                                   out));
}

TEST(KvArcLenEngine, QuarterTurnSplitsConcentricFromParallelLayout) {
  // Arc point outside (radius 14) or inside (radius 6) the measured arc of radius 10.
  const struct {
    double sweep, arcRadius;
    bool concentric;
  } cases[] = {
      {kPi / 2.0 + 1e-3, 14.0, true},
      {kPi / 2.0 - 1e-3, 14.0, false},
      {2.0, 14.0, true},
      {kPi, 14.0, true},
      {kPi / 2.0 + 1e-3, 6.0, true},
      {kPi / 2.0 - 1e-3, 6.0, false},
      {kPi / 6.0, 14.0, false},
      {kPi / 6.0, 6.0, false},
      {3.0 * kPi / 2.0, 6.0, true},
  };
  const KvGePoint3d origins[] = {{0, 0, 0}, {2e6, 3e6, 0}, {-2e6, 0, 0}, {0, -4e6, 0}};
  for (const auto& o : origins) {
    for (const auto& c : cases) {
      SCOPED_TRACE(where(o) + " sweep " + std::to_string(c.sweep) + " arc radius " +
                   std::to_string(c.arcRadius));
      const double a0 = 0.3;
      const KvArcLenRecomputorEngine e = laidOut(o, a0, c.sweep, c.arcRadius);
      const KvGeVector3d bisector(std::cos(a0 + c.sweep / 2.0), std::sin(a0 + c.sweep / 2.0), 0);
      const double tol = 1e-7;
      EXPECT_EQ(e.arrowTip1, e.dimLineEnd1);
      EXPECT_EQ(e.arrowTip2, e.dimLineEnd2);
      if (c.concentric) {
        EXPECT_LE(e.arcCentre.distanceTo(o), tol);
        EXPECT_NEAR(e.radius, c.arcRadius, tol);
        EXPECT_LE(e.dimLineEnd1.distanceTo(at(o, c.arcRadius, a0)), tol);
        EXPECT_LE(e.dimLineEnd2.distanceTo(at(o, c.arcRadius, a0 + c.sweep)), tol);
        EXPECT_NEAR(e.totalAngle, c.sweep, 1e-9);
        continue;
      }
      if (c.arcRadius < 10.0) {
        // The measured arc moved along the bisector until it passes through the arc point.
        EXPECT_NEAR(e.radius, 10.0, tol);
        EXPECT_NEAR(e.arcCentre.distanceTo(e.arcPoint), 10.0, tol);
        EXPECT_LE(sineBetween(e.arcCentre - o, bisector), 1e-9);
        EXPECT_LT((e.arcCentre - o).dotProduct(bisector), 0.0);
      } else {
        EXPECT_LE(e.arcCentre.distanceTo(o), tol);
        EXPECT_NEAR(e.radius, c.arcRadius, tol);
      }
      // Both ends on the dimension arc, each straight from its origin along the bisector.
      for (const auto& [end, origin] :
           {std::pair{e.dimLineEnd1, e.extOrigin1}, std::pair{e.dimLineEnd2, e.extOrigin2}}) {
        SCOPED_TRACE(where(end));
        EXPECT_NEAR(end.distanceTo(e.arcCentre), e.radius, tol);
        EXPECT_LE(sineBetween(end - origin, bisector), 1e-8);
      }
      // The swept angle is that of the moved ends; the middle halves it.
      const double swept = std::acos(
          std::clamp((e.dimLineEnd1 - e.arcCentre).dotProduct(e.dimLineEnd2 - e.arcCentre) /
                         (e.radius * e.radius),
                     -1.0, 1.0));
      EXPECT_NEAR(e.totalAngle, swept, 1e-7);
      EXPECT_NEAR(e.arcMiddle.distanceTo(e.dimLineEnd1), e.arcMiddle.distanceTo(e.dimLineEnd2),
                  1e-6);
      EXPECT_NEAR(e.arcMiddle.distanceTo(e.arcCentre), e.radius, tol);
    }
  }
}

TEST(KvArcLenEngine, AnExactQuarterTurnIsConcentric) {
  // Ends on the axes, so that the sweep is a quarter turn to the last bit.
  for (const double arcRadius : {14.0, 6.0}) {
    SCOPED_TRACE(arcRadius);
    KvArcLenRecomputorEngine e;
    e.centre = KvGePoint3d(0, 0, 0);
    e.extOrigin1 = KvGePoint3d(10, 0, 0);
    e.extOrigin2 = KvGePoint3d(0, 10, 0);
    e.arcPoint = KvGePoint3d(arcRadius / std::sqrt(2.0), arcRadius / std::sqrt(2.0), 0);
    e.computeDimensionArc();
    ASSERT_EQ(e.totalAngle, kPi / 2.0);
    EXPECT_EQ(e.arcCentre, e.centre);
    EXPECT_LE(e.dimLineEnd1.distanceTo(KvGePoint3d(arcRadius, 0, 0)), 1e-12);
    EXPECT_LE(e.dimLineEnd2.distanceTo(KvGePoint3d(0, arcRadius, 0)), 1e-12);
  }
}

TEST(KvArcLenEngine, MeasuresTheSweptLengthOfTheMeasuredArc) {
  const struct {
    double sweep, radius;
  } cases[] = {{kPi, 10.0}, {kPi / 3.0, 4.0}, {3.0 * kPi / 2.0, 2.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sweep);
    KvArcLenRecomputorEngine e;
    e.centre = KvGePoint3d(1, 2, 0);
    e.extOrigin1 = at(e.centre, c.radius, 1.0);
    e.extOrigin2 = at(e.centre, c.radius, 1.0 + c.sweep);
    e.arcPoint = at(e.centre, c.radius + 3.0, 1.0 + c.sweep / 2.0);
    EXPECT_NEAR(e.computeMeasurement(), c.sweep * c.radius, 1e-9);
  }
}

TEST(KvArcLenEngine, ArcSymbolSitsBeforeOrAboveTheText) {
  // A text 10 wide and 2.5 high about (4, 3); the frame grows by the gap of 0.5.
  const double h = 2.5, w = 10.0, gap = 0.5;
  const KvGePoint3d middle(4, 3, 0);
  const struct {
    int16_t kind;
    bool built;
    double radius, centreX, centreY;
    double frameMinX, frameMaxY;
  } cases[] = {
      // Before the text: the upper half of a circle of 0.8 h ending left of the text by 0.2 h.
      {0, true, 2.0, 4.0 - 5.0 - 0.5 - 2.0, 3.0 - 1.25 + 0.25, 4.0 - 5.0 - 0.5 - 4.0 - gap,
       3.0 + 1.25 + gap},
      // Above: a flat arc of 1.0875 h over the text; the frame's top is its start point.
      {1, true, 1.0875 * h, 4.0, 3.0 + h / 80.0, 4.0 - 5.0 - gap,
       3.0 + h / 80.0 + 1.0875 * h * std::sin(0.809784) + gap},
      {2, false, 0.0, 0.0, 0.0, 4.0 - 5.0 - gap, 3.0 + 1.25 + gap},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    KvArcLenRecomputorEngine e;
    e.arcSymbolKind = c.kind;
    e.gap = gap;
    e.textMiddle = middle;
    e.textExtents = KvGeExtents3d(KvGePoint3d(middle.x - w / 2, middle.y - h / 2, 0),
                                  KvGePoint3d(middle.x + w / 2, middle.y + h / 2, 0));
    e.buildArcSymbol();
    EXPECT_EQ(e.symbolArcValid, c.built);
    if (c.built) {
      EXPECT_NEAR(e.symbolArc.radius, c.radius, 1e-12);
      EXPECT_NEAR(e.symbolArc.centre.x, c.centreX, 1e-12);
      EXPECT_NEAR(e.symbolArc.centre.y, c.centreY, 1e-12);
      // Kind 0 is the upper half circle; kind 1 is symmetric about the text's vertical axis.
      if (c.kind == 0) {
        EXPECT_NEAR(e.symbolArc.start, 0.0, 1e-12);
        EXPECT_NEAR(e.symbolArc.end, kPi, 1e-12);
      } else {
        EXPECT_NEAR(e.symbolArc.start + e.symbolArc.end, kPi, 1e-5);
        EXPECT_GT(e.symbolArc.centre.y + e.symbolArc.radius * std::sin(e.symbolArc.start),
                  middle.y + h / 2);
      }
    }
    e.computeTextFrame(true);
    EXPECT_NEAR(e.textFrame.minPoint.x, c.frameMinX, 1e-9);
    EXPECT_NEAR(e.textFrame.maxPoint.y, c.frameMaxY, 1e-9);
    EXPECT_NEAR(e.textFrame.maxPoint.x, middle.x + w / 2 + gap, 1e-12);
    EXPECT_NEAR(e.textFrame.minPoint.y, middle.y - h / 2 - gap, 1e-12);
    // Without the symbol the frame is the text's own.
    e.computeTextFrame(false);
    EXPECT_NEAR(e.textFrame.minPoint.x, middle.x - w / 2 - gap, 1e-12);
    EXPECT_NEAR(e.textFrame.maxPoint.y, middle.y + h / 2 + gap, 1e-12);
  }
}

TEST(KvArcLenEngine, InspectionArcSymbolStandsFurtherFromTheText) {
  // The symbol before an inspection text starts from the text less one height, 0.7 h off.
  KvArcLenRecomputorEngine e;
  e.arcSymbolKind = 0;
  e.textMiddle = KvGePoint3d(0, 0, 0);
  e.setInspectionParams(true, false, false);
  e.labelExtents = KvGeExtents3d(KvGePoint3d(-3, -1, 0), KvGePoint3d(3, 1, 0));
  e.buildArcSymbol();
  ASSERT_TRUE(e.symbolArcValid);
  const double h = e.textHeight(false), w = e.textWidth(false);
  ASSERT_NEAR(h, 2.0, 1e-12);
  EXPECT_NEAR(e.symbolArc.radius, 1.6, 1e-12);
  EXPECT_NEAR(e.symbolArc.centre.x, -(w - h) / 2.0 - 1.4 - 1.6, 1e-12);
  EXPECT_NEAR(e.symbolArc.centre.y, -1.0 + 0.2, 1e-12);
}

}  // namespace kvarclenenginetest
