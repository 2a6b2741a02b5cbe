#ifndef KV_GE_CLIP_CURVE_BY_FACE_H
#define KV_GE_CLIP_CURVE_BY_FACE_H

// The pieces of a curve lying on a surface that fall inside a face: the surface restricted to a
// uv box and, optionally, to a region. Overlaps found by the intersectors, silhouettes and
// surface/surface curves are clipped with it.

#include <memory>
#include <vector>

#include "KvArray.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeUvBox.h"

class KvGeCurve3d;
class KvGeRegionIndicator;
class KvGeRegionInterface;
class KvGeSurface;

// A face's test of one parameter of a curve: the curve point lies on the surface within the
// tolerance, at a uv inside the face. Everything is borrowed. A region without an indicator is
// classified by an indicator of the test's own.
struct KvGeCurveOnFaceTest {
  const KvGeCurve3d* curve = nullptr;
  const KvGeSurface* surface = nullptr;
  KvGeRange uRange{-1e100, 1e100};
  KvGeRange vRange{-1e100, 1e100};
  KvGeRegionIndicator* indicator = nullptr;
  const KvGeRegionInterface* region = nullptr;
  KvGeTolerance tolerance;

  bool isOnFace(double t) const;
};
// isOnFace as a plain function, for the interval splitter.
bool kvgeCurveOnFaceCallback(const void* test, double t);

// Appends to spans the stretches of the curve over range that lie on the face, and to points the
// curve points at cut parameters with no on-face span on either side (candidates that only touch
// the face; the range ends among them). A bound of a face range beyond 1e99 is open. A boundary
// curve the pair intersector cannot decide against the curve cuts nothing.
void kvgeClipCurveByFace(const KvGeCurve3d& curve, const KvGeRange& range,
                         KvArray<KvGeRange>& spans, KvArray<KvGePoint3d>& points,
                         const KvGeSurface& surface, const KvGeRange& uRange,
                         const KvGeRange& vRange, KvGeRegionIndicator* indicator,
                         const KvGeRegionInterface* region, const KvGeTolerance& tol);

// uv (periodic coordinates brought next to the face's ranges) within the ranges and, with a
// region, not classified outside it.
bool kvgeIsUvInsideFace(const KvGePoint2d& uv, const KvGeSurface& surface,
                        const KvGeRange& uRange, const KvGeRange& vRange,
                        KvGeRegionIndicator* indicator, const KvGeRegionInterface* region,
                        const KvGeTolerance& tol);

// The sides of the uv box running around it from (u lower, v lower): segments between the
// corners' surface points on planes, iso-curves elsewhere, a side that collapses into a pole
// left out (and one over an open range, which has no iso-curve).
void kvgeSurfacePatchBoundary(const KvGeSurface& surface, const KvGeUvBox& box,
                              std::vector<std::unique_ptr<KvGeCurve3d>>& curves,
                              KvArray<KvGeRange>& ranges, const KvGeTolerance& tol);

// The 3d curves of the region's edges with their ranges (and tolerances when asked); edges
// without a 3d curve are passed over. The curves are the region's.
void kvgeCollectBoundaryCurves(const KvGeRegionInterface& region,
                               std::vector<const KvGeCurve3d*>& curves, KvArray<KvGeRange>& ranges,
                               KvArray<double>* tolerances);

#endif  // KV_GE_CLIP_CURVE_BY_FACE_H
