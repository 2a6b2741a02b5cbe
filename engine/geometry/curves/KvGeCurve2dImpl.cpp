#include "KvGeCurve2dImpl.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "KvError.h"
#include "KvGeBorrowedOwner.h"
#include "KvGeBoundBlock2d.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurvePairClosest.h"
#include "KvGeCurveSampling.h"
#include "KvGeLine2dImpl.h"
#include "KvGeNotImplemented.h"
#include "KvGeParamBoxRoutines.h"
#include "KvGePlane.h"
#include "KvGePointOnCurve2d.h"
#include "KvGePointOnCurve3d.h"
#include "KvGePolyline2dImpl.h"
#include "KvGePolyline2d.h"
#include "KvGeSurfaceCurve2dTo3d.h"
#include "KvGeSurfaceCurve2dTo3dImpl.h"
#include "KvGeTolerance.h"

bool KvGeCurve2dImpl::isOn(const KvGeEntity2d&, const KvGePoint2d& point,
                           const KvGeTolerance& tol) const {
  // owner may be a plain KvGeEntity2d, so the curve queries get a real curve over this object.
  const KvGeBorrowedOwner<KvGeCurve2d, KvGeCurve2dImpl> curve(*this);
  double param = 0.0;
  return isOn(curve, point, param, tol);
}

void KvGeCurve2dImpl::getInterval(KvGeParamInterval&) const {
  kvgeRaiseNotImplemented(u"KvGeCurve2dImpl::getInterval", kind());
}

bool KvGeCurve2dImpl::setInterval(const KvGeParamInterval&) {
  kvgeRaiseNotImplemented(u"KvGeCurve2dImpl::setInterval", kind());
  return false;
}

void KvGeCurve2dImpl::reverseParam() {
  kvgeRaiseNotImplemented(u"KvGeCurve2dImpl::reverseParam", kind());
}

bool KvGeCurve2dImpl::startPointIfBounded(KvGePoint2d& point) const {
  const KvGeParamInterval range = interval();
  if (!range.boundedBelow) return false;
  point = evalPoint(range.lowerBound);
  return true;
}

bool KvGeCurve2dImpl::endPointIfBounded(KvGePoint2d& point) const {
  const KvGeParamInterval range = interval();
  if (!range.boundedAbove) return false;
  point = evalPoint(range.upperBound);
  return true;
}

void KvGeCurve2dImpl::evaluate(double, int32_t, KvGeVector2d*) const {
  kvgeRaiseNotImplemented(u"KvGeCurve2dImpl::evaluate", kind());
}

KvGePoint2d KvGeCurve2dImpl::evalPoint(double param) const {
  KvGeVector2d result[1];
  evaluate(param, 0, result);
  return KvGePoint2d::kOrigin + result[0];
}

namespace {

// The nearest point of the curve's embedding in the plane z = 0, which keeps its parameters,
// by the space curves' search; false when the class cannot embed itself.
bool nearestOnEmbedding(const KvGeCurve2dImpl& curve, const KvGePoint2d& point, double& param,
                        const KvGeParamInterval& range, const KvGeTolerance& tol,
                        KvGePoint2d& found) {
  std::unique_ptr<KvGeCurve3d> embedded(kvgeWrapImpl(curve.makeEmbedded3dCurve()));
  if (!embedded) return false;
  const KvGePoint3d inSpace =
      embedded->closestPointTo(KvGePoint3d(point.x, point.y, 0.0), param, &range, tol);
  found = KvGePoint2d(inSpace.x, inSpace.y);
  return true;
}

}  // namespace

KvGePoint2d KvGeCurve2dImpl::closestPointTo(const KvGeCurve2d&, const KvGePoint2d& point,
                                            double& param, const KvGeParamInterval* range,
                                            const KvGeTolerance& tol) const {
  KvGePoint2d found = point;
  if (!nearestOnEmbedding(*this, point, param, range ? *range : interval(), tol, found))
    kvgeRaiseNotImplemented(u"KvGeCurve2dImpl::closestPointTo", kind());
  return found;
}

KvGePoint2d KvGeCurve2dImpl::closestPointTo(const KvGeCurve2d& owner, const KvGeCurve2d& other,
                                            KvGePoint2d& pointOnOther, double& param,
                                            double& otherParam, const KvGeTolerance& tol) const {
  const KvGeCurve2dImpl& that = implOfCurve(other);
  const auto nearThis = [&](const KvGePoint2d& p) {
    double t = 0.0;
    closestPointTo(owner, p, t, nullptr, tol);
    return t;
  };
  const auto nearThat = [&](const KvGePoint2d& p) {
    double t = 0.0;
    that.closestPointTo(other, p, t, nullptr, tol);
    return t;
  };
  const auto distance = [](const KvGePoint2d& a, const KvGePoint2d& b) { return a.distanceTo(b); };
  kvgeSeededClosestPair<KvGeCurve2dImpl>(*this, that, nearThis, nearThat, distance, param,
                                         otherParam);
  pointOnOther = that.evalPoint(otherParam);
  return evalPoint(param);
}

void KvGeCurve2dImpl::getClosestPointTo(const KvGeCurve2d& owner, const KvGePoint2d& point,
                                        KvGePointOnCurve2d& result,
                                        const KvGeTolerance& tol) const {
  double param = 0.0;
  closestPointTo(owner, point, param, nullptr, tol);
  result.setParameter(param);
}

// A real answer rather than a refusal: the pair search over both curves, as the 3D base has.
void KvGeCurve2dImpl::getClosestPointTo(const KvGeCurve2d& owner, const KvGeCurve2d& other,
                                        KvGePointOnCurve2d& onThis, KvGePointOnCurve2d& onOther,
                                        const KvGeTolerance& tol) const {
  double param = 0.0, otherParam = 0.0;
  KvGePoint2d pointOnOther;
  closestPointTo(owner, other, pointOnOther, param, otherParam, tol);
  onThis.setParameter(param);
  onOther.setParameter(otherParam);
}

double KvGeCurve2dImpl::paramOf(const KvGeCurve2d&, const KvGePoint2d& point,
                                const KvGeParamInterval* range, const KvGeTolerance& tol) const {
  double param = 0.0;
  KvGePoint2d found;
  if (!nearestOnEmbedding(*this, point, param, range ? *range : interval(), tol, found))
    kvgeRaiseNotImplemented(u"KvGeCurve2dImpl::paramOf", kind());
  return param;
}

double KvGeCurve2dImpl::distanceTo(const KvGeCurve2d& owner, const KvGePoint2d& point,
                                   const KvGeTolerance& tol) const {
  double param = 0.0;
  return point.distanceTo(closestPointTo(owner, point, param, nullptr, tol));
}

bool KvGeCurve2dImpl::isOn(const KvGeCurve2d& owner, const KvGePoint2d& point, double& param,
                           const KvGeTolerance& tol) const {
  double searched = param;
  try {
    searched = paramOf(owner, point, nullptr, tol);
  } catch (const KvError& e) {
    // A point the search refuses (beyond any coordinate it can handle) is not on the curve.
    if (e.resultCode() == eInvalidInput) return false;
    throw;
  }
  param = searched;
  KvGePoint2d end;
  if (startPointIfBounded(end) && end.isEqualTo(point, tol)) return true;
  if (endPointIfBounded(end) && end.isEqualTo(point, tol)) return true;
  const KvGeParamInterval own = interval();
  const double e = own.tolerance;
  const bool inside = (!own.boundedBelow || param >= own.lowerBound - e) &&
                      (!own.boundedAbove || param <= own.upperBound + e);
  // Outside the interval the point may still be an end point a period away.
  if (!inside) {
    const KvGePoint2d at = evalPoint(param);
    if (!(own.boundedBelow && at.isEqualTo(evalPoint(own.lowerBound), tol)) &&
        !(own.boundedAbove && at.isEqualTo(evalPoint(own.upperBound), tol)))
      return false;
  }
  return evalPoint(param).isEqualTo(point, tol);
}

bool KvGeCurve2dImpl::isClosedLoop(const KvGeTolerance& tol) const {
  KvGePoint2d start, end;
  return startPointIfBounded(start) && endPointIfBounded(end) && start.isEqualTo(end, tol);
}

bool KvGeCurve2dImpl::isStraight(KvGeLine2dImpl* line, const KvGeTolerance& tol) const {
  const KvGeParamInterval range = interval();
  if (!range.isBounded()) {
    // The approximating polyline needs both ends; without them it stays empty.
    kvgeErrorHandler(eInvalidInput);
    return false;
  }
  // The adaptive polyline keeps every bend wider than tolP, which fixed samples could step over.
  const KvGeBorrowedOwner<KvGeCurve2d, KvGeCurve2dImpl> curve(*this);
  const KvGePolyline2dImpl polyline(curve, tol.equalPoint);
  return polyline.isStraight(line, tol);
}

bool KvGeCurve2dImpl::isPeriodic(double&) const {
  kvgeRaiseNotImplemented(u"KvGeCurve2dImpl::isPeriodic", kind());
  return false;
}

// The sampler reads a deviation of 0 as the finest it can meet; no tolerance plays a part.
double KvGeCurve2dImpl::length(double from, double to, const KvGeTolerance&) const {
  KvArray<KvGePoint2d> points;
  samplePointsBetween(std::min(from, to), std::max(from, to), 0.0, points, nullptr);
  double total = 0.0;
  for (int32_t i = 1; i < points.length(); ++i)
    total += points[i].distanceTo(points[i - 1]);
  return total;
}

double KvGeCurve2dImpl::length(const KvGeTolerance& tol) const {
  const KvGeParamInterval range = interval();
  if (!range.isBounded()) {
    kvgeRaiseNotImplemented(u"KvGeCurve2dImpl::length", kind());
    return 0.0;
  }
  return length(range.lowerBound, range.upperBound, tol);
}

double KvGeCurve2dImpl::paramAtLength(double datum, double length, bool forward,
                                      const KvGeTolerance& tol) const {
  const KvGeParamInterval own = interval();
  // Refused rather than walked: an unbounded side has no end for the walk to stop at.
  if (!own.isBounded()) {
    kvgeRaiseNotImplemented(u"KvGeCurve2dImpl::paramAtLength", kind());
    return datum;
  }
  KvArray<KvGePoint2d> points;
  KvArray<double> params;
  if (forward) {
    samplePointsBetween(datum, own.upperBound, tol.equalPoint, points, &params);
    double acc = 0.0;
    for (int32_t i = 1; i < points.length(); ++i) {
      const double prev = acc;
      acc += points[i].distanceTo(points[i - 1]);
      if (acc > length)
        return params[i - 1] + (params[i] - params[i - 1]) * (length - prev) / (acc - prev);
    }
    return own.upperBound;
  }
  samplePointsBetween(own.lowerBound, datum, 0.0, points, &params);
  double acc = 0.0;
  for (int32_t i = points.length() - 2; i >= 0; --i) {
    const double prev = acc;
    acc += points[i + 1].distanceTo(points[i]);
    if (acc > length)
      return params[i + 1] - (params[i + 1] - params[i]) * (length - prev) / (acc - prev);
  }
  if (length > acc + tol.equalPoint) kvgeErrorHandler(eInvalidInput);
  return own.lowerBound;
}

bool KvGeCurve2dImpl::isDegenerate(int32_t&, const KvGeTolerance&) const {
  kvgeRaiseNotImplemented(u"KvGeCurve2dImpl::isDegenerate", kind());
  return false;
}

bool KvGeCurve2dImpl::isDegenerate(KvGeEntity2d*& entity, const KvGeTolerance&) const {
  entity = nullptr;
  kvgeRaiseNotImplemented(u"KvGeCurve2dImpl::isDegenerate", kind());
  return false;
}

bool KvGeCurve2dImpl::areaBetween(const KvGeCurve2d&, double from, double to, double& value,
                                  const KvGeTolerance& tol) const {
  const KvGeParamInterval range = interval();
  if (!range.isBounded()) {
    // The approximating polyline needs both ends; without them it stays empty.
    kvgeErrorHandler(eInvalidInput);
    return false;
  }
  const double eps = tol.equalPoint;
  const double low = std::min(from, to), high = std::max(from, to);
  // Equal ends, or a closed curve from end to end, ask for all the curve encloses.
  const bool whole = high - low <= eps || (low < range.lowerBound + eps &&
                                           high > range.upperBound - eps && isClosedLoop(tol));
  // The approximating polyline is parameterised by its own length, not by this curve's
  // parameters, so a part is sampled on its own and closed by its chord rather than located on
  // the whole curve's polyline by parameter.
  KvArray<KvGePoint2d> points;
  if (whole)
    samplePointsBetween(range.lowerBound, range.upperBound, eps, points, nullptr);
  else
    samplePointsBetween(low, high, eps, points, nullptr);
  const KvGePolyline2d polyline(points);
  return polyline.areaBetween(0.0, 0.0, value, tol);
}

// No explode, distanceTo (curve), getNormalPoint, getTrimmedOffset or convertTo3d here: each
// would only refuse, and no public 2D curve asks for them.
void KvGeCurve2dImpl::getSplitCurves(double param, KvGeCurve2d*& piece1,
                                     KvGeCurve2d*& piece2) const {
  piece1 = piece2 = nullptr;
  // The split runs on the curve's embedding in the plane z = 0, which keeps its parameters; the
  // pieces come back by dropping z. A class whose embedding cannot split reports that itself.
  std::unique_ptr<KvGeCurve3d> embedded(kvgeWrapImpl(makeEmbedded3dCurve()));
  if (!embedded) {
    kvgeRaiseNotImplemented(u"KvGeCurve2dImpl::getSplitCurves", kind());
    return;
  }
  KvGeCurve3d* spatial1 = nullptr;
  KvGeCurve3d* spatial2 = nullptr;
  embedded->getSplitCurves(param, spatial1, spatial2);
  const std::unique_ptr<KvGeCurve3d> owned1(spatial1), owned2(spatial2);
  std::unique_ptr<KvGeCurve2d> flat1, flat2;
  if (owned1) flat1.reset(owned1->convertTo2d(kvgeDefaultTolerance));
  if (owned2) flat2.reset(owned2->convertTo2d(kvgeDefaultTolerance));
  piece1 = flat1.release();
  piece2 = flat2.release();
}

KvGeCurve3dImpl* KvGeCurve2dImpl::makeEmbedded3dCurve() const {
  // A curve with no exact counterpart in space rides on the XY plane as a surface curve over its
  // own copy: the point (x, y) of the curve is (x, y, 0).
  std::unique_ptr<KvGeEntity2dImpl> copied(copy());
  if (!copied) return nullptr;
  std::unique_ptr<KvGeCurve2d> curve(kvgeWrapImpl(static_cast<KvGeCurve2dImpl*>(copied.get())));
  copied.release();
  // Adopting takes the copy's implementation; the emptied public object goes with curve.
  return new KvGeSurfaceCurve2dTo3dImpl(
      curve.get(), const_cast<KvGePlane*>(&KvGePlane::worldXYPlane),
      KvGeSurfaceCurve2dTo3d::kAdoptCurve | KvGeSurfaceCurve2dTo3d::kReferSurface);
}

KvGeExtents2d KvGeCurve2dImpl::calcExtents(const KvGeParamInterval* range) const {
  KvGeExtents2d box;
  return kvgeCurve2dExtentsBySampling(box, *this, range, nullptr);
}

void KvGeCurve2dImpl::sampleUniform(int32_t count, KvArray<KvGePoint2d>& points) const {
  const KvGeParamInterval range = interval();
  if (!range.isBounded() || count < 2) return;
  points.reserve(points.length() + count);
  const double lower = range.lowerBound, upper = range.upperBound;
  for (int32_t i = 0; i < count - 1; ++i)
    points.pushBack(evalPoint(lower + (upper - lower) * i / (count - 1)));
  // A closed curve would repeat its first point.
  if (!isClosedLoop(kvgeDefaultTolerance)) points.pushBack(evalPoint(upper));
}

void KvGeCurve2dImpl::samplePointsBetween(double from, double to, double approxEps,
                                          KvArray<KvGePoint2d>& points,
                                          KvArray<double>* params) const {
  points.clear();
  if (params) params->clear();
  kvgeAppendAdaptiveSamplesOf(*this, from, to, approxEps, points, params);
}

KvGeCurve2dImpl& KvGeCurve2dImpl::implOfCurve(const KvGeCurve2d& curve) {
  return KvGeCurve2d::curveImplOf(curve);
}

namespace {

// The curve's own points in the plane z = 0 as a public 3D curve, with the same parameters, and
// the implementation it holds; both null when the class cannot embed itself.
struct KvGeEmbeddedCurve {
  std::unique_ptr<KvGeCurve3d> curve;
  const KvGeCurve3dImpl* impl = nullptr;
};

KvGeEmbeddedCurve embeddedInSpace(const KvGeCurve2dImpl& curve) {
  KvGeEmbeddedCurve result;
  std::unique_ptr<KvGeCurve3dImpl> embedding(curve.makeEmbedded3dCurve());
  if (!embedding) return result;
  result.curve.reset(kvgeWrapImpl(embedding.get()));
  result.impl = embedding.release();
  return result;
}

}  // namespace

// The local searches answer through the embeddings rather than refuse, as the split does.
void KvGeCurve2dImpl::getLocalClosestPoints(const KvGeCurve2d&, const KvGeCurve2d& other,
                                            KvGePointOnCurve2d& onThis,
                                            KvGePointOnCurve2d& onOther,
                                            const KvGeParamInterval* range1,
                                            const KvGeParamInterval* range2,
                                            const KvGeTolerance& tol) const {
  const KvGeEmbeddedCurve self = embeddedInSpace(*this);
  const KvGeEmbeddedCurve that = embeddedInSpace(implOfCurve(other));
  if (!self.impl || !that.impl)
    return kvgeRaiseNotImplemented(u"KvGeCurve2dImpl::getLocalClosestPoints", kind());
  KvGePointOnCurve3d mine, theirs;
  mine.attachCurve(*self.curve).setCurveParameter(onThis.parameter());
  theirs.attachCurve(*that.curve).setCurveParameter(onOther.parameter());
  self.impl->getLocalClosestPoints(*self.curve, *that.curve, mine, theirs, range1, range2, tol);
  onThis.setParameter(mine.curveParameter());
  onOther.setParameter(theirs.curveParameter());
}

void KvGeCurve2dImpl::getLocalClosestPoints(const KvGePoint2d& point, KvGePointOnCurve2d& result,
                                            const KvGeParamInterval* range,
                                            const KvGeTolerance& tol) const {
  const KvGeEmbeddedCurve self = embeddedInSpace(*this);
  if (!self.impl) return kvgeRaiseNotImplemented(u"KvGeCurve2dImpl::getLocalClosestPoints", kind());
  KvGePointOnCurve3d inSpace;
  inSpace.attachCurve(*self.curve).setCurveParameter(result.parameter());
  self.impl->getLocalClosestPoints(KvGePoint3d(point.x, point.y, 0.0), inSpace, range, tol);
  result.setParameter(inSpace.curveParameter());
}

KvGeBoundBlock2d& KvGeCurve2dImpl::axisAlignedBlock(KvGeBoundBlock2d& result,
                                                    const KvGeParamInterval* range) const {
  const KvGeExtents2d extents = calcExtents(range);
  result = KvGeBoundBlock2d();
  if (!extents.isValidExtents()) return result;
  result.set(extents.minPoint, extents.maxPoint);
  return result.grow(1e-8);
}

KvGeBoundBlock2d& KvGeCurve2dImpl::orientedBoundBlock(KvGeBoundBlock2d& result,
                                                      const KvGeParamInterval* range) const {
  return axisAlignedBlock(result, range).setBoxMode(false);
}
