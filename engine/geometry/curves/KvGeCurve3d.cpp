#include "KvGeCurve3d.h"

#include <algorithm>
#include <memory>

#include "KvGeBoundBlock3d.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve2dImpl.h"
#include "KvGeCurve3dImpl.h"
#include "KvGeLine3d.h"
#include "KvGeLine3dImpl.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve3d.h"
#include "KvGePlane.h"
#include "KvGePointOnCurve3d.h"
#include "KvGeReplayHooks.h"
#include "KvGeReplayOperators.h"

KvGeCurve3dImpl& KvGeCurve3d::curveImplOf(const KvGeEntity3d& entity) {
  return *static_cast<KvGeCurve3dImpl*>(implOfFamily(entity, kCurve3d));
}

KvGeParamInterval& KvGeCurve3d::getInterval(KvGeParamInterval& interval) const {
  curveImpl().getInterval(interval);
  return interval;
}

void KvGeCurve3d::getInterval(KvGeParamInterval& interval, KvGePoint3d& start,
                              KvGePoint3d& end) const {
  curveImpl().getInterval(interval, start, end);
}

bool KvGeCurve3d::setInterval(const KvGeParamInterval& interval) {
  return curveImpl().setInterval(interval);
}

KvGeCurve3d& KvGeCurve3d::reverseParam() {
  curveImpl().reverseParam();
  return *this;
}

bool KvGeCurve3d::hasStartPoint(KvGePoint3d& point) const {
  return curveImpl().startPointIfBounded(point);
}

bool KvGeCurve3d::hasEndPoint(KvGePoint3d& point) const {
  return curveImpl().endPointIfBounded(point);
}

KvGePoint3d KvGeCurve3d::evalPoint(double param) const { return curveImpl().evalPoint(param); }

KvGePoint3d KvGeCurve3d::evaluate(double param, int32_t count, KvGeVector3d* derivatives) const {
  count = std::clamp(count, 0, 3);
  KvGeVector3d results[4];
  curveImpl().evaluate(param, count, results);
  std::copy(results + 1, results + 1 + count, derivatives);
  return KvGePoint3d::kOrigin + results[0];
}

KvGePoint3d KvGeCurve3d::evaluate(double param, int32_t count,
                                  KvArray<KvGeVector3d>& derivatives) const {
  return curveImpl().evaluate(param, count, derivatives);
}

KvGePoint3d KvGeCurve3d::pointAtFraction(double t) const { return curveImpl().pointAtFraction(t); }

KvGePoint3d KvGeCurve3d::closestPointTo(const KvGePoint3d& point, const KvGeTolerance& tol) const {
  KvGeReplayScope<KvGeReplayClosestPointTo> scope("closestpoint", nullptr, [&] {
    return KvGeReplayClosestPointTo::createCurve3dPoint(*this, point, false, tol);
  });
  const KvGePoint3d result = curveImpl().closestPointTo(*this, point, tol);
  if (KvGeReplayClosestPointTo* op = scope.op()) op->setPointOnThis(result);
  scope.end();
  return result;
}

KvGePoint3d KvGeCurve3d::closestPointTo(const KvGePoint3d& point, double& param,
                                        const KvGeParamInterval* range,
                                        const KvGeTolerance& tol) const {
  return curveImpl().closestPointTo(*this, point, param, range, tol);
}

double KvGeCurve3d::distanceTo(const KvGePoint3d& point, const KvGeTolerance& tol) const {
  return curveImpl().distanceTo(*this, point, tol);
}

double KvGeCurve3d::distanceTo(const KvGeCurve3d& other, const KvGeTolerance& tol) const {
  return curveImpl().distanceTo(*this, other, tol);
}

double KvGeCurve3d::parameterOf(const KvGePoint3d& point, const KvGeTolerance& tol) const {
  KvGeReplayScope<KvGeReplayProjectPoint> scope("ProjectPoint", nullptr, [&] {
    return KvGeReplayProjectPoint::createForCurve3d(*this, point, tol.equalPoint);
  });
  const double param = curveImpl().paramOf(*this, point, tol);
  if (KvGeReplayProjectPoint* op = scope.op()) op->recordParameter(KvGePoint2d(param, 0.0), 1, true);
  scope.end();
  return param;
}

double KvGeCurve3d::parameterOf(const KvGePoint3d& point, const KvGeParamInterval& range,
                                const KvGeTolerance& tol) const {
  return curveImpl().paramOf(*this, point, &range, tol);
}

bool KvGeCurve3d::isOn(const KvGePoint3d& point, double& param, const KvGeTolerance& tol) const {
  return curveImpl().isOn(*this, point, param, tol);
}

bool KvGeCurve3d::isOn(double param, const KvGeTolerance& tol) const {
  return curveImpl().isOn(param, tol);
}

double KvGeCurve3d::length(const KvGeTolerance& tol) const { return curveImpl().length(tol); }

double KvGeCurve3d::length(double from, double to, const KvGeTolerance& tol) const {
  return curveImpl().length(from, to, tol);
}

double KvGeCurve3d::paramAtLength(double datum, double length, bool forward,
                                  const KvGeTolerance& tol) const {
  return curveImpl().paramAtLength(datum, length, forward, tol);
}

bool KvGeCurve3d::isClosed(const KvGeTolerance& tol) const { return curveImpl().isClosedLoop(tol); }

bool KvGeCurve3d::isPeriodic(double& period) const { return curveImpl().isPeriodic(period); }

bool KvGeCurve3d::isDegenerate(int32_t& type, const KvGeTolerance& tol) const {
  return curveImpl().isDegenerate(type, tol);
}

KvGeExtents3d KvGeCurve3d::calcExtents(const KvGeParamInterval* range,
                                       const KvGeMatrix3d* matrix) const {
  return curveImpl().calcExtents(range, matrix);
}

bool KvGeCurve3d::isDegenerate(KvGeEntity3d*& entity, const KvGeTolerance& tol) const {
  return curveImpl().isDegenerate(entity, tol);
}

bool KvGeCurve3d::getNormalPoint(const KvGePoint3d& point, KvGePointOnCurve3d& pntOnCurve,
                                 const KvGeTolerance& tol) const {
  return curveImpl().getNormalPoint(point, pntOnCurve, tol);
}

void KvGeCurve3d::getTrimmedOffset(double distance, const KvGeVector3d& planeNormal,
                                   std::vector<std::shared_ptr<KvGeCurve3d>>& offsetCurves,
                                   int32_t extensionType, const KvGeTolerance& tol) const {
  curveImpl().getTrimmedOffset(distance, planeNormal, offsetCurves, extensionType, tol);
}

void KvGeCurve3d::getSplitCurves(double param, KvGeCurve3d*& piece1, KvGeCurve3d*& piece2) const {
  curveImpl().getSplitCurves(param, piece1, piece2);
}

void KvGeCurve3d::getSamplePoints(int32_t count, KvArray<KvGePoint3d>& points,
                                  KvArray<double>* params) const {
  curveImpl().samplePoints(count, points, params);
}

void KvGeCurve3d::getSamplePoints(double from, double to, double approxEps,
                                  KvArray<KvGePoint3d>& points, KvArray<double>* params) const {
  curveImpl().samplePointsBetween(from, to, approxEps, points, params);
}

KvGeCurve3d& KvGeCurve3d::operator=(const KvGeCurve3d& other) {
  KvGeEntity3d::operator=(other);
  return *this;
}

std::unique_ptr<KvGeCurve3d> KvGeCurve3d::copyCurve() const {
  std::unique_ptr<KvGeCurve3dImpl> duplicate(static_cast<KvGeCurve3dImpl*>(curveImpl().copy()));
  if (!duplicate) return nullptr;
  std::unique_ptr<KvGeCurve3d> wrapped(kvgeWrapImpl(duplicate.get()));
  duplicate.release();  // the wrapper owns it now
  return wrapped;
}

KvGeCurve3d* kvgeWrapImpl(KvGeCurve3dImpl* impl) {
  if (!impl) return nullptr;
  return new KvGeCurve3d(impl);
}

KvGeCurve3d& KvGeCurve3d::setInterval() {
  curveImpl().setInterval();
  return *this;
}

KvGePoint3d KvGeCurve3d::closestPointTo(const KvGeCurve3d& other, KvGePoint3d& pointOnOther,
                                        const KvGeTolerance& tol) const {
  KvGeReplayScope<KvGeReplayClosestPointTo> scope("closestpoint", nullptr, [&] {
    return KvGeReplayClosestPointTo::createCurve3dCurve(*this, other, false, tol);
  });
  double param = 0.0, otherParam = 0.0;
  const KvGePoint3d result =
      curveImpl().closestPointTo(*this, other, pointOnOther, param, otherParam, tol);
  if (KvGeReplayClosestPointTo* op = scope.op()) op->setPointsOnBoth(result, pointOnOther);
  scope.end();
  return result;
}

KvGePoint3d KvGeCurve3d::projClosestPointTo(const KvGePoint3d& point, const KvGeVector3d& direction,
                                            const KvGeTolerance& tol) const {
  KvGeReplayScope<KvGeReplayClosestPointTo> scope("closestpoint", nullptr, [&] {
    return KvGeReplayClosestPointTo::createCurve3dProjPoint(*this, point, direction, false, tol);
  });
  double param = 0.0;
  const KvGePoint3d result = curveImpl().projClosestPointTo(*this, point, direction, param, tol);
  if (KvGeReplayClosestPointTo* op = scope.op()) op->setPointOnThis(result);
  scope.end();
  return result;
}

KvGePoint3d KvGeCurve3d::projClosestPointTo(const KvGeCurve3d& other, const KvGeVector3d& direction,
                                            KvGePoint3d& pointOnOther,
                                            const KvGeTolerance& tol) const {
  KvGeReplayScope<KvGeReplayClosestPointTo> scope("closestpoint", nullptr, [&] {
    return KvGeReplayClosestPointTo::createCurve3dProjCurve(*this, other, direction, false, tol);
  });
  double param = 0.0, otherParam = 0.0;
  const KvGePoint3d result =
      curveImpl().projClosestPointTo(*this, other, direction, pointOnOther, param, otherParam, tol);
  if (KvGeReplayClosestPointTo* op = scope.op()) op->setPointsOnBoth(result, pointOnOther);
  scope.end();
  return result;
}

bool KvGeCurve3d::isStraight(KvGeLine3d& line, const KvGeTolerance& tol) const {
  return curveImpl().isStraight(static_cast<KvGeLine3dImpl*>(implOfFamily(line, kLine3d)), tol);
}

void KvGeCurve3d::getClosestPointTo(const KvGePoint3d& point, KvGePointOnCurve3d& result,
                                    const KvGeTolerance& tol) const {
  KvGeReplayScope<KvGeReplayClosestPointTo> scope("closestpoint", nullptr, [&] {
    return KvGeReplayClosestPointTo::createCurve3dPoint(*this, point, true, tol);
  });
  result.attachCurve(*this);
  curveImpl().getClosestPointTo(*this, point, result, tol);
  if (KvGeReplayClosestPointTo* op = scope.op()) op->setParam(result.curveParameter());
  scope.end();
}

void KvGeCurve3d::getClosestPointTo(const KvGeCurve3d& other, KvGePointOnCurve3d& onThis,
                                    KvGePointOnCurve3d& onOther, const KvGeTolerance& tol) const {
  KvGeReplayScope<KvGeReplayClosestPointTo> scope("closestpoint", nullptr, [&] {
    return KvGeReplayClosestPointTo::createCurve3dCurve(*this, other, true, tol);
  });
  onThis.attachCurve(*this);
  onOther.attachCurve(other);
  curveImpl().getClosestPointTo(*this, other, onThis, onOther, tol);
  if (KvGeReplayClosestPointTo* op = scope.op())
    op->setParams(onThis.curveParameter(), onOther.curveParameter());
  scope.end();
}

void KvGeCurve3d::getProjClosestPointTo(const KvGePoint3d& point, const KvGeVector3d& direction,
                                        KvGePointOnCurve3d& result,
                                        const KvGeTolerance& tol) const {
  KvGeReplayScope<KvGeReplayClosestPointTo> scope("closestpoint", nullptr, [&] {
    return KvGeReplayClosestPointTo::createCurve3dProjPoint(*this, point, direction, true, tol);
  });
  result.attachCurve(*this);
  curveImpl().getProjClosestPointTo(*this, point, direction, result, tol);
  if (KvGeReplayClosestPointTo* op = scope.op()) op->setParam(result.curveParameter());
  scope.end();
}

void KvGeCurve3d::getProjClosestPointTo(const KvGeCurve3d& other, const KvGeVector3d& direction,
                                        KvGePointOnCurve3d& onThis, KvGePointOnCurve3d& onOther,
                                        const KvGeTolerance& tol) const {
  KvGeReplayScope<KvGeReplayClosestPointTo> scope("closestpoint", nullptr, [&] {
    return KvGeReplayClosestPointTo::createCurve3dProjCurve(*this, other, direction, true, tol);
  });
  onThis.attachCurve(*this);
  onOther.attachCurve(other);
  curveImpl().getProjClosestPointTo(*this, other, direction, onThis, onOther, tol);
  if (KvGeReplayClosestPointTo* op = scope.op())
    op->setParams(onThis.curveParameter(), onOther.curveParameter());
  scope.end();
}

void KvGeCurve3d::getLocalClosestPoints(const KvGeCurve3d& other, KvGePointOnCurve3d& onThis,
                                        KvGePointOnCurve3d& onOther,
                                        const KvGeTolerance& tol) const {
  getLocalClosestPoints(other, onThis, onOther, nullptr, nullptr, tol);
}

void KvGeCurve3d::getLocalClosestPoints(const KvGeCurve3d& other, KvGePointOnCurve3d& onThis,
                                        KvGePointOnCurve3d& onOther,
                                        const KvGeParamInterval* range,
                                        const KvGeParamInterval* otherRange,
                                        const KvGeTolerance& tol) const {
  // The search starts from the caller's parameters, taken before the query moves them.
  KvGeReplayScope<KvGeReplayClosestPointTo> scope("closestpoint", nullptr, [&] {
    return KvGeReplayClosestPointTo::createCurve3dLocalCurve(*this, other, onThis.curveParameter(),
                                                             onOther.curveParameter(), range,
                                                             otherRange, true, tol);
  });
  onThis.attachCurve(*this);
  onOther.attachCurve(other);
  curveImpl().getLocalClosestPoints(*this, other, onThis, onOther, range, otherRange, tol);
  if (KvGeReplayClosestPointTo* op = scope.op())
    op->setParams(onThis.curveParameter(), onOther.curveParameter());
  scope.end();
}

void KvGeCurve3d::getLocalClosestPoints(const KvGePoint3d& point, KvGePointOnCurve3d& result,
                                        const KvGeTolerance& tol) const {
  getLocalClosestPoints(point, result, nullptr, tol);
}

void KvGeCurve3d::getLocalClosestPoints(const KvGePoint3d& point, KvGePointOnCurve3d& result,
                                        const KvGeParamInterval* range,
                                        const KvGeTolerance& tol) const {
  KvGeReplayScope<KvGeReplayClosestPointTo> scope("closestpoint", nullptr, [&] {
    return KvGeReplayClosestPointTo::createCurve3dLocalPoint(*this, point, result.curveParameter(),
                                                             range, true, tol);
  });
  result.attachCurve(*this);
  curveImpl().getLocalClosestPoints(point, result, range, tol);
  if (KvGeReplayClosestPointTo* op = scope.op()) op->setParam(result.curveParameter());
  scope.end();
}

namespace {

// The recorded block queries: range null stands for the curve's whole interval.
KvGeBoundBlock3d& findBlock(const KvGeCurve3d& curve, const KvGeCurve3dImpl& impl,
                            KvGeBoundBlock3d& block, const KvGeParamInterval* range,
                            bool axisAligned) {
  KvGeReplayScope<KvGeReplayFindBoundingBox> scope("Findboundingbox", nullptr, [&] {
    return KvGeReplayFindBoundingBox::createForCurve3d(curve, range, !axisAligned);
  });
  if (axisAligned)
    impl.axisAlignedBlock(block, range);
  else
    impl.orientedBoundBlock(block, range);
  if (KvGeReplayFindBoundingBox* op = scope.op()) op->setBlock(block);
  scope.end();
  return block;
}

}  // namespace

KvGeBoundBlock3d& KvGeCurve3d::boundingBlock(KvGeBoundBlock3d& block) const {
  return findBlock(*this, curveImpl(), block, nullptr, false);
}

KvGeBoundBlock3d& KvGeCurve3d::boundingBlock(KvGeBoundBlock3d& block,
                                             const KvGeParamInterval& range) const {
  return findBlock(*this, curveImpl(), block, &range, false);
}

KvGeBoundBlock3d& KvGeCurve3d::axisAlignedBlock(KvGeBoundBlock3d& block) const {
  return findBlock(*this, curveImpl(), block, nullptr, true);
}

KvGeBoundBlock3d& KvGeCurve3d::axisAlignedBlock(KvGeBoundBlock3d& block,
                                                const KvGeParamInterval& range) const {
  return findBlock(*this, curveImpl(), block, &range, true);
}

bool KvGeCurve3d::liesInPlane(KvGePlane& plane, const KvGeTolerance& tol) const {
  return curveImpl().liesInPlane(plane, tol);
}

bool KvGeCurve3d::isCoplanarWith(const KvGeCurve3d& other, KvGePlane& plane,
                                 const KvGeTolerance& tol) const {
  return curveImpl().sharesPlaneWith(other, plane, tol);
}

KvGeEntity3d* KvGeCurve3d::projectOnPlane(const KvGePlane& plane, const KvGeVector3d& direction,
                                          const KvGeTolerance& tol) const {
  return curveImpl().projectOnPlane(*this, plane, direction, tol);
}

KvGeEntity3d* KvGeCurve3d::projectOnPlaneAlongNormal(const KvGePlane& plane,
                                                     const KvGeTolerance& tol) const {
  return curveImpl().projectOnPlaneAlongNormal(*this, plane, tol);
}

KvGeCurve2d* KvGeCurve3d::convertTo2d(const KvGeTolerance& tol) const {
  std::unique_ptr<KvGeCurve2dImpl> flat(curveImpl().convertTo2d(*this, 0, tol));
  KvGeCurve2d* wrapped = kvgeWrapImpl(flat.get());
  flat.release();
  return wrapped;
}

KvGeNurbCurve3d* KvGeCurve3d::toNurbsCurve(const KvGeTolerance& tol,
                                           bool sameParametrization) const {
  return kvgeConvertCurve3dToNurbs(*this, tol, sameParametrization);
}

KvGeParamInterval& KvGeCurve3d::paramRangeOverBlock(const KvGeBoundBlock3d& block,
                                                    KvGeParamInterval& range,
                                                    const KvGeTolerance& tol) const {
  curveImpl().paramRangeOverBlock(*this, block, range, tol);
  return range;
}

bool KvGeCurve3d::area(double start, double end, double& value, const KvGeTolerance& tol) const {
  return curveImpl().area(*this, start, end, value, tol);
}

void KvGeCurve3d::samplePoints(int32_t count, KvArray<KvGePoint3d>& points) const {
  curveImpl().samplePoints(count, points, nullptr);
}

void KvGeCurve3d::samplePointsOver(const KvGeParamInterval* range, double approxEps,
                                   KvArray<KvGePoint3d>& points, KvArray<double>* params) const {
  curveImpl().samplePointsOver(range, approxEps, points, params);
}

void KvGeCurve3d::samplePointsBetween(double from, double to, double approxEps,
                                      KvArray<KvGePoint3d>& points,
                                      KvArray<double>* params) const {
  curveImpl().samplePointsBetween(from, to, approxEps, points, params);
}

void KvGeCurve3d::sampleUniform(int32_t count, KvArray<KvGePoint3d>& points,
                                KvArray<double>* params) const {
  curveImpl().sampleUniform(count, points, params);
}
