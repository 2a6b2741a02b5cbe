#include "KvGeNurbConversion.h"

#include <cmath>
#include <memory>

#include "KvGeCompositeCurve2d.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeCompositeCurveNurbs.h"
#include "KvGeCurve2d.h"
#include "KvGeCone.h"
#include "KvGeCurve3d.h"
#include "KvGeCylinder.h"
#include "KvGeEllipCone.h"
#include "KvGeEllipCylinder.h"
#include "KvGeExactCurveNurbs.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbsByInterpolation.h"
#include "KvGeNurbSurface.h"
#include "KvGeRevolutionNurbs.h"
#include "KvGeReplayOperators.h"
#include "KvGeRevolvedSurfaceImpl.h"
#include "KvGeRuled.h"
#include "KvGeRuledImpl.h"
#include "KvGeRuledSurfaces.h"
#include "KvGeSurface.h"

namespace {

// What the recorded conversion needs of one dimension: the curve and NURBS classes and the
// entry that converts.
struct Space3d {
  using Curve = KvGeCurve3d;
  using Nurbs = KvGeNurbCurve3d;
  static Nurbs* convert(const Curve* curve, const KvGeParamInterval& range,
                        const KvGeTolerance& tol, bool sameParametrization) {
    return kvgeCurveRangeToNurbs(curve, range, tol, sameParametrization);
  }
};

struct Space2d {
  using Curve = KvGeCurve2d;
  using Nurbs = KvGeNurbCurve2d;
  static Nurbs* convert(const Curve* curve, const KvGeParamInterval& range,
                        const KvGeTolerance& tol, bool sameParametrization) {
    return kvgeCurve2dRangeToNurbs(curve, range, tol, sameParametrization);
  }
};

template <class Space, class Result, class MakeOperator, class SetResult>
Result* convertRecorded(const typename Space::Curve& curve, const KvGeParamInterval& range,
                        const KvGeTolerance& tol, bool sameParametrization,
                        MakeOperator&& makeOperator, SetResult&& setResult) {
  KvGeReplayScope<KvGeReplayConvertToNurbs> scope("Converttonurbs", nullptr, makeOperator);
  Result* result = Space::convert(&curve, range, tol, sameParametrization);
  if (KvGeReplayConvertToNurbs* op = scope.op()) setResult(*op, result);
  scope.end();
  return result;
}

KvGeParamInterval wholeInterval(const KvGeCurve3d& curve) {
  KvGeParamInterval range;
  curve.getInterval(range);
  range.tolerance = 1e-12;
  return range;
}

KvGeParamInterval wholeInterval(const KvGeCurve2d& curve) {
  KvGeParamInterval range;
  curve.getInterval(range);
  range.tolerance = 1e-12;
  return range;
}

KvGeNurbCurve3d* convert3d(const KvGeCurve3d& curve, const KvGeParamInterval& range,
                           const KvGeParamInterval* givenRange, const KvGeTolerance& tol,
                           bool sameParametrization) {
  return convertRecorded<Space3d, KvGeNurbCurve3d>(
      curve, range, tol, sameParametrization,
      [&] {
        const auto& entity = static_cast<const KvGeEntity3d&>(curve);
        return givenRange ? KvGeReplayConvertToNurbs::createForCurve3dOverInterval(
                                entity, *givenRange, tol, sameParametrization)
                          : KvGeReplayConvertToNurbs::createForCurve3d(entity, tol,
                                                                       sameParametrization);
      },
      [](KvGeReplayConvertToNurbs& op, KvGeNurbCurve3d* result) {
        op.result.setCurve3d(result, false);
      });
}

KvGeNurbCurve2d* convert2d(const KvGeCurve2d& curve, const KvGeParamInterval& range,
                           const KvGeParamInterval* givenRange, const KvGeTolerance& tol,
                           bool sameParametrization) {
  return convertRecorded<Space2d, KvGeNurbCurve2d>(
      curve, range, tol, sameParametrization,
      [&] {
        const auto& entity = static_cast<const KvGeEntity2d&>(curve);
        return givenRange ? KvGeReplayConvertToNurbs::createForCurve2dOverInterval(
                                entity, *givenRange, tol, sameParametrization)
                          : KvGeReplayConvertToNurbs::createForCurve2d(entity, tol,
                                                                       sameParametrization);
      },
      [](KvGeReplayConvertToNurbs& op, KvGeNurbCurve2d* result) {
        op.result.setCurve2d(result, false);
      });
}

}  // namespace

namespace {

// The curve's own interval clipped with the request, a bound beyond 1e99 counting as none;
// false when they are disjoint or a bound is no number.
template <class Curve>
bool clippedInterval(const Curve& curve, const KvGeParamInterval& range, KvGeParamInterval& out) {
  KvGeParamInterval request = range;
  for (const bool lower : {true, false}) {
    const bool bounded = lower ? request.boundedBelow : request.boundedAbove;
    const double bound = lower ? request.lowerBound : request.upperBound;
    if (!bounded) continue;
    if (std::isnan(bound)) return false;
    if (std::fabs(bound) > KvGeParamInterval::kUnboundedParam)
      (lower ? request.boundedBelow : request.boundedAbove) = false;
  }
  KvGeParamInterval own;
  curve.getInterval(own);
  out.tolerance = 1e-12;
  if (!own.clipTo(request, out)) return false;
  return !(out.isBounded() && out.upperBound < out.lowerBound);
}

}  // namespace

KvGeNurbCurve3d* kvgeCurveRangeToNurbs(const KvGeCurve3d* curve, const KvGeParamInterval& range,
                                       const KvGeTolerance& tol, bool sameParametrization) {
  if (curve == nullptr) return nullptr;
  KvGeParamInterval clipped;
  if (!clippedInterval(*curve, range, clipped)) return nullptr;
  const int32_t kind = curve->kind();
  switch (kind) {
    case kNurbCurve3d: {
      // Trimmed, not only given the interval: edits reset a NURBS curve's interval from its
      // knots, so a narrower interval alone would be lost on the caller's first edit.
      auto copy = std::make_unique<KvGeNurbCurve3d>();
      *copy = *curve;
      if (clipped.isBounded() &&
          (clipped.lowerBound > copy->startParam() || clipped.upperBound < copy->endParam()))
        copy->hardTrimByParams(clipped.lowerBound, clipped.upperBound);
      return copy.release();
    }
    case kCompositeCrv3d:
      return kvgeCompositeCurveToNurbs(static_cast<const KvGeCompositeCurve3d&>(*curve), range,
                                       clipped, tol, sameParametrization);
    case kLineSeg3d:
    case kPolyline3d:
      if (clipped.isBounded())
        return kvgeExactCurveToNurbs(*curve, clipped.lowerBound, clipped.upperBound, tol);
      break;
    case kCircArc3d:
    case kEllipArc3d:
      if (!sameParametrization && clipped.isBounded())
        return kvgeExactCurveToNurbs(*curve, clipped.lowerBound, clipped.upperBound, tol);
      break;
    default:
      break;
  }
  return kvgeCurveToNurbsByInterpolation(curve, clipped, tol);
}

KvGeNurbCurve3d* kvgeCurveToNurbs(const KvGeCurve3d* curve, const KvGeTolerance& tol,
                                  bool sameParametrization) {
  if (curve == nullptr) return nullptr;
  KvGeParamInterval own;
  curve->getInterval(own);
  own.tolerance = 1e-12;
  return kvgeCurveRangeToNurbs(curve, own, tol, sameParametrization);
}

KvGeNurbCurve2d* kvgeCurve2dRangeToNurbs(const KvGeCurve2d* curve, const KvGeParamInterval& range,
                                         const KvGeTolerance& tol, bool sameParametrization) {
  if (curve == nullptr) return nullptr;
  KvGeParamInterval clipped;
  if (!clippedInterval(*curve, range, clipped)) return nullptr;
  switch (curve->kind()) {
    case kNurbCurve2d: {
      auto copy = std::make_unique<KvGeNurbCurve2d>();
      *copy = *curve;
      if (clipped.isBounded() &&
          (clipped.lowerBound > copy->startParam() || clipped.upperBound < copy->endParam()))
        copy->hardTrimByParams(clipped.lowerBound, clipped.upperBound);
      return copy.release();
    }
    case kCompositeCrv2d:
      return kvgeCompositeCurve2dToNurbs(static_cast<const KvGeCompositeCurve2d&>(*curve),
                                         clipped, tol, sameParametrization);
    case kLineSeg2d:
      if (clipped.isBounded())
        return kvgeExactCurve2dToNurbs(*curve, clipped.lowerBound, clipped.upperBound, tol);
      break;
    case kCircArc2d:
    case kEllipArc2d:
      if (!sameParametrization && clipped.isBounded())
        return kvgeExactCurve2dToNurbs(*curve, clipped.lowerBound, clipped.upperBound, tol);
      break;
    default:
      break;
  }
  return kvgeCurve2dToNurbsByInterpolation(curve, clipped, tol);
}

KvGeNurbCurve2d* kvgeCurve2dToNurbs(const KvGeCurve2d* curve, const KvGeTolerance& tol,
                                    bool sameParametrization) {
  if (curve == nullptr) return nullptr;
  KvGeParamInterval own;
  curve->getInterval(own);
  own.tolerance = 1e-12;
  return kvgeCurve2dRangeToNurbs(curve, own, tol, sameParametrization);
}

KvGeNurbCurve3d* kvgeConvertCurve3dToNurbs(const KvGeCurve3d& curve, const KvGeTolerance& tol,
                                           bool sameParametrization) {
  return convert3d(curve, wholeInterval(curve), nullptr, tol, sameParametrization);
}

KvGeNurbCurve3d* kvgeConvertCurve3dRangeToNurbs(const KvGeCurve3d& curve,
                                                const KvGeParamInterval& range,
                                                const KvGeTolerance& tol,
                                                bool sameParametrization) {
  return convert3d(curve, range, &range, tol, sameParametrization);
}

KvGeNurbCurve2d* kvgeConvertCurve2dToNurbs(const KvGeCurve2d& curve, const KvGeTolerance& tol,
                                           bool sameParametrization) {
  return convert2d(curve, wholeInterval(curve), nullptr, tol, sameParametrization);
}

KvGeNurbCurve2d* kvgeConvertCurve2dRangeToNurbs(const KvGeCurve2d& curve,
                                                const KvGeParamInterval& range,
                                                const KvGeTolerance& tol,
                                                bool sameParametrization) {
  return convert2d(curve, range, &range, tol, sameParametrization);
}

// --- surfaces
// -------------------------------------------------------------------------------------

namespace {

KvGeNurbSurface* convertSurfaceRecorded(const KvGeSurface& surface, const KvGeUvBox& box,
                                        const KvGeUvBox* givenBox, const KvGeTolerance& tol,
                                        bool sameParametrization) {
  KvGeReplayScope<KvGeReplayConvertToNurbs> scope("Converttonurbs", nullptr, [&] {
    const auto& entity = static_cast<const KvGeEntity3d&>(surface);
    return givenBox ? KvGeReplayConvertToNurbs::createForSurfaceOverBox(entity, *givenBox, tol,
                                                                        sameParametrization)
                    : KvGeReplayConvertToNurbs::createForSurface(entity, tol, sameParametrization);
  });
  KvGeNurbSurface* result = kvgeSurfaceBoxToNurbs(&surface, box, tol, sameParametrization);
  if (KvGeReplayConvertToNurbs* op = scope.op()) op->result.setSurface(result, false);
  scope.end();
  return result;
}

}  // namespace

namespace {

// The part of the envelope in the box; false when it is empty or no longer than its tolerance in
// a direction.
bool overlapOf(const KvGeUvBox& envelope, const KvGeUvBox& box, KvGeUvBox& overlap) {
  return envelope.u.overlapWith(box.u, overlap.u) && envelope.v.overlapWith(box.v, overlap.v) &&
         overlap.u.upperBound - overlap.u.lowerBound > overlap.u.tolerance &&
         overlap.v.upperBound - overlap.v.lowerBound > overlap.v.tolerance;
}

// The NURBS surface with its envelope's overlap with the box; null when they are disjoint.
// Deliberately not the box itself: an envelope beyond the knots would name points the net does
// not define.
KvGeNurbSurface* nurbSurfaceOverBox(const KvGeSurface& surface, const KvGeUvBox& box) {
  KvGeUvBox envelope, overlap;
  surface.getEnvelope(envelope);
  overlap.u.tolerance = overlap.v.tolerance = 1e-12;
  if (!overlapOf(envelope, box, overlap)) return nullptr;
  auto copy = std::make_unique<KvGeNurbSurface>();
  *copy = surface;
  copy->setEnvelope(overlap.u, overlap.v);
  return copy.release();
}

}  // namespace

KvGeNurbSurface* kvgeSurfaceBoxToNurbs(const KvGeSurface* surface, const KvGeUvBox& box,
                                       const KvGeTolerance& tol, bool sameParametrization) {
  if (surface == nullptr) return nullptr;
  std::unique_ptr<KvGeNurbSurface> built;
  switch (surface->kind()) {
    case kNurbSurface:
      return nurbSurfaceOverBox(*surface, box);
    case kBoundedPlane:
      built.reset(kvgeBoundedPlaneToNurbs(*surface, box));
      break;
    case kPlane:
      built.reset(kvgePlaneToNurbs(*surface, box));
      break;
    case kSphere:
      built.reset(kvgeSphereToNurbs(*surface, box, tol, sameParametrization));
      break;
    case kTorus:
      built.reset(kvgeTorusToNurbs(*surface, box, tol, sameParametrization));
      break;
    case kSpunSurface:
      built.reset(kvgeSpunSurfaceToNurbs(*surface, box, tol, sameParametrization));
      break;
    case KvGeRevolvedSurfaceImpl::kKind:
      built.reset(kvgeRevolvedSurfaceToNurbs(*surface, box, tol, sameParametrization));
      break;
    // Straight along their axis: ruled between the end sections, sameParametrization passed on.
    case kCylinder:
      built.reset(kvgeCylinderToNurbs(static_cast<const KvGeCylinder&>(*surface), box, tol,
                                      sameParametrization));
      break;
    case kCone:
      built.reset(
          kvgeConeToNurbs(static_cast<const KvGeCone&>(*surface), box, tol, sameParametrization));
      break;
    case kEllipCone:
      built.reset(kvgeEllipConeToNurbs(static_cast<const KvGeEllipCone&>(*surface), box, tol,
                                       sameParametrization));
      break;
    case kEllipCylinder:
      built.reset(kvgeEllipCylinderToNurbs(static_cast<const KvGeEllipCylinder&>(*surface), box,
                                           tol, sameParametrization));
      break;
    case KvGeRuledImpl::kKind:
      built.reset(kvgeRuledToNurbs(static_cast<const KvGeRuled&>(*surface), box, tol,
                                   sameParametrization));
      break;
    default:
      break;
  }
  if (built) return built.release();
  return kvgeSurfaceToNurbsByInterpolation(surface, box, tol);
}

KvGeNurbSurface* kvgeSurfaceToNurbs(const KvGeSurface* surface, const KvGeTolerance& tol,
                                    bool sameParametrization) {
  if (surface == nullptr) return nullptr;
  KvGeUvBox box;
  surface->getEnvelope(box);
  box.u.tolerance = 1e-12;
  box.v.tolerance = 1e-12;
  return kvgeSurfaceBoxToNurbs(surface, box, tol, sameParametrization);
}

KvGeNurbSurface* kvgeConvertSurfaceToNurbs(const KvGeSurface& surface, const KvGeTolerance& tol,
                                           bool sameParametrization) {
  KvGeUvBox box;
  surface.getEnvelope(box);
  box.u.tolerance = 1e-12;
  box.v.tolerance = 1e-12;
  return convertSurfaceRecorded(surface, box, nullptr, tol, sameParametrization);
}

KvGeNurbSurface* kvgeConvertSurfaceBoxToNurbs(const KvGeSurface& surface, const KvGeUvBox& box,
                                              const KvGeTolerance& tol, bool sameParametrization) {
  return convertSurfaceRecorded(surface, box, &box, tol, sameParametrization);
}
