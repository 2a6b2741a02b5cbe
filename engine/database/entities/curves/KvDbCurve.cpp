#include "KvDbCurve.h"

#include "KvDb2dPolyline.h"
#include "KvDb3dPolyline.h"
#include "KvDbArc.h"
#include "KvDbCircle.h"
#include "KvDbEllipse.h"
#include "KvDbEntityImpl.h"
#include "KvDbLine.h"
#include "KvDbPolyline.h"
#include "KvDbSpline.h"
#include "KvDbXline.h"
#include "KvGeCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvGeTolerance.h"

namespace {

KvRxClass* gCurveClass = nullptr;

KvRxObjectPtr constructNothing() { return KvRxObjectPtr(); }

}  // namespace

KV_RX_DEFINE_MEMBERS(KvDbCurvePE, KvRxObject, nullptr)

KvRxClass* KvDbCurve::staticClass() { return gCurveClass; }

void KvDbCurve::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(u"AcDbCurve");
  d.parent = KvDbEntity::staticClass();
  d.constructor = &constructNothing;
  d.dwgVersion = KvDb::kDwgAC1012;
  kvrxRegisterClassInto(gCurveClass, d);
}

void KvDbCurve::unregisterClass() { kvrxUnregisterClassFrom(gCurveClass); }

KvRxClass* KvDbCurve::dynamicClass() const { return gCurveClass; }

KvRxObject* KvDbCurve::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gCurveClass)) return own;
  return KvDbEntity::extensionFor(requested);
}

KvDbCurve::KvDbCurve(KvDbEntityImpl* impl) : KvDbEntity(impl) {}

KvResult KvDbCurve::curveIsClosed(bool& closed) const {
  requireOpenForRead();
  KvGePoint3d start, end;
  pointOfStart(start);
  pointOfEnd(end);
  closed = start.isEqualTo(end);
  return eOk;
}

KvResult KvDbCurve::curveIsPeriodic(bool& periodic) const {
  requireOpenForRead();
  periodic = false;
  return eOk;
}

KvResult KvDbCurve::distFromPoint(const KvGePoint3d& point, double& dist) const {
  double param = 0.0;
  const KvResult r = paramFromPoint(point, param);
  return r == eOk ? distFromParam(param, dist) : r;
}

KvResult KvDbCurve::pointFromDist(double dist, KvGePoint3d& point) const {
  double param = 0.0;
  const KvResult r = paramFromDist(dist, param);
  return r == eOk ? pointFromParam(param, point) : r;
}

KvResult KvDbCurve::firstDerivAtPoint(const KvGePoint3d& point, KvGeVector3d& deriv) const {
  double param = 0.0;
  const KvResult r = paramFromPoint(point, param);
  return r == eOk ? firstDerivAtParam(param, deriv) : r;
}

KvResult KvDbCurve::secondDerivAtPoint(const KvGePoint3d& point, KvGeVector3d& deriv) const {
  double param = 0.0;
  const KvResult r = paramFromPoint(point, param);
  return r == eOk ? secondDerivAtParam(param, deriv) : r;
}

KvResult KvDbCurve::secondDerivAtParam(double, KvGeVector3d&) const {
  requireOpenForRead();
  return eNotImplementedYet;
}

KvResult KvDbCurve::areaOf(double&) const {
  requireOpenForRead();
  return eNotImplementedYet;
}

KvResult KvDbCurve::reverseDirection() {
  requireOpenForRead();
  return eNotImplementedYet;
}

KvResult KvDbCurve::toGeCurve(std::unique_ptr<KvGeCurve3d>&) const {
  requireOpenForRead();
  return eNotImplementedYet;
}

KvResult KvDbCurve::fromGeCurve(const KvGeCurve3d&, const KvGeVector3d*, const KvGeTolerance&) {
  requireOpenForWrite();
  return eNotImplementedYet;
}

KvResult KvDbCurve::createFromGeCurve(const KvGeEntity3d& geometry, KvSmartPtr<KvDbCurve>& curve,
                                      const KvGeVector3d* normal, const KvGeTolerance& tol) {
  curve = KvSmartPtr<KvDbCurve>();
  KvSmartPtr<KvDbCurve> created;
  switch (geometry.kind()) {
    case kCircArc3d:
      if (static_cast<const KvGeCurve3d&>(geometry).isClosed())
        created = KvDbCircle::createInstance();
      else
        created = KvDbArc::createInstance();
      break;
    case kEllipArc3d:
      created = KvDbEllipse::createInstance();
      break;
    case kLine3d:
      created = KvDbXline::createInstance();
      break;
    case kLineSeg3d:
      created = KvDbLine::createInstance();
      break;
    case kRay3d:
      created = KvDbRay::createInstance();
      break;
    case kPolyline3d:
      created = KvDb3dPolyline::createInstance();
      break;
    case kNurbCurve3d:
      created = KvDbSpline::createInstance();
      break;
    case kCompositeCrv3d: {
      const auto& composite = static_cast<const KvGeCurve3d&>(geometry);
      // The polylines that can hold any composite are offered it plainly; the 2D polyline,
      // the last resort, answers with the caller's normal and tolerance below.
      const KvSmartPtr<KvDbCurve> candidates[] = {KvDb3dPolyline::createInstance(),
                                                  KvDbPolyline::createInstance()};
      for (const KvSmartPtr<KvDbCurve>& candidate : candidates) {
        if (candidate && candidate->fromGeCurve(composite, nullptr, kvgeDefaultTolerance) == eOk) {
          curve = candidate;
          return eOk;
        }
      }
      created = KvDb2dPolyline::createInstance();
      break;
    }
    default:
      return eNotImplementedYet;
  }
  if (!created) return eNotImplementedYet;
  curve = created;
  return created->fromGeCurve(static_cast<const KvGeCurve3d&>(geometry), normal, tol);
}

// Each forwarder answers eNotImplementedYet when the curve's class holds no extension.
#define KV_DB_FORWARD_TO_CURVE_PE(call)                         \
  const KvSmartPtr<KvDbCurvePE> pe = kvdbCurveExtension(this); \
  return pe ? pe->call : eNotImplementedYet

KvResult KvDbCurve::closestPointToAlong(const KvGePoint3d& given, const KvGeVector3d& direction,
                                        KvGePoint3d& onCurve, bool extend) const {
  KV_DB_FORWARD_TO_CURVE_PE(closestPointToAlong(this, given, direction, onCurve, extend));
}

KvResult KvDbCurve::closestPointTo(const KvGePoint3d& given, KvGePoint3d& onCurve,
                                   bool extend) const {
  KV_DB_FORWARD_TO_CURVE_PE(closestPointTo(this, given, onCurve, extend));
}

KvResult KvDbCurve::convertToSpline(KvSmartPtr<KvDbSpline>& spline) const {
  KV_DB_FORWARD_TO_CURVE_PE(convertToSpline(this, spline));
}

KvResult KvDbCurve::extendToPoint(bool extendStart, const KvGePoint3d& toPoint) {
  KV_DB_FORWARD_TO_CURVE_PE(extendToPoint(this, extendStart, toPoint));
}

KvResult KvDbCurve::extendToParam(double param) {
  KV_DB_FORWARD_TO_CURVE_PE(extendToParam(this, param));
}

KvResult KvDbCurve::orthoProjectedCurve(const KvGePlane& plane,
                                        KvSmartPtr<KvDbCurve>& projected) const {
  KV_DB_FORWARD_TO_CURVE_PE(orthoProjectedCurve(this, plane, projected));
}

KvResult KvDbCurve::projectedCurve(const KvGePlane& plane, const KvGeVector3d& direction,
                                   KvSmartPtr<KvDbCurve>& projected) const {
  KV_DB_FORWARD_TO_CURVE_PE(projectedCurve(this, plane, direction, projected));
}

KvResult KvDbCurve::offsetCurves(double distance, KvArray<KvSmartPtr<KvDbEntity>>& curves) const {
  KV_DB_FORWARD_TO_CURVE_PE(offsetCurves(this, distance, curves));
}

KvResult KvDbCurve::offsetCurvesGivenPlaneNormal(const KvGeVector3d& normal, double distance,
                                                 KvArray<KvSmartPtr<KvDbEntity>>& curves) const {
  KV_DB_FORWARD_TO_CURVE_PE(offsetCurvesGivenPlaneNormal(this, normal, distance, curves));
}

KvResult KvDbCurve::splitCurvesAtPoints(const KvArray<KvGePoint3d>& points,
                                        KvArray<KvSmartPtr<KvDbEntity>>& curves) const {
  KV_DB_FORWARD_TO_CURVE_PE(splitCurvesAtPoints(this, points, curves));
}

KvResult KvDbCurve::splitCurvesAtParams(const KvArray<double>& params,
                                        KvArray<KvSmartPtr<KvDbEntity>>& curves) const {
  KV_DB_FORWARD_TO_CURVE_PE(splitCurvesAtParams(this, params, curves));
}

#undef KV_DB_FORWARD_TO_CURVE_PE

KvSmartPtr<KvDbCurvePE> kvdbCurveExtension(const KvDbCurve* curve) {
  if (!curve) return KvSmartPtr<KvDbCurvePE>();
  return KvDbCurvePE::query(curve);
}
