#include "wrSeamSearch.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "KvBrEntity.h"
#include "KvBrTraverser.h"
#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvGeExternalSurface.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeSurface.h"
#include "wrSurface.h"

namespace {

// A bisection from the widest double interval down to the 1e-11 step takes fewer than 1100
// halvings, and between two halvings the search advances by whole steps towards b; a curve whose
// parameters wrap back and forth could keep it advancing, so the passes are capped.
constexpr int kSeamSearchPasses = 4096;

}  // namespace

bool wrFindSeamCrossing(int direction, double a, double b, const KvGeCurve3d& curve,
                        const KvGeCurve2d* parameterCurve, double shift, wrSurface& surface,
                        const KvGeParamInterval& range, bool startsAboveMiddle, KvGePoint2d& outUv,
                        double& outParam, KvGePoint3d& outPoint, double tolerance) {
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(shift)) return false;
  // Without both bounds there is no seam to cross, and no period to move a coordinate by.
  if (!range.isBounded()) return false;
  const double lower = range.lowerBound;
  const double upper = range.upperBound;
  const double period = upper - lower;
  if (!std::isfinite(period) || period <= 0.0) return false;
  const double middle = (upper + lower) / 2.0;
  double step = std::fabs(a - b) / 2.0;
  for (int pass = 0; pass < kSeamSearchPasses; ++pass) {
    const double t = std::min(b, a + step);
    outParam = t;
    outPoint = curve.evalPoint(t);
    surface.edgePointParam(outUv, parameterCurve, t - shift, outPoint, tolerance);
    if (std::fabs(step) <= 1e-11 || std::fabs(a - b) <= 1e-10) return false;
    const double c = direction == 0 ? outUv.x : outUv.y;
    const double g = c < middle ? c : c - period;
    if (std::fabs(g - lower) <= kWrSeamCrossingReach) return true;
    const bool farSide = startsAboveMiddle ? c < middle : c >= middle;
    if (farSide)
      step /= 2.0;
    else
      a = t;
  }
  return false;
}

bool wrIsFreeFormLoopFace(const KvBrLoopEdgeTraverser& traverser) {
  const KvBrLoop loop = traverser.ownerLoop();
  if (loop.isEmptyHandle()) return true;
  const KvBrFace face = loop.owningFace();
  if (face.isEmptyHandle()) return true;
  KvGeEntityKind kind = kObject;
  if (face.surfaceKind(kind) != kBrOk) return true;
  if (kind == kNurbSurface || kind == kExternalSurface) return true;
  if (kind != kExternalBoundedSurface) return false;
  const std::unique_ptr<KvGeSurface> surface(face.createSurface());
  if (!surface || !surface->isOfKind(kExternalBoundedSurface)) return false;
  // The copy is a plain surface object: the trimmed surface's own class reads a copy of its
  // implementation. A wrapped object that cannot say what it bounds (the interface's default
  // throws the bare result code) is taken for an analytic surface.
  try {
    KvGeExternalBoundedSurface bounded;
    static_cast<KvGeEntity3d&>(bounded) = *surface;
    return bounded.isNurbs();
  } catch (const KvError&) {
    return false;
  } catch (KvResult) {
    return false;
  }
}

bool wrLoopMappingTolerance(const KvBrLoopEdgeTraverser& traverser, double& tolerance) {
  tolerance = wrIsFreeFormLoopFace(traverser) ? 1e-8 : 0.0;
  return false;
}
