#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeErrorRecorder.h"
#include "KvGeLine2d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeRay2d.h"

namespace kvgelinear2dconversiontest {

namespace {

using P2 = KvGePoint2d;
using V2 = KvGeVector2d;
using P3 = KvGePoint3d;
using V3 = KvGeVector3d;

void expectNear(const P2& a, const P2& b, double tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
}

// Points of a 2D curve and its 3D form agree at z = 0 over the 2D curve's bounded interval, or
// over [-5, 5] where it is unbounded.
void expectSamePoints(const KvGeCurve2d& flat, const KvGeCurve3d& lifted) {
  KvGeParamInterval a, b;
  flat.getInterval(a);
  lifted.getInterval(b);
  EXPECT_EQ(a.boundedBelow, b.boundedBelow);
  EXPECT_EQ(a.boundedAbove, b.boundedAbove);
  if (a.boundedBelow) EXPECT_NEAR(a.lowerBound, b.lowerBound, 1e-15);
  if (a.boundedAbove) EXPECT_NEAR(a.upperBound, b.upperBound, 1e-15);
  const double lo = a.boundedBelow ? a.lowerBound : -5, hi = a.boundedAbove ? a.upperBound : 5;
  for (int i = 0; i <= 20; ++i) {
    const double t = lo + (hi - lo) * i / 20;
    const P2 p = flat.evalPoint(t);
    const P3 q = lifted.evalPoint(t);
    EXPECT_NEAR(p.x, q.x, 1e-14);
    EXPECT_NEAR(p.y, q.y, 1e-14);
    EXPECT_EQ(q.z, 0.0);
  }
}

TEST(KvGeLinear2d, SegmentTestsUseItsInterval) {
  KvGeLineSeg2d segment(P2(0, 0), P2(1, 0));
  segment.setInterval(KvGeParamInterval(-1.0, 2.0));
  P2 start, end;
  segment.pointAtStart(start);
  segment.pointAtEnd(end);
  expectNear(start, P2(-1, 0), 0);
  expectNear(end, P2(2, 0), 0);
  // On the segment means within its interval, not between the parameters 0 and 1.
  EXPECT_TRUE(segment.isOn(P2(1.5, 0)));
  EXPECT_TRUE(segment.isOn(P2(-0.5, 0)));
  EXPECT_FALSE(segment.isOn(P2(2.5, 0)));
  EXPECT_FALSE(segment.isOn(P2(1.5, 1e-3)));
  // A zero direction: only its origin, and parameter 0 rather than a division by zero.
  const KvGeLineSeg2d point(P2(3, 3), V2(0, 0));
  EXPECT_TRUE(point.isOn(P2(3, 3)));
  EXPECT_FALSE(point.isOn(P2(3, 3.1)));
  EXPECT_EQ(point.paramOf(P2(7, 1)), 0.0);
}

TEST(KvGeLinear2d, IntersectionsRespectBothRanges) {
  struct Case {
    std::function<std::unique_ptr<KvGeLinearEnt2d>()> a, b;
    bool meets;
    P2 point;
  };
  const auto seg = [](P2 s, P2 e) {
    return [=] { return std::unique_ptr<KvGeLinearEnt2d>(new KvGeLineSeg2d(s, e)); };
  };
  const auto ray = [](P2 o, V2 d) {
    return [=] { return std::unique_ptr<KvGeLinearEnt2d>(new KvGeRay2d(o, d)); };
  };
  const auto line = [](P2 o, V2 d) {
    return [=] { return std::unique_ptr<KvGeLinearEnt2d>(new KvGeLine2d(o, d)); };
  };
  const Case cases[] = {
      {seg({0, 0}, {2, 2}), seg({0, 2}, {2, 0}), true, {1, 1}},
      {seg({0, 0}, {1, 1}), seg({0, 4}, {4, 0}), false, {2, 2}},  // beyond the first's end
      {seg({0, 0}, {2, 0}), seg({0, 1}, {2, 1}), false, {-9, -9}},  // parallel: point untouched
      {ray({0, 0}, {1, 0}), line({3, -1}, {0, 1}), true, {3, 0}},
      {ray({0, 0}, {1, 0}), line({-3, -1}, {0, 1}), false, {-3, 0}},
      {line({0, 0}, {1, 1}), line({5, 0}, {0, 3}), true, {5, 5}},
      {seg({0, 0}, {2, 0}), seg({2, 0}, {2, 5}), true, {2, 0}},  // touching at an end
  };
  for (const Case& c : cases) {
    const auto a = c.a();
    const auto b = c.b();
    P2 point(-9, -9);
    EXPECT_EQ(a->intersectWith(*b, point), c.meets);
    expectNear(point, c.point, 1e-15);
  }
}

TEST(KvGeLinear2d, PerpendicularAndOffset) {
  const KvGeLineSeg2d segment(P2(1, 1), P2(3, 1));
  EXPECT_TRUE(segment.isPerpendicularTo(KvGeLine2d(P2(0, 0), V2(0, 5))));
  EXPECT_FALSE(segment.isPerpendicularTo(KvGeLine2d(P2(0, 0), V2(1, 5))));
  std::vector<std::shared_ptr<KvGeCurve2d>> offsets;
  segment.getTrimmedOffset(2.0, offsets);
  ASSERT_EQ(offsets.size(), 1u);
  EXPECT_EQ(offsets[0]->kind(), kLineSeg2d);
  // To the left of the direction +x: up.
  expectNear(offsets[0]->evalPoint(0), P2(1, 3), 0);
  expectNear(offsets[0]->evalPoint(1), P2(3, 3), 0);
  segment.getTrimmedOffset(-0.5, offsets);
  expectNear(offsets[0]->evalPoint(0.5), P2(2, 0.5), 0);
  const KvGeLineSeg2d point(P2(0, 0), V2(0, 0));
  KvGeErrorRecorder recorder;
  point.getTrimmedOffset(1.0, offsets);
  EXPECT_TRUE(offsets.empty());
  ASSERT_EQ(KvGeErrorRecorder::codes().size(), 1u);
  EXPECT_EQ(KvGeErrorRecorder::codes()[0], eInvalidInput);
}

TEST(KvGeLinear2d, EmbeddedFormsKeepPointsAndRanges) {
  KvGeLineSeg2d segment(P2(1, 2), P2(4, 6));
  segment.setInterval(KvGeParamInterval(0.5, 3.0));
  KvGeRay2d reversedRay(P2(1, 1), V2(2, 1));
  reversedRay.reverseParam();
  const KvGeRay2d ray(P2(-1, 0), V2(0, 3));
  const KvGeLine2d line(P2(2, 2), V2(1, -1));
  const KvGeLinearEnt2d* curves[] = {&segment, &reversedRay, &ray, &line};
  const int32_t kinds[] = {kLineSeg3d, kRay3d, kRay3d, kLine3d};
  for (int i = 0; i < 4; ++i) {
    std::unique_ptr<KvGeCurve3d> lifted(curves[i]->makeEmbedded3dCurve());
    ASSERT_TRUE(lifted);
    EXPECT_EQ(lifted->kind(), kinds[i]);
    // The point sets agree (a reversed ray keeps its points, not its origin).
    for (double s : {-4.0, -1.0, 0.0, 0.7, 2.0, 5.0}) {
      const P2 p = curves[i]->evalPoint(s);
      EXPECT_EQ(curves[i]->isOn(p), lifted->isOn(P3(p.x, p.y, 0))) << i << " " << s;
    }
    if (i != 1) expectSamePoints(*curves[i], *lifted);
    // Back to 2D: the same entity.
    std::unique_ptr<KvGeCurve2d> back(lifted->convertTo2d());
    ASSERT_TRUE(back);
    for (double s : {-4.0, 0.0, 0.7, 2.0, 5.0}) {
      const P2 p = curves[i]->evalPoint(s);
      EXPECT_EQ(curves[i]->isOn(p), back->isOn(p)) << i << " " << s;
    }
  }
}

TEST(KvGeLinear2d, ThreeDimensionalLinesDropTheirHeight) {
  KvGeLineSeg3d segment(P3(1, 2, 3), P3(4, 6, -1));
  segment.setInterval(KvGeParamInterval(-0.5, 2.0));
  std::unique_ptr<KvGeCurve2d> flat(segment.convertTo2d());
  ASSERT_TRUE(flat);
  EXPECT_EQ(flat->kind(), kLineSeg2d);
  KvGeParamInterval range;
  flat->getInterval(range);
  EXPECT_EQ(range.lowerBound, -0.5);
  EXPECT_EQ(range.upperBound, 2.0);
  for (double t : {-0.5, 0.0, 1.3, 2.0}) {
    const P3 q = segment.evalPoint(t);
    expectNear(flat->evalPoint(t), P2(q.x, q.y), 1e-15);
  }
  // A line along z has no 2D direction: the zero-length segment over [0, 1].
  std::unique_ptr<KvGeCurve2d> dot(KvGeLine3d(P3(5, 6, 0), V3(0, 0, 1)).convertTo2d());
  ASSERT_TRUE(dot);
  EXPECT_EQ(dot->kind(), kLineSeg2d);
  expectNear(dot->evalPoint(0.5), P2(5, 6), 0);
  // A ray bounded above stays bounded above with the same points.
  KvGeRay3d ray(P3(0, 0, 1), V3(1, 1, 0));
  ray.reverseParam();
  std::unique_ptr<KvGeCurve2d> flatRay(ray.convertTo2d());
  ASSERT_TRUE(flatRay);
  EXPECT_EQ(flatRay->kind(), kRay2d);
  flatRay->getInterval(range);
  EXPECT_TRUE(range.boundedAbove);
  EXPECT_FALSE(range.boundedBelow);
  for (double t : {-3.0, -1.0, 0.0})
    expectNear(flatRay->evalPoint(t), P2(ray.evalPoint(t).x, ray.evalPoint(t).y), 1e-15);
}

TEST(KvGeLinear2d, CurvedThreeDimensionalCurvesConvertThroughNurbs) {
  // A tilted circle's image in the XY plane is an ellipse: every converted point lies on the
  // projection of the circle (checked against a dense sample of the 3D circle).
  const KvGeCircArc3d arc(P3(1, 2, 3), V3(0, 1, 1), 2.0);
  std::unique_ptr<KvGeCurve2d> flat(arc.convertTo2d(KvGeTolerance{1e-9, 1e-9}));
  ASSERT_TRUE(flat);
  KvGeParamInterval range;
  flat->getInterval(range);
  for (int i = 0; i <= 200; ++i) {
    const double t = range.lowerBound + (range.upperBound - range.lowerBound) * i / 200;
    const P2 p = flat->evalPoint(t);
    double nearest = 1e300;
    for (int k = 0; k <= 20000; ++k) {
      const P3 q = arc.evalPoint(2 * std::numbers::pi * k / 20000);
      nearest = std::min(nearest, std::hypot(q.x - p.x, q.y - p.y));
    }
    // The dense sample spacing (6e-4) bounds the distance to the nearest sample by 1e-6.
    EXPECT_LT(nearest, 1e-6) << t;
  }
}

}  // namespace

}  // namespace kvgelinear2dconversiontest
