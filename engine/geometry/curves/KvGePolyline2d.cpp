#include "KvGePolyline2d.h"

#include "KvGePolyline2dImpl.h"

KvGePolyline2d::KvGePolyline2d() : KvGeSplineEnt2d(new KvGePolyline2dImpl) {}

KvGePolyline2d::KvGePolyline2d(const KvGePolyline2d& other)
    : KvGeSplineEnt2d(new KvGePolyline2dImpl(other.polyline())) {}

KvGePolyline2d::KvGePolyline2d(const KvArray<KvGePoint2d>& vertices)
    : KvGeSplineEnt2d(new KvGePolyline2dImpl(vertices)) {}

KvGePolyline2d::KvGePolyline2d(const KvGeCurve2d& curve, double approxEps)
    : KvGeSplineEnt2d(new KvGePolyline2dImpl(curve, approxEps)) {}

KvGePolyline2d::KvGePolyline2d(KvGePolyline2dImpl* adopted) : KvGeSplineEnt2d(adopted) {}

KvGePolyline2d& KvGePolyline2d::operator=(const KvGePolyline2d& other) {
  KvGeEntity2d::operator=(other);
  return *this;
}

KvGePolyline2dImpl& KvGePolyline2d::polyline() const {
  return implAs<KvGePolyline2dImpl>(*this, kPolyline2d);
}

int32_t KvGePolyline2d::numFitPoints() const { return polyline().numFitPoints(); }

KvGePoint2d KvGePolyline2d::fitPointAt(int32_t index) const { return polyline().fitPointAt(index); }

KvGePolyline2d& KvGePolyline2d::setFitPointAt(int32_t index, const KvGePoint2d& point) {
  polyline().setFitPointAt(index, point);
  return *this;
}

KvGePoint2d KvGePolyline2d::evalPointAndSegment(double param, int32_t& segment) const {
  return polyline().evalPointAndSegment(param, segment);
}

KvGeSegmentChain2d::KvGeSegmentChain2d() : KvGePolyline2d(new KvGeSegmentChain2dImpl) {}

KvGeSegmentChain2d::KvGeSegmentChain2d(const KvGeSegmentChain2d& other)
    : KvGePolyline2d(new KvGeSegmentChain2dImpl(other.chain())) {}

KvGeSegmentChain2d& KvGeSegmentChain2d::operator=(const KvGeSegmentChain2d& other) {
  KvGeEntity2d::operator=(other);
  return *this;
}

KvGeSegmentChain2dImpl& KvGeSegmentChain2d::chain() const {
  return implAs<KvGeSegmentChain2dImpl>(*this, kSegmentChain2d);
}

KvArray<KvGePoint2d>& KvGeSegmentChain2d::vertices() { return chain().vertices(); }
const KvArray<KvGePoint2d>& KvGeSegmentChain2d::vertices() const { return chain().vertices(); }
KvArray<double>& KvGeSegmentChain2d::bulges() { return chain().bulges(); }
const KvArray<double>& KvGeSegmentChain2d::bulges() const { return chain().bulges(); }
bool KvGeSegmentChain2d::isClosed() const { return chain().isClosed(); }

KvGeSegmentChain2d& KvGeSegmentChain2d::setClosed(bool closed) {
  chain().setClosed(closed);
  return *this;
}

bool KvGeSegmentChain2d::hasBulges() const { return chain().hasBulges(); }
