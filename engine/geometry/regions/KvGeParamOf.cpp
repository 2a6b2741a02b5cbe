#include "KvGeParamOf.h"

#include <algorithm>
#include <numbers>

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeDenseLinearAlgebra.h"
#include "KvGeEntityKind.h"
#include "KvGeNewtonIteration.h"
#include "KvGeParamInterval.h"
#include "KvGePeriodicParams.h"
#include "KvGeRevolvedSurfaceImpl.h"
#include "KvGeSurface.h"
#include "KvGeUvBox.h"

namespace {

constexpr int32_t kRefineSteps = 10;
constexpr int32_t kCorrectionSteps = 3;

uint32_t flagsOf(const KvGeParamOfOptions* options) { return options ? options->flags : 0; }

template <class Range>
const Range* rangeOf(const KvGeParamOfOptions* options) {
  return options ? static_cast<const Range*>(options->range) : nullptr;
}

// Elliptical arcs answer the plain queries approximately: they are asked for their closest
// point, over [-pi, pi] when the plain query was wanted.
bool correctEllipse(uint32_t flags, const KvGeParamOfOptions* options, KvGeParamOfOptions& local,
                    KvGeParamInterval& turn) {
  if (flags & (kParamOfNoCorrection | kParamOfUseClosestPoint)) return false;
  local.flags = flags | kParamOfUseClosestPoint;
  local.range = options ? options->range : nullptr;
  if (flags & kParamOfUseParameterOf) {
    local.flags &= ~uint32_t(kParamOfUseParameterOf);
    turn = KvGeParamInterval(-std::numbers::pi, std::numbers::pi);
    local.range = &turn;
  }
  return true;
}

uint32_t withRefineImplied(uint32_t flags) {
  return flags & kParamOfRefine ? flags | kParamOfUseParameterOf : flags;
}

bool isExactCurveKind(const KvGeCurve3d& curve) {
  switch (curve.kind()) {
    case kCircArc3d:
    case kEllipArc3d:
    case kLine3d:
    case kLineSeg3d:
    case kRay3d:
      return true;
    default:
      return false;
  }
}

const KvGeCurve3d* revolvedProfile(const KvGeSurface& surface) {
  const auto* revolved = surface.implOfKind<KvGeRevolvedSurfaceImpl>(KvGeRevolvedSurfaceImpl::kKind);
  return revolved ? revolved->profile() : nullptr;
}

// The kinds whose plain parameter queries are approximate and get the Newton correction.
bool needsCorrection(const KvGeSurface& surface) {
  const int32_t kind = surface.kind();
  if (kind == kEllipCone || kind == kEllipCylinder) return true;
  const KvGeCurve3d* profile = revolvedProfile(surface);
  return profile && (profile->kind() == kEllipArc3d || profile->kind() == kCompositeCrv3d);
}

// The kinds whose parameters need no refinement.
bool isExactSurfaceKind(const KvGeSurface& surface) {
  switch (surface.kind()) {
    case kBoundedPlane:
    case kPlane:
    case kSphere:
    case kCylinder:
    case kTorus:
    case kCone:
    case kEllipCone:
    case kEllipCylinder:
      return true;
    default:
      break;
  }
  const KvGeCurve3d* profile = revolvedProfile(surface);
  if (!profile) return false;
  switch (profile->kind()) {
    case kCircArc3d:
    case kEllipArc3d:
    case kLine3d:
    case kLineSeg3d:
    case kRay3d:
    case kPolyline3d:
      return true;
    default:
      return false;
  }
}

double clampToBounded(double x, const KvGeParamInterval& range) {
  if (range.boundedBelow && x < range.lowerBound) x = range.lowerBound;
  if (range.boundedAbove && x > range.upperBound) x = range.upperBound;
  return x;
}

}  // namespace

double kvgeCurveParamOf(const KvGeCurve3d& curve, const KvGePoint3d& point,
                        const KvGeTolerance& tol, const KvGeParamOfOptions* options) {
  const uint32_t given = flagsOf(options);
  if (curve.kind() == kEllipArc3d) {
    KvGeParamOfOptions local;
    KvGeParamInterval turn;
    if (correctEllipse(given, options, local, turn))
      return kvgeCurveParamOf(curve, point, tol, &local);
  }
  const uint32_t flags = withRefineImplied(given);
  const KvGeParamInterval* range = rangeOf<KvGeParamInterval>(options);
  double param = 0.0;
  if (flags & kParamOfUseClosestPoint) {
    curve.closestPointTo(point, param, range, tol);
  } else if (flags & kParamOfUseParameterOf) {
    param = curve.parameterOf(point, tol);
  } else if (range) {
    param = curve.paramOf(point, *range, tol);
  } else {
    KvGeParamInterval own;
    curve.getInterval(own);
    param = curve.paramOf(point, own, tol);
  }
  if ((flags & kParamOfRefine) && !isExactCurveKind(curve)) {
    KvGeCurvePointProblem problem;
    problem.set(curve, point, -1e100, 1e100, false);
    problem.unbounded = true;
    double refined = param;
    kvgeNewtonCurve(problem, param, refined, tol.equalPoint, kRefineSteps);
    param = refined;
  }
  return param;
}

double kvgeCurve2dParamOf(const KvGeCurve2d& curve, const KvGePoint2d& point,
                          const KvGeTolerance& tol, const KvGeParamOfOptions* options) {
  const uint32_t given = flagsOf(options);
  if (curve.kind() == kEllipArc2d) {
    KvGeParamOfOptions local;
    KvGeParamInterval turn;
    if (correctEllipse(given, options, local, turn))
      return kvgeCurve2dParamOf(curve, point, tol, &local);
  }
  const uint32_t flags = withRefineImplied(given);
  const KvGeParamInterval* range = rangeOf<KvGeParamInterval>(options);
  double param = 0.0;
  if (flags & kParamOfUseClosestPoint) {
    curve.closestPointTo(point, param, range, tol);
  } else if ((flags & kParamOfUseParameterOf) || !range) {
    param = curve.paramOf(point, tol);
  } else {
    param = curve.paramOf(point, *range, tol);
  }
  if (flags & kParamOfRefine) throw KvError(eNotImplementedYet);
  return param;
}

KvGePoint2d kvgeSurfaceParamOf(const KvGeSurface& surface, const KvGePoint3d& point,
                               const KvGeTolerance& tol, const KvGeParamOfOptions* options) {
  const uint32_t flags = withRefineImplied(flagsOf(options));
  const KvGeUvBox* box = rangeOf<KvGeUvBox>(options);
  KvGePoint2d uv(0.0, 0.0);
  if (flags & kParamOfUseClosestPoint) {
    surface.closestPointTo(point, &uv, box, tol);
    return uv;
  }
  if (flags & kParamOfUseParameterOf)
    uv = surface.parameterOf(point, tol);
  else
    uv = box ? surface.paramOf(point, *box, tol) : surface.paramOf(point, tol);
  if (!(flags & kParamOfNoCorrection) && needsCorrection(surface)) {
    KvGeUvBox limits;
    surface.getEnvelope(limits);
    if (box) limits = *box;
    for (int32_t step = 0; step < kCorrectionSteps; ++step) {
      KvArray<KvGeVector3d> d;
      KvGeVector3d normal;
      const KvGePoint3d at = surface.evalPoint(uv, 1, d, normal);
      KvGeVector3d du, dv;
      kvgePseudoInverse3x2(d[0], d[1], du, dv);
      const KvGeVector3d r = point - at;
      uv.x += r.dotProduct(du);
      uv.y += r.dotProduct(dv);
      if (!(flags & kParamOfUseParameterOf)) {
        uv.x = clampToBounded(uv.x, limits.u);
        uv.y = clampToBounded(uv.y, limits.v);
      }
    }
    if (flags & kParamOfUseParameterOf) {
      KvGePoint2d wrapped;
      uv = kvgeWrapUvIntoEnvelope(wrapped, uv, &surface, tol.equalPoint);
    }
  }
  if ((flags & kParamOfRefine) && !isExactSurfaceKind(surface)) {
    KvGeSurfacePointProblem problem;
    problem.set(surface, point, -1e100, 1e100, -1e100, 1e100, false, false);
    problem.unbounded = true;
    KvGePoint2d refined = uv;
    kvgeNewtonSurface(problem, uv, refined, tol.equalPoint, kRefineSteps);
    uv = refined;
  }
  return uv;
}
