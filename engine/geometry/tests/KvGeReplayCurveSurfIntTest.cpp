#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvGeCurve2d.h"
#include "KvGeCylinder.h"
#include "KvGeLine2d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGePolyline2d.h"
#include "KvGePolyline3d.h"
#include "KvGeRay2d.h"
#include "KvGeReplaySurfaceInt.h"
#include "KvGeVector3d.h"

namespace {

using RcsP = KvGePoint3d;
using RcsUv = KvGePoint2d;

std::string rcsText(const KvReplay::Verdict& v) { return std::string(v.message.toAnsi()); }

// A vertical line through (1, 2) meets the plane z = 0 at its parameter 1, at (u, v) = (1, 2).
struct RcsCrossing {
  KvGeLine3d line{RcsP(1, 2, -1), KvGeVector3d(0, 0, 1)};
  KvGePlane plane;
};

TEST(KvGeReplayCurveSurfInt, RunFindsTheCrossingAndItValidates) {
  RcsCrossing g;
  std::unique_ptr<KvGeReplayCurveSurfInt> op(
      KvGeReplayCurveSurfInt::create(&g.line, &g.plane, KvGeTolerance{1e-10, 1e-10}));
  op->run();
  EXPECT_TRUE(op->ranWhole);
  ASSERT_EQ(op->points.size(), 1u);
  ASSERT_EQ(op->curveParams.size(), 1u);
  ASSERT_EQ(op->surfaceParams.size(), 1u);
  EXPECT_LT(op->points[0].distanceTo(RcsP(1, 2, 0)), 1e-9);
  EXPECT_NEAR(op->curveParams[0], 1.0, 1e-9);
  EXPECT_LT(g.plane.evalPoint(op->surfaceParams[0]).distanceTo(RcsP(1, 2, 0)), 1e-9);
  EXPECT_TRUE(op->overlapCurve2d.empty());
  const KvReplay::Verdict v = op->validate();
  EXPECT_TRUE(v.ok) << rcsText(v);
}

TEST(KvGeReplayCurveSurfInt, NothingMetValidatesAndRunWithoutInputsStops) {
  const KvGeLine3d above(RcsP(0, 0, 1), KvGeVector3d(1, 0, 0));
  const KvGePlane plane;
  std::unique_ptr<KvGeReplayCurveSurfInt> op(
      KvGeReplayCurveSurfInt::create(&above, &plane, KvGeTolerance{1e-10, 1e-10}));
  op->run();
  EXPECT_TRUE(op->ranWhole);
  EXPECT_TRUE(op->points.empty());
  EXPECT_TRUE(op->overlapCurveInterval.empty());
  EXPECT_TRUE(op->validate().ok);

  std::unique_ptr<KvGeReplayCurveSurfInt> empty(
      KvGeReplayCurveSurfInt::create(&above, nullptr, KvGeTolerance{1e-10, 1e-10}));
  empty->run();
  EXPECT_FALSE(empty->ranWhole);
  EXPECT_EQ(rcsText(empty->validate()), "NULL input geometry");
}

// Points come first in the entity's numbering: the overlap of a curve that also crosses is only
// reachable after them.
TEST(KvGeReplayCurveSurfInt, RunTakesTheOverlapsAfterThePoints) {
  const RcsP vertices[] = {RcsP(0, 0, -1), RcsP(1, 0, 1), RcsP(2, 0, 0),
                           RcsP(3, 0, 0),  RcsP(4, 0, 1), RcsP(5, 0, -1)};
  const KvGePolyline3d zigzag(6, vertices);
  const KvGePlane plane;
  std::unique_ptr<KvGeReplayCurveSurfInt> op(
      KvGeReplayCurveSurfInt::create(&zigzag, &plane, KvGeTolerance{1e-10, 1e-10}));
  op->run();
  EXPECT_TRUE(op->ranWhole);
  ASSERT_EQ(op->overlapCurveInterval.size(), 1u);
  ASSERT_EQ(op->overlapCurve2d.size(), 1u);
  EXPECT_GE(op->points.size(), 2u);
  EXPECT_TRUE(op->overlapCurve2d[0]->owns());
  const KvGeParamInterval& r = op->overlapCurveInterval[0];
  ASSERT_TRUE(r.boundedBelow && r.boundedAbove);
  const RcsP a = zigzag.evalPoint(r.lowerBound);
  const RcsP b = zigzag.evalPoint(r.upperBound);
  EXPECT_LT(std::fmin(a.distanceTo(RcsP(2, 0, 0)), b.distanceTo(RcsP(2, 0, 0))), 1e-9);
  EXPECT_LT(std::fmin(a.distanceTo(RcsP(3, 0, 0)), b.distanceTo(RcsP(3, 0, 0))), 1e-9);
  const KvReplay::Verdict v = op->validate();
  EXPECT_TRUE(v.ok) << rcsText(v);
}

struct RcsPointCase {
  const char* what;
  std::function<void(KvGeReplayCurveSurfInt&)> spoil;
  const char* message;
};

TEST(KvGeReplayCurveSurfInt, PointVerdicts) {
  // A segment below the plane, whose line reaches (1, 2, 0) only past its end: the parameter
  // there comes from the segment's points at 0 and 1, its parameter being linear.
  const KvGeLineSeg3d below(RcsP(1, 2, -1), RcsP(1, 2, -0.5));
  const double z0 = below.evalPoint(0.0).z, z1 = below.evalPoint(1.0).z;
  const double beyondEnd = (0.0 - z0) / (z1 - z0);
  ASSERT_LT(below.evalPoint(beyondEnd).distanceTo(RcsP(1, 2, 0)), 1e-12);
  // A cylinder of radius 1 about the vertical through (0, 2, 0), its side at x = 1 reached at
  // angle 0; its height [-1, -0.5] stops below the point, whose height parameter (the first,
  // linear too) is found the same way.
  const KvGeCylinder lowDrum(1.0, RcsP(0, 2, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                             KvGeParamInterval(-1.0, -0.5), -3.0, 3.0);
  const double h0 = lowDrum.evalPoint(RcsUv(0, 0)).z, h1 = lowDrum.evalPoint(RcsUv(1, 0)).z;
  const RcsUv aboveDrum((0.0 - h0) / (h1 - h0), 0.0);
  ASSERT_LT(lowDrum.evalPoint(aboveDrum).distanceTo(RcsP(1, 2, 0)), 1e-12);
  const RcsPointCase cases[] = {
      {"past the segment's end",
       [&](KvGeReplayCurveSurfInt& op) {
         op.curve.setCurve3d(&below, false);
         op.curveParams[0] = beyondEnd;
       },
       "Intersection point doesn't lie on curve"},
      {"above the cylinder's height",
       [&](KvGeReplayCurveSurfInt& op) {
         op.surface.setSurface(&lowDrum, false);
         op.surfaceParams[0] = aboveDrum;
       },
       "Intersection point doesn't lie on surface"},
      {"as found", [](KvGeReplayCurveSurfInt&) {}, ""},
      {"surface pair off", [](KvGeReplayCurveSurfInt& op) { op.surfaceParams[0] = RcsUv(1, 2.5); },
       "Intersection point doesn't match with surface parameter"},
      {"curve parameter off", [](KvGeReplayCurveSurfInt& op) { op.curveParams[0] = 1.5; },
       "Intersection point doesn't match with curve parameter"},
      // Parameters a damaged record holds, which the cylinder would refuse to evaluate.
      {"surface pair not a number",
       [&](KvGeReplayCurveSurfInt& op) {
         op.surface.setSurface(&lowDrum, false);
         op.surfaceParams[0] = RcsUv(std::nan(""), 0.0);
       },
       "Intersection point doesn't match with surface parameter"},
      {"curve parameter infinite",
       [](KvGeReplayCurveSurfInt& op) { op.curveParams[0] = HUGE_VAL; },
       "Intersection point doesn't match with curve parameter"},
      {"short pairs", [](KvGeReplayCurveSurfInt& op) { op.surfaceParams.clear(); },
       "Wrong number of intersection parameters"},
      {"negative tolerance",
       [](KvGeReplayCurveSurfInt& op) {
         op.tolerance = KvGeTolerance{-1e-10, 1e-10};
       },
       "Negative tolerance"},
  };
  for (const RcsPointCase& k : cases) {
    RcsCrossing g;
    std::unique_ptr<KvGeReplayCurveSurfInt> op(
        KvGeReplayCurveSurfInt::create(&g.line, &g.plane, KvGeTolerance{1e-10, 1e-10}));
    op->points = {RcsP(1, 2, 0)};
    op->curveParams = {1.0};
    op->surfaceParams = {RcsUv(1, 2)};
    k.spoil(*op);
    const KvReplay::Verdict v = op->validate();
    EXPECT_EQ(v.ok, std::string(k.message).empty()) << k.what;
    EXPECT_EQ(rcsText(v), k.message) << k.what;
  }
}

// The diagonal x = y of the plane z = 0, whose (u, v) are (x, y).
struct RcsOverlapCase {
  const char* what;
  KvGeParamInterval range;
  std::function<KvGeCurve2d*()> uvCurve;
  const char* message;
};

TEST(KvGeReplayCurveSurfIntOverlaps, OverlapVerdicts) {
  KvArray<RcsUv> bowed;
  bowed.pushBack(RcsUv(0, 0));
  bowed.pushBack(RcsUv(0.5, 0.9));
  bowed.pushBack(RcsUv(1, 1));
  const RcsOverlapCase cases[] = {
      {"whole line", KvGeParamInterval(),
       [] { return new KvGeLine2d(RcsUv(0, 0), KvGeVector2d(1, 1)); }, ""},
      {"bounded both", KvGeParamInterval(0.0, 1.0),
       [] { return new KvGeLineSeg2d(RcsUv(0, 0), RcsUv(1, 1)); }, ""},
      {"bounded range, open uv curve", KvGeParamInterval(0.0, 1.0),
       [] { return new KvGeLine2d(RcsUv(0, 0), KvGeVector2d(1, 1)); },
       "No start point for 2d intersection curve"},
      {"open range, bounded uv curve", KvGeParamInterval(),
       [] { return new KvGeLineSeg2d(RcsUv(0, 0), RcsUv(1, 1)); },
       "Start point of 2d intersection curve doesn't match 3d start point of the overlap"},
      {"start elsewhere", KvGeParamInterval(0.5, 1.0),
       [] { return new KvGeLineSeg2d(RcsUv(0, 0), RcsUv(1, 1)); },
       "Start point of 2d intersection curve doesn't match 3d start point of the overlap"},
      {"end elsewhere", KvGeParamInterval(0.0, 2.0),
       [] { return new KvGeLineSeg2d(RcsUv(0, 0), RcsUv(1, 1)); },
       "End point of 2d intersection curve doesn't match 3d end point of the overlap"},
      {"bounded range, uv curve open at its end", KvGeParamInterval(0.0, 1.0),
       [] { return new KvGeRay2d(RcsUv(0, 0), KvGeVector2d(1, 1)); },
       "No end point for 2d intersection curve"},
      {"bowed away", KvGeParamInterval(0.0, 1.0), [&] { return new KvGePolyline2d(bowed); },
       "2d intersection curve doesn't match the 3d curve"},
      {"null curve", KvGeParamInterval(), [] { return nullptr; }, "NULL 2d intersection curve"},
  };
  const KvGeLine3d diagonal(RcsP(0, 0, 0), KvGeVector3d(1, 1, 0));
  const KvGePlane plane;
  for (const RcsOverlapCase& k : cases) {
    std::unique_ptr<KvGeReplayCurveSurfInt> op(
        KvGeReplayCurveSurfInt::create(&diagonal, &plane, KvGeTolerance{1e-10, 1e-10}));
    op->overlapCurveInterval = {k.range};
    op->addOverlapCurve2d(k.uvCurve(), true);
    const KvReplay::Verdict v = op->validate();
    EXPECT_EQ(v.ok, std::string(k.message).empty()) << k.what;
    EXPECT_EQ(rcsText(v), k.message) << k.what;
  }
  std::unique_ptr<KvGeReplayCurveSurfInt> op(
      KvGeReplayCurveSurfInt::create(&diagonal, &plane, KvGeTolerance{1e-10, 1e-10}));
  op->overlapCurveInterval = {KvGeParamInterval(), KvGeParamInterval()};
  op->addOverlapCurve2d(new KvGeLine2d(RcsUv(0, 0), KvGeVector2d(1, 1)), true);
  EXPECT_EQ(rcsText(op->validate()), "Wrong number of overlap parameters");
}

}  // namespace
