#include "KvGeCurveOnSurface.h"

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeNotImplemented.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeSurface.h"

int32_t kvgeProjectCurveOnSurface(const KvGeCurve3d& curve, const KvGeParamInterval& interval,
                                  const KvGeSurface& surface,
                                  std::unique_ptr<KvGeNurbCurve2d>& curveOut,
                                  KvGeParamInterval& intervalOut, const KvGeTolerance& tol,
                                  int32_t /*flags*/) {
  curveOut.reset();
  if (!surface.isOfKind(kPlanarEnt)) {
    kvgeRaiseNotImplemented(u"kvgeProjectCurveOnSurface", surface.kind());
    return 1;
  }
  if (!interval.isBounded()) return 1;
  std::unique_ptr<KvGeNurbCurve3d> nurbs(kvgeCurveRangeToNurbs(&curve, interval, tol, true));
  if (!nurbs) return 1;
  int32_t degree = 0;
  bool rational = false, periodic = false;
  KvGeKnotSequence knots;
  KvArray<KvGePoint3d> controlPoints;
  KvArray<double> weights;
  nurbs->getDefinition(degree, rational, periodic, knots, controlPoints, weights);
  KvArray<KvGePoint2d> uvPoints;
  uvPoints.reserve(controlPoints.length());
  for (int32_t i = 0; i < controlPoints.length(); ++i)
    uvPoints.pushBack(surface.paramOf(controlPoints[i], tol));
  if (!rational) weights.clear();
  auto result = std::make_unique<KvGeNurbCurve2d>(degree, knots, uvPoints, weights, periodic);
  result->getInterval(intervalOut);
  curveOut = std::move(result);
  return 0;
}

KvGeNurbCurve2d* kvgeCurveToParamCurve(const KvGeCurve3d* curve, const KvGeSurface* surface,
                                       const KvGeTolerance& tol) {
  if (!curve || !surface) throw KvError(eInvalidInput);
  KvGeParamInterval whole;
  curve->getInterval(whole);
  whole.tolerance = 1e-12;
  std::unique_ptr<KvGeNurbCurve2d> result;
  KvGeParamInterval resultInterval;
  if (kvgeProjectCurveOnSurface(*curve, whole, *surface, result, resultInterval, tol, 0) != 0)
    return nullptr;
  return result.release();
}
