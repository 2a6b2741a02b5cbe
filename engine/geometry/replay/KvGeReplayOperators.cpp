#include "KvGeReplayOperators.h"

#include "KvError.h"
#include "KvGeBoundBlock2d.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbSurface.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeLine2d.h"
#include "KvGeLine3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeCircArc3d.h"
#include "KvGePointOnCurve2d.h"
#include "KvGePointOnCurve3d.h"
#include "KvGePointOnSurface.h"
#include "KvGeSampling.h"
#include "KvGeSurface.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "KvGeEntity2d.h"
#include "KvGeEntity3d.h"
#include "KvGeEntityKind.h"
#include "KvGeKnotSequence.h"

namespace {

// A method name as the operators keep it.
KvString methodName(const char* text) { return KvString(text ? text : "", kvCodePageSystem); }

KvGeParamInterval rangeOrUnbounded(const KvGeParamInterval* range) {
  if (range) return *range;
  KvGeParamInterval unbounded;
  unbounded.tolerance = 1e-12;
  return unbounded;
}

}  // namespace

void KvGeReplayEntityRef::clear() {
  if (owns_ && object_) {
    if (kind_ == kCurve2d)
      delete static_cast<const KvGeEntity2d*>(object_);
    else if (kind_ == kCurve3d || kind_ == kSurface)
      delete static_cast<const KvGeEntity3d*>(object_);
  }
  kind_ = kEmpty;
  object_ = nullptr;
  owns_ = false;
}

void KvGeReplayEntityRef::store(int32_t kind, const void* object, bool owns) {
  // The object already held is neither deleted (it would be stored dangling) nor forgotten
  // (what the new flag makes the caller's is the caller's to delete); only its description
  // changes.
  if (object && object == object_) {
    kind_ = kind;
    owns_ = owns;
    return;
  }
  clear();
  if (!object) return;
  kind_ = kind;
  object_ = object;
  owns_ = owns;
}

void KvGeReplayEntityRef::setCurve2d(const KvGeEntity2d* curve, bool owns) {
  store(kCurve2d, curve, owns);
}
void KvGeReplayEntityRef::setCurve3d(const KvGeEntity3d* curve, bool owns) {
  store(kCurve3d, curve, owns);
}
void KvGeReplayEntityRef::setSurface(const KvGeEntity3d* surface, bool owns) {
  store(kSurface, surface, owns);
}

void KvOwnedBufferPtr::reset(void* buffer, bool owns) {
  if (owns_ && buffer_ && buffer_ != buffer) std::free(buffer_);
  buffer_ = buffer;
  owns_ = owns;
}

KvGeReplayProjectPoint* KvGeReplayProjectPoint::createForCurve2d(const KvGeEntity2d& curve,
                                                                 const KvGePoint2d& point,
                                                                 double tolerance) {
  auto* op = new KvGeReplayProjectPoint;
  op->geometry.setCurve2d(&curve, false);
  op->point = KvGePoint3d(point.x, point.y, 0.0);
  op->tolerance = {tolerance, tolerance};
  return op;
}

KvGeReplayProjectPoint* KvGeReplayProjectPoint::createForCurve3d(const KvGeEntity3d& curve,
                                                                 const KvGePoint3d& point,
                                                                 double tolerance) {
  auto* op = new KvGeReplayProjectPoint;
  op->geometry.setCurve3d(&curve, false);
  op->point = point;
  op->tolerance = {tolerance, tolerance};
  return op;
}

KvGeReplayProjectPoint* KvGeReplayProjectPoint::createForSurface(const KvGeEntity3d& surface,
                                                                 const KvGePoint3d& point,
                                                                 double tolerance) {
  auto* op = new KvGeReplayProjectPoint;
  op->geometry.setSurface(&surface, false);
  op->point = point;
  op->tolerance = {tolerance, tolerance};
  return op;
}

void KvGeReplayProjectPoint::recordParameter(const KvGePoint2d& parameter, int32_t coordCount,
                                             bool appendQuery) {
  parameterResult = parameter;
  coords = coordCount;
  hasPoint = false;
  if (appendQuery) projection.push_back(point);
  executed = true;
}

void KvGeReplayProjectPoint::run() {
  const KvGePoint2d flat(point.x, point.y);
  switch (geometry.kind()) {
    case KvGeReplayEntityRef::kCurve2d: {
      const auto& curve = *static_cast<const KvGeCurve2d*>(geometry.entity2d());
      if (handleAnalytic) {
        parameterResult = KvGePoint2d(curve.paramOf(flat, tolerance), 0.0);
        coords = 1;
        hasPoint = false;
      } else {
        const KvGePoint2d p = curve.closestPointTo(flat, tolerance);
        pointResult = KvGePoint3d(p.x, p.y, 0.0);
        coords = 2;
        hasPoint = true;
      }
      break;
    }
    case KvGeReplayEntityRef::kCurve3d: {
      const auto& curve = *static_cast<const KvGeCurve3d*>(geometry.entity3d());
      if (handleAnalytic) {
        const double t = curve.parameterOf(point, tolerance);
        parameterResult = KvGePoint2d(t, 0.0);
        coords = 1;
        hasPoint = false;
        projection.push_back(point);
        projection.push_back(curve.evalPoint(t));
      } else {
        const KvGePoint3d p = curve.closestPointTo(point, tolerance);
        pointResult = p;
        coords = 2;
        hasPoint = true;
        projection.push_back(point);
        projection.push_back(p);
      }
      break;
    }
    case KvGeReplayEntityRef::kSurface: {
      const auto& surface = *static_cast<const KvGeSurface*>(geometry.entity3d());
      if (handleAnalytic) {
        const KvGePoint2d uv = surface.parameterOf(point, tolerance);
        parameterResult = uv;
        coords = 2;
        hasPoint = false;
        projection.push_back(point);
        projection.push_back(surface.evalPoint(uv));
      } else {
        const KvGePoint3d p = surface.closestPointTo(point, tolerance);
        pointResult = p;
        coords = 3;
        hasPoint = true;
        projection.push_back(point);
        projection.push_back(p);
      }
      break;
    }
    default:
      throw KvError(eNotInitializedYet, "ProjectPoint without geometry");
  }
  executed = true;
}

KvReplay::Verdict KvGeReplayProjectPoint::validate() {
  // A query that never ran, or gave nothing, has failed: passing it would hide the failure.
  if (!executed) return {false, KvString(u"Execution failed.")};
  if (!handleAnalytic) {
    if (!pointResult) return {false, KvString(u"NULL point generated.")};
    if (hasPoint) return {true, KvString(u"Validation succeeded")};
    return {false, KvString(u"Point not found.")};
  }
  if (!parameterResult) return {false, KvString(u"NULL point generated.")};
  const KvGePoint2d& p = *parameterResult;
  switch (geometry.kind()) {
    case KvGeReplayEntityRef::kCurve2d:
      if (coords != 1) break;
      static_cast<const KvGeCurve2d*>(geometry.entity2d())->evalPoint(p.x);
      return {true, KvString(u"Validation succeeded")};
    case KvGeReplayEntityRef::kCurve3d:
      if (coords != 1) break;
      static_cast<const KvGeCurve3d*>(geometry.entity3d())->evalPoint(p.x);
      return {true, KvString(u"Validation succeeded")};
    case KvGeReplayEntityRef::kSurface:
      if (coords != 2) break;
      static_cast<const KvGeSurface*>(geometry.entity3d())->evalPoint(p);
      return {true, KvString(u"Validation succeeded")};
    default:
      return {false, KvString(u"Bad input geometry.")};
  }
  return {false, KvString(u"Parameter not found.")};
}

namespace {

using ClosestPoint = KvGeReplayClosestPointTo;

ClosestPoint* closestPointOn2d(const KvGeEntity2d& curve, int32_t method, bool get,
                               const KvGeTolerance& tol) {
  auto* op = new ClosestPoint;
  op->method = method | (get ? ClosestPoint::kGetBit : 0);
  op->object.setCurve2d(&curve, false);
  op->tolerance = tol;
  op->resetOutput();
  return op;
}

ClosestPoint* closestPointOn3d(const KvGeEntity3d& geometry, bool surface, int32_t method,
                               bool get, const KvGeTolerance& tol) {
  auto* op = new ClosestPoint;
  op->method = method | (get ? ClosestPoint::kGetBit : 0);
  if (surface)
    op->object.setSurface(&geometry, false);
  else
    op->object.setCurve3d(&geometry, false);
  op->tolerance = tol;
  op->resetOutput();
  return op;
}

void setThisHint(ClosestPoint& op, double hint, const KvGeParamInterval* interval) {
  op.thisParam = hint;
  op.thisIvNull = interval == nullptr;
  if (interval) op.thisInterval = *interval;
}

void setOtherHint(ClosestPoint& op, double hint, const KvGeParamInterval* interval) {
  op.otherParam = hint;
  op.otherIvNull = interval == nullptr;
  if (interval) op.otherInterval = *interval;
}

}  // namespace

ClosestPoint* ClosestPoint::createCurve2dPoint(const KvGeEntity2d& curve, const KvGePoint2d& point,
                                               bool get, const KvGeTolerance& tol) {
  ClosestPoint* op = closestPointOn2d(curve, kClosestPointToPoint, get, tol);
  op->point = KvGePoint3d(point.x, point.y, 0.0);
  return op;
}

ClosestPoint* ClosestPoint::createCurve3dPoint(const KvGeEntity3d& curve, const KvGePoint3d& point,
                                               bool get, const KvGeTolerance& tol) {
  ClosestPoint* op = closestPointOn3d(curve, false, kClosestPointToPoint, get, tol);
  op->point = point;
  return op;
}

ClosestPoint* ClosestPoint::createSurfacePoint(const KvGeEntity3d& surface,
                                               const KvGePoint3d& point, bool get,
                                               const KvGeTolerance& tol) {
  ClosestPoint* op = closestPointOn3d(surface, true, kClosestPointToPoint, get, tol);
  op->point = point;
  return op;
}

ClosestPoint* ClosestPoint::createCurve2dCurve(const KvGeEntity2d& curve,
                                               const KvGeEntity2d& other, bool get,
                                               const KvGeTolerance& tol) {
  ClosestPoint* op = closestPointOn2d(curve, kClosestPointToCurve, get, tol);
  op->other.setCurve2d(&other, false);
  return op;
}

ClosestPoint* ClosestPoint::createCurve3dCurve(const KvGeEntity3d& curve,
                                               const KvGeEntity3d& other, bool get,
                                               const KvGeTolerance& tol) {
  ClosestPoint* op = closestPointOn3d(curve, false, kClosestPointToCurve, get, tol);
  op->other.setCurve3d(&other, false);
  return op;
}

ClosestPoint* ClosestPoint::createCurve3dProjPoint(const KvGeEntity3d& curve,
                                                   const KvGePoint3d& point,
                                                   const KvGeVector3d& projDir, bool get,
                                                   const KvGeTolerance& tol) {
  ClosestPoint* op = closestPointOn3d(curve, false, kProjClosestPointToPoint, get, tol);
  op->point = point;
  op->projDir = projDir;
  return op;
}

ClosestPoint* ClosestPoint::createCurve3dProjCurve(const KvGeEntity3d& curve,
                                                   const KvGeEntity3d& other,
                                                   const KvGeVector3d& projDir, bool get,
                                                   const KvGeTolerance& tol) {
  ClosestPoint* op = closestPointOn3d(curve, false, kProjClosestPointToCurve, get, tol);
  op->other.setCurve3d(&other, false);
  op->projDir = projDir;
  return op;
}

ClosestPoint* ClosestPoint::createCurve2dLocalPoint(const KvGeEntity2d& curve,
                                                    const KvGePoint2d& point, double hint,
                                                    const KvGeParamInterval* interval, bool get,
                                                    const KvGeTolerance& tol) {
  ClosestPoint* op = closestPointOn2d(curve, kLocalBit, get, tol);
  op->point = KvGePoint3d(point.x, point.y, 0.0);
  setThisHint(*op, hint, interval);
  return op;
}

ClosestPoint* ClosestPoint::createCurve3dLocalPoint(const KvGeEntity3d& curve,
                                                    const KvGePoint3d& point, double hint,
                                                    const KvGeParamInterval* interval, bool get,
                                                    const KvGeTolerance& tol) {
  ClosestPoint* op = closestPointOn3d(curve, false, kLocalBit, get, tol);
  op->point = point;
  setThisHint(*op, hint, interval);
  return op;
}

ClosestPoint* ClosestPoint::createCurve2dLocalCurve(
    const KvGeEntity2d& curve, const KvGeEntity2d& other, double hint, double otherHint,
    const KvGeParamInterval* interval, const KvGeParamInterval* otherInterval, bool get,
    const KvGeTolerance& tol) {
  ClosestPoint* op = closestPointOn2d(curve, kLocalBit | kCurveBit, get, tol);
  op->other.setCurve2d(&other, false);
  setThisHint(*op, hint, interval);
  setOtherHint(*op, otherHint, otherInterval);
  return op;
}

ClosestPoint* ClosestPoint::createCurve3dLocalCurve(
    const KvGeEntity3d& curve, const KvGeEntity3d& other, double hint, double otherHint,
    const KvGeParamInterval* interval, const KvGeParamInterval* otherInterval, bool get,
    const KvGeTolerance& tol) {
  ClosestPoint* op = closestPointOn3d(curve, false, kLocalBit | kCurveBit, get, tol);
  op->other.setCurve3d(&other, false);
  setThisHint(*op, hint, interval);
  setOtherHint(*op, otherHint, otherInterval);
  return op;
}

void ClosestPoint::resetOutput() {
  ptOnThis = ptOnOther = KvGePoint3d(0.0, 0.0, 0.0);
  resultParam = resultOtherParam = 0.0;
  hasPoint = false;
}

void ClosestPoint::setPointOnThis(const KvGePoint3d& value) {
  ptOnThis = value;
  coords = kTwoParams;
  hasPoint = true;
}

void ClosestPoint::setPointOnThis2d(const KvGePoint2d& value) {
  setPointOnThis(KvGePoint3d(value.x, value.y, 0.0));
}

void ClosestPoint::setPointsOnBoth(const KvGePoint3d& onThis, const KvGePoint3d& onOther) {
  ptOnThis = onThis;
  ptOnOther = onOther;
  coords = kPairResult;
  hasPoint = true;
}

void ClosestPoint::setPointsOnBoth2d(const KvGePoint2d& onThis, const KvGePoint2d& onOther) {
  setPointsOnBoth(KvGePoint3d(onThis.x, onThis.y, 0.0), KvGePoint3d(onOther.x, onOther.y, 0.0));
}

void ClosestPoint::setParam(double value) {
  resultParam = value;
  coords = kOneParam;
}

void ClosestPoint::setSurfaceParam(const KvGePoint2d& uv) {
  resultParam = uv.x;
  resultOtherParam = uv.y;
  coords = kPairResult;
}

void ClosestPoint::setParams(double onThis, double onOther) {
  resultParam = onThis;
  resultOtherParam = onOther;
  coords = kTwoParams;
}

namespace {

// Samples in the fixed-count fallback: enough to find the minimum of a smooth curve roughly,
// few enough that a pair of curves stays cheap.
constexpr int32_t kFallbackSampleCount = 64;

// The samples a distance check compares: a curve over a bounded interval by its chord step of a
// thousandth of its length. A curve of no length (or one whose length is not a number) would ask
// for a step of 0, which never advances: a single parameter gives its one point, a wider
// interval a fixed count of evenly spaced points. An unbounded interval gives the point at 0.
std::vector<KvGePoint3d> distanceSamples(const KvGeCurve3d& curve, const KvGeParamInterval& range) {
  std::vector<KvGePoint3d> out;
  if (!range.isBounded()) {
    out.push_back(curve.evalPoint(0.0));
    return out;
  }
  const double lower = range.lowerBound, upper = range.upperBound;
  if (!(upper > lower)) {
    out.push_back(curve.evalPoint(lower));
    return out;
  }
  const double step = curve.length(lower, upper, KvGeTolerance{1e-10, 1e-10}) / 1000.0;
  if (std::isfinite(step) && step > 0.0) {
    KvArray<KvGePoint3d> points;
    curve.samplePointsOver(&range, step, points);
    for (int32_t i = 0; i < points.length(); ++i)
      out.push_back(points[i]);
    if (!out.empty()) return out;
  }
  for (int32_t i = 0; i < kFallbackSampleCount; ++i)
    out.push_back(curve.evalPoint(lower + (upper - lower) * i / (kFallbackSampleCount - 1)));
  return out;
}

KvGeParamInterval curveInterval(const KvGeCurve3d& curve) {
  KvGeParamInterval range;
  curve.getInterval(range);
  return range;
}

}  // namespace

void KvGeReplayClosestPointTo::run() {
  resetOutput();
  const int32_t value = method;
  const KvGeParamInterval* thisRange = thisIvNull ? nullptr : &thisInterval;
  const KvGeParamInterval* otherRange = otherIvNull ? nullptr : &otherInterval;
  // The second curve takes part only when it is of the first one's kind; a curve query without
  // one is refused as unsupported rather than handed a null curve.
  const bool sameKind = other.kind() == object.kind();
  switch (object.kind()) {
    case KvGeReplayEntityRef::kCurve2d: {
      if (!object.entity2d()) return;
      const auto& curve = *static_cast<const KvGeCurve2d*>(object.entity2d());
      const auto* second =
          sameKind ? static_cast<const KvGeCurve2d*>(other.entity2d()) : nullptr;
      const KvGePoint2d flat(point.x, point.y);
      if (value == kClosestPointToPoint) {
        setPointOnThis2d(curve.closestPointTo(flat, tolerance));
        return;
      }
      if (value == kGetClosestPointToPoint) {
        KvGePointOnCurve2d result;
        curve.getClosestPointTo(flat, result, tolerance);
        setParam(result.parameter());
        return;
      }
      if (value == kGetLocalClosestPointsPoint) {
        KvGePointOnCurve2d result;
        result.setCurve(curve);
        result.setParameter(thisParam);
        curve.getLocalClosestPoints(flat, result, thisRange, tolerance);
        setParam(result.parameter());
        return;
      }
      if (!second) break;
      if (value == kClosestPointToCurve) {
        KvGePoint2d onOther(0.0, 0.0);
        const KvGePoint2d onThis = curve.closestPointTo(*second, onOther, tolerance);
        setPointsOnBoth2d(onThis, onOther);
        return;
      }
      if (value == kGetClosestPointToCurve || value == kGetLocalClosestPointsCurve) {
        KvGePointOnCurve2d onThis, onOther;
        if (value == kGetClosestPointToCurve) {
          curve.getClosestPointTo(*second, onThis, onOther, tolerance);
        } else {
          onThis.setCurve(curve);
          onThis.setParameter(thisParam);
          onOther.setCurve(*second);
          onOther.setParameter(otherParam);
          curve.getLocalClosestPoints(*second, onThis, onOther, thisRange, otherRange, tolerance);
        }
        setParams(onThis.parameter(), onOther.parameter());
        return;
      }
      break;
    }
    case KvGeReplayEntityRef::kCurve3d: {
      if (!object.entity3d()) return;
      const auto& curve = *static_cast<const KvGeCurve3d*>(object.entity3d());
      const auto* second =
          sameKind ? static_cast<const KvGeCurve3d*>(other.entity3d()) : nullptr;
      switch (value) {
        case kClosestPointToPoint:
          setPointOnThis(curve.closestPointTo(point, tolerance));
          return;
        case kProjClosestPointToPoint:
          setPointOnThis(curve.projClosestPointTo(point, projDir, tolerance));
          return;
        case kGetClosestPointToPoint:
        case kGetProjClosestPointToPoint:
        case kGetLocalClosestPointsPoint: {
          KvGePointOnCurve3d result;
          if (value == kGetClosestPointToPoint) {
            curve.getClosestPointTo(point, result, tolerance);
          } else if (value == kGetProjClosestPointToPoint) {
            curve.getProjClosestPointTo(point, projDir, result, tolerance);
          } else {
            result.attachCurve(curve);
            result.setCurveParameter(thisParam);
            curve.getLocalClosestPoints(point, result, thisRange, tolerance);
          }
          setParam(result.curveParameter());
          return;
        }
        case kClosestPointToCurve:
        case kProjClosestPointToCurve: {
          if (!second) break;
          KvGePoint3d onOther(0.0, 0.0, 0.0);
          const KvGePoint3d onThis =
              value == kClosestPointToCurve
                  ? curve.closestPointTo(*second, onOther, tolerance)
                  : curve.projClosestPointTo(*second, projDir, onOther, tolerance);
          setPointsOnBoth(onThis, onOther);
          return;
        }
        case kGetClosestPointToCurve:
        case kGetProjClosestPointToCurve:
        case kGetLocalClosestPointsCurve: {
          if (!second) break;
          KvGePointOnCurve3d onThis, onOther;
          if (value == kGetClosestPointToCurve) {
            curve.getClosestPointTo(*second, onThis, onOther, tolerance);
          } else if (value == kGetProjClosestPointToCurve) {
            curve.getProjClosestPointTo(*second, projDir, onThis, onOther, tolerance);
          } else {
            onThis.attachCurve(curve);
            onThis.setCurveParameter(thisParam);
            onOther.attachCurve(*second);
            onOther.setCurveParameter(otherParam);
            curve.getLocalClosestPoints(*second, onThis, onOther, thisRange, otherRange,
                                        tolerance);
          }
          setParams(onThis.curveParameter(), onOther.curveParameter());
          return;
        }
        default:
          break;
      }
      break;
    }
    case KvGeReplayEntityRef::kSurface: {
      if (!object.entity3d()) return;
      const auto& surface = *static_cast<const KvGeSurface*>(object.entity3d());
      if (value == kClosestPointToPoint) {
        setPointOnThis(surface.closestPointTo(point, tolerance));
        return;
      }
      if (value == kGetClosestPointToPoint) {
        KvGePointOnSurface result;
        surface.getClosestPointTo(point, result, tolerance);
        setSurfaceParam(result.parameter());
        return;
      }
      break;
    }
    default:
      return;
  }
  throw KvError(eNotInitializedYet, "closestpoint: no such query for this geometry");
}

KvReplay::Verdict KvGeReplayClosestPointTo::validate() {
  const KvReplay::Verdict unchecked{true, KvString(u"eNotInitializedYet")};
  const int32_t value = method;
  const bool pointForm = value == kClosestPointToPoint || value == kGetClosestPointToPoint ||
                         value == kGetLocalClosestPointsPoint;
  const bool curveForm = value == kClosestPointToCurve || value == kGetClosestPointToCurve ||
                         value == kGetLocalClosestPointsCurve;
  if (!pointForm && !curveForm) return unchecked;
  if (object.kind() != KvGeReplayEntityRef::kCurve3d || !object.entity3d()) return unchecked;
  const auto& first = *static_cast<const KvGeCurve3d*>(object.entity3d());

  std::unique_ptr<KvGeCurve3d> pointCurve;
  const KvGeCurve3d* second = nullptr;
  if (pointForm) {
    pointCurve = std::make_unique<KvGeLineSeg3d>(point, point);
    second = pointCurve.get();
  } else if (other.kind() == KvGeReplayEntityRef::kCurve3d && other.entity3d()) {
    second = static_cast<const KvGeCurve3d*>(other.entity3d());
  }
  if (!second) return unchecked;

  // The local forms search the intervals they were given, the others the curves' own.
  const bool local = (value & kLocalBit) != 0;
  const KvGeParamInterval firstRange =
      local && !thisIvNull ? thisInterval : curveInterval(first);
  const KvGeParamInterval secondRange =
      value == kGetLocalClosestPointsCurve && !otherIvNull ? otherInterval
                                                           : curveInterval(*second);

  KvGePoint3d p1, p2;
  double t1 = 0.0, t2 = 0.0;
  if (value == kClosestPointToPoint || value == kClosestPointToCurve) {
    p1 = ptOnThis;
    t1 = first.parameterOf(p1, KvGeTolerance{1e-10, 1e-10});
    if (value == kClosestPointToCurve) {
      p2 = ptOnOther;
      t2 = second->parameterOf(p2, KvGeTolerance{1e-10, 1e-10});
    } else {
      p2 = point;
    }
  } else if (pointForm) {
    t1 = resultParam;
    p1 = first.evalPoint(t1);
    p2 = point;
  } else {
    t1 = resultParam;
    t2 = resultOtherParam;
    p1 = first.evalPoint(t1);
    p2 = second->evalPoint(t2);
  }
  if (!firstRange.contains(t1))
    return {false,
            KvString(u"The parameter of the first point is not included in the interval of the curve.")};
  if (!secondRange.contains(t2))
    return {false, KvString(
                       u"The parameter of the second point is not included in the interval of the curve.")};

  const double found = p1.distanceTo(p2);
  const double tol = std::fabs(tolerance.equalPoint);
  const std::vector<KvGePoint3d> a = distanceSamples(first, firstRange);
  const std::vector<KvGePoint3d> b = distanceSamples(*second, secondRange);
  double sampled = std::numeric_limits<double>::infinity();
  for (const KvGePoint3d& pa : a)
    for (const KvGePoint3d& pb : b)
      sampled = std::min(sampled, pa.distanceTo(pb));
  char text[160];
  std::snprintf(text, sizeof text, "Point distance: %0.5g vs %0.5g with tol=%0.5g", found, sampled,
                tol);
  return {sampled + tol >= found, KvString(text, kvCodePageSystem)};
}

KvGeReplayFindBoundingBox* KvGeReplayFindBoundingBox::createForCurve2d(
    const KvGeEntity2d& curve, const KvGeParamInterval* range, bool oriented) {
  auto* op = new KvGeReplayFindBoundingBox;
  op->kind = kCurve2d;
  op->geometry.setCurve2d(&curve, false);
  op->domain = rangeOrUnbounded(range);
  op->oriented = oriented;
  return op;
}

KvGeReplayFindBoundingBox* KvGeReplayFindBoundingBox::createForCurve3d(
    const KvGeEntity3d& curve, const KvGeParamInterval* range, bool oriented) {
  auto* op = new KvGeReplayFindBoundingBox;
  op->kind = kCurve3d;
  op->geometry.setCurve3d(&curve, false);
  op->domain = rangeOrUnbounded(range);
  op->oriented = oriented;
  return op;
}

void KvGeReplayFindBoundingBox::setBlockFrom2d(const KvGeBoundBlock2d& block2d) {
  if (block2d.isBox()) {
    KvGePoint2d low, high;
    block2d.minMaxCorners(low, high);
    block.set(KvGePoint3d(low.x, low.y, 0.0), KvGePoint3d(high.x, high.y, 0.0));
    return;
  }
  KvGePoint2d base;
  KvGeVector2d side1, side2;
  block2d.getBaseAndSides(base, side1, side2);
  block.setParallelepiped(KvGePoint3d(base.x, base.y, 0.0), KvGeVector3d(side1.x, side1.y, 0.0),
                          KvGeVector3d(side2.x, side2.y, 0.0), KvGeVector3d(0.0, 0.0, 0.0));
}

void KvGeReplayFindBoundingBox::setBlock(const KvGeBoundBlock3d& block3d) { block = block3d; }

void KvGeReplayFindBoundingBox::run() {
  lastRunOk = false;
  const bool whole = !domain.boundedBelow && !domain.boundedAbove;
  if (kind == kCurve2d && geometry.entity2d()) {
    const auto& curve = *static_cast<const KvGeCurve2d*>(geometry.entity2d());
    KvGeBoundBlock2d found;
    // The plain block is the axis-aligned one; the kernel's bounding block is oriented.
    if (oriented)
      whole ? curve.boundingBlock(found) : curve.boundingBlock(found, domain);
    else
      whole ? curve.axisAlignedBlock(found) : curve.axisAlignedBlock(found, domain);
    setBlockFrom2d(found);
    lastRunOk = true;
  } else if (kind == kCurve3d && geometry.entity3d()) {
    const auto& curve = *static_cast<const KvGeCurve3d*>(geometry.entity3d());
    KvGeBoundBlock3d found;
    if (oriented)
      whole ? curve.boundingBlock(found) : curve.boundingBlock(found, domain);
    else
      whole ? curve.axisAlignedBlock(found) : curve.axisAlignedBlock(found, domain);
    block = found;
    lastRunOk = true;
  }
}

KvReplay::Verdict KvGeReplayFindBoundingBox::validate() {
  KvGeUvBox requested = uvDomain;
  if (kind != kSurface) requested.u = domain;
  const KvArray<KvGePoint3d> samples = kvgeSampleGeometryHolder(geometry, &requested);
  if (samples.isEmpty()) return {false, KvString(u"Bad input geometry.")};
  for (const KvGePoint3d& sample : samples)
    if (!block.containsPoint(sample, KvGeTolerance{1e-10, 1e-10}))
      return {false,
              KvString(u"Found block too small, i.e. it doesnt contain whole geometry.")};
  return {true, KvString()};
}

KvGeReplayJoinWith* KvGeReplayJoinWith::createCurve3d(const KvGeEntity3d& curve,
                                                     const KvGeEntity3d& other,
                                                     const KvGeTolerance& tol) {
  auto* op = new KvGeReplayJoinWith;
  op->first.setCurve3d(curve.copy().release(), true);
  op->second.setCurve3d(&other, false);
  op->tolerance = tol;
  return op;
}

KvGeReplayJoinWith* KvGeReplayJoinWith::createCurve2d(const KvGeEntity2d& curve,
                                                     const KvGeEntity2d& other) {
  auto* op = new KvGeReplayJoinWith;
  op->first.setCurve2d(curve.copy().release(), true);
  op->second.setCurve2d(&other, false);
  op->tolerance = {0.0, 0.0};
  return op;
}

KvGeReplayJoinWith* KvGeReplayJoinWith::createSurface(const KvGeEntity3d& surface,
                                                     const KvGeEntity3d& other,
                                                     const KvGeTolerance& tol, int32_t firstSide,
                                                     int32_t secondSide) {
  auto* op = new KvGeReplayJoinWith;
  op->first.setSurface(surface.copy().release(), true);
  op->second.setSurface(&other, false);
  op->tolerance = tol;
  op->firstSide = firstSide;
  op->secondSide = secondSide;
  op->sidesSpecified = true;
  return op;
}

void KvGeReplayJoinWith::run() {
  // The other object takes part only when it is of first's family.
  const bool sameFamily = second.kind() == first.kind();
  if (first.kind() == KvGeReplayEntityRef::kCurve2d && first.entity2d()) {
    const KvGeEntity2d* other = sameFamily ? second.entity2d() : nullptr;
    if (!first.entity2d()->isOfKind(kNurbCurve2d) || !other || !other->isOfKind(kNurbCurve2d))
      throw KvError(eNotInitializedYet, "joinwith: 2D joins are of NURBS curves");
    auto* copy = static_cast<KvGeNurbCurve2d*>(first.entity2d()->copy().release());
    joined.setCurve2d(copy, true);
    copy->joinWith(static_cast<const KvGeNurbCurve2d*>(other));
    return;
  }
  if (first.kind() == KvGeReplayEntityRef::kCurve3d && first.entity3d()) {
    const KvGeEntity3d* other = sameFamily ? second.entity3d() : nullptr;
    const int32_t kind = first.entity3d()->kind();
    if (!other || other->kind() != kind)
      throw KvError(eWrongObjectType, "joinwith: curves of different kinds");
    if (kind != kCircArc3d && kind != kEllipArc3d && kind != kLineSeg3d && kind != kNurbCurve3d)
      throw KvError(eWrongObjectType, "joinwith: no join for this kind of curve");
    KvGeEntity3d* copy = first.entity3d()->copy().release();
    joined.setCurve3d(copy, true);
    // The join is asked again as it was recorded: ends that met within the caller's tolerance
    // would not meet within a default one.
    const KvGeTolerance tol = tolerance;
    switch (kind) {
      case kCircArc3d:
        static_cast<KvGeCircArc3d*>(copy)->joinWith(*static_cast<const KvGeCircArc3d*>(other), tol);
        break;
      case kEllipArc3d:
        static_cast<KvGeEllipArc3d*>(copy)->joinWith(*static_cast<const KvGeEllipArc3d*>(other),
                                                     tol);
        break;
      case kLineSeg3d:
        static_cast<KvGeLineSeg3d*>(copy)->joinWith(*static_cast<const KvGeLineSeg3d*>(other), tol);
        break;
      default:
        static_cast<KvGeNurbCurve3d*>(copy)->joinWith(static_cast<const KvGeNurbCurve3d*>(other),
                                                      tol);
        break;
    }
    return;
  }
  if (first.kind() == KvGeReplayEntityRef::kSurface && first.entity3d()) {
    const KvGeEntity3d* other = sameFamily ? second.entity3d() : nullptr;
    if (!first.entity3d()->isOfKind(kNurbSurface) || !other || !other->isOfKind(kNurbSurface) ||
        !sidesSpecified)
      throw KvError(eNotInitializedYet, "joinwith: surface joins are of NURBS surfaces by sides");
    auto* copy = static_cast<KvGeNurbSurface*>(first.entity3d()->copy().release());
    joined.setSurface(copy, true);
    // The recorded tolerance is the one the join was asked with.
    copy->joinWith(*static_cast<const KvGeNurbSurface*>(other), firstSide, secondSide, tolerance);
    return;
  }
  throw KvError(eNotInitializedYet, "joinwith without geometry");
}

namespace {

// The surface's points over its envelope, count u by count v; none for an unbounded envelope.
KvArray<KvGePoint3d> sampleSurfaceGrid(const KvGeSurface& surface, int32_t countU,
                                       int32_t countV) {
  KvArray<KvGePoint3d> points;
  KvGeUvBox box;
  surface.getEnvelope(box);
  if (!box.isBounded() || countU < 2 || countV < 2) return points;
  points.reserve(countU * countV);
  const double stepU = (box.u.upperBound - box.u.lowerBound) / (countU - 1);
  const double stepV = (box.v.upperBound - box.v.lowerBound) / (countV - 1);
  // Counted steps: a zero step (a degenerate envelope) must not loop for ever.
  for (int32_t i = 0; i < countU; ++i)
    for (int32_t j = 0; j < countV; ++j)
      points.pushBack(surface.evalPoint(
          KvGePoint2d(box.u.lowerBound + i * stepU, box.v.lowerBound + j * stepV)));
  return points;
}

KvArray<KvGePoint3d> joinSamples(const KvGeReplayEntityRef& operand) {
  switch (operand.kind()) {
    case KvGeReplayEntityRef::kCurve2d:
      return kvgeLiftPoints2dTo3d(kvgeSampleCurve2dPoints(
          static_cast<const KvGeCurve2d*>(operand.entity2d()), nullptr, 20));
    case KvGeReplayEntityRef::kCurve3d: {
      KvArray<KvGePoint3d> points;
      static_cast<const KvGeCurve3d*>(operand.entity3d())->samplePoints(20, points);
      return points;
    }
    case KvGeReplayEntityRef::kSurface:
      return sampleSurfaceGrid(*static_cast<const KvGeSurface*>(operand.entity3d()), 20, 20);
    default:
      return KvArray<KvGePoint3d>();
  }
}

bool liesOn(const KvGeReplayEntityRef& operand, const KvGePoint3d& point,
            const KvGeTolerance& tol) {
  switch (operand.kind()) {
    case KvGeReplayEntityRef::kCurve2d:
      return operand.entity2d() && operand.entity2d()->isOn(KvGePoint2d(point.x, point.y), tol);
    case KvGeReplayEntityRef::kCurve3d:
      return operand.entity3d() && operand.entity3d()->isOn(point, tol);
    case KvGeReplayEntityRef::kSurface: {
      if (!operand.entity3d()) return false;
      KvGePoint2d uv;
      return static_cast<const KvGeSurface*>(operand.entity3d())->isOn(point, uv, tol);
    }
    default:
      return false;
  }
}

}  // namespace

KvReplay::Verdict KvGeReplayJoinWith::validate() {
  if (second.kind() != first.kind() || joined.kind() != first.kind())
    return {false, KvString(u"Geometry types mismatch")};
  const bool flat = first.kind() == KvGeReplayEntityRef::kCurve2d;
  if (flat ? !first.entity2d() : !first.entity3d())
    throw KvError(eNotInitializedYet, "joinwith: nothing was joined");
  auto entityKind = [flat](const KvGeReplayEntityRef& operand) {
    if (flat) return operand.entity2d() ? operand.entity2d()->kind() : -1;
    return operand.entity3d() ? operand.entity3d()->kind() : -1;
  };
  const int32_t kind = entityKind(first);
  if (entityKind(second) != kind || entityKind(joined) != kind)
    return {false, KvString(u"Geometry types mismatch")};

  const KvArray<KvGePoint3d> before1 = joinSamples(first);
  const KvArray<KvGePoint3d> before2 = joinSamples(second);
  const KvArray<KvGePoint3d> after = joinSamples(joined);
  int inputMisses = 0;
  for (const KvGePoint3d& p : before1) inputMisses += liesOn(joined, p, tolerance) ? 0 : 1;
  for (const KvGePoint3d& p : before2) inputMisses += liesOn(joined, p, tolerance) ? 0 : 1;
  int resultMisses = 0;
  for (const KvGePoint3d& p : after)
    resultMisses += liesOn(first, p, tolerance) || liesOn(second, p, tolerance) ? 0 : 1;
  KvString text;
  if (inputMisses) {
    text.setFormatted(u"%d/%d points from the input objects do not lie on the resulting object.",
                      inputMisses, int(before1.length() + before2.length()));
    return {false, text};
  }
  if (resultMisses) {
    text.setFormatted(u"%d/%d points from the resulting object do not lie on the input objects.",
                      resultMisses, int(after.length()));
    return {false, text};
  }
  return {true, KvString()};
}

void KvGeReplayModification::captureInput(const KvGeEntity2d& curve, const char* methodName_) {
  method = methodName(methodName_);
  input.setCurve2d(curve.copy().release(), true);
}

void KvGeReplayModification::captureInput(const KvGeEntity3d& entity, bool surface,
                                          const char* methodName_) {
  method = methodName(methodName_);
  if (surface)
    input.setSurface(entity.copy().release(), true);
  else
    input.setCurve3d(entity.copy().release(), true);
}

KvGeReplaySetFitInfo* KvGeReplaySetFitInfo::create(const KvGeEntity2d& curve,
                                                   std::vector<KvGeReplayValue> arguments,
                                                   const char* method) {
  auto* op = new KvGeReplaySetFitInfo;
  op->captureInput(curve, method);
  op->arguments = std::move(arguments);
  return op;
}

KvGeReplaySetFitInfo* KvGeReplaySetFitInfo::create(const KvGeEntity3d& curve,
                                                   std::vector<KvGeReplayValue> arguments,
                                                   const char* method) {
  auto* op = new KvGeReplaySetFitInfo;
  op->captureInput(curve, false, method);
  op->arguments = std::move(arguments);
  return op;
}

namespace {

// The argument at index as the type the method takes; read records may hold anything.
template <class T>
const T& fitArgument(const std::vector<KvGeReplayValue>& arguments, size_t index) {
  const T* value = index < arguments.size() ? std::get_if<T>(&arguments[index]) : nullptr;
  if (!value) throw KvError(eInvalidInput, "setfitinfo: argument of another shape");
  return *value;
}

template <class P>
KvArray<P> fitPointArray(const std::vector<P>& points) {
  KvArray<P> out;
  out.reserve(int32_t(points.size()));
  for (const P& p : points) out.pushBack(p);
  return out;
}

// Curve is KvGeNurbCurve2d or KvGeNurbCurve3d with its point and vector types.
template <class Curve, class P, class V, bool kFlat>
void runFitMethod(Curve& curve, const std::string& method,
                  const std::vector<KvGeReplayValue>& a, KvGeReplayValue& result) {
  using KvGe::KvGeKnotParameterization;
  if (method == "setFitPointAt") {
    result = curve.setFitPointAt(fitArgument<int32_t>(a, 0), fitArgument<P>(a, 1));
  } else if (method == "addFitPointAt") {
    result = curve.addFitPointAt(fitArgument<int32_t>(a, 0), fitArgument<P>(a, 1));
  } else if (method == "deleteFitPointAt") {
    result = curve.deleteFitPointAt(fitArgument<int32_t>(a, 0));
  } else if (method == "setFitTolerance") {
    result = curve.setFitTolerance(fitArgument<KvGeTolerance>(a, 0));
  } else if (method == "setFitTangents1") {
    result = curve.setFitTangents(fitArgument<V>(a, 0), fitArgument<V>(a, 1));
  } else if (method == "setFitKnotParameterization") {
    result = curve.setFitKnotParameterization(
        KvGeKnotParameterization(fitArgument<int32_t>(a, 0)));
  } else if (method == "setFitData1") {
    curve.setFitData(fitPointArray(fitArgument<std::vector<P>>(a, 0)), fitArgument<V>(a, 1),
                     fitArgument<V>(a, 2), fitArgument<KvGeTolerance>(a, 3));
  } else if (method == "setFitData2") {
    curve.setFitData(fitPointArray(fitArgument<std::vector<P>>(a, 0)), fitArgument<V>(a, 1),
                     fitArgument<V>(a, 2), KvGeKnotParameterization(fitArgument<int32_t>(a, 3)),
                     fitArgument<KvGeTolerance>(a, 4));
  } else if (method == "setFitData3") {
    const std::vector<double>& values = fitArgument<std::vector<double>>(a, 0);
    const KvGeKnotSequence knots(int32_t(values.size()), values.data(), 1e-9);
    curve.setFitData(knots, fitPointArray(fitArgument<std::vector<P>>(a, 1)),
                     fitArgument<V>(a, 2), fitArgument<V>(a, 3), fitArgument<KvGeTolerance>(a, 4),
                     fitArgument<bool>(a, 5));
  } else if (method == "setFitData4") {
    curve.setFitData(fitArgument<int32_t>(a, 0), fitPointArray(fitArgument<std::vector<P>>(a, 1)),
                     fitArgument<KvGeTolerance>(a, 2));
  } else if constexpr (!kFlat) {
    if (method == "setFitTangents2")
      result = curve.setFitTangents(fitArgument<V>(a, 0), fitArgument<V>(a, 1),
                                    fitArgument<bool>(a, 2), fitArgument<bool>(a, 3));
    else if (method == "buildFitData")
      result = curve.buildFitData(KvGeKnotParameterization(fitArgument<int32_t>(a, 0)));
  }
}

}  // namespace

void KvGeReplaySetFitInfo::run() {
  const std::string methodText = method.toAnsi();
  // Fit data belongs to NURBS curves: a record holding another curve is refused, not cast.
  if (input.kind() == KvGeReplayEntityRef::kCurve2d && input.entity2d() &&
      input.entity2d()->isOfKind(kNurbCurve2d)) {
    auto* copy = static_cast<KvGeNurbCurve2d*>(input.entity2d()->copy().release());
    output.setCurve2d(copy, true);
    runFitMethod<KvGeNurbCurve2d, KvGePoint2d, KvGeVector2d, true>(*copy, methodText, arguments,
                                                                   result);
    return;
  }
  if (input.kind() == KvGeReplayEntityRef::kCurve3d && input.entity3d() &&
      input.entity3d()->isOfKind(kNurbCurve3d)) {
    auto* copy = static_cast<KvGeNurbCurve3d*>(input.entity3d()->copy().release());
    output.setCurve3d(copy, true);
    runFitMethod<KvGeNurbCurve3d, KvGePoint3d, KvGeVector3d, false>(*copy, methodText, arguments,
                                                                    result);
    return;
  }
  throw KvError(eNotInitializedYet, "setfitinfo without a NURBS curve");
}

KvGeReplayCurve2d3dModification* KvGeReplayCurve2d3dModification::create(
    const KvGeEntity2d& curve, std::vector<KvGeReplayValue> arguments, const char* method) {
  auto* op = new KvGeReplayCurve2d3dModification;
  op->captureInput(curve, method);
  op->arguments = std::move(arguments);
  op->outputMethod = op->method;
  op->resultType = op->input.kind();
  return op;
}

KvGeReplayCurve2d3dModification* KvGeReplayCurve2d3dModification::create(
    const KvGeEntity3d& curve, std::vector<KvGeReplayValue> arguments, const char* method) {
  auto* op = new KvGeReplayCurve2d3dModification;
  op->captureInput(curve, false, method);
  op->arguments = std::move(arguments);
  op->outputMethod = op->method;
  op->resultType = op->input.kind();
  return op;
}

namespace {

template <class T>
std::vector<T> fitVector(const KvArray<T>& values) {
  return std::vector<T>(values.begin(), values.end());
}

}  // namespace

using KvGeFitInfo = KvGeReplaySetFitInfo;

KvGeFitInfo* KvGeFitInfo::createFitPoint2d(const KvGeEntity2d& curve, int32_t index,
                                           const KvGePoint2d& point, const char* method) {
  return create(curve, {index, point}, method);
}
KvGeFitInfo* KvGeFitInfo::createFitPoint3d(const KvGeEntity3d& curve, int32_t index,
                                           const KvGePoint3d& point, const char* method) {
  return create(curve, {index, point}, method);
}
KvGeFitInfo* KvGeFitInfo::createDeleteFitPoint2d(const KvGeEntity2d& curve, int32_t index) {
  return create(curve, {index}, "deleteFitPointAt");
}
KvGeFitInfo* KvGeFitInfo::createDeleteFitPoint3d(const KvGeEntity3d& curve, int32_t index) {
  return create(curve, {index}, "deleteFitPointAt");
}
KvGeFitInfo* KvGeFitInfo::createFitTolerance2d(const KvGeEntity2d& curve,
                                               const KvGeTolerance& tol) {
  return create(curve, {tol}, "setFitTolerance");
}
KvGeFitInfo* KvGeFitInfo::createFitTolerance3d(const KvGeEntity3d& curve,
                                               const KvGeTolerance& tol) {
  return create(curve, {tol}, "setFitTolerance");
}
KvGeFitInfo* KvGeFitInfo::createFitTangents2d(const KvGeEntity2d& curve, const KvGeVector2d& start,
                                              const KvGeVector2d& end) {
  return create(curve, {start, end}, "setFitTangents1");
}
KvGeFitInfo* KvGeFitInfo::createFitTangents3d(const KvGeEntity3d& curve, const KvGeVector3d& start,
                                              const KvGeVector3d& end) {
  return create(curve, {start, end}, "setFitTangents1");
}
KvGeFitInfo* KvGeFitInfo::createFitTangentsDefined3d(const KvGeEntity3d& curve,
                                                     const KvGeVector3d& start,
                                                     const KvGeVector3d& end, bool startDefined,
                                                     bool endDefined) {
  return create(curve, {start, end, startDefined, endDefined}, "setFitTangents2");
}
KvGeFitInfo* KvGeFitInfo::createKnotParameterization2d(const KvGeEntity2d& curve,
                                                       KnotParameterization value) {
  return create(curve, {value}, "setFitKnotParameterization");
}
KvGeFitInfo* KvGeFitInfo::createKnotParameterization3d(const KvGeEntity3d& curve,
                                                       KnotParameterization value,
                                                       const char* method) {
  return create(curve, {value}, method);
}
KvGeFitInfo* KvGeFitInfo::createFitData1For2d(const KvGeEntity2d& curve,
                                              const KvArray<KvGePoint2d>& fitPoints,
                                              const KvGeVector2d& start, const KvGeVector2d& end,
                                              const KvGeTolerance& tol) {
  return create(curve, {fitVector(fitPoints), start, end, tol}, "setFitData1");
}
KvGeFitInfo* KvGeFitInfo::createFitData1For3d(const KvGeEntity3d& curve,
                                              const KvArray<KvGePoint3d>& fitPoints,
                                              const KvGeVector3d& start, const KvGeVector3d& end,
                                              const KvGeTolerance& tol) {
  return create(curve, {fitVector(fitPoints), start, end, tol}, "setFitData1");
}
KvGeFitInfo* KvGeFitInfo::createFitData2For2d(const KvGeEntity2d& curve,
                                              const KvArray<KvGePoint2d>& fitPoints,
                                              const KvGeVector2d& start, const KvGeVector2d& end,
                                              KnotParameterization value,
                                              const KvGeTolerance& tol) {
  return create(curve, {fitVector(fitPoints), start, end, value, tol}, "setFitData2");
}
KvGeFitInfo* KvGeFitInfo::createFitData2For3d(const KvGeEntity3d& curve,
                                              const KvArray<KvGePoint3d>& fitPoints,
                                              const KvGeVector3d& start, const KvGeVector3d& end,
                                              KnotParameterization value,
                                              const KvGeTolerance& tol) {
  return create(curve, {fitVector(fitPoints), start, end, value, tol}, "setFitData2");
}
KvGeFitInfo* KvGeFitInfo::createFitData3For2d(const KvGeEntity2d& curve,
                                              const KvGeKnotSequence& knots,
                                              const KvArray<KvGePoint2d>& fitPoints,
                                              const KvGeVector2d& start, const KvGeVector2d& end,
                                              const KvGeTolerance& tol, bool periodic) {
  return create(curve,
                {fitVector(knots.asArray()), fitVector(fitPoints), start, end, tol, periodic},
                "setFitData3");
}
KvGeFitInfo* KvGeFitInfo::createFitData3For3d(const KvGeEntity3d& curve,
                                              const KvGeKnotSequence& knots,
                                              const KvArray<KvGePoint3d>& fitPoints,
                                              const KvGeVector3d& start, const KvGeVector3d& end,
                                              const KvGeTolerance& tol, bool periodic) {
  return create(curve,
                {fitVector(knots.asArray()), fitVector(fitPoints), start, end, tol, periodic},
                "setFitData3");
}
KvGeFitInfo* KvGeFitInfo::createFitData4For2d(const KvGeEntity2d& curve, int32_t degree,
                                              const KvArray<KvGePoint2d>& fitPoints,
                                              const KvGeTolerance& tol) {
  return create(curve, {degree, fitVector(fitPoints), tol}, "setFitData4");
}
KvGeFitInfo* KvGeFitInfo::createFitData4For3d(const KvGeEntity3d& curve, int32_t degree,
                                              const KvArray<KvGePoint3d>& fitPoints,
                                              const KvGeTolerance& tol) {
  return create(curve, {degree, fitVector(fitPoints), tol}, "setFitData4");
}

namespace {

template <class T>
std::vector<T> definitionVector(const KvArray<T>& values) {
  return std::vector<T>(values.begin(), values.end());
}

}  // namespace

using KvGeCurveModification = KvGeReplayCurve2d3dModification;

KvGeCurveModification* KvGeCurveModification::createWeight2d(const KvGeEntity2d& curve,
                                                            double weight, const char* method) {
  return create(curve, {weight}, method);
}
KvGeCurveModification* KvGeCurveModification::createWeight3d(const KvGeEntity3d& curve,
                                                            double weight, const char* method) {
  return create(curve, {weight}, method);
}
KvGeCurveModification* KvGeCurveModification::createInteger2d(const KvGeEntity2d& curve,
                                                             int32_t value, const char* method) {
  return create(curve, {value}, method);
}
KvGeCurveModification* KvGeCurveModification::createInteger3d(const KvGeEntity3d& curve,
                                                             int32_t value, const char* method) {
  return create(curve, {value}, method);
}
KvGeCurveModification* KvGeCurveModification::createKnot2d(const KvGeEntity2d& curve, double knot,
                                                          const char* method) {
  return create(curve, {knot}, method);
}
KvGeCurveModification* KvGeCurveModification::createKnot3d(const KvGeEntity3d& curve, double knot,
                                                          const char* method) {
  return create(curve, {knot}, method);
}
KvGeCurveModification* KvGeCurveModification::createTrim2d(const KvGeEntity2d& curve,
                                                          double newStart, double newEnd,
                                                          const char* method) {
  return create(curve, {newStart, newEnd}, method);
}
KvGeCurveModification* KvGeCurveModification::createTrim3d(const KvGeEntity3d& curve,
                                                          double newStart, double newEnd,
                                                          const char* method) {
  return create(curve, {newStart, newEnd}, method);
}
KvGeCurveModification* KvGeCurveModification::createSet2d(
    const KvGeEntity2d& curve, int32_t degree, const KvArray<KvGePoint2d>& controlPoints,
    const KvGeKnotSequence& knots, const KvArray<double>& weights, bool periodic,
    const char* method) {
  return create(curve,
                {degree, definitionVector(controlPoints), definitionVector(knots.asArray()),
                 definitionVector(weights), periodic},
                method);
}
KvGeCurveModification* KvGeCurveModification::createSet3d(
    const KvGeEntity3d& curve, int32_t degree, const KvArray<KvGePoint3d>& controlPoints,
    const KvGeKnotSequence& knots, const KvArray<double>& weights, bool periodic,
    const char* method) {
  return create(curve,
                {degree, definitionVector(controlPoints), definitionVector(knots.asArray()),
                 definitionVector(weights), periodic},
                method);
}
KvGeCurveModification* KvGeCurveModification::createIntersect2d(const KvGeEntity2d& curve,
                                                               const KvGeEntity2d& other,
                                                               const KvGeTolerance& tol,
                                                               const char* method) {
  KvGeCurveModification* op = create(curve, {}, method);
  op->second.setCurve2d(&other, false);
  op->tolerance = tol;
  return op;
}
KvGeCurveModification* KvGeCurveModification::createEvalMode2d(const KvGeEntity2d& curve,
                                                              bool evalMode, const char* method) {
  return create(curve, {evalMode}, method);
}
KvGeCurveModification* KvGeCurveModification::createEvalMode3d(const KvGeEntity3d& curve,
                                                              bool evalMode, const char* method) {
  return create(curve, {evalMode}, method);
}
KvGeCurveModification* KvGeCurveModification::createControlPoint2d(const KvGeEntity2d& curve,
                                                                  double knot,
                                                                  const KvGePoint2d& point,
                                                                  double weight,
                                                                  const char* method) {
  return create(curve, {knot, point, weight}, method);
}
KvGeCurveModification* KvGeCurveModification::createControlPoint3d(const KvGeEntity3d& curve,
                                                                  double knot,
                                                                  const KvGePoint3d& point,
                                                                  double weight,
                                                                  const char* method) {
  return create(curve, {knot, point, weight}, method);
}

namespace {

template <class T>
const T& definitionArgument(const std::vector<KvGeReplayValue>& arguments, size_t index) {
  const T* value = index < arguments.size() ? std::get_if<T>(&arguments[index]) : nullptr;
  if (!value) throw KvError(eInvalidInput, "curve2d3dmodification: argument of another shape");
  return *value;
}

// The edits and queries both dimensions have; false for a name they do not know. Curve is
// KvGeNurbCurve2d or KvGeNurbCurve3d with its point type.
template <class Curve, class P>
bool runDefinitionMethod(Curve& curve, const std::string& m,
                         const std::vector<KvGeReplayValue>& a, const KvGeTolerance& tol,
                         KvGeReplayValue& result, std::vector<double>& parameters) {
  if (m == "makeRational") {
    curve.makeRational(definitionArgument<double>(a, 0));
  } else if (m == "purgeFitData") {
    result = curve.purgeFitData();
  } else if (m == "elevateDegree") {
    curve.elevateDegree(definitionArgument<int32_t>(a, 0));
  } else if (m == "makeClosed") {
    curve.makeClosed();
  } else if (m == "makePeriodic") {
    curve.makePeriodic();
  } else if (m == "makeNonPeriodic") {
    curve.makeNonPeriodic();
  } else if (m == "makeOpen") {
    curve.makeOpen();
  } else if (m == "insertKnot") {
    curve.insertKnot(definitionArgument<double>(a, 0));
  } else if (m == "addKnot") {
    curve.addKnot(definitionArgument<double>(a, 0));
  } else if (m == "hardTrimByParams") {
    curve.hardTrimByParams(definitionArgument<double>(a, 0), definitionArgument<double>(a, 1));
  } else if (m == "set") {
    const std::vector<double>& knots = definitionArgument<std::vector<double>>(a, 2);
    curve.set(definitionArgument<int32_t>(a, 0),
              fitPointArray(definitionArgument<std::vector<P>>(a, 1)),
              KvGeKnotSequence(int32_t(knots.size()), knots.data(), 1e-9),
              fitPointArray(definitionArgument<std::vector<double>>(a, 3)),
              definitionArgument<bool>(a, 4));
  } else if (m == "evalMode") {
    result = curve.evalMode();
  } else if (m == "getParamsOfC1Discontinuity" || m == "getParamsOfG1Discontinuity") {
    KvArray<double> found;
    result = m == "getParamsOfC1Discontinuity" ? curve.getParamsOfC1Discontinuity(found, tol)
                                                : curve.getParamsOfG1Discontinuity(found, tol);
    parameters.assign(found.begin(), found.end());
  } else if (m == "setEvalMode") {
    curve.setEvalMode(definitionArgument<bool>(a, 0));
  } else if (m == "addControlPointAt") {
    result = curve.addControlPointAt(definitionArgument<double>(a, 0),
                                     definitionArgument<P>(a, 1), definitionArgument<double>(a, 2));
  } else if (m == "deleteControlPointAt") {
    result = curve.deleteControlPointAt(definitionArgument<int32_t>(a, 0));
  } else {
    return false;
  }
  return true;
}

// The queries leave the curve as it was: their copy is not kept.
bool isDefinitionQuery(const std::string& m) {
  return m == "intersectWith" || m == "evalMode" || m == "getParamsOfC1Discontinuity" ||
         m == "getParamsOfG1Discontinuity";
}

}  // namespace

void KvGeReplayCurve2d3dModification::run() {
  const std::string m = method.toAnsi();
  const bool query = isDefinitionQuery(m);
  outputMethod = method;
  resultType = input.kind();
  if (input.kind() == KvGeReplayEntityRef::kCurve2d && input.entity2d() &&
      input.entity2d()->isOfKind(kNurbCurve2d)) {
    std::unique_ptr<KvGeNurbCurve2d> copy(
        static_cast<KvGeNurbCurve2d*>(input.entity2d()->copy().release()));
    if (m == "joinWith") {
      const KvGeEntity2d* other = second.entity2d();
      if (!other || !other->isOfKind(kNurbCurve2d))
        throw KvError(eNotInitializedYet, "joinWith without a 2D NURBS curve to join");
      copy->joinWith(static_cast<const KvGeNurbCurve2d*>(other));
    } else if (m == "intersectWith") {
      const KvGeEntity2d* other = second.entity2d();
      if (!other) throw KvError(eNotInitializedYet, "intersectWith without a 2D curve");
      // At the tolerance the intersection was asked with: crossings found within the caller's
      // tolerance may not be found within a default one.
      KvArray<double> params;
      if (other->isOfKind(kLinearEnt2d)) {
        KvArray<KvGePoint2d> points;
        result = copy->intersectWith(*static_cast<const KvGeLinearEnt2d*>(other), points,
                                     tolerance, &params);
        points2d.assign(points.begin(), points.end());
      } else {
        copy->intersectWith(*static_cast<const KvGeCurve2d*>(other), params, tolerance);
        result = !params.isEmpty();
        points2d.clear();
        for (const double t : params) points2d.push_back(copy->evalPoint(t));
      }
      parameters.assign(params.begin(), params.end());
    } else if (!runDefinitionMethod<KvGeNurbCurve2d, KvGePoint2d>(*copy, m, arguments, tolerance,
                                                                   result, parameters)) {
      return;
    }
    if (!query) output.setCurve2d(copy.release(), true);
    return;
  }
  if (input.kind() == KvGeReplayEntityRef::kCurve3d && input.entity3d() &&
      input.entity3d()->isOfKind(kNurbCurve3d)) {
    std::unique_ptr<KvGeNurbCurve3d> copy(
        static_cast<KvGeNurbCurve3d*>(input.entity3d()->copy().release()));
    if (m == "joinWith") {
      const KvGeEntity3d* other =
          second.kind() == KvGeReplayEntityRef::kCurve3d ? second.entity3d() : nullptr;
      if (!other || !other->isOfKind(kNurbCurve3d))
        throw KvError(eNotInitializedYet, "joinWith without a 3D NURBS curve to join");
      copy->joinWith(static_cast<const KvGeNurbCurve3d*>(other), KvGeTolerance{1e-10, 1e-10});
    } else if (m == "intersectWith" ||
               !runDefinitionMethod<KvGeNurbCurve3d, KvGePoint3d>(*copy, m, arguments, tolerance,
                                                                  result, parameters)) {
      // A 3D curve has no intersection with a line among its edits.
      return;
    }
    if (!query) output.setCurve3d(copy.release(), true);
    return;
  }
  throw KvError(eNotInitializedYet, "curve2d3dmodification without a NURBS curve");
}

namespace {

KvGeReplayConvertToNurbs* conversionOperator(int32_t kind, const KvGeTolerance& tol,
                                             bool sameParametrization) {
  auto* op = new KvGeReplayConvertToNurbs;
  op->kind = kind;
  op->tolerance = {tol.equalPoint, tol.equalPoint};
  op->sameParametrization = sameParametrization;
  return op;
}

}  // namespace

KvGeReplayConvertToNurbs* KvGeReplayConvertToNurbs::createForCurve2d(const KvGeEntity2d& curve,
                                                                     const KvGeTolerance& tol,
                                                                     bool sameParametrization) {
  auto* op = conversionOperator(kCurve2d, tol, sameParametrization);
  op->input.setCurve2d(&curve, false);
  return op;
}

KvGeReplayConvertToNurbs* KvGeReplayConvertToNurbs::createForCurve2dOverInterval(
    const KvGeEntity2d& curve, const KvGeParamInterval& interval, const KvGeTolerance& tol,
    bool sameParametrization) {
  auto* op = createForCurve2d(curve, tol, sameParametrization);
  op->interval = interval;
  op->hasDomain = true;
  return op;
}

KvGeReplayConvertToNurbs* KvGeReplayConvertToNurbs::createForCurve3d(const KvGeEntity3d& curve,
                                                                     const KvGeTolerance& tol,
                                                                     bool sameParametrization) {
  auto* op = conversionOperator(kCurve3d, tol, sameParametrization);
  op->input.setCurve3d(&curve, false);
  return op;
}

KvGeReplayConvertToNurbs* KvGeReplayConvertToNurbs::createForCurve3dOverInterval(
    const KvGeEntity3d& curve, const KvGeParamInterval& interval, const KvGeTolerance& tol,
    bool sameParametrization) {
  auto* op = createForCurve3d(curve, tol, sameParametrization);
  op->interval = interval;
  op->hasDomain = true;
  return op;
}

KvGeReplayConvertToNurbs* KvGeReplayConvertToNurbs::createForSurface(const KvGeEntity3d& surface,
                                                                     const KvGeTolerance& tol,
                                                                     bool sameParametrization) {
  auto* op = conversionOperator(kSurface, tol, sameParametrization);
  op->input.setSurface(&surface, false);
  return op;
}

KvGeReplayConvertToNurbs* KvGeReplayConvertToNurbs::createForSurfaceOverBox(
    const KvGeEntity3d& surface, const KvGeUvBox& box, const KvGeTolerance& tol,
    bool sameParametrization) {
  auto* op = createForSurface(surface, tol, sameParametrization);
  op->uvBox = box;
  op->hasDomain = true;
  return op;
}

void KvGeReplayConvertToNurbs::run() {
  lastRunOk = false;
  const KvGeTolerance tol = tolerance;
  if (kind == kCurve2d && input.kind() == KvGeReplayEntityRef::kCurve2d && input.entity2d()) {
    const auto& curve = *static_cast<const KvGeCurve2d*>(input.entity2d());
    KvGeNurbCurve2d* made =
        hasDomain ? kvgeConvertCurve2dRangeToNurbs(curve, interval, tol, sameParametrization)
                  : kvgeConvertCurve2dToNurbs(curve, tol, sameParametrization);
    result.setCurve2d(made, true);
  } else if (kind == kCurve3d && input.kind() == KvGeReplayEntityRef::kCurve3d &&
             input.entity3d()) {
    const auto& curve = *static_cast<const KvGeCurve3d*>(input.entity3d());
    KvGeNurbCurve3d* made =
        hasDomain ? kvgeConvertCurve3dRangeToNurbs(curve, interval, tol, sameParametrization)
                  : kvgeConvertCurve3dToNurbs(curve, tol, sameParametrization);
    result.setCurve3d(made, true);
  } else if (kind == kSurface && input.kind() == KvGeReplayEntityRef::kSurface &&
             input.entity3d()) {
    const auto& surface = *static_cast<const KvGeSurface*>(input.entity3d());
    KvGeNurbSurface* made =
        hasDomain ? kvgeConvertSurfaceBoxToNurbs(surface, uvBox, tol, sameParametrization)
                  : kvgeConvertSurfaceToNurbs(surface, tol, sameParametrization);
    result.setSurface(made, true);
  } else {
    return;
  }
  lastRunOk = true;
}

namespace {

// The part of the geometry's own interval the request asks for, a bound beyond 1e99 counting as
// none, as the conversions take it; the request itself when the two do not meet.
KvGeParamInterval convertedDomain(const KvGeParamInterval& own, const KvGeParamInterval& asked) {
  KvGeParamInterval request = asked;
  const double open = KvGeParamInterval::kUnboundedParam;
  if (request.boundedBelow && !(std::fabs(request.lowerBound) <= open))
    request.boundedBelow = false;
  if (request.boundedAbove && !(std::fabs(request.upperBound) <= open))
    request.boundedAbove = false;
  KvGeParamInterval out;
  out.tolerance = asked.tolerance;
  return own.clipTo(request, out) ? out : asked;
}

}  // namespace

KvReplay::Verdict KvGeReplayConvertToNurbs::validate() {
  const KvReplay::Verdict differs{false,
                                  KvString(u"Resulting geometry doesnt coincide with input one")};
  // The input's copy is given the domain, so that it is compared over what was converted: the
  // conversions clip the domain asked for with the input's own, and so does the copy.
  KvGeReplayEntityRef copy;
  if (kind == kCurve2d && input.entity2d()) {
    std::unique_ptr<KvGeEntity2d> made = input.entity2d()->copy();
    auto* curve = static_cast<KvGeCurve2d*>(made.get());
    if (hasDomain) {
      KvGeParamInterval own;
      curve->getInterval(own);
      curve->setInterval(convertedDomain(own, interval));
    }
    copy.setCurve2d(made.release(), true);
  } else if (kind == kCurve3d && input.kind() == KvGeReplayEntityRef::kCurve3d &&
             input.entity3d()) {
    std::unique_ptr<KvGeEntity3d> made = input.entity3d()->copy();
    auto* curve = static_cast<KvGeCurve3d*>(made.get());
    if (hasDomain) {
      KvGeParamInterval own;
      curve->getInterval(own);
      curve->setInterval(convertedDomain(own, interval));
    }
    copy.setCurve3d(made.release(), true);
  } else if (kind == kSurface && input.kind() == KvGeReplayEntityRef::kSurface &&
             input.entity3d()) {
    std::unique_ptr<KvGeEntity3d> made = input.entity3d()->copy();
    auto* surface = static_cast<KvGeSurface*>(made.get());
    if (hasDomain) {
      KvGeUvBox own;
      surface->getEnvelope(own);
      surface->setEnvelope(convertedDomain(own.u, uvBox.u), convertedDomain(own.v, uvBox.v));
    }
    copy.setSurface(made.release(), true);
  } else {
    return differs;
  }
  if (!kvgeOperandsCoincide(copy, result, 1e-9, tolerance, sameParametrization)) return differs;
  return {true, KvString()};
}

