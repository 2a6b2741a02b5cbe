#include <gtest/gtest.h>

#include <array>

#include "KvArray.h"
#include "KvGeHermiteCurveInterpolation.h"
#include "KvGeHermiteSurfaceInterpolation.h"
#include "KvGeInterpSourceToNurbs.h"
#include "KvGeKnotSequence.h"
#include "KvGeLightNurbSurface.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGePoint2d.h"
#include "KvGeUvBox.h"

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;

std::array<double, 6> evaluated(KvGeHermiteCurveInterpolation::SourceCurve<3>& source, double t) {
  std::array<double, 6> out{};
  EXPECT_EQ(source.evaluate(t, out.data(), nullptr), 0);
  return out;
}

TEST(KvGeInterpSourceToNurbs, ACubicCurveKeepsOnlyItsEnds) {
  const double knots[] = {1, 1, 1, 1, 3, 3, 3, 3};
  const P points[] = {P(0, 0, 0), P(1, 2, 0), P(3, 2, 2), P(4, 0, 5)};
  const KvGeNurbCurve3d cubic(3, 8, knots, 4, points, nullptr);
  KvGeInterpSourceCurve_ToNurbs source(cubic, KvGeParamInterval(1.0, 3.0), 1e-10);
  KvGeParamInterval interval;
  source.getInterval(interval);
  EXPECT_EQ(interval.lowerBound, 1.0);
  EXPECT_EQ(interval.upperBound, 3.0);
  EXPECT_FALSE(source.dependsOnPrevious());
  const std::array<double, 6> v = evaluated(source, 2.0);
  V d[1];
  const P at = cubic.evaluate(2.0, 1, d);
  EXPECT_EQ(P(v[0], v[1], v[2]).distanceTo(at), 0.0);
  EXPECT_EQ((V(v[3], v[4], v[5]) - d[0]).length(), 0.0);
  KvGeHermiteCurveInterpolation::Interpolator<3> driver;
  driver.setSource(&source);
  ASSERT_EQ(driver.run(), 0);
  ASSERT_EQ(driver.samples().length(), 2);
  EXPECT_EQ(driver.samples()[0].parameter, 1.0);
  EXPECT_EQ(driver.samples()[1].parameter, 3.0);
}

// The point is S(u(t), v(t)), its derivative the chain rule Su u' + Sv v', exact for a straight
// line in the parameters of a plane: the line keeps only its ends too.
TEST(KvGeInterpSourceToNurbs, AStraightLineOnAPlaneFollowsTheChainRule) {
  const KvGePlane plane(P(1, 1, 1), V(1, 0, 1), V(0, 2, 0));
  const KvGeLineSeg2d line(KvGePoint2d(0.5, -1.0), KvGePoint2d(2.5, 3.0));
  KvGeInterpSourceCurveOnSurface_ToNurbs source(plane, line, KvGeParamInterval(0.0, 1.0), 1e-10);
  const double h = 1e-6;
  for (double t : {0.0, 0.4, 1.0}) {
    SCOPED_TRACE(t);
    const std::array<double, 6> v = evaluated(source, t);
    const KvGePoint2d uv(0.5 + 2.0 * t, -1.0 + 4.0 * t);
    EXPECT_LT(P(v[0], v[1], v[2]).distanceTo(plane.evalPoint(uv)), 1e-14);
    const V rate = (plane.evalPoint(KvGePoint2d(uv.x + 2 * h, uv.y + 4 * h)) -
                    plane.evalPoint(KvGePoint2d(uv.x - 2 * h, uv.y - 4 * h))) *
                   (1.0 / (2 * h));
    EXPECT_LT((V(v[3], v[4], v[5]) - rate).length(), 1e-8);
  }
  KvGeHermiteCurveInterpolation::Interpolator<3> driver;
  driver.setSource(&source);
  ASSERT_EQ(driver.run(), 0);
  EXPECT_EQ(driver.samples().length(), 2);
}

// Only the points are compared, over the tolerance; a prediction's derivatives do not count.
TEST(KvGeInterpSourceToNurbs, ErrorsArePointDistancesOverTheTolerance) {
  const KvGePlane plane(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0));
  const KvGeLineSeg2d line(KvGePoint2d(0, 0), KvGePoint2d(1, 0));
  const double knots[] = {0, 0, 1, 1};
  const P points[] = {P(0, 0, 0), P(1, 0, 0)};
  const KvGeNurbCurve3d segment(1, 4, knots, 2, points, nullptr);
  KvGeInterpSourceCurve_ToNurbs curve(segment, KvGeParamInterval(0.0, 1.0), 1e-10);
  KvGeInterpSourceCurveOnSurface_ToNurbs onPlane(plane, line, KvGeParamInterval(0.0, 1.0), 1e-10);
  for (KvGeHermiteCurveInterpolation::SourceCurve<3>* source :
       {static_cast<KvGeHermiteCurveInterpolation::SourceCurve<3>*>(&curve),
        static_cast<KvGeHermiteCurveInterpolation::SourceCurve<3>*>(&onPlane)}) {
    struct Case {
      std::array<double, 6> prediction;
      double error;
    };
    const Case cases[] = {{{0.5, 0, 0, 7, 8, 9}, 0.0},        // derivatives far off
                          {{0.5, 3e-10, 0, 1, 0, 0}, 3.0},    // 3 tolerances off
                          {{0.5, 0, -4e-10, 1, 0, 0}, 4.0}};
    for (const Case& k : cases) {
      std::array<double, 6> buffer{};
      bool ready = false;
      double error = -1.0;
      ASSERT_EQ(source->estimateError(0.5, error, k.prediction.data(), ready, buffer.data()), 0);
      EXPECT_TRUE(ready);
      EXPECT_NEAR(buffer[0], 0.5, 1e-15);
      EXPECT_NEAR(error, k.error, 1e-5);
    }
    // Values already there are measured as they stand, not evaluated again.
    std::array<double, 6> buffer{0.5 + 2e-10, 0, 0, 0, 0, 0};
    const std::array<double, 6> prediction{0.5, 0, 0, 1, 0, 0};
    bool ready = true;
    double error = -1.0;
    ASSERT_EQ(source->estimateError(0.5, error, prediction.data(), ready, buffer.data()), 0);
    EXPECT_TRUE(ready);
    EXPECT_EQ(buffer[0], 0.5 + 2e-10);
    EXPECT_NEAR(error, 2.0, 1e-5);
  }
}

// A bilinear patch (u, 2v, uv): the sample holds the point, then the derivative along v, along
// u and the mixed one; the patch is one cell of the result.
TEST(KvGeInterpSourceToNurbs, ASurfaceSampleTakesItsDerivativesInRecordOrder) {
  KvArray<P> net;
  for (const P& p : {P(0, 0, 0), P(0, 2, 0), P(1, 0, 0), P(1, 2, 1)}) net.pushBack(p);
  KvGeKnotSequence ku(1e-9), kv(1e-9);
  for (double k : {0.0, 0.0, 1.0, 1.0}) {
    ku.append(k);
    kv.append(k);
  }
  const KvGeNurbSurface patch(1, 1, 17, 17, 2, 2, net, KvArray<double>(), ku, kv);
  const KvGeUvBox box{KvGeParamInterval(0.0, 1.0), KvGeParamInterval(0.0, 1.0)};
  KvGeInterpSourceSurface_ToNurbs source(patch, box, 1e-9);
  EXPECT_EQ(source.getTolerance(), 1e-9);
  KvGeUvBox domain;
  source.getDomain(domain);
  EXPECT_EQ(domain.u.upperBound, 1.0);
  EXPECT_EQ(domain.v.upperBound, 1.0);
  KvGeHermiteSurfaceInterpolation::Sample s{};
  ASSERT_EQ(source.evaluate(KvGePoint2d(0.25, 0.5), s, 0), 0);
  EXPECT_LT((s.point - V(0.25, 1.0, 0.125)).length(), 1e-15);
  EXPECT_LT((s.alongV - V(0, 2, 0.25)).length(), 1e-15);
  EXPECT_LT((s.alongU - V(1, 0, 0.5)).length(), 1e-15);
  EXPECT_LT((s.mixed - V(0, 0, 1)).length(), 1e-15);
  KvGeHermiteSurfaceInterpolation::Interpolator driver;
  driver.setSource(&source);
  ASSERT_EQ(driver.run(), 0);
  KvGeLightNurbSurface result;
  driver.getResult(result);
  EXPECT_EQ(result.numUKnots, 8);
  EXPECT_EQ(result.numVKnots, 8);
}

}  // namespace
