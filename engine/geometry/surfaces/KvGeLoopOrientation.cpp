#include "KvGeLoopOrientation.h"

#include <memory>

#include "KvArray.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurveOnSurface.h"
#include "KvGeNurbCurve2d.h"
#include "KvGePlanarity.h"
#include "KvGeSurface.h"
#include "KvGeSurfaceCurve2dTo3d.h"

namespace {

// Sample points of a parameter-space curve along each loop entry.
constexpr int32_t kLoopSamples = 21;
// Parameters of the interval compared where a made curve must cover the 3D curve's.
constexpr double kCoverTolerance = 1e-10;

// The unit tangent of curve at t into tangent; false when the derivative is too short to say.
bool unitTangent(const KvGeCurve3d& curve, double t, KvGeVector3d& tangent) {
  KvGeVector3d derivative[1];
  curve.evaluate(t, 1, derivative);
  if (derivative[0].length() <= kvgeDefaultTolerance.equalVector) return false;
  tangent = derivative[0] * (1.0 / derivative[0].length());
  return true;
}

void appendSamples(const KvGeCurve2d& curve, bool reversed, KvArray<KvGePoint2d>& samples) {
  KvGeParamInterval range;
  curve.getInterval(range);
  if (!range.isBounded()) return;
  KvGePoint2d points[kLoopSamples];
  for (int32_t i = 0; i < kLoopSamples; ++i)
    points[i] = curve.evalPoint(range.lowerBound +
                                (range.upperBound - range.lowerBound) * i / (kLoopSamples - 1));
  for (int32_t i = 0; i < kLoopSamples; ++i)
    samples.pushBack(points[reversed ? kLoopSamples - 1 - i : i]);
}

}  // namespace

KvResult kvgeEdgeMatchesParamCurve(const KvGeSurface* surface, const KvGeCurve3d* edge,
                                   const KvGeCurve2d* paramCurve, bool& sameDirection,
                                   const KvGeTolerance& tol) {
  sameDirection = false;
  if (!surface || !edge || !paramCurve) return eNullPtr;
  KvGeParamInterval range;
  edge->getInterval(range);
  // The points are placed relative to the edge's length in parameter; an edge without both ends
  // has no such places.
  if (!range.isBounded()) return eInvalidInput;
  const double length = range.upperBound - range.lowerBound;
  const KvGeSurfaceCurve2dTo3d onSurface(
      const_cast<KvGeCurve2d*>(paramCurve), const_cast<KvGeSurface*>(surface),
      KvGeSurfaceCurve2dTo3d::kReferCurve | KvGeSurfaceCurve2dTo3d::kReferSurface);
  for (int step = 1; step < 5; ++step) {
    const double b = 0.1 * step;
    const double at[2] = {range.lowerBound + b * length, range.upperBound - b * length};
    KvGeVector3d edgeTangent[2], curveTangent[2];
    bool usable = true;
    for (int k = 0; k < 2 && usable; ++k) {
      usable = unitTangent(*edge, at[k], edgeTangent[k]) &&
               unitTangent(onSurface, onSurface.parameterOf(edge->evalPoint(at[k]), tol),
                           curveTangent[k]);
    }
    if (!usable) continue;
    // Unit tangents: the comparison must not depend on the speed of either parameterisation.
    const double d1 = edgeTangent[0].dotProduct(curveTangent[0]);
    const double d2 = edgeTangent[1].dotProduct(curveTangent[1]);
    if (d1 > 0.5 && d2 > 0.5) {
      sameDirection = true;
      return eOk;
    }
    if (d1 < -0.5 && d2 < -0.5) return eOk;
    return eInvalidInput;
  }
  return eInvalidInput;
}

int32_t kvgeLoopIsOuter(const KvGeLoopOnSurface& loop, double tol) {
  const KvGeSurface* surface = loop.surface;
  if (!surface || surface->isClosedInU() || surface->isClosedInV()) return 0;
  KvArray<KvGePoint2d> samples;
  const KvGeTolerance projectionTol{tol, tol};
  for (size_t i = 0; i < loop.entries.size(); ++i) {
    const KvGeLoopEntry& entry = loop.entries[i];
    if (entry.paramCurve) {
      appendSamples(*entry.paramCurve, entry.reversed, samples);
      continue;
    }
    const KvGeCurve3d* curve = i < loop.curves.size() ? loop.curves[i] : nullptr;
    if (!curve) continue;
    KvGeParamInterval range;
    curve->getInterval(range);
    std::unique_ptr<KvGeCurve2d> made;
    KvGeParamInterval madeRange;
    if (!kvgeProjectCurveOnSurface(*curve, range, *surface, made, madeRange, projectionTol, 0))
      continue;
    // A made curve that stops short of the edge would leave a gap in the polygon.
    if (madeRange.lowerBound - kCoverTolerance < range.lowerBound &&
        range.upperBound <= madeRange.upperBound + kCoverTolerance)
      appendSamples(*made, entry.reversed, samples);
  }
  if (samples.length() == 0) return 2;
  double sum = kvgeClosedPolygonCrossSum(samples);
  if (loop.expectedOrientation != surface->isLeftHanded()) sum = -sum;
  return sum > tol * tol ? 1 : 0;
}
