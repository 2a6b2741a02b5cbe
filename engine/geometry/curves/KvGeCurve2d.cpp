#include "KvGeCurve2d.h"

#include <algorithm>
#include <memory>

#include "KvError.h"
#include "KvGeBoundBlock2d.h"
#include "KvGeCurve2dImpl.h"
#include "KvGeCurve3d.h"
#include "KvGeCurve3dImpl.h"
#include "KvGeLine2d.h"
#include "KvGeLine2dImpl.h"
#include "KvGePointOnCurve2d.h"
#include "KvGeReplayHooks.h"
#include "KvGeReplayOperators.h"

KvGeCurve2d* kvgeWrapImpl(KvGeCurve2dImpl* impl) {
  if (!impl) return nullptr;
  return new KvGeCurve2d(impl);
}

KvGeCurve2dImpl& KvGeCurve2d::curveImplOf(const KvGeEntity2d& entity) {
  return *static_cast<KvGeCurve2dImpl*>(implOfFamily(entity, kCurve2d));
}

std::unique_ptr<KvGeCurve2d> KvGeCurve2d::copyCurve() const {
  std::unique_ptr<KvGeCurve2dImpl> duplicate(static_cast<KvGeCurve2dImpl*>(curveImpl().copy()));
  if (!duplicate) return nullptr;
  std::unique_ptr<KvGeCurve2d> wrapped(kvgeWrapImpl(duplicate.get()));
  duplicate.release();  // the wrapper owns it now
  return wrapped;
}

KvGeParamInterval& KvGeCurve2d::getInterval(KvGeParamInterval& interval) const {
  curveImpl().getInterval(interval);
  return interval;
}

bool KvGeCurve2d::setInterval(const KvGeParamInterval& interval) {
  return curveImpl().setInterval(interval);
}

KvGeCurve2d& KvGeCurve2d::reverseParam() {
  curveImpl().reverseParam();
  return *this;
}

bool KvGeCurve2d::startPointIfBounded(KvGePoint2d& point) const {
  return curveImpl().startPointIfBounded(point);
}

bool KvGeCurve2d::endPointIfBounded(KvGePoint2d& point) const {
  return curveImpl().endPointIfBounded(point);
}

KvGePoint2d KvGeCurve2d::evalPoint(double param) const { return curveImpl().evalPoint(param); }

KvGePoint2d& KvGeCurve2d::evalPoint(KvGePoint2d& point, double param) const {
  return point = curveImpl().evalPoint(param);
}

KvGePoint2d& KvGeCurve2d::evaluate(KvGePoint2d& point, double param, int32_t count,
                                   KvGeVector2d* derivatives) const {
  count = std::clamp(count, 0, 3);
  KvGeVector2d results[4];
  curveImpl().evaluate(param, count, results);
  std::copy(results + 1, results + 1 + count, derivatives);
  return point = KvGePoint2d::kOrigin + results[0];
}

KvGePoint2d& KvGeCurve2d::pointAtFraction(KvGePoint2d& point, double fraction) const {
  if (!(fraction >= 0.0 && fraction <= 1.0)) throw KvError(eNotApplicable);
  KvGeParamInterval range;
  curveImpl().getInterval(range);
  if (!range.boundedBelow || !range.boundedAbove) throw KvError(eCurveEndsMissed);
  return point = curveImpl().evalPoint(range.lowerBound +
                                       fraction * (range.upperBound - range.lowerBound));
}

double KvGeCurve2d::paramOf(const KvGePoint2d& point, const KvGeTolerance& tol) const {
  KvGeReplayScope<KvGeReplayProjectPoint> scope("ProjectPoint", nullptr, [&] {
    return KvGeReplayProjectPoint::createForCurve2d(*this, point, tol.equalPoint);
  });
  const double param = curveImpl().paramOf(*this, point, nullptr, tol);
  if (KvGeReplayProjectPoint* op = scope.op()) op->recordParameter(KvGePoint2d(param, 0.0), 1, false);
  scope.end();
  return param;
}

double KvGeCurve2d::paramOf(const KvGePoint2d& point, const KvGeParamInterval& range,
                            const KvGeTolerance& tol) const {
  return curveImpl().paramOf(*this, point, &range, tol);
}

KvGePoint2d KvGeCurve2d::closestPointTo(const KvGePoint2d& point, double& param,
                                        const KvGeParamInterval* range,
                                        const KvGeTolerance& tol) const {
  return curveImpl().closestPointTo(*this, point, param, range, tol);
}

double KvGeCurve2d::distanceTo(const KvGePoint2d& point, const KvGeTolerance& tol) const {
  return curveImpl().distanceTo(*this, point, tol);
}

bool KvGeCurve2d::isOn(const KvGePoint2d& point, double& param, const KvGeTolerance& tol) const {
  return curveImpl().isOn(*this, point, param, tol);
}

KvGePoint2d KvGeCurve2d::closestPointTo(const KvGePoint2d& point, const KvGeTolerance& tol) const {
  KvGeReplayScope<KvGeReplayClosestPointTo> scope("closestpoint", nullptr, [&] {
    return KvGeReplayClosestPointTo::createCurve2dPoint(*this, point, false, tol);
  });
  double param = 0.0;
  const KvGePoint2d result = curveImpl().closestPointTo(*this, point, param, nullptr, tol);
  if (KvGeReplayClosestPointTo* op = scope.op()) op->setPointOnThis2d(result);
  scope.end();
  return result;
}

KvGePoint2d KvGeCurve2d::closestPointTo(const KvGeCurve2d& other, KvGePoint2d& pointOnOther,
                                        const KvGeTolerance& tol) const {
  KvGeReplayScope<KvGeReplayClosestPointTo> scope("closestpoint", nullptr, [&] {
    return KvGeReplayClosestPointTo::createCurve2dCurve(*this, other, false, tol);
  });
  double param = 0.0, otherParam = 0.0;
  const KvGePoint2d result =
      curveImpl().closestPointTo(*this, other, pointOnOther, param, otherParam, tol);
  if (KvGeReplayClosestPointTo* op = scope.op()) op->setPointsOnBoth2d(result, pointOnOther);
  scope.end();
  return result;
}

void KvGeCurve2d::getClosestPointTo(const KvGePoint2d& point, KvGePointOnCurve2d& result,
                                    const KvGeTolerance& tol) const {
  KvGeReplayScope<KvGeReplayClosestPointTo> scope("closestpoint", nullptr, [&] {
    return KvGeReplayClosestPointTo::createCurve2dPoint(*this, point, true, tol);
  });
  result.setCurve(*this);
  curveImpl().getClosestPointTo(*this, point, result, tol);
  if (KvGeReplayClosestPointTo* op = scope.op()) op->setParam(result.parameter());
  scope.end();
}

void KvGeCurve2d::getClosestPointTo(const KvGeCurve2d& other, KvGePointOnCurve2d& onThis,
                                    KvGePointOnCurve2d& onOther, const KvGeTolerance& tol) const {
  // This curve stays the owner of the search; the other curve is an argument of it.
  KvGeReplayScope<KvGeReplayClosestPointTo> scope("closestpoint", nullptr, [&] {
    return KvGeReplayClosestPointTo::createCurve2dCurve(*this, other, true, tol);
  });
  onThis.setCurve(*this);
  onOther.setCurve(other);
  curveImpl().getClosestPointTo(*this, other, onThis, onOther, tol);
  if (KvGeReplayClosestPointTo* op = scope.op())
    op->setParams(onThis.parameter(), onOther.parameter());
  scope.end();
}

bool KvGeCurve2d::isClosedLoop(const KvGeTolerance& tol) const {
  return curveImpl().isClosedLoop(tol);
}

bool KvGeCurve2d::isStraight(KvGeLine2d& line, const KvGeTolerance& tol) const {
  return curveImpl().isStraight(static_cast<KvGeLine2dImpl*>(implOfFamily(line, kLine2d)), tol);
}

bool KvGeCurve2d::isPeriodic(double& period) const { return curveImpl().isPeriodic(period); }

double KvGeCurve2d::length(const KvGeTolerance& tol) const { return curveImpl().length(tol); }

double KvGeCurve2d::length(double from, double to, const KvGeTolerance& tol) const {
  return curveImpl().length(from, to, tol);
}

double KvGeCurve2d::paramAtLength(double datum, double length, bool forward,
                                  const KvGeTolerance& tol) const {
  return curveImpl().paramAtLength(datum, length, forward, tol);
}

bool KvGeCurve2d::isDegenerate(int32_t& type, const KvGeTolerance& tol) const {
  return curveImpl().isDegenerate(type, tol);
}

bool KvGeCurve2d::isDegenerate(KvGeEntity2d*& entity, const KvGeTolerance& tol) const {
  return curveImpl().isDegenerate(entity, tol);
}

bool KvGeCurve2d::areaBetween(double from, double to, double& value,
                              const KvGeTolerance& tol) const {
  return curveImpl().areaBetween(*this, from, to, value, tol);
}

void KvGeCurve2d::getSplitCurves(double param, KvGeCurve2d*& piece1, KvGeCurve2d*& piece2) const {
  curveImpl().getSplitCurves(param, piece1, piece2);
}

KvGeCurve3d* KvGeCurve2d::makeEmbedded3dCurve() const {
  std::unique_ptr<KvGeCurve3dImpl> embedded(curveImpl().makeEmbedded3dCurve());
  KvGeCurve3d* wrapped = kvgeWrapImpl(embedded.get());
  embedded.release();
  return wrapped;
}

KvGeExtents2d& KvGeCurve2d::calcExtents(KvGeExtents2d& extents,
                                        const KvGeParamInterval* range) const {
  return extents = curveImpl().calcExtents(range);
}

void KvGeCurve2d::sampleUniform(int32_t count, KvArray<KvGePoint2d>& points) const {
  curveImpl().sampleUniform(count, points);
}

void KvGeCurve2d::samplePointsBetween(double from, double to, double approxEps,
                                      KvArray<KvGePoint2d>& points, KvArray<double>* params) const {
  curveImpl().samplePointsBetween(from, to, approxEps, points, params);
}

KvGeCurve2d& KvGeCurve2d::operator=(const KvGeCurve2d& other) {
  KvGeEntity2d::operator=(other);
  return *this;
}

void KvGeCurve2d::getLocalClosestPoints(const KvGeCurve2d& other, KvGePointOnCurve2d& onThis,
                                        KvGePointOnCurve2d& onOther,
                                        const KvGeTolerance& tol) const {
  getLocalClosestPoints(other, onThis, onOther, nullptr, nullptr, tol);
}

void KvGeCurve2d::getLocalClosestPoints(const KvGeCurve2d& other, KvGePointOnCurve2d& onThis,
                                        KvGePointOnCurve2d& onOther,
                                        const KvGeParamInterval* range,
                                        const KvGeParamInterval* otherRange,
                                        const KvGeTolerance& tol) const {
  // The search starts from the caller's parameters, taken before the query moves them.
  KvGeReplayScope<KvGeReplayClosestPointTo> scope("closestpoint", nullptr, [&] {
    return KvGeReplayClosestPointTo::createCurve2dLocalCurve(
        *this, other, onThis.parameter(), onOther.parameter(), range, otherRange, true, tol);
  });
  onThis.setCurve(*this);
  onOther.setCurve(other);
  curveImpl().getLocalClosestPoints(*this, other, onThis, onOther, range, otherRange, tol);
  if (KvGeReplayClosestPointTo* op = scope.op())
    op->setParams(onThis.parameter(), onOther.parameter());
  scope.end();
}

void KvGeCurve2d::getLocalClosestPoints(const KvGePoint2d& point, KvGePointOnCurve2d& result,
                                        const KvGeTolerance& tol) const {
  getLocalClosestPoints(point, result, nullptr, tol);
}

void KvGeCurve2d::getLocalClosestPoints(const KvGePoint2d& point, KvGePointOnCurve2d& result,
                                        const KvGeParamInterval* range,
                                        const KvGeTolerance& tol) const {
  KvGeReplayScope<KvGeReplayClosestPointTo> scope("closestpoint", nullptr, [&] {
    return KvGeReplayClosestPointTo::createCurve2dLocalPoint(*this, point, result.parameter(),
                                                             range, true, tol);
  });
  result.setCurve(*this);
  curveImpl().getLocalClosestPoints(point, result, range, tol);
  if (KvGeReplayClosestPointTo* op = scope.op()) op->setParam(result.parameter());
  scope.end();
}

namespace {

KvGeBoundBlock2d& findBlock(const KvGeCurve2d& curve, const KvGeCurve2dImpl& impl,
                            KvGeBoundBlock2d& block, const KvGeParamInterval* range,
                            bool axisAligned) {
  KvGeReplayScope<KvGeReplayFindBoundingBox> scope("Findboundingbox", nullptr, [&] {
    return KvGeReplayFindBoundingBox::createForCurve2d(curve, range, !axisAligned);
  });
  if (axisAligned)
    impl.axisAlignedBlock(block, range);
  else
    impl.orientedBoundBlock(block, range);
  if (KvGeReplayFindBoundingBox* op = scope.op()) op->setBlockFrom2d(block);
  scope.end();
  return block;
}

}  // namespace

KvGeBoundBlock2d& KvGeCurve2d::boundingBlock(KvGeBoundBlock2d& block) const {
  return findBlock(*this, curveImpl(), block, nullptr, false);
}

KvGeBoundBlock2d& KvGeCurve2d::boundingBlock(KvGeBoundBlock2d& block,
                                             const KvGeParamInterval& range) const {
  return findBlock(*this, curveImpl(), block, &range, false);
}

KvGeBoundBlock2d& KvGeCurve2d::axisAlignedBlock(KvGeBoundBlock2d& block) const {
  return findBlock(*this, curveImpl(), block, nullptr, true);
}

KvGeBoundBlock2d& KvGeCurve2d::axisAlignedBlock(KvGeBoundBlock2d& block,
                                                const KvGeParamInterval& range) const {
  return findBlock(*this, curveImpl(), block, &range, true);
}
