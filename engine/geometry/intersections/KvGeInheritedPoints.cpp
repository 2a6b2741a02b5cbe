#include "KvGeInheritedPoints.h"

#include <cmath>

#include "KvGeCurvesGenericIntersector.h"

namespace {

bool knownWithin(const std::vector<double>& params, double value, double tolerance) {
  for (const double p : params)
    if (std::fabs(p - value) < tolerance) return true;
  return false;
}

}  // namespace

KvGeInheritedPoints::KvGeInheritedPoints(KvGeCurvesGenericIntersector& intersector,
                                         const KvGeTolerance& tolerance)
    : intersector_(intersector), tolerance_(tolerance) {
  paramTolerance[0] = paramTolerance[1] = 0.1 * tolerance.equalPoint;
  intersector_.setTolerance(tolerance, 1e-9);
}

const KvGeInheritedPoints::Record* KvGeInheritedPoints::find(const KvGePoint3d& point) const {
  for (const auto& r : records_)
    if (r->point.isEqualTo(point, tolerance_)) return r.get();
  return nullptr;
}

void KvGeInheritedPoints::add(double param0, double param1, const KvGePoint3d& point,
                              bool isKnot) {
  for (const auto& r : records_) {
    if (!r->point.isEqualTo(point, tolerance_)) continue;
    if (!knownWithin(r->params0, param0, paramTolerance[0])) r->params0.push_back(param0);
    if (!knownWithin(r->params1, param1, paramTolerance[1])) r->params1.push_back(param1);
    return;
  }
  auto record = std::make_unique<Record>();
  record->param0 = param0;
  record->param1 = param1;
  record->point = point;
  record->isKnot = isKnot;
  record->params0.push_back(param0);
  record->params1.push_back(param1);
  intersector_.addInheritedPoint(param0, param1, point, record.get());
  records_.push_back(std::move(record));
}

void KvGeInheritedPoints::addPass(double param0, double param1, const KvGePoint3d& point) {
  for (const auto& r : records_) {
    if (!r->point.isEqualTo(point, tolerance_)) continue;
    const bool known0 = knownWithin(r->params0, param0, paramTolerance[0]);
    const bool known1 = knownWithin(r->params1, param1, paramTolerance[1]);
    if (known0 && known1) return;
    if (!known0) r->params0.push_back(param0);
    if (!known1) r->params1.push_back(param1);
    intersector_.addInheritedPoint(param0, param1, point, r.get());
    return;
  }
  add(param0, param1, point, false);
}
