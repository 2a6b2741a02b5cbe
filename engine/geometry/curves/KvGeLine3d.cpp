#include "KvGeLine3d.h"

#include "KvGeReplayHooks.h"
#include "KvGeReplayOperators.h"

#include <new>

#include "KvGeLine3dImpl.h"
#include "KvGePlane.h"
#include "KvGePlaneImpl.h"

namespace {

// Storage of the kernel's constant axes; see the constant planes.
using StaticLineImpl = KvGeStaticImpl<KvGeLine3dImpl>;
alignas(StaticLineImpl) unsigned char gWorldXStorage[sizeof(StaticLineImpl)];
alignas(StaticLineImpl) unsigned char gWorldYStorage[sizeof(StaticLineImpl)];
alignas(StaticLineImpl) unsigned char gWorldZStorage[sizeof(StaticLineImpl)];

KvGeLine3dImpl* makeStaticLine(unsigned char* storage, const KvGeVector3d& direction) {
  const KvGeLine3dImpl built(KvGePoint3d::kOrigin, direction);
  return new (storage) StaticLineImpl(built);
}

}  // namespace

KvGeLinearEnt3dImpl& KvGeLinearEnt3d::linearImpl(const KvGeEntity3d& entity) {
  return *static_cast<KvGeLinearEnt3dImpl*>(implOfFamily(entity, kLinearEnt3d));
}

KvGePoint3d KvGeLinearEnt3d::originPoint() const { return linearImpl(*this).originPoint(); }

KvGeVector3d KvGeLinearEnt3d::unitDirection() const { return linearImpl(*this).unitDirection(); }

bool KvGeLinearEnt3d::intersectWith(const KvGeLinearEnt3d& other, KvGePoint3d& point,
                                    const KvGeTolerance& tol) const {
  return linearImpl(*this).intersectWith(*this, other, linearImpl(other), point, tol);
}

bool KvGeLinearEnt3d::intersectWithPlane(const KvGePlanarEnt& plane, KvGePoint3d& point,
                                         const KvGeTolerance& tol) const {
  return plane.intersectWithLinear(*this, point, tol);
}

bool KvGeLinearEnt3d::isParallelToLinear(const KvGeLinearEnt3d& other,
                                         const KvGeTolerance& tol) const {
  return linearImpl(*this).isParallelTo(linearImpl(other), tol);
}

bool KvGeLinearEnt3d::overlap(const KvGeLinearEnt3d& other, KvGeLinearEnt3d*& result,
                              const KvGeTolerance& tol) const {
  return linearImpl(*this).overlap(linearImpl(other), result, tol);
}

bool KvGeLinearEnt3d::isParallelTo(const KvGePlanarEnt& plane, const KvGeTolerance& tol) const {
  return linearImpl(*this).isParallelToPlane(plane.unitNormal(), tol);
}

bool KvGeLinearEnt3d::isPerpendicularTo(const KvGeLinearEnt3d& other,
                                        const KvGeTolerance& tol) const {
  return linearImpl(*this).isPerpendicularTo(linearImpl(other), tol);
}

bool KvGeLinearEnt3d::isPerpendicularTo(const KvGePlanarEnt& plane,
                                        const KvGeTolerance& tol) const {
  return linearImpl(*this).isPerpendicularToPlane(plane.unitNormal(), tol);
}

bool KvGeLinearEnt3d::isColinearTo(const KvGeLinearEnt3d& other, const KvGeTolerance& tol) const {
  return linearImpl(*this).isCollinearWith(linearImpl(other), tol);
}

void KvGeLinearEnt3d::getTrimmedOffset(double distance, const KvGeVector3d& planeNormal,
                                       std::vector<std::shared_ptr<KvGeCurve3d>>& offsetCurves,
                                       const KvGeTolerance& tol) const {
  linearImpl(*this).getTrimmedOffset(distance, planeNormal, offsetCurves, tol);
}

bool KvGeLinearEnt3d::projIntersectWith(const KvGeLinearEnt3d& other, const KvGeVector3d& projDir,
                                        KvGePoint3d& pntOnThis, KvGePoint3d& pntOnOther,
                                        const KvGeTolerance& tol) const {
  return linearImpl(*this).projIntersectWith(other, projDir, pntOnThis, pntOnOther, tol);
}

KvGeLine3d& KvGeLinearEnt3d::getLine(KvGeLine3d& line) const {
  linearImpl(*this).infiniteLine(linearImpl(line));
  return line;
}

KvGeLine3d::KvGeLine3d() : KvGeLinearEnt3d(new KvGeLine3dImpl) {}

KvGeLine3d::KvGeLine3d(const KvGeLine3d& other)
    : KvGeLine3d(static_cast<const KvGeLinearEnt3d&>(other)) {}

KvGeLine3d::KvGeLine3d(const KvGeLinearEnt3d& linear)
    : KvGeLinearEnt3d(new KvGeLine3dImpl(linearImpl(linear))) {}

KvGeLine3d::KvGeLine3d(const KvGePoint3d& point, const KvGeVector3d& vector)
    : KvGeLinearEnt3d(new KvGeLine3dImpl(point, vector)) {}

KvGeLine3d::KvGeLine3d(const KvGePoint3d& point1, const KvGePoint3d& point2)
    : KvGeLinearEnt3d(new KvGeLine3dImpl(point1, point2 - point1)) {}

KvGeLine3d::KvGeLine3d(KvGeLine3dImpl* adopted) : KvGeLinearEnt3d(adopted) {}

KvGeLine3d& KvGeLine3d::redefine(const KvGePoint3d& point1, const KvGePoint3d& point2) {
  linearImpl(*this).set(point1, point2);
  return *this;
}

KvGeLine3d& KvGeLine3d::operator=(const KvGeLine3d& other) {
  assignSameKind<KvGeLine3dImpl>(other, kLine3d);
  return *this;
}

const KvGeLine3d KvGeLine3d::worldXAxis(makeStaticLine(gWorldXStorage, KvGeVector3d::kXAxis));
const KvGeLine3d KvGeLine3d::worldYAxis(makeStaticLine(gWorldYStorage, KvGeVector3d::kYAxis));
const KvGeLine3d KvGeLine3d::worldZAxis(makeStaticLine(gWorldZStorage, KvGeVector3d::kZAxis));

KvGeLineSeg3d::KvGeLineSeg3d() : KvGeLinearEnt3d(new KvGeLineSeg3dImpl) {}

KvGeLineSeg3d::KvGeLineSeg3d(const KvGeLineSeg3d& other)
    : KvGeLinearEnt3d(new KvGeLineSeg3dImpl(other.segmentImpl())) {}

KvGeLineSeg3d::KvGeLineSeg3d(const KvGePoint3d& start, const KvGePoint3d& end)
    : KvGeLinearEnt3d(new KvGeLineSeg3dImpl(start, end - start)) {}

KvGeLineSeg3d::KvGeLineSeg3d(const KvGePoint3d& origin, const KvGeVector3d& direction)
    : KvGeLinearEnt3d(new KvGeLineSeg3dImpl(origin, direction)) {}

KvGeLineSeg3dImpl& KvGeLineSeg3d::segmentImpl() const {
  return *static_cast<KvGeLineSeg3dImpl*>(implOfFamily(*this, kLineSeg3d));
}

KvGeLineSeg3d& KvGeLineSeg3d::set(const KvGePoint3d& start, const KvGePoint3d& end) {
  segmentImpl().set(start, end);
  return *this;
}

KvGePoint3d KvGeLineSeg3d::startPoint() const { return segmentImpl().pointAtStart(); }

KvGePoint3d KvGeLineSeg3d::endPoint() const { return segmentImpl().pointAtEnd(); }

KvGePoint3d KvGeLineSeg3d::midPoint() const { return pointAtFraction(0.5); }

KvGePoint3d KvGeLineSeg3d::pointAtRatio(double t) const {
  KvGeParamInterval range;
  getInterval(range);
  return evalPoint(range.lowerBound + t * (range.upperBound - range.lowerBound));
}

KvGePlane& KvGeLineSeg3d::bisectorPlane(KvGePlane& plane) const {
  plane.set(pointAtFraction(0.5), unitDirection());
  return plane;
}

KvGeLineSeg3d& KvGeLineSeg3d::operator=(const KvGeLineSeg3d& other) {
  KvGeEntity3d::operator=(other);
  return *this;
}

KvGeRay3d::KvGeRay3d() : KvGeLinearEnt3d(new KvGeRay3dImpl) {}

KvGeRay3d::KvGeRay3d(const KvGeRay3d& other)
    : KvGeLinearEnt3d(new KvGeRay3dImpl(other.rayImpl())) {}

KvGeRay3d::KvGeRay3d(const KvGePoint3d& origin, const KvGeVector3d& direction)
    : KvGeLinearEnt3d(new KvGeRay3dImpl(origin, direction)) {}

KvGeRay3d::KvGeRay3d(const KvGePoint3d& point1, const KvGePoint3d& point2)
    : KvGeLinearEnt3d(new KvGeRay3dImpl(point1, point2 - point1)) {}

KvGeRay3dImpl& KvGeRay3d::rayImpl() const {
  return *static_cast<KvGeRay3dImpl*>(implOfFamily(*this, kRay3d));
}

KvGeRay3d& KvGeRay3d::set(const KvGePoint3d& origin, const KvGeVector3d& direction) {
  rayImpl().set(origin, direction);
  return *this;
}

KvGeRay3d& KvGeRay3d::operator=(const KvGeRay3d& other) {
  KvGeEntity3d::operator=(other);
  return *this;
}

KvGeLineSeg3d& KvGeLineSeg3d::set(const KvGePoint3d& origin, const KvGeVector3d& direction) {
  segmentImpl().set(origin, direction);
  return *this;
}

KvGeLineSeg3d& KvGeLineSeg3d::joinWith(const KvGeLineSeg3d& other, const KvGeTolerance& tol) {
  KvGeReplayScope<KvGeReplayJoinWith> scope(
      "joinwith", nullptr, [&] { return KvGeReplayJoinWith::createCurve3d(*this, other, tol); });
  if (!segmentImpl().joinWith(other.segmentImpl(), tol)) kvgeErrorHandler(eInvalidInput);
  if (KvGeReplayJoinWith* op = scope.op()) op->joined.setCurve3d(this, false);
  scope.end();
  return *this;
}
