#include "KvGiDgLinetypeApplierImpl.h"

#include "KvGeCurve3d.h"
#include "KvRaise.h"

void KvGiDgLinetypeApplierImpl::setDeviation(double deviation) {
  KvGiLinetypeApplierImpl::setDeviation(deviation);
  deviation_ = deviation;
}

void KvGiDgLinetypeApplierImpl::useCurve(const KvGeCurve3d* curve) { curve_ = curve; }

bool KvGiDgLinetypeApplierImpl::applyToCurve(const KvGeCurve3d& curve, SegTaker&, int32_t) {
  KvGeParamInterval interval(0.0, 0.0, 1e-12);
  curve.getInterval(interval);
  if (!interval.isBounded()) kvThrowError(eDegenerateGeometry);
  interval_ = interval;
  useCurve(&curve);
  return true;
}

void KvGiDgLinetypeApplierImpl::markPiece(int32_t) {}

bool KvGiDgLinetypeApplierImpl::applyComponent(const KvGiDgLinetypeComponent&) { return true; }

bool KvGiDgLinetypeApplierImpl::applyPerPiece(const KvGiDgLinetypeComponent&) { return false; }

bool KvGiDgLinetypeApplierImpl::walkStrokes(const KvGiDgLinetypeComponent&, const KvGeCurve3d*) {
  return true;
}

bool KvGiDgLinetypeApplierImpl::offsetCurve(const KvGiDgLinetypeComponent&,
                                            std::shared_ptr<KvGeCurve3d>&) {
  return false;
}

double KvGiDgLinetypeApplierImpl::componentScale(const KvGiDgLinetypeComponent&) const {
  return scale_;
}

bool KvGiDgLinetypeApplierImpl::planComponent(const KvGiDgLinetypeComponent&, const KvGeCurve3d&) {
  return false;
}

bool KvGiDgLinetypeApplierImpl::placeElementSymbols(const KvGiDgLinetypeComponent&,
                                                    const KvGeCurve3d&) {
  return true;
}

double KvGiDgLinetypeApplierImpl::paramAtChord(const KvGeCurve3d&, double u0, double) const {
  return u0;
}
