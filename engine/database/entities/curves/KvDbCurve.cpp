#include "KvDbCurve.h"

#include "KvDbEntityImpl.h"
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

KvSmartPtr<KvDbCurvePE> kvdbCurveExtension(const KvDbCurve* curve) {
  if (!curve) return KvSmartPtr<KvDbCurvePE>();
  return KvDbCurvePE::query(curve);
}
