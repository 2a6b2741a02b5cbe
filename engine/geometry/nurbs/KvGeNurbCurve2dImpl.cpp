#include "KvGeNurbCurve2dImpl.h"

#include <cmath>
#include <memory>
#include <vector>

#include "KvError.h"
#include "KvGeBorrowedOwner.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix2d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNotImplemented.h"
#include "KvGePointOnCurve2d.h"
#include "KvGePointOnCurve3d.h"
#include "KvGePosition2d.h"
#include "KvGePosition3d.h"
#include "KvGeVertexChain2d.h"

bool KvGeNurbCurve2dImpl::isEqualTo(const KvGeEntity2dImpl& other, const KvGeTolerance& tol) const {
  return other.kind() == kind() &&
         core.isEqualTo(static_cast<const KvGeNurbCurve2dImpl&>(other).core, tol);
}

void KvGeNurbCurve2dImpl::evaluate(double param, int32_t count, KvGeVector2d* results) const {
  if (!results || count < 0) return;
  // The point and up to three derivatives need no allocation.
  KvGeVector3d small[4];
  std::vector<KvGeVector3d> large;
  KvGeVector3d* values = small;
  if (count >= 4) {
    large.resize(size_t(count) + 1);
    values = large.data();
  }
  core.evaluate(param, count, values);
  for (int32_t i = 0; i <= count; ++i)
    results[i] = KvGeVector2d(values[i].x, values[i].y);
}

namespace {

using FlatOwner = KvGeBorrowedOwner<KvGeCurve3d, KvGeCurve3dImpl>;

KvGePoint2d dropped(const KvGePoint3d& p) { return KvGePoint2d(p.x, p.y); }
KvGePoint3d lifted(const KvGePoint2d& p) { return KvGePoint3d(p.x, p.y, 0.0); }

}  // namespace

KvGeEntity2dImpl& KvGeNurbCurve2dImpl::transformBy(const KvGeMatrix2d& m) {
  // The plane's frame becomes a frame of space that leaves z alone.
  KvGeMatrix3d lifted;
  lifted.entry[0][0] = m.entry[0][0];
  lifted.entry[0][1] = m.entry[0][1];
  lifted.entry[1][0] = m.entry[1][0];
  lifted.entry[1][1] = m.entry[1][1];
  lifted.entry[0][3] = m.entry[0][2];
  lifted.entry[1][3] = m.entry[1][2];
  core.transformBy(lifted);
  return *this;
}

KvGeEntity2dImpl& KvGeNurbCurve2dImpl::moveBy(const KvGeVector2d& v) {
  return transformBy(KvGeMatrix2d::translationMatrix(v));
}

double KvGeNurbCurve2dImpl::paramOf(const KvGeCurve2d&, const KvGePoint2d& point,
                                    const KvGeParamInterval* range,
                                    const KvGeTolerance& tol) const {
  const FlatOwner owner(core);
  return core.paramOf(owner, lifted(point), range, tol);
}

double KvGeNurbCurve2dImpl::distanceTo(const KvGeCurve2d&, const KvGePoint2d& point,
                                       const KvGeTolerance& tol) const {
  const FlatOwner owner(core);
  return core.distanceTo(owner, lifted(point), tol);
}

bool KvGeNurbCurve2dImpl::isOn(const KvGeCurve2d&, const KvGePoint2d& point, double& param,
                               const KvGeTolerance& tol) const {
  const FlatOwner owner(core);
  return core.isOn(owner, lifted(point), param, tol);
}

KvGePoint2d KvGeNurbCurve2dImpl::closestPointTo(const KvGeCurve2d& owner, const KvGeCurve2d& other,
                                                KvGePoint2d& pointOnOther, double& param,
                                                double& otherParam,
                                                const KvGeTolerance& tol) const {
  std::unique_ptr<KvGeCurve3dImpl> lifted(implOfCurve(other).makeEmbedded3dCurve());
  if (!lifted)
    return KvGeSplineEnt2dImpl::closestPointTo(owner, other, pointOnOther, param, otherParam, tol);
  const std::unique_ptr<KvGeCurve3d> otherInSpace(kvgeWrapImpl(lifted.get()));
  lifted.release();
  const FlatOwner self(core);
  KvGePoint3d onOther;
  const KvGePoint3d onThis =
      core.closestPointTo(self, *otherInSpace, onOther, param, otherParam, tol);
  pointOnOther = dropped(onOther);
  return dropped(onThis);
}

void KvGeNurbCurve2dImpl::getLocalClosestPoints(const KvGeCurve2d&, const KvGeCurve2d& other,
                                                KvGePointOnCurve2d& onThis,
                                                KvGePointOnCurve2d& onOther,
                                                const KvGeParamInterval* range1,
                                                const KvGeParamInterval* range2,
                                                const KvGeTolerance& tol) const {
  std::unique_ptr<KvGeCurve3dImpl> embedding(implOfCurve(other).makeEmbedded3dCurve());
  if (!embedding) {
    kvgeRaiseNotImplemented(u"KvGeNurbCurve2dImpl::getLocalClosestPoints", kind());
    return;
  }
  const std::unique_ptr<KvGeCurve3d> otherInSpace(kvgeWrapImpl(embedding.get()));
  embedding.release();
  const FlatOwner self(core);
  KvGePointOnCurve3d mine, theirs;
  mine.attachCurve(self).setCurveParameter(onThis.parameter());
  theirs.attachCurve(*otherInSpace).setCurveParameter(onOther.parameter());
  core.getLocalClosestPoints(self, *otherInSpace, mine, theirs, range1, range2, tol);
  onThis.setParameter(mine.curveParameter());
  onOther.setParameter(theirs.curveParameter());
}

void KvGeNurbCurve2dImpl::getLocalClosestPoints(const KvGePoint2d& point,
                                                KvGePointOnCurve2d& result,
                                                const KvGeParamInterval* range,
                                                const KvGeTolerance& tol) const {
  KvGePointOnCurve3d inSpace;
  inSpace.setCurveParameter(result.parameter());
  core.getLocalClosestPoints(lifted(point), inSpace, range, tol);
  result.setParameter(inSpace.curveParameter());
}

KvGeCurve3dImpl* KvGeNurbCurve2dImpl::makeEmbedded3dCurve() const {
  auto inSpace = std::make_unique<KvGeNurbCurve3dImpl>(3);
  convertTo3d(*inSpace);
  return inSpace.release();
}

bool KvGeNurbCurve2dImpl::startPointIfBounded(KvGePoint2d& point) const {
  KvGePoint3d p;
  const bool bounded = core.startPointIfBounded(p);
  point = dropped(p);
  return bounded;
}

bool KvGeNurbCurve2dImpl::endPointIfBounded(KvGePoint2d& point) const {
  KvGePoint3d p;
  const bool bounded = core.endPointIfBounded(p);
  point = dropped(p);
  return bounded;
}

bool KvGeNurbCurve2dImpl::setInterval(const KvGeParamInterval& interval) {
  return core.setInterval(interval);
}

KvGePoint2d KvGeNurbCurve2dImpl::closestPointTo(const KvGeCurve2d&, const KvGePoint2d& point,
                                                double& param, const KvGeParamInterval* range,
                                                const KvGeTolerance& tol) const {
  const FlatOwner owner(core);
  return dropped(core.closestPointTo(owner, KvGePoint3d(point.x, point.y, 0.0), param, range, tol));
}

double KvGeNurbCurve2dImpl::length(double from, double to, const KvGeTolerance& tol) const {
  return core.length(from, to, tol);
}

double KvGeNurbCurve2dImpl::paramAtLength(double datum, double length, bool forward,
                                          const KvGeTolerance& tol) const {
  return core.paramAtLength(datum, length, forward, tol);
}

bool KvGeNurbCurve2dImpl::areaBetween(const KvGeCurve2d&, double from, double to, double& value,
                                      const KvGeTolerance& tol) const {
  core.makeCurrent();
  if (core.knots_.isEmpty()) return false;
  KvArray<KvGePoint2d> points;
  samplePointsBetween(from, to, tol.equalPoint, points, nullptr);
  value = kvgePolygonArea2d(points, KvArray<double>());
  return true;
}

bool KvGeNurbCurve2dImpl::isDegenerate(int32_t& type, const KvGeTolerance& tol) const {
  int32_t found = 0;
  if (!core.isDegenerate(found, tol)) return false;
  type = found == kPosition3d ? kPosition2d : found == kLineSeg3d ? kLineSeg2d : found;
  return true;
}

bool KvGeNurbCurve2dImpl::isDegenerate(KvGeEntity2d*& entity, const KvGeTolerance& tol) const {
  entity = nullptr;
  KvGeEntity3d* found = nullptr;
  const bool degenerate = core.isDegenerate(found, tol);
  const std::unique_ptr<KvGeEntity3d> inSpace(found);
  if (inSpace && inSpace->kind() == kPosition3d)
    entity = new KvGePosition2d(dropped(static_cast<const KvGePosition3d&>(*inSpace).point3d()));
  return degenerate;
}

void KvGeNurbCurve2dImpl::getSplitCurves(double param, KvGeCurve2d*& piece1,
                                         KvGeCurve2d*& piece2) const {
  piece1 = piece2 = nullptr;
  core.makeCurrent();
  if (core.knots_.isEmpty() || !std::isfinite(param)) return;
  const double start = core.startParam(), end = core.endParam();
  const auto piece = [this](double lower, double upper, bool trim) {
    auto flat = std::make_unique<KvGeNurbCurve2dImpl>(*this);
    if (trim) flat->core.hardTrimByParams(lower, upper);
    std::unique_ptr<KvGeCurve2d> wrapped(kvgeWrapImpl(flat.get()));
    flat.release();
    return wrapped;
  };
  // A split at an end gives the whole curve on the other side only.
  constexpr double kAtEnd = 1e-10;
  std::unique_ptr<KvGeCurve2d> first, second;
  if (param <= start + kAtEnd) {
    second = piece(start, end, false);
  } else if (param >= end - kAtEnd) {
    first = piece(start, end, false);
  } else {
    first = piece(start, param, true);
    second = piece(param, end, true);
  }
  piece1 = first.release();
  piece2 = second.release();
}

KvGeExtents2d KvGeNurbCurve2dImpl::calcExtents(const KvGeParamInterval* range) const {
  const KvGeExtents3d box = core.calcExtents(range, nullptr);
  KvGeExtents2d result;
  if (box.isValidExtents()) {
    result.include(dropped(box.minPoint));
    result.include(dropped(box.maxPoint));
  }
  return result;
}

void KvGeNurbCurve2dImpl::samplePointsBetween(double from, double to, double approxEps,
                                              KvArray<KvGePoint2d>& points,
                                              KvArray<double>* params) const {
  KvArray<KvGePoint3d> lifted;
  points.clear();
  if (params) params->clear();
  core.appendSamplePoints(from, to, approxEps, lifted, params);
  points.reserve(lifted.length());
  for (int32_t i = 0; i < lifted.length(); ++i)
    points.pushBack(dropped(lifted[i]));
}

namespace {

KvArray<KvGePoint3d> flattened(const KvArray<KvGePoint3d>& points) {
  KvArray<KvGePoint3d> flat(points);
  KvGePoint3d* p = flat.writableData();
  for (int32_t i = 0; i < flat.length(); ++i)
    p[i].z = 0.0;
  return flat;
}

}  // namespace

namespace {

KvArray<KvGePoint3d> liftedPoints(const KvArray<KvGePoint2d>& points) {
  KvArray<KvGePoint3d> result;
  result.reserve(points.length());
  for (const KvGePoint2d& p : points)
    result.append(lifted(p));
  return result;
}

}  // namespace

void KvGeNurbCurve2dImpl::set(int32_t degree, const KvGeKnotSequence& knots,
                              const KvArray<KvGePoint2d>& points, const KvArray<double>& weights,
                              bool periodic) {
  core.set(degree, knots, liftedPoints(points), weights, periodic, true);
}

void KvGeNurbCurve2dImpl::setWithFitData(int32_t degree, const KvGeKnotSequence& knots,
                                         const KvArray<KvGePoint2d>& points,
                                         const KvArray<double>& weights, bool periodic,
                                         const KvArray<KvGePoint2d>& fitPoints,
                                         const KvGeVector2d& startTangent,
                                         const KvGeVector2d& endTangent) {
  set(degree, knots, points, weights, periodic);
  replaceFitData(fitPoints, startTangent, endTangent);
}

void KvGeNurbCurve2dImpl::replaceFitData(const KvArray<KvGePoint2d>& fitPoints,
                                         const KvGeVector2d& startTangent,
                                         const KvGeVector2d& endTangent) {
  core.fitPoints_ = liftedPoints(fitPoints);
  core.segmentFits_.clear();
  core.startTangent_ = KvGeVector3d(startTangent.x, startTangent.y, 0.0);
  core.endTangent_ = KvGeVector3d(endTangent.x, endTangent.y, 0.0);
  core.startDefined_ = startTangent.length() > kvgeDefaultTolerance.equalVector;
  core.endDefined_ = endTangent.length() > kvgeDefaultTolerance.equalVector;
  core.fitDataDerivable_ = false;
}

void KvGeNurbCurve2dImpl::set3d(int32_t degree, const KvGeKnotSequence& knots,
                                const KvArray<KvGePoint3d>& points, const KvArray<double>& weights,
                                bool periodic) {
  core.set(degree, knots, flattened(points), weights, periodic, true);
}

void KvGeNurbCurve2dImpl::setRaw3d(int32_t degree, const KvArray<double>& knots,
                                   double knotTolerance, const KvArray<KvGePoint3d>& points,
                                   const KvArray<double>& weights, bool periodic) {
  core.setRaw(degree, knots, knotTolerance, flattened(points), weights, periodic, true);
}

void KvGeNurbCurve2dImpl::convertTo3d(KvGeCurve3dImpl& target) const {
  if (target.kind() != kNurbCurve3d) throw KvError(eNotThatKindOfClass);
  static_cast<KvGeNurbCurve3dImpl&>(target) = core;
  static_cast<KvGeNurbCurve3dImpl&>(target).setDimension(3);
}

bool KvGeNurbCurve2dImpl::fitEndTangents(KvGeVector2d& start, KvGeVector2d& end) const {
  KvGeVector3d start3d, end3d;
  const bool defined = core.fitEndTangents(start3d, end3d);
  start = KvGeVector2d(start3d.x, start3d.y);
  end = KvGeVector2d(end3d.x, end3d.y);
  return defined;
}

void KvGeNurbCurve2dImpl::nurbsDefinition(int32_t& degree, bool& rational, bool& periodic,
                                          KvGeKnotSequence& knots,
                                          KvArray<KvGePoint2d>& controlPoints,
                                          KvArray<double>& weights) const {
  KvArray<KvGePoint3d> inSpace;
  core.nurbsDefinition(degree, rational, periodic, knots, inSpace, weights);
  controlPoints.clear();
  controlPoints.reserve(inSpace.length());
  for (const KvGePoint3d& p : inSpace) controlPoints.pushBack(KvGePoint2d(p.x, p.y));
}
