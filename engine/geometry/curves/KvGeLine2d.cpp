#include "KvGeLine2d.h"

#include <new>

#include "KvGeLine2dImpl.h"

namespace {

// Storage of the kernel's constant axes; see the constant planes.
using StaticLineImpl = KvGeStaticImpl<KvGeLine2dImpl>;
alignas(StaticLineImpl) unsigned char gWorldXStorage[sizeof(StaticLineImpl)];
alignas(StaticLineImpl) unsigned char gWorldYStorage[sizeof(StaticLineImpl)];

KvGeLine2dImpl* makeStaticLine(unsigned char* storage, const KvGeVector2d& direction) {
  const KvGeLine2dImpl built(KvGePoint2d::kOrigin, direction);
  return new (storage) StaticLineImpl(built);
}

}  // namespace

KvGeLinearEnt2dImpl& KvGeLinearEnt2d::linearImpl(const KvGeEntity2d& entity) {
  return *static_cast<KvGeLinearEnt2dImpl*>(implOfFamily(entity, kLinearEnt2d));
}

KvGePoint2d KvGeLinearEnt2d::originPoint() const { return linearImpl(*this).originPoint(); }

KvGeVector2d KvGeLinearEnt2d::unitDirection() const { return linearImpl(*this).unitDirection(); }

bool KvGeLinearEnt2d::intersectWith(const KvGeLinearEnt2d& other, KvGePoint2d& point,
                                    const KvGeTolerance& tol) const {
  return linearImpl(*this).intersectWith(linearImpl(other), point, tol);
}

bool KvGeLinearEnt2d::isParallelToLinear(const KvGeLinearEnt2d& other, double t) const {
  return linearImpl(*this).isParallelTo(linearImpl(other), t);
}

KvGeLine2d& KvGeLinearEnt2d::perpendicularLineAt(const KvGePoint2d& point, KvGeLine2d& line) const {
  return line.set(point, linearImpl(*this).perpendicularDirection());
}

KvGeLine2d::KvGeLine2d() : KvGeLinearEnt2d(new KvGeLine2dImpl) {}

KvGeLine2d::KvGeLine2d(const KvGeLine2d& other)
    : KvGeLinearEnt2d(new KvGeLine2dImpl(linearImpl(other))) {}

KvGeLine2d::KvGeLine2d(const KvGePoint2d& point, const KvGeVector2d& vector)
    : KvGeLinearEnt2d(new KvGeLine2dImpl(point, vector)) {}

KvGeLine2d::KvGeLine2d(const KvGePoint2d& point1, const KvGePoint2d& point2)
    : KvGeLinearEnt2d(new KvGeLine2dImpl(point1, point2 - point1)) {}

KvGeLine2d::KvGeLine2d(KvGeLine2dImpl* adopted) : KvGeLinearEnt2d(adopted) {}

KvGeLine2d& KvGeLine2d::set(const KvGePoint2d& point, const KvGeVector2d& vector) {
  linearImpl(*this).set(point, vector);
  return *this;
}

KvGeLine2d& KvGeLine2d::set(const KvGePoint2d& point1, const KvGePoint2d& point2) {
  return set(point1, point2 - point1);
}

KvGeLine2d& KvGeLine2d::operator=(const KvGeLine2d& other) {
  assignSameKind<KvGeLine2dImpl>(other, kLine2d);
  return *this;
}

const KvGeLine2d KvGeLine2d::worldXAxis(makeStaticLine(gWorldXStorage, KvGeVector2d::kXAxis));
const KvGeLine2d KvGeLine2d::worldYAxis(makeStaticLine(gWorldYStorage, KvGeVector2d::kYAxis));

bool KvGeLinearEnt2d::isPerpendicularTo(const KvGeLinearEnt2d& other,
                                        const KvGeTolerance& tol) const {
  return linearImpl(*this).isPerpendicularTo(linearImpl(other), tol);
}

void KvGeLinearEnt2d::getTrimmedOffset(double distance,
                                       std::vector<std::shared_ptr<KvGeCurve2d>>& offsetCurves,
                                       const KvGeTolerance& tol) const {
  linearImpl(*this).getTrimmedOffset(distance, offsetCurves, tol);
}
