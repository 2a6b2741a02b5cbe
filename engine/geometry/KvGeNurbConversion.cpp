#include "KvGeNurbConversion.h"

#include <memory>

#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeNotImplemented.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeReplayOperators.h"

namespace {

KvGeNurbCurve2d* convertRecorded2d(const KvGeCurve2d& curve, const KvGeParamInterval& range,
                                   const KvGeParamInterval* givenRange, const KvGeTolerance& tol,
                                   bool sameParametrization) {
  const KvGeTolerance recordedTol{tol.equalPoint, tol.equalPoint};
  KvGeReplayScope<KvGeReplayConvertToNurbs> scope("Converttonurbs", nullptr, [&] {
    return KvGeReplayConvertToNurbs::forCurve2d(curve, givenRange, recordedTol,
                                                sameParametrization);
  });
  KvGeNurbCurve2d* result = kvgeCurve2dToNurbsCurve(curve, range, tol, sameParametrization);
  if (KvGeReplayConvertToNurbs* op = scope.op()) op->result2d.reset(result, false);
  scope.end();
  return result;
}

KvGeNurbCurve3d* convertRecorded(const KvGeCurve3d& curve, const KvGeParamInterval& range,
                                 const KvGeParamInterval* givenRange, const KvGeTolerance& tol,
                                 bool sameParametrization) {
  // The recorded tolerance pairs the point tolerance with itself.
  const KvGeTolerance recordedTol{tol.equalPoint, tol.equalPoint};
  KvGeReplayScope<KvGeReplayConvertToNurbs> scope("Converttonurbs", nullptr, [&] {
    return KvGeReplayConvertToNurbs::forCurve3d(curve, givenRange, recordedTol,
                                                sameParametrization);
  });
  KvGeNurbCurve3d* result = kvgeCurve3dToNurbsCurve(curve, range, tol, sameParametrization);
  if (KvGeReplayConvertToNurbs* op = scope.op()) op->result3d.reset(result, false);
  scope.end();
  return result;
}

}  // namespace

KvGeNurbCurve3d* kvgeCurve3dToNurbsCurve(const KvGeCurve3d& curve, const KvGeParamInterval& range,
                                         const KvGeTolerance& /*tol*/,
                                         bool /*sameParametrization*/) {
  if (!range.boundedBelow || !range.boundedAbove || !(range.lowerBound < range.upperBound))
    return nullptr;
  const double a = range.lowerBound;
  const double b = range.upperBound;
  if (curve.isOfKind(kNurbCurve3d)) {
    auto copy = std::make_unique<KvGeNurbCurve3d>();
    *copy = curve;
    if (a > copy->startParam() || b < copy->endParam()) copy->hardTrimByParams(a, b);
    return copy.release();
  }
  if (curve.isOfKind(kLinearEnt3d)) {
    // Straight curves are linear in their parameter, so degree 1 keeps the parameterisation.
    KvArray<KvGePoint3d> points;
    points.append(curve.evalPoint(a));
    points.append(curve.evalPoint(b));
    KvArray<double> knots;
    for (double k : {a, a, b, b})
      knots.append(k);
    return new KvGeNurbCurve3d(1, KvGeKnotSequence(knots, 1e-9), points, KvArray<double>());
  }
  kvgeRaiseNotImplemented(u"KvGeCurve3dImpl::toNurbsCurve", curve.kind());
  return nullptr;
}

KvGeNurbCurve3d* kvgeConvertCurve3dToNurbs(const KvGeCurve3d& curve, const KvGeTolerance& tol,
                                           bool sameParametrization) {
  KvGeParamInterval range;
  curve.getInterval(range);
  range.tolerance = 1e-12;
  return convertRecorded(curve, range, nullptr, tol, sameParametrization);
}

KvGeNurbCurve3d* kvgeConvertCurve3dRangeToNurbs(const KvGeCurve3d& curve,
                                                const KvGeParamInterval& range,
                                                const KvGeTolerance& tol,
                                                bool sameParametrization) {
  return convertRecorded(curve, range, &range, tol, sameParametrization);
}

KvGeNurbCurve2d* kvgeCurve2dToNurbsCurve(const KvGeCurve2d& curve, const KvGeParamInterval& range,
                                         const KvGeTolerance& /*tol*/,
                                         bool /*sameParametrization*/) {
  if (!range.boundedBelow || !range.boundedAbove || !(range.lowerBound < range.upperBound))
    return nullptr;
  const double a = range.lowerBound;
  const double b = range.upperBound;
  if (curve.isOfKind(kNurbCurve2d)) {
    auto copy = std::make_unique<KvGeNurbCurve2d>();
    *copy = curve;
    if (a > copy->startParam() || b < copy->endParam()) copy->hardTrimByParams(a, b);
    return copy.release();
  }
  if (curve.isOfKind(kLinearEnt2d)) {
    KvArray<KvGePoint2d> points;
    points.append(curve.evalPoint(a));
    points.append(curve.evalPoint(b));
    KvArray<double> knots;
    for (double k : {a, a, b, b})
      knots.append(k);
    return new KvGeNurbCurve2d(1, KvGeKnotSequence(knots, 1e-9), points);
  }
  kvgeRaiseNotImplemented(u"KvGeCurve2dImpl::toNurbsCurve", curve.kind());
  return nullptr;
}

KvGeNurbCurve2d* kvgeConvertCurve2dToNurbs(const KvGeCurve2d& curve, const KvGeTolerance& tol,
                                           bool sameParametrization) {
  KvGeParamInterval range;
  curve.getInterval(range);
  range.tolerance = 1e-12;
  return convertRecorded2d(curve, range, nullptr, tol, sameParametrization);
}

KvGeNurbCurve2d* kvgeConvertCurve2dRangeToNurbs(const KvGeCurve2d& curve,
                                                const KvGeParamInterval& range,
                                                const KvGeTolerance& tol,
                                                bool sameParametrization) {
  return convertRecorded2d(curve, range, &range, tol, sameParametrization);
}
