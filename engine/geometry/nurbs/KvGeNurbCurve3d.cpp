#include "KvGeNurbCurve3d.h"

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "KvGeExactCurveNurbs.h"
#include "KvGeEllipArc3d.h"
#include "KvGeLoftSurface.h"
#include "KvGeNotImplemented.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve3dImpl.h"
#include "KvGeNurbForwarding.h"
#include "KvGeNurbRecording.h"
#include "KvGeReplayOperators.h"
#include "KvRaise.h"

namespace {

using FitInfo = KvGeReplaySetFitInfo;

template <class Factory, class Edit>
auto recordFitEdit(const KvGeNurbCurve3d& curve, Factory&& factory, Edit&& edit) {
  return kvgeRecordFitEdit(static_cast<const KvGeEntity3d&>(curve),
                           std::forward<Factory>(factory), std::forward<Edit>(edit));
}

using Modification = KvGeReplayCurve2d3dModification;

// The edit recorded with the operator the factory makes from the curve as a 3D entity.
template <class Factory, class Edit>
auto recordDefinitionEdit(const KvGeNurbCurve3d& curve, Factory&& factory, Edit&& edit) {
  const auto& entity = static_cast<const KvGeEntity3d&>(curve);
  return kvgeRecordDefinitionEdit(
      entity, [&] { return factory(entity); }, std::forward<Edit>(edit));
}

}  // namespace

KvGeNurbCurve3d::KvGeNurbCurve3d() : KvGeSplineEnt3d(new KvGeNurbCurve3dImpl()) {}

KvGeNurbCurve3d::KvGeNurbCurve3d(int32_t degree, const KvGeKnotSequence& knots,
                                 const KvArray<KvGePoint3d>& controlPoints,
                                 const KvArray<double>& weights, bool periodic)
    : KvGeNurbCurve3d() {
  nurb().set(degree, knots, controlPoints, weights, periodic, true);
}

KvGeNurbCurve3d::KvGeNurbCurve3d(int32_t degree, const KvGeKnotSequence& knots,
                                 const KvArray<KvGePoint3d>& controlPoints, bool periodic)
    : KvGeNurbCurve3d(degree, knots, controlPoints, KvArray<double>(), periodic) {}

KvGeNurbCurve3d::KvGeNurbCurve3d(int32_t degree, int32_t numKnots, const double* knots,
                                 int32_t numControlPoints, const KvGePoint3d* controlPoints,
                                 const double* weights, bool periodic)
    : KvGeNurbCurve3d() {
  if (numKnots < 0 || numControlPoints < 0 || (numKnots > 0 && !knots) ||
      (numControlPoints > 0 && !controlPoints)) {
    kvgeErrorHandler(eInvalidInput);
    return;
  }
  KvArray<double> knotValues;
  KvArray<KvGePoint3d> points;
  KvArray<double> weightValues;
  for (int32_t i = 0; i < numKnots; ++i)
    knotValues.append(knots[i]);
  for (int32_t i = 0; i < numControlPoints; ++i) {
    points.append(controlPoints[i]);
    if (weights) weightValues.append(weights[i]);
  }
  nurb().set(degree, KvGeKnotSequence(knotValues, 1e-9), points, weightValues, periodic, true);
}

KvGeNurbCurve3d::KvGeNurbCurve3d(const KvArray<KvGePoint3d>& fitPoints,
                                 const KvGeVector3d& startTangent, const KvGeVector3d& endTangent,
                                 bool startDefined, bool endDefined,
                                 KvGe::KvGeKnotParameterization parameterization,
                                 const KvGeTolerance& fitTolerance)
    : KvGeNurbCurve3d() {
  KvGeNurbCurve3dImpl& c = nurb();
  c.setFitDataCore(fitPoints, startTangent, endTangent, fitTolerance);
  c.startDefined_ = c.startDefined_ && startDefined;
  c.endDefined_ = c.endDefined_ && endDefined;
  c.knotParameterization_ = parameterization;
}

KvGeNurbCurve3d::KvGeNurbCurve3d(const KvGeNurbCurve3d& other)
    : KvGeSplineEnt3d(new KvGeNurbCurve3dImpl(other.nurb())) {}

KvGeNurbCurve3d::KvGeNurbCurve3d(const KvGeCurve3d& other) : KvGeNurbCurve3d() {
  if (other.isOfKind(kNurbCurve3d)) {
    *this = other;
    return;
  }
  KvGeParamInterval range;
  other.getInterval(range);
  const std::unique_ptr<KvGeNurbCurve3d> converted(
      kvgeCurveRangeToNurbs(&other, range, kvgeDefaultTolerance, true));
  if (converted) *this = *converted;
}

KvGeNurbCurve3d& KvGeNurbCurve3d::operator=(const KvGeNurbCurve3d& other) {
  return *this = static_cast<const KvGeCurve3d&>(other);
}

KvGeNurbCurve3d& KvGeNurbCurve3d::operator=(const KvGeCurve3d& other) {
  if (this == &other) return *this;
  // other may be a plain curve holding a NURBS implementation, so only the implementations
  // are compared and copied.
  assignSameKind<KvGeNurbCurve3dImpl>(other, kNurbCurve3d);
  return *this;
}

KvGeNurbCurve3dImpl& KvGeNurbCurve3d::nurb() const {
  return *static_cast<KvGeNurbCurve3dImpl*>(implOfFamily(*this, kNurbCurve3d));
}

KvGeNurbCurve3d& KvGeNurbCurve3d::set(int32_t degree, const KvArray<KvGePoint3d>& controlPoints,
                                      const KvGeKnotSequence& knots, const KvArray<double>& weights,
                                      bool periodic) {
  recordDefinitionEdit(
      *this,
      [&](const KvGeEntity3d& c) {
        return Modification::createSet3d(c, degree, controlPoints, knots, weights, periodic,
                                          "set");
      },
      [&] { nurb().set(degree, knots, controlPoints, weights, periodic, true); });
  return *this;
}

KvGeNurbCurve3d& KvGeNurbCurve3d::setDefinitionAndFitData(
    int32_t degree, const KvArray<KvGePoint3d>& controlPoints, const KvGeKnotSequence& knots,
    const KvArray<double>& weights, const KvArray<KvGePoint3d>& fitPoints,
    const KvGeVector3d& startTangent, const KvGeVector3d& endTangent, bool startDefined,
    bool endDefined, bool periodic, const KvGeTolerance& fitTolerance) {
  KvGeNurbCurve3dImpl& c = nurb();
  if (controlPoints.isEmpty()) {
    // Fit data alone: the definition waits for the lazy rule.
    c.purgeFitData();
    // The degree of a fit curve comes from its interpolation; a stored one out of range is not
    // kept.
    c.degree_ = degree >= 1 && degree <= 100 ? degree : 3;
    c.clearDefinition();
    c.knots_.setTolerance(knots.tolerance());
  } else {
    // Nothing is recomputed: a stored spline writes back the knots and points it was read with.
    c.set(degree, knots, controlPoints, weights, periodic, true, false);
  }
  c.setFitPointsUnique(fitPoints);
  c.startTangent_ = startTangent;
  c.endTangent_ = endTangent;
  c.startDefined_ = startDefined;
  c.endDefined_ = endDefined;
  c.fitTolerance_ = fitTolerance;
  if (controlPoints.isEmpty()) c.periodic_ = periodic;
  return *this;
}

void KvGeNurbCurve3d::getDefinition(int32_t& degree, bool& rational, bool& periodic,
                                    KvGeKnotSequence& knots, KvArray<KvGePoint3d>& controlPoints,
                                    KvArray<double>& weights) const {
  kvgeForwardNurbsDefinition(nurb(), degree, rational, periodic, knots, controlPoints, weights);
}

int32_t KvGeNurbCurve3d::degree() const {
  nurb().makeCurrent();
  return nurb().degree_;
}

bool KvGeNurbCurve3d::isRational() const {
  nurb().makeCurrent();
  return !nurb().weights_.isEmpty();
}

int32_t KvGeNurbCurve3d::numKnots() const {
  nurb().makeCurrent();
  return nurb().knots_.length();
}

const KvGeKnotSequence& KvGeNurbCurve3d::knots() const {
  nurb().makeCurrent();
  return nurb().knots_;
}

double KvGeNurbCurve3d::knotAt(int32_t i) const { return knots().knotAt(i); }

KvGeNurbCurve3d& KvGeNurbCurve3d::setKnotAt(int32_t i, double value) {
  nurb().setKnotAt(i, value);
  return *this;
}

int32_t KvGeNurbCurve3d::numControlPoints() const {
  nurb().makeCurrent();
  return nurb().controlPoints_.length();
}

KvGePoint3d KvGeNurbCurve3d::controlPointAt(int32_t i) const {
  nurb().makeCurrent();
  return nurb().controlPoints_.checkedAt(i);
}

KvGeNurbCurve3d& KvGeNurbCurve3d::setControlPointAt(int32_t i, const KvGePoint3d& point) {
  nurb().setControlPointAt(i, point);
  return *this;
}

int32_t KvGeNurbCurve3d::numWeights() const { return kvgeForwardWeightCount(nurb()); }

double KvGeNurbCurve3d::weightAt(int32_t i) const { return kvgeForwardPointWeight(nurb(), i); }

double KvGeNurbCurve3d::startParam() const { return nurb().startParam(); }
double KvGeNurbCurve3d::endParam() const { return nurb().endParam(); }

KvGeParamInterval KvGeNurbCurve3d::getInterval() const {
  KvGeParamInterval interval = nurb().interval_;
  interval.set(startParam(), endParam());
  return interval;
}

KvGePoint3d KvGeNurbCurve3d::startPoint() const { return nurb().startPoint(); }
KvGePoint3d KvGeNurbCurve3d::endPoint() const { return nurb().endPoint(); }
bool KvGeNurbCurve3d::isClosed(const KvGeTolerance& tol) const { return nurb().isClosed(tol); }

bool KvGeNurbCurve3d::isPlanar(KvGePlane& plane, const KvGeTolerance& tol) const {
  return nurb().isPlanar(plane, tol);
}

bool KvGeNurbCurve3d::isPeriodic(double& period) const {
  period = 0.0;
  if (!nurb().periodic_ || !isClosed()) return false;
  period = endParam() - startParam();
  return true;
}

KvGePoint3d KvGeNurbCurve3d::evalPoint(double t) const { return nurb().evalPoint(t); }

KvArray<KvGeVector3d> KvGeNurbCurve3d::evaluate(double t, int32_t count) const {
  return nurb().evaluateAt(nurb().clampParam(t), count);
}

bool KvGeNurbCurve3d::hasFitData() const { return !nurb().fitPoints_.isEmpty(); }

int32_t KvGeNurbCurve3d::numFitPoints() const {
  nurb().deriveFitDataIfNeeded();
  return nurb().fitPoints_.length();
}

const KvArray<KvGePoint3d>& KvGeNurbCurve3d::fitPoints() const {
  nurb().deriveFitDataIfNeeded();
  return nurb().fitPoints_;
}

bool KvGeNurbCurve3d::getFitPointAt(int32_t i, KvGePoint3d& point) const {
  const KvArray<KvGePoint3d>& points = fitPoints();
  if (i < 0 || i >= points.length()) return false;
  point = points[i];
  return true;
}

bool KvGeNurbCurve3d::getFitTolerance(KvGeTolerance& tol) const {
  nurb().deriveFitDataIfNeeded();
  tol = nurb().fitTolerance_;
  return hasFitData();
}

bool KvGeNurbCurve3d::getFitTangents(KvGeVector3d& start, KvGeVector3d& end, bool& startDefined,
                                     bool& endDefined) const {
  const KvGeNurbCurve3dImpl& c = nurb();
  start = c.startTangent_;
  end = c.endTangent_;
  startDefined = c.startDefined_;
  endDefined = c.endDefined_;
  return startDefined || endDefined;
}

bool KvGeNurbCurve3d::getFitKnotParameterization(KvGe::KvGeKnotParameterization& value) const {
  value = nurb().knotParameterization_;
  return true;
}

KvGeNurbCurve3d& KvGeNurbCurve3d::setFitData(const KvArray<KvGePoint3d>& fitPoints,
                                             const KvGeVector3d& startTangent,
                                             const KvGeVector3d& endTangent,
                                             const KvGeTolerance& fitTolerance) {
  recordFitEdit(
      *this,
      [&] {
        return FitInfo::createFitData1For3d(*this, fitPoints, startTangent, endTangent,
                                            fitTolerance);
      },
      [&] { nurb().setFitData(fitPoints, startTangent, endTangent, fitTolerance); });
  return *this;
}

KvGeNurbCurve3d& KvGeNurbCurve3d::setFitData(const KvArray<KvGePoint3d>& fitPoints,
                                             const KvGeVector3d& startTangent,
                                             const KvGeVector3d& endTangent,
                                             KvGe::KvGeKnotParameterization parameterization,
                                             const KvGeTolerance& fitTolerance) {
  recordFitEdit(
      *this,
      [&] {
        return FitInfo::createFitData2For3d(*this, fitPoints, startTangent, endTangent,
                                            int32_t(parameterization), fitTolerance);
      },
      [&] {
        KvGeNurbCurve3dImpl& c = nurb();
        c.setFitData(fitPoints, startTangent, endTangent, fitTolerance);
        c.knotParameterization_ = parameterization;
      });
  return *this;
}

KvGeNurbCurve3d& KvGeNurbCurve3d::setFitData(const KvGeKnotSequence& knots,
                                             const KvArray<KvGePoint3d>& fitPoints,
                                             const KvGeVector3d& startTangent,
                                             const KvGeVector3d& endTangent,
                                             const KvGeTolerance& fitTolerance, bool periodic) {
  recordFitEdit(
      *this,
      [&] {
        return FitInfo::createFitData3For3d(*this, knots, fitPoints, startTangent, endTangent,
                                            fitTolerance, periodic);
      },
      [&] {
                  nurb().setFitData(knots, fitPoints, startTangent, endTangent, fitTolerance,
                                    periodic);
                });
  return *this;
}

KvGeNurbCurve3d& KvGeNurbCurve3d::setFitData(int32_t degree, const KvArray<KvGePoint3d>& fitPoints,
                                             const KvGeTolerance& fitTolerance) {
  recordFitEdit(
      *this, [&] { return FitInfo::createFitData4For3d(*this, degree, fitPoints, fitTolerance); },
                [&] { nurb().setFitPoints(fitPoints, fitTolerance); });
  return *this;
}

bool KvGeNurbCurve3d::setFitTangents(const KvGeVector3d& start, const KvGeVector3d& end,
                                     bool startDefined, bool endDefined) {
  return recordFitEdit(
      *this,
      [&] {
        return FitInfo::createFitTangentsDefined3d(*this, start, end, startDefined, endDefined);
      },
                       [&] { return nurb().setFitTangents(start, end, startDefined, endDefined); });
}

bool KvGeNurbCurve3d::setFitTangents(const KvGeVector3d& start, const KvGeVector3d& end) {
  return recordFitEdit(
      *this, [&] { return FitInfo::createFitTangents3d(*this, start, end); }, [&] {
    return nurb().setFitTangents(start, end, start.length() > kvgeDefaultTolerance.equalVector,
                                 end.length() > kvgeDefaultTolerance.equalVector);
  });
}

bool KvGeNurbCurve3d::setFitKnotParameterization(KvGe::KvGeKnotParameterization value) {
  return recordFitEdit(
      *this,
      [&] {
        return FitInfo::createKnotParameterization3d(*this, int32_t(value),
                                                     "setFitKnotParameterization");
      },
                       [&] { return nurb().setFitKnotParameterization(value); });
}

bool KvGeNurbCurve3d::setFitPointAt(int32_t i, const KvGePoint3d& point) {
  return recordFitEdit(
      *this, [&] { return FitInfo::createFitPoint3d(*this, i, point, "setFitPointAt"); },
                       [&] { return nurb().setFitPointAt(i, point); });
}

bool KvGeNurbCurve3d::addFitPointAt(int32_t i, const KvGePoint3d& point) {
  return recordFitEdit(
      *this, [&] { return FitInfo::createFitPoint3d(*this, i, point, "addFitPointAt"); },
                       [&] { return nurb().addFitPointAt(i, point); });
}

bool KvGeNurbCurve3d::deleteFitPointAt(int32_t i) {
  return recordFitEdit(*this, [&] { return FitInfo::createDeleteFitPoint3d(*this, i); },
                       [&] { return nurb().deleteFitPointAt(i); });
}

bool KvGeNurbCurve3d::setFitTolerance(const KvGeTolerance& tol) {
  return recordFitEdit(*this, [&] { return FitInfo::createFitTolerance3d(*this, tol); },
                       [&] { return nurb().setFitTolerance(tol); });
}

bool KvGeNurbCurve3d::queryFitTangents(KvGeVector3d& start, KvGeVector3d& end) const {
  return kvgeForwardFitEndTangents(nurb(), start, end);
}

bool KvGeNurbCurve3d::queryFitData(KvArray<KvGePoint3d>& points, KvGeTolerance& tol,
                                   bool& tangentsExist, KvGeVector3d& start,
                                   KvGeVector3d& end) const {
  const KvGeNurbCurve3dImpl& c = nurb();
  c.deriveFitDataIfNeeded();
  tangentsExist = true;
  points = c.fitPoints_;
  tol = c.fitTolerance_;
  start = c.startTangent_;
  end = c.endTangent_;
  return !c.fitPoints_.isEmpty();
}

void KvGeNurbCurve3d::syncFitData() { nurb().deriveFitDataIfNeeded(); }

bool KvGeNurbCurve3d::purgeFitData() {
  KvGeNurbCurve3dImpl& c = nurb();
  c.makeCurrent();
  const bool had = !c.fitPoints_.isEmpty();
  c.purgeFitData();
  return had;
}

bool KvGeNurbCurve3d::buildFitData(KvGe::KvGeKnotParameterization value) {
  return recordFitEdit(
      *this,
      [&] { return FitInfo::createKnotParameterization3d(*this, int32_t(value), "buildFitData"); },
                       [&] { return nurb().buildFitData(value); });
}

// --- definition edits ---------------------------------------------------------------------------

KvGeNurbCurve3d& KvGeNurbCurve3d::setWeightAt(int32_t i, double weight) {
  return kvgeForwardSetPointWeight(*this, nurb(), i, weight);
}

KvGePoint3d& KvGeNurbCurve3d::pointAtStartParam(KvGePoint3d& point) const {
  return point = nurb().evalPoint(startParam());
}

KvGePoint3d& KvGeNurbCurve3d::pointAtEndParam(KvGePoint3d& point) const {
  return point = nurb().evalPoint(endParam());
}

bool KvGeNurbCurve3d::evalMode() const { return nurb().evalMode_; }

KvGeNurbCurve3d& KvGeNurbCurve3d::addKnot(double value) {
  recordDefinitionEdit(
      *this, [&](const KvGeEntity3d& c) { return Modification::createKnot3d(c, value, "addKnot"); },
      [&] { nurb().addKnot(value); });
  return *this;
}

KvGeNurbCurve3d& KvGeNurbCurve3d::insertKnot(double value) {
  recordDefinitionEdit(
      *this,
      [&](const KvGeEntity3d& c) {
        return Modification::createKnot3d(c, value, "insertKnot");
      },
      [&] { nurb().insertKnot(value); });
  return *this;
}

KvGeNurbCurve3d& KvGeNurbCurve3d::makeRational(double weight) {
  recordDefinitionEdit(
      *this,
      [&](const KvGeEntity3d& c) {
        return Modification::createWeight3d(c, weight, "makeRational");
      },
      [&] { nurb().makeRational(weight); });
  return *this;
}

KvGeNurbCurve3d& KvGeNurbCurve3d::setEvalMode(bool mode) {
  recordDefinitionEdit(
      *this,
      [&](const KvGeEntity3d& c) {
        return Modification::createEvalMode3d(c, mode, "setEvalMode");
      },
      [&] { nurb().evalMode_ = mode; });
  return *this;
}

KvGeNurbCurve3d& KvGeNurbCurve3d::hardTrimByParams(double newStart, double newEnd) {
  recordDefinitionEdit(
      *this,
      [&](const KvGeEntity3d& c) {
        return Modification::createTrim3d(c, newStart, newEnd, "hardTrimByParams");
      },
      [&] { nurb().hardTrimByParams(newStart, newEnd); });
  return *this;
}

KvGeNurbCurve3d& KvGeNurbCurve3d::elevateDegree(int32_t increment) {
  recordDefinitionEdit(
      *this,
      [&](const KvGeEntity3d& c) {
        return Modification::createInteger3d(c, increment, "elevateDegree");
      },
      [&] { nurb().elevateDegree(increment); });
  return *this;
}

bool KvGeNurbCurve3d::addControlPointAt(double newKnot, const KvGePoint3d& point, double weight) {
  return recordDefinitionEdit(
      *this,
      [&](const KvGeEntity3d& c) {
        return Modification::createControlPoint3d(c, newKnot, point, weight, "addControlPointAt");
      },
      [&] { return nurb().addControlPointAt(newKnot, point, weight); });
}

bool KvGeNurbCurve3d::deleteControlPointAt(int32_t index) {
  return recordDefinitionEdit(
      *this,
      [&](const KvGeEntity3d& c) {
        return Modification::createInteger3d(c, index, "deleteControlPointAt");
      },
      [&] { return nurb().deleteControlPointAt(index); });
}

KvGeNurbCurve3d& KvGeNurbCurve3d::joinWith(const KvGeNurbCurve3d* other, const KvGeTolerance& tol) {
  KvGeReplayScope<KvGeReplayJoinWith> scope("joinwith", nullptr, [&]() -> KvGeReplayJoinWith* {
    return other ? KvGeReplayJoinWith::createCurve3d(*this, *other, tol) : nullptr;
  });
  nurb().joinWith(other ? &other->nurb() : nullptr, tol);
  if (KvGeReplayJoinWith* op = scope.op()) op->joined.setCurve3d(this, false);
  scope.end();
  return *this;
}

bool KvGeNurbCurve3d::getParamsOfC1Discontinuity(KvArray<double>& params,
                                                 const KvGeTolerance& tol) const {
  return nurb().paramsOfDiscontinuity(false, params, tol);
}

bool KvGeNurbCurve3d::getParamsOfG1Discontinuity(KvArray<double>& params,
                                                 const KvGeTolerance& tol) const {
  return nurb().paramsOfDiscontinuity(true, params, tol);
}

KvGeNurbCurve3d& KvGeNurbCurve3d::makeClosed() {
  nurb().makeClosed();
  return *this;
}

KvGeNurbCurve3d& KvGeNurbCurve3d::makeOpen() {
  nurb().makeOpen();
  return *this;
}

KvGeNurbCurve3d& KvGeNurbCurve3d::makeNonPeriodic() {
  nurb().makeNonPeriodic();
  return *this;
}

KvGeNurbCurve3d& KvGeNurbCurve3d::makePeriodic() {
  nurb().makePeriodic();
  return *this;
}

KvGeNurbCurve3d& KvGeNurbCurve3d::interpolatePeriodic() {
  nurb().interpolatePeriodic();
  return *this;
}

KvGeNurbCurve3d& KvGeNurbCurve3d::makePeriodicDefinition() {
  nurb().makePeriodicDefinition();
  return *this;
}

KvGeNurbCurve3d& KvGeNurbCurve3d::closeFitCurve() {
  nurb().periodic_ = true;
  return *this;
}

KvGeNurbCurve3d& KvGeNurbCurve3d::reverseParam() {
  nurb().reverseParam();
  return *this;
}

bool KvGeNurbCurve3d::setFromPoints(const KvArray<KvGePoint3d>& points,
                                    const KvArray<KvGeVector3d>& tangents,
                                    const KvArray<double>& params, const KvGeTolerance& tol) {
  const int32_t n = points.length();
  if (n < 2 || tangents.length() != n || params.length() != n) return false;
  for (int32_t i = 0; i < n; ++i) {
    if (!std::isfinite(params[i]) || (i > 0 && !(params[i] > params[i - 1]))) return false;
    const KvGePoint3d& p = points[i];
    const KvGeVector3d& t = tangents[i];
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || !std::isfinite(t.x) ||
        !std::isfinite(t.y) || !std::isfinite(t.z))
      return false;
  }
  KvArray<KvGePoint3d> control;
  KvArray<double> knots;
  kvgeHermiteNurbsData(params, points, tangents, knots, control);
  nurb().setRaw(3, knots, tol.equalPoint, control, KvArray<double>(), false, true);
  return true;
}

KvGeNurbCurve3d& KvGeNurbCurve3d::setFromEllipse(const KvGeEllipArc3d& ellipse) {
  KvGeParamInterval range;
  ellipse.getInterval(range);
  std::unique_ptr<KvGeNurbCurve3d> exact(
      range.isBounded() ? kvgeExactCurveToNurbs(ellipse, range.lowerBound, range.upperBound,
                                                kvgeDefaultTolerance)
                        : nullptr);
  if (!exact) {
    kvgeErrorHandler(eInvalidInput);
    return *this;
  }
  KvGeNurbCurve3dImpl& target = nurb();
  const KvGeNurbCurve3dImpl& source = exact->nurb();
  target.dropFitDataDerivable();
  target.setRaw(source.degree_, source.knots_.asArray(), source.knots_.tolerance(),
                source.controlPoints_, source.weights_, false, false);
  return *this;
}
