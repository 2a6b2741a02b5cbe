#include "KvGeCurve3dFromParamCurve.h"

#include <algorithm>
#include <cmath>

#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeEdgeCurve.h"
#include "KvGeEntityKind.h"
#include "KvGeLine2d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbsByInterpolation.h"
#include "KvGePlane.h"
#include "KvGeSurface.h"
#include "KvGeSurfaceCurve2dTo3d.h"
#include "KvGeUvBox.h"

namespace {

void writeRange(const KvGeParamInterval& interval, double rangeOut[2]) {
  rangeOut[0] = interval.boundedBelow ? interval.lowerBound : -1e100;
  rangeOut[1] = interval.boundedAbove ? interval.upperBound : 1e100;
}

// The embedded copy in the plane's frame: (u, v) goes to origin + u U + v V.
KvGeCurve3d* onPlane(const KvGePlanarEnt& plane, const KvGeCurve2d& curve,
                     const KvGeParamInterval* given) {
  std::unique_ptr<KvGeCurve3d> embedded(curve.makeEmbedded3dCurve());
  if (!embedded) return nullptr;
  if (given) embedded->setInterval(*given);
  KvGePoint3d origin;
  KvGeVector3d uAxis, vAxis;
  plane.getOriginAndAxes(origin, uAxis, vAxis);
  KvGeMatrix3d frame;
  frame.makeFromOriginAndAxes(origin, uAxis, vAxis, uAxis.cross(vAxis));
  embedded->transformBy(frame);
  return embedded.release();
}

// The iso-curve under an axis-parallel straight 2D curve; its interval into interval.
KvGeCurve3d* isoCurve(const KvGeSurface& surface, const KvGeCurve2d& curve,
                      const KvGeParamInterval& working, KvGeParamInterval& interval) {
  // An open end has no point to evaluate: such a line goes on to the later stages instead.
  if (!working.isBounded()) return nullptr;
  KvGeLine2d line;
  if (!curve.isStraight(line, KvGeTolerance{1e-10, 1e-10})) return nullptr;
  const KvGeVector2d d = line.unitDirection();
  const bool alongU = std::fabs(d.y) <= 1e-10;
  if (!alongU && !(std::fabs(d.x) <= 1e-10)) return nullptr;
  const KvGePoint2d a = curve.evalPoint(working.lowerBound);
  const KvGePoint2d b = curve.evalPoint(working.upperBound);
  const double varyingA = alongU ? a.x : a.y;
  const double varyingB = alongU ? b.x : b.y;
  const bool reversed = varyingB < varyingA;
  const double constant = alongU ? (a.y + b.y) / 2.0 : (a.x + b.x) / 2.0;
  const KvGeParamInterval range(std::min(varyingA, varyingB), std::max(varyingA, varyingB));
  // Along u the v parameter is fixed: the curve of constant v.
  std::unique_ptr<KvGeCurve3d> iso(surface.makeIsoCurve(!alongU, constant, range));
  if (!iso) return nullptr;
  if (reversed) iso->reverseParam();
  iso->getInterval(interval);
  return iso.release();
}

}  // namespace

KvGeCurve3d* KvGeInterpolatingParamCurveApproximation::approximate(const KvGeSurface& surface,
                                                                   const KvGeCurve2d& curve,
                                                                   const KvGeRange& range) const {
  const double bounds[2] = {range.lowerBound, range.upperBound};
  return kvgeCurveOnSurfaceToNurbsByInterpolation(&surface, &curve, kvgeIntervalFromBounds(bounds),
                                                  KvGeTolerance{tolerance_, tolerance_});
}

bool kvgeCurve3dFromParamCurve(const KvGeSurface& surface, const KvGeCurve2d& curve,
                               const KvGeRange* range,
                               const KvGeParamCurveApproximation* approximation,
                               std::unique_ptr<KvGeCurve3d>& out, double rangeOut[2],
                               int32_t flags) {
  out.reset();
  KvGeParamInterval working;
  KvGeParamInterval given;
  if (range) {
    const double bounds[2] = {range->lowerBound, range->upperBound};
    given = kvgeIntervalFromBounds(bounds);
    working = given;
  } else {
    curve.getInterval(working);
  }
  writeRange(working, rangeOut);
  if (!(flags & kvgeSkipPlaneAndIso)) {
    if (surface.isOfKind(kPlanarEnt)) {
      out.reset(onPlane(static_cast<const KvGePlanarEnt&>(surface), curve,
                        range ? &given : nullptr));
      if (out) return true;
    }
    if (!(flags & kvgeSkipIso)) {
      KvGeParamInterval interval;
      out.reset(isoCurve(surface, curve, working, interval));
      if (out) {
        writeRange(interval, rangeOut);
        return true;
      }
    }
  }
  // Without approximation data, or over an open interval, there is nothing to approximate with.
  if (!(flags & kvgeSkipApproximation) && approximation && working.isBounded()) {
    out.reset(approximation->approximate(surface, curve,
                                         KvGeRange{working.lowerBound, working.upperBound}));
    if (out) return true;
  }
  if (!(flags & kvgeSkipExact)) {
    out = std::make_unique<KvGeSurfaceCurve2dTo3d>(curve, surface);
    return true;
  }
  return false;
}
