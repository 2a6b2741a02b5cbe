#include "KvGeLineSeg2d.h"

#include "KvGeLine2dImpl.h"

KvGeLineSeg2d::KvGeLineSeg2d() : KvGeLinearEnt2d(new KvGeLineSeg2dImpl) {}

KvGeLineSeg2d::KvGeLineSeg2d(const KvGeLineSeg2d& other)
    : KvGeLinearEnt2d(new KvGeLineSeg2dImpl(other.segmentImpl())) {}

KvGeLineSeg2d::KvGeLineSeg2d(const KvGePoint2d& start, const KvGePoint2d& end)
    : KvGeLinearEnt2d(new KvGeLineSeg2dImpl(start, end - start)) {}

KvGeLineSeg2d::KvGeLineSeg2d(const KvGePoint2d& origin, const KvGeVector2d& direction)
    : KvGeLinearEnt2d(new KvGeLineSeg2dImpl(origin, direction)) {}

KvGeLineSeg2dImpl& KvGeLineSeg2d::segmentImpl() const {
  return *static_cast<KvGeLineSeg2dImpl*>(implOfFamily(*this, kLineSeg2d));
}

KvGePoint2d& KvGeLineSeg2d::pointAtStart(KvGePoint2d& point) const {
  return point = segmentImpl().evalPoint(segmentImpl().startParam());
}

KvGePoint2d& KvGeLineSeg2d::pointAtEnd(KvGePoint2d& point) const {
  return point = segmentImpl().evalPoint(segmentImpl().endParam());
}

void KvGeLineSeg2d::endPoints(KvGePoint2d& start, KvGePoint2d& end) const {
  // One look-up of the implementation for both; the segment has no evaluation of its own (its
  // class is final), so the line's is called without the virtual dispatch evalPoint goes through.
  const KvGeLineSeg2dImpl& impl = segmentImpl();
  KvGeVector2d at[1];
  impl.KvGeLinearEnt2dImpl::evaluate(impl.startParam(), 0, at);
  start = KvGePoint2d::kOrigin + at[0];
  impl.KvGeLinearEnt2dImpl::evaluate(impl.endParam(), 0, at);
  end = KvGePoint2d::kOrigin + at[0];
}

KvGeLineSeg2d& KvGeLineSeg2d::set(const KvGePoint2d& start, const KvGePoint2d& end) {
  segmentImpl().set(start, end);
  return *this;
}

KvGeLineSeg2d& KvGeLineSeg2d::operator=(const KvGeLineSeg2d& other) {
  assignSameKind<KvGeLineSeg2dImpl>(other, kLineSeg2d);
  return *this;
}
