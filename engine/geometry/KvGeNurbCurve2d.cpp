#include "KvGeNurbCurve2d.h"

#include <memory>
#include <utility>
#include <vector>

#include "KvGeNotImplemented.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve2dImpl.h"
#include "KvGeNurbRecording.h"
#include "KvRaise.h"

namespace {

KvArray<KvGePoint3d> inPlane(const KvArray<KvGePoint2d>& points) {
  KvArray<KvGePoint3d> result;
  result.reserve(points.length());
  for (const KvGePoint2d& p : points)
    result.append(KvGePoint3d(p.x, p.y, 0.0));
  return result;
}

KvGePoint2d flat(const KvGePoint3d& p) { return KvGePoint2d(p.x, p.y); }

template <class Edit>
auto recordDefinitionEdit(const KvGeNurbCurve2d& curve, const char* method,
                          std::vector<KvGeReplayValue> arguments, Edit&& edit) {
  return kvgeRecordDefinitionEdit(static_cast<const KvGeEntity2d&>(curve), method,
                                  std::move(arguments), std::forward<Edit>(edit));
}

}  // namespace

KvGeNurbCurve2d::KvGeNurbCurve2d() : KvGeCurve2d(new KvGeNurbCurve2dImpl()) {}

KvGeNurbCurve2d::KvGeNurbCurve2d(const KvGeNurbCurve2d& other)
    : KvGeCurve2d(new KvGeNurbCurve2dImpl(other.nurb())) {}

KvGeNurbCurve2d::KvGeNurbCurve2d(int32_t degree, const KvGeKnotSequence& knots,
                                 const KvArray<KvGePoint2d>& controlPoints, bool periodic)
    : KvGeNurbCurve2d(degree, knots, controlPoints, KvArray<double>(), periodic) {}

KvGeNurbCurve2d::KvGeNurbCurve2d(int32_t degree, const KvGeKnotSequence& knots,
                                 const KvArray<KvGePoint2d>& controlPoints,
                                 const KvArray<double>& weights, bool periodic)
    : KvGeNurbCurve2d() {
  nurb().core.set(degree, knots, inPlane(controlPoints), weights, periodic, true);
}

KvGeNurbCurve2d::KvGeNurbCurve2d(const KvGeCurve2d& other) : KvGeNurbCurve2d() {
  if (other.isOfKind(kNurbCurve2d)) {
    *this = other;
    return;
  }
  KvGeParamInterval range;
  other.getInterval(range);
  const std::unique_ptr<KvGeNurbCurve2d> converted(
      kvgeCurve2dToNurbsCurve(other, range, kvgeDefaultTolerance, true));
  if (converted) *this = *converted;
}

KvGeNurbCurve2d& KvGeNurbCurve2d::operator=(const KvGeNurbCurve2d& other) {
  return *this = static_cast<const KvGeCurve2d&>(other);
}

KvGeNurbCurve2d& KvGeNurbCurve2d::operator=(const KvGeCurve2d& other) {
  if (this == &other) return *this;
  // other may be a plain curve holding a NURBS implementation, so only the implementations
  // are compared and copied.
  assignSameKind<KvGeNurbCurve2dImpl>(other, kNurbCurve2d);
  return *this;
}

KvGeNurbCurve2dImpl& KvGeNurbCurve2d::nurb() const {
  return *static_cast<KvGeNurbCurve2dImpl*>(implOfFamily(*this, kNurbCurve2d));
}

int32_t KvGeNurbCurve2d::degree() const { return nurb().core.degree_; }
int32_t KvGeNurbCurve2d::numKnots() const { return nurb().core.knots_.length(); }
int32_t KvGeNurbCurve2d::numControlPoints() const { return nurb().core.controlPoints_.length(); }
double KvGeNurbCurve2d::startParam() const { return nurb().core.startParam(); }
double KvGeNurbCurve2d::endParam() const { return nurb().core.endParam(); }

KvGePoint2d& KvGeNurbCurve2d::pointAtStart(KvGePoint2d& point) const {
  return point = flat(nurb().core.startPoint());
}

KvGePoint2d& KvGeNurbCurve2d::pointAtEnd(KvGePoint2d& point) const {
  return point = flat(nurb().core.endPoint());
}

double KvGeNurbCurve2d::knotAt(int32_t i) const { return nurb().core.knots_.knotAt(i); }

KvGeNurbCurve2d& KvGeNurbCurve2d::setKnotAt(int32_t i, double value) {
  nurb().core.setKnotAt(i, value);
  return *this;
}

KvGePoint2d& KvGeNurbCurve2d::controlPointAt(int32_t i, KvGePoint2d& point) const {
  return point = flat(nurb().core.controlPoints_.checkedAt(i));
}

KvGeNurbCurve2d& KvGeNurbCurve2d::setControlPointAt(int32_t i, const KvGePoint2d& point) {
  nurb().core.setControlPointAt(i, KvGePoint3d(point.x, point.y, 0.0));
  return *this;
}

int32_t KvGeNurbCurve2d::weightCount() const { return nurb().core.weights_.length(); }
double KvGeNurbCurve2d::weightAt(int32_t i) const { return nurb().core.weights_.checkedAt(i); }

KvGeNurbCurve2d& KvGeNurbCurve2d::assignWeightAt(int32_t i, double weight) {
  nurb().core.assignWeightAt(i, weight);
  return *this;
}

bool KvGeNurbCurve2d::evalMode() const { return nurb().core.evalMode_; }

KvGeNurbCurve2d& KvGeNurbCurve2d::set(int32_t degree, const KvArray<KvGePoint2d>& controlPoints,
                                      const KvGeKnotSequence& knots, const KvArray<double>& weights,
                                      bool periodic) {
  recordDefinitionEdit(
      *this, "set",
      {degree, kvgeVectorOf(controlPoints), kvgeVectorOf(knots.asArray()), kvgeVectorOf(weights),
       periodic},
      [&] { nurb().core.set(degree, knots, inPlane(controlPoints), weights, periodic, true); });
  return *this;
}

KvGeNurbCurve2d& KvGeNurbCurve2d::makeRational(double weight) {
  recordDefinitionEdit(*this, "makeRational", {weight}, [&] { nurb().core.makeRational(weight); });
  return *this;
}

KvGeNurbCurve2d& KvGeNurbCurve2d::addKnot(double value) {
  recordDefinitionEdit(*this, "addKnot", {value}, [&] { nurb().core.insertKnot(value); });
  return *this;
}

KvGeNurbCurve2d& KvGeNurbCurve2d::insertKnot(double value) {
  recordDefinitionEdit(*this, "insertKnot", {value}, [&] { nurb().core.insertKnot(value); });
  return *this;
}

KvGeNurbCurve2d& KvGeNurbCurve2d::setEvalMode(bool mode) {
  recordDefinitionEdit(*this, "setEvalMode", {mode}, [&] { nurb().core.evalMode_ = mode; });
  return *this;
}

KvGeNurbCurve2d& KvGeNurbCurve2d::hardTrimByParams(double newStart, double newEnd) {
  recordDefinitionEdit(*this, "hardTrimByParams", {newStart, newEnd},
                       [&] { nurb().core.hardTrimByParams(newStart, newEnd); });
  return *this;
}

KvGeNurbCurve2d& KvGeNurbCurve2d::elevateDegree(int32_t increment) {
  recordDefinitionEdit(*this, "elevateDegree", {increment}, [&] {
    kvgeRaiseNotImplemented(u"KvGeNurbCurve2dImpl::elevateDegree", kNurbCurve2d);
  });
  return *this;
}

bool KvGeNurbCurve2d::addControlPointAt(double newKnot, const KvGePoint2d& point, double weight) {
  return recordDefinitionEdit(*this, "addControlPointAt", {newKnot, point, weight}, [&] {
    kvgeRaiseNotImplemented(u"KvGeNurbCurve2dImpl::addControlPointAt", kNurbCurve2d);
    return false;
  });
}

bool KvGeNurbCurve2d::deleteControlPointAt(int32_t index) {
  return recordDefinitionEdit(*this, "deleteControlPointAt", {index}, [&] {
    kvgeRaiseNotImplemented(u"KvGeNurbCurve2dImpl::deleteControlPointAt", kNurbCurve2d);
    return false;
  });
}

KvGeNurbCurve2d& KvGeNurbCurve2d::joinWith(const KvGeNurbCurve2d* other) {
  // The 2D join takes no tolerance; the zero tolerance is what gets recorded.
  KvGeReplayScope<KvGeReplayJoinWith> scope("joinwith", nullptr, [&]() -> KvGeReplayJoinWith* {
    return other ? KvGeReplayJoinWith::forCurve2d(*this, *other, KvGeTolerance{0.0, 0.0}) : nullptr;
  });
  kvgeRaiseNotImplemented(u"KvGeNurbCurve2dImpl::joinWith", kNurbCurve2d);
  if (KvGeReplayJoinWith* op = scope.op()) op->output.setCurve2d(this, false);
  scope.end();
  return *this;
}
