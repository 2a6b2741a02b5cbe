#include "KvGeNurbCurve2d.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "KvGeCurve3d.h"
#include "KvGeCurveCurveInt2d.h"
#include "KvGeCurvePairIntersector2d.h"
#include "KvGeLine2d.h"
#include "KvGeNotImplemented.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve2dImpl.h"
#include "KvGeNurbForwarding.h"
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

KvGeVector3d inPlane(const KvGeVector2d& v) { return KvGeVector3d(v.x, v.y, 0.0); }

using FitInfo = KvGeReplaySetFitInfo;

template <class Factory, class Edit>
auto recordFitEdit(const KvGeNurbCurve2d& curve, Factory&& factory, Edit&& edit) {
  return kvgeRecordFitEdit(static_cast<const KvGeEntity2d&>(curve),
                           std::forward<Factory>(factory), std::forward<Edit>(edit));
}

using Modification = KvGeReplayCurve2d3dModification;

// The edit recorded with the operator the factory makes from the curve as a 2D entity.
template <class Factory, class Edit>
auto recordDefinitionEdit(const KvGeNurbCurve2d& curve, Factory&& factory, Edit&& edit) {
  const auto& entity = static_cast<const KvGeEntity2d&>(curve);
  return kvgeRecordDefinitionEdit(
      entity, [&] { return factory(entity); }, std::forward<Edit>(edit));
}

// An intersection's operator: the curve copied, the other curve referred to, the tolerance the
// call was asked with.
KvGeReplayCurve2d3dModification* recordedIntersection(const KvGeNurbCurve2d& curve,
                                                      const KvGeCurve2d& other,
                                                      const KvGeTolerance& tol) {
  return KvGeReplayCurve2d3dModification::createIntersect2d(
      static_cast<const KvGeEntity2d&>(curve), other, tol, "intersectWith");
}

}  // namespace

KvGeNurbCurve2d::KvGeNurbCurve2d() : KvGeSplineEnt2d(new KvGeNurbCurve2dImpl()) {}

KvGeNurbCurve2d::KvGeNurbCurve2d(const KvGeNurbCurve2d& other)
    : KvGeSplineEnt2d(new KvGeNurbCurve2dImpl(other.nurb())) {}

KvGeNurbCurve2d::KvGeNurbCurve2d(int32_t degree, const KvGeKnotSequence& knots,
                                 const KvArray<KvGePoint2d>& controlPoints, bool periodic)
    : KvGeNurbCurve2d(degree, knots, controlPoints, KvArray<double>(), periodic) {}

KvGeNurbCurve2d::KvGeNurbCurve2d(int32_t degree, const KvGeKnotSequence& knots,
                                 const KvArray<KvGePoint2d>& controlPoints,
                                 const KvArray<double>& weights, bool periodic)
    : KvGeNurbCurve2d() {
  nurb().set(degree, knots, controlPoints, weights, periodic);
}

KvGeNurbCurve2d::KvGeNurbCurve2d(const KvGeCurve2d& other) : KvGeNurbCurve2d() {
  if (other.isOfKind(kNurbCurve2d)) {
    *this = other;
    return;
  }
  KvGeParamInterval range;
  other.getInterval(range);
  const std::unique_ptr<KvGeNurbCurve2d> converted(
      kvgeCurve2dRangeToNurbs(&other, range, kvgeDefaultTolerance, true));
  if (converted) *this = *converted;
}

KvGeNurbCurve2d& KvGeNurbCurve2d::operator=(const KvGeNurbCurve2d& other) {
  return *this = static_cast<const KvGeCurve2d&>(other);
}

KvGeNurbCurve2d& KvGeNurbCurve2d::operator=(const KvGeCurve2d& other) {
  kvgeAssignCurve2d(*this, other);
  return *this;
}

KvGeCurve2d& kvgeAssignCurve2d(KvGeCurve2d& target, const KvGeCurve2d& source) {
  if (&target == &source) return target;
  // Either may be a plain curve holding a NURBS implementation, so only the implementations are
  // compared and copied.
  const KvGeNurbCurve2dImpl* from = source.implOfKind<KvGeNurbCurve2dImpl>(kNurbCurve2d);
  const KvGeNurbCurve2dImpl* into = target.implOfKind<KvGeNurbCurve2dImpl>(kNurbCurve2d);
  if (from && into) {
    // target is writable, so is the implementation it owns.
    const_cast<KvGeNurbCurve2dImpl*>(into)->assign(*from);
  } else {
    target.KvGeCurve2d::operator=(source);
  }
  return target;
}

KvGeNurbCurve2dImpl& KvGeNurbCurve2d::nurb() const {
  return *static_cast<KvGeNurbCurve2dImpl*>(implOfFamily(*this, kNurbCurve2d));
}

int32_t KvGeNurbCurve2d::degree() const { return nurb().core.degree(); }
int32_t KvGeNurbCurve2d::numKnots() const { return nurb().core.numKnots(); }
int32_t KvGeNurbCurve2d::numControlPoints() const { return nurb().core.numControlPoints(); }
double KvGeNurbCurve2d::startParam() const { return nurb().core.startParam(); }
double KvGeNurbCurve2d::endParam() const { return nurb().core.endParam(); }

KvGePoint2d& KvGeNurbCurve2d::pointAtStart(KvGePoint2d& point) const {
  return point = flat(nurb().core.startPoint());
}

KvGePoint2d& KvGeNurbCurve2d::pointAtEnd(KvGePoint2d& point) const {
  return point = flat(nurb().core.endPoint());
}

double KvGeNurbCurve2d::knotAt(int32_t i) const { return nurb().core.knotAt(i); }

KvGeNurbCurve2d& KvGeNurbCurve2d::setKnotAt(int32_t i, double value) {
  nurb().core.setKnotAt(i, value);
  return *this;
}

KvGePoint2d& KvGeNurbCurve2d::controlPointAt(int32_t i, KvGePoint2d& point) const {
  return point = flat(nurb().core.controlPointAt(i));
}

KvGeNurbCurve2d& KvGeNurbCurve2d::setControlPointAt(int32_t i, const KvGePoint2d& point) {
  nurb().core.setControlPointAt(i, KvGePoint3d(point.x, point.y, 0.0));
  return *this;
}

int32_t KvGeNurbCurve2d::weightCount() const { return kvgeForwardWeightCount(nurb()); }
double KvGeNurbCurve2d::weightAt(int32_t i) const { return kvgeForwardPointWeight(nurb(), i); }

KvGeNurbCurve2d& KvGeNurbCurve2d::setWeightAt(int32_t i, double weight) {
  return kvgeForwardSetPointWeight(*this, nurb(), i, weight);
}

bool KvGeNurbCurve2d::evalMode() const { return nurb().core.evalMode_; }

KvGeNurbCurve2d& KvGeNurbCurve2d::set(int32_t degree, const KvArray<KvGePoint2d>& controlPoints,
                                      const KvGeKnotSequence& knots, const KvArray<double>& weights,
                                      bool periodic) {
  recordDefinitionEdit(
      *this,
      [&](const KvGeEntity2d& c) {
        return Modification::createSet2d(c, degree, controlPoints, knots, weights, periodic,
                                          "set");
      },
      [&] { nurb().set(degree, knots, controlPoints, weights, periodic); });
  return *this;
}

KvGeNurbCurve2d& KvGeNurbCurve2d::makeRational(double weight) {
  recordDefinitionEdit(
      *this,
      [&](const KvGeEntity2d& c) {
        return Modification::createWeight2d(c, weight, "makeRational");
      },
      [&] { nurb().core.makeRational(weight); });
  return *this;
}

KvGeNurbCurve2d& KvGeNurbCurve2d::addKnot(double value) {
  recordDefinitionEdit(
      *this, [&](const KvGeEntity2d& c) { return Modification::createKnot2d(c, value, "addKnot"); },
      [&] { nurb().core.addKnot(value); });
  return *this;
}

KvGeNurbCurve2d& KvGeNurbCurve2d::insertKnot(double value) {
  recordDefinitionEdit(
      *this,
      [&](const KvGeEntity2d& c) {
        return Modification::createKnot2d(c, value, "insertKnot");
      },
      [&] { nurb().core.insertKnot(value); });
  return *this;
}

KvGeNurbCurve2d& KvGeNurbCurve2d::setEvalMode(bool mode) {
  recordDefinitionEdit(
      *this,
      [&](const KvGeEntity2d& c) {
        return Modification::createEvalMode2d(c, mode, "setEvalMode");
      },
      [&] { nurb().core.evalMode_ = mode; });
  return *this;
}

KvGeNurbCurve2d& KvGeNurbCurve2d::hardTrimByParams(double newStart, double newEnd) {
  recordDefinitionEdit(
      *this,
      [&](const KvGeEntity2d& c) {
        return Modification::createTrim2d(c, newStart, newEnd, "hardTrimByParams");
      },
      [&] { nurb().core.hardTrimByParams(newStart, newEnd); });
  return *this;
}

KvGeNurbCurve2d& KvGeNurbCurve2d::elevateDegree(int32_t increment) {
  recordDefinitionEdit(
      *this,
      [&](const KvGeEntity2d& c) {
        return Modification::createInteger2d(c, increment, "elevateDegree");
      },
      [&] { nurb().core.elevateDegree(increment); });
  return *this;
}

bool KvGeNurbCurve2d::addControlPointAt(double newKnot, const KvGePoint2d& point, double weight) {
  return recordDefinitionEdit(
      *this,
      [&](const KvGeEntity2d& c) {
        return Modification::createControlPoint2d(c, newKnot, point, weight, "addControlPointAt");
      },
      [&] {
        return nurb().core.addControlPointAt(newKnot, KvGePoint3d(point.x, point.y, 0.0), weight);
      });
}

bool KvGeNurbCurve2d::deleteControlPointAt(int32_t index) {
  return recordDefinitionEdit(
      *this,
      [&](const KvGeEntity2d& c) {
        return Modification::createInteger2d(c, index, "deleteControlPointAt");
      },
      [&] { return nurb().core.deleteControlPointAt(index); });
}

KvGeNurbCurve2d& KvGeNurbCurve2d::joinWith(const KvGeNurbCurve2d* other) {
  // The 2D join takes no tolerance; the zero tolerance is what gets recorded.
  KvGeReplayScope<KvGeReplayJoinWith> scope("joinwith", nullptr, [&]() -> KvGeReplayJoinWith* {
    return other ? KvGeReplayJoinWith::createCurve2d(*this, *other) : nullptr;
  });
  nurb().core.joinWith(other ? &other->nurb().core : nullptr, kvgeDefaultTolerance);
  if (KvGeReplayJoinWith* op = scope.op()) op->joined.setCurve2d(this, false);
  scope.end();
  return *this;
}

bool KvGeNurbCurve2d::getParamsOfC1Discontinuity(KvArray<double>& params,
                                                 const KvGeTolerance& tol) const {
  return nurb().core.paramsOfDiscontinuity(false, params, tol);
}

bool KvGeNurbCurve2d::getParamsOfG1Discontinuity(KvArray<double>& params,
                                                 const KvGeTolerance& tol) const {
  return nurb().core.paramsOfDiscontinuity(true, params, tol);
}

KvGeNurbCurve2d& KvGeNurbCurve2d::makeClosed() {
  nurb().core.makeClosed();
  return *this;
}

KvGeNurbCurve2d& KvGeNurbCurve2d::makeOpen() {
  nurb().core.makeOpen();
  return *this;
}

KvGeNurbCurve2d& KvGeNurbCurve2d::makePeriodic() {
  nurb().core.makePeriodic();
  return *this;
}

KvGeNurbCurve2d& KvGeNurbCurve2d::makeNonPeriodic() {
  nurb().core.makeNonPeriodic();
  return *this;
}

// --- fit data
// -------------------------------------------------------------------------------------

// Derives the fit points an edit dropped, as every other fit query does, so that the count and
// getFitPointAt agree.
// Derives first, as the 3D count does, rather than counting only stored points: a count of 0
// beside a getFitPointAt(0) that succeeds would make a loop over the count miss the points.
int32_t KvGeNurbCurve2d::numFitPoints() const {
  const KvGeNurbCurve3dImpl& c = nurb().core;
  c.deriveFitDataIfNeeded();
  return c.fitPoints_.length();
}

bool KvGeNurbCurve2d::getFitData(KvArray<KvGePoint2d>& fitPoints, KvGeTolerance& fitTolerance,
                                 bool& tangentsExist, KvGeVector2d& startTangent,
                                 KvGeVector2d& endTangent,
                                 KvGe::KvGeKnotParameterization* parameterization) const {
  const KvGeNurbCurve3dImpl& c = nurb().core;
  c.deriveFitDataIfNeeded();
  fitPoints.clear();
  fitPoints.reserve(c.fitPoints_.length());
  for (int32_t i = 0; i < c.fitPoints_.length(); ++i)
    fitPoints.pushBack(flat(c.fitPoints_[i]));
  fitTolerance = c.fitTolerance_;
  tangentsExist = c.startDefined_ || c.endDefined_;
  startTangent = KvGeVector2d(c.startTangent_.x, c.startTangent_.y);
  endTangent = KvGeVector2d(c.endTangent_.x, c.endTangent_.y);
  if (parameterization) *parameterization = c.knotParameterization_;
  return !c.fitPoints_.isEmpty();
}

void KvGeNurbCurve2d::getDefinition(int32_t& degree, bool& rational, bool& periodic,
                                    KvGeKnotSequence& knots, KvArray<KvGePoint2d>& controlPoints,
                                    KvArray<double>& weights) const {
  kvgeForwardNurbsDefinition(nurb(), degree, rational, periodic, knots, controlPoints, weights);
}

KvGeNurbCurve2d& kvgeNurbCurve2dSetDefinitionAndFit(
    KvGeNurbCurve2d& curve, int32_t degree, const KvGeKnotSequence& knots,
    const KvArray<KvGePoint2d>& controlPoints, const KvArray<double>& weights, bool periodic,
    const KvArray<KvGePoint2d>& fitPoints, const KvGeVector2d& startTangent,
    const KvGeVector2d& endTangent) {
  // The definition is recorded as the public set; the fit data then follows as
  // KvGeNurbCurve2dImpl::setWithFitData stores it.
  curve.set(degree, controlPoints, knots, weights, periodic);
  curve.nurb().replaceFitData(fitPoints, startTangent, endTangent);
  return curve;
}

bool KvGeNurbCurve2d::getFitPointAt(int32_t i, KvGePoint2d& point) const {
  const KvGeNurbCurve3dImpl& c = nurb().core;
  c.deriveFitDataIfNeeded();
  if (i < 0 || i >= c.fitPoints_.length()) return false;
  point = flat(c.fitPoints_[i]);
  return true;
}

bool KvGeNurbCurve2d::getFitTolerance(KvGeTolerance& tol) const {
  const KvGeNurbCurve3dImpl& c = nurb().core;
  c.deriveFitDataIfNeeded();
  tol = c.fitTolerance_;
  return !c.fitPoints_.isEmpty();
}

bool KvGeNurbCurve2d::getFitTangents(KvGeVector2d& start, KvGeVector2d& end) const {
  return kvgeForwardFitEndTangents(nurb(), start, end);
}

bool KvGeNurbCurve2d::setFitPointAt(int32_t i, const KvGePoint2d& point) {
  return recordFitEdit(
      *this, [&] { return FitInfo::createFitPoint2d(*this, i, point, "setFitPointAt"); }, [&] {
    return nurb().core.setFitPointAt(i, KvGePoint3d(point.x, point.y, 0.0));
  });
}

bool KvGeNurbCurve2d::addFitPointAt(int32_t i, const KvGePoint2d& point) {
  return recordFitEdit(
      *this, [&] { return FitInfo::createFitPoint2d(*this, i, point, "addFitPointAt"); }, [&] {
    return nurb().core.addFitPointAt(i, KvGePoint3d(point.x, point.y, 0.0));
  });
}

bool KvGeNurbCurve2d::deleteFitPointAt(int32_t i) {
  return recordFitEdit(*this, [&] { return FitInfo::createDeleteFitPoint2d(*this, i); },
                       [&] { return nurb().core.deleteFitPointAt(i); });
}

bool KvGeNurbCurve2d::setFitTolerance(const KvGeTolerance& tol) {
  return recordFitEdit(*this, [&] { return FitInfo::createFitTolerance2d(*this, tol); },
                       [&] { return nurb().core.setFitTolerance(tol); });
}

bool KvGeNurbCurve2d::setFitKnotParameterization(KvGe::KvGeKnotParameterization value) {
  return recordFitEdit(
      *this, [&] { return FitInfo::createKnotParameterization2d(*this, int32_t(value)); },
                       [&] { return nurb().core.setFitKnotParameterization(value); });
}

bool KvGeNurbCurve2d::setFitTangents(const KvGeVector2d& start, const KvGeVector2d& end) {
  return recordFitEdit(
      *this, [&] { return FitInfo::createFitTangents2d(*this, start, end); }, [&] {
    return nurb().core.setFitTangents(inPlane(start), inPlane(end),
                                      start.length() > kvgeDefaultTolerance.equalVector,
                                      end.length() > kvgeDefaultTolerance.equalVector);
  });
}

KvGeNurbCurve2d& KvGeNurbCurve2d::setFitData(const KvArray<KvGePoint2d>& fitPoints,
                                             const KvGeVector2d& startTangent,
                                             const KvGeVector2d& endTangent,
                                             const KvGeTolerance& fitTolerance) {
  recordFitEdit(
      *this,
      [&] {
        return FitInfo::createFitData1For2d(*this, fitPoints, startTangent, endTangent,
                                            fitTolerance);
      },
      [&] {
                  nurb().core.setFitData(inPlane(fitPoints), inPlane(startTangent),
                                         inPlane(endTangent), fitTolerance);
                });
  return *this;
}

KvGeNurbCurve2d& KvGeNurbCurve2d::setFitData(const KvArray<KvGePoint2d>& fitPoints,
                                             const KvGeVector2d& startTangent,
                                             const KvGeVector2d& endTangent,
                                             KvGe::KvGeKnotParameterization parameterization,
                                             const KvGeTolerance& fitTolerance) {
  recordFitEdit(
      *this,
      [&] {
        return FitInfo::createFitData2For2d(*this, fitPoints, startTangent, endTangent,
                                            int32_t(parameterization), fitTolerance);
      },
      [&] {
        KvGeNurbCurve3dImpl& c = nurb().core;
        c.setFitData(inPlane(fitPoints), inPlane(startTangent), inPlane(endTangent), fitTolerance);
        c.knotParameterization_ = parameterization;
      });
  return *this;
}

KvGeNurbCurve2d& KvGeNurbCurve2d::setFitData(const KvGeKnotSequence& knots,
                                             const KvArray<KvGePoint2d>& fitPoints,
                                             const KvGeVector2d& startTangent,
                                             const KvGeVector2d& endTangent,
                                             const KvGeTolerance& fitTolerance, bool periodic) {
  recordFitEdit(
      *this,
      [&] {
        return FitInfo::createFitData3For2d(*this, knots, fitPoints, startTangent, endTangent,
                                            fitTolerance, periodic);
      },
      [&] {
                  nurb().core.setFitData(knots, inPlane(fitPoints), inPlane(startTangent),
                                         inPlane(endTangent), fitTolerance, periodic);
                });
  return *this;
}

KvGeNurbCurve2d& KvGeNurbCurve2d::setFitData(int32_t degree, const KvArray<KvGePoint2d>& fitPoints,
                                             const KvGeTolerance& fitTolerance) {
  recordFitEdit(
      *this, [&] { return FitInfo::createFitData4For2d(*this, degree, fitPoints, fitTolerance); },
                [&] { nurb().core.setFitPoints(inPlane(fitPoints), fitTolerance); });
  return *this;
}

bool KvGeNurbCurve2d::purgeFitData() {
  KvGeNurbCurve3dImpl& c = nurb().core;
  c.makeCurrent();
  const bool had = !c.fitPoints_.isEmpty();
  c.purgeFitData();
  return had;
}

// --- intersections
// --------------------------------------------------------------------------------

int32_t KvGeNurbCurve2d::intersectWith(const KvGeCurve2d& other, KvArray<double>& params,
                                       const KvGeTolerance& tol,
                                       KvArray<double>* otherParams) const {
  KvGeReplayScope<KvGeReplayCurve2d3dModification> scope("curve2d3dmodification", nullptr, [&] {
    return recordedIntersection(*this, other, tol);
  });
  params.clear();
  if (otherParams) otherParams->clear();
  KvGeCurvePairIntersector2d intersector;
  intersector.setCurve(0, this, {-1e100, 1e100}, false);
  intersector.setCurve(1, &other, {-1e100, 1e100}, false);
  intersector.setTolerance(tol);
  if (intersector.run()) {
    // Crossing points only (a shared stretch has no one parameter), in the order of this
    // curve's parameter.
    std::vector<std::pair<double, double>> found;
    for (const KvGeCurvesIntersection& r : intersector.results())
      if (!r.isOverlap) found.emplace_back(r.param0, r.param1);
    std::sort(found.begin(), found.end());
    for (const auto& [mine, theirs] : found) {
      params.append(mine);
      if (otherParams) otherParams->append(theirs);
    }
  }
  const int32_t count = params.length();
  if (KvGeReplayCurve2d3dModification* op = scope.op()) {
    // The points on this curve stand for the crossings, as the line form gives them.
    op->result = count > 0;
    op->parameters = kvgeVectorOf(params);
    for (const double t : params) op->points2d.push_back(evalPoint(t));
  }
  scope.end();
  return count;
}

bool KvGeNurbCurve2d::intersectWith(const KvGeLinearEnt2d& line, KvArray<KvGePoint2d>& points,
                                    const KvGeTolerance& tol, KvArray<double>* params) const {
  KvGeReplayScope<KvGeReplayCurve2d3dModification> scope("curve2d3dmodification", nullptr, [&] {
    return recordedIntersection(*this, line, tol);
  });
  points.clear();
  if (params) params->clear();
  KvGeCurveCurveInt2d crossings(*this, line, tol);
  // Shared stretches have no single point; the crossings follow this curve's parameter.
  crossings.sortPointsByParam1();
  const int32_t count = crossings.pointCount();
  KvGeReplayCurve2d3dModification* op = scope.op();
  for (int32_t i = 0; i < count; ++i) {
    points.append(crossings.pointAt(i));
    // A recording keeps the parameters whether or not the caller asked for them: its replay
    // finds them all the same, and the two are compared.
    if (params || op) {
      double mine = 0.0, theirs = 0.0;
      crossings.paramsAt(i, mine, theirs);
      if (params) params->append(mine);
      if (op) op->parameters.push_back(mine);
    }
  }
  const bool found = points.length() > 0;
  if (op) {
    op->result = found;
    op->points2d = kvgeVectorOf(points);
  }
  scope.end();
  return found;
}

void kvgeReverseNurbCurve2d(KvGeNurbCurve2d& curve) {
  int32_t degree = 0;
  bool rational = false, periodic = false;
  KvGeKnotSequence knots;
  KvArray<KvGePoint2d> points;
  KvArray<double> weights;
  curve.getDefinition(degree, rational, periodic, knots, points, weights);
  const int32_t n = points.length();
  // A periodic definition may keep fewer knots than n + degree + 1; anything else must fit.
  if (degree < 1 || n < 1 || knots.length() < 2 ||
      (!periodic && knots.length() != n + degree + 1) ||
      (rational && weights.length() != n))
    throw KvError(eGeneralModelingFailure);
  std::reverse(points.beginWritable(), points.endWritable());
  if (rational) std::reverse(weights.beginWritable(), weights.endWritable());
  KvArray<double> values = knots.asArray();
  std::reverse(values.beginWritable(), values.endWritable());
  for (double* k = values.beginWritable(); k != values.endWritable(); ++k)
    *k = -*k;
  curve.set(degree, points, KvGeKnotSequence(values, knots.tolerance()),
            rational ? weights : KvArray<double>(), periodic);
}
