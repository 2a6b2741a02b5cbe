#include "KvGePolyline3d.h"

#include "KvGePolyline3dImpl.h"

namespace {

KvArray<KvGePoint3d> samplesOf(const KvGeCurve3d& curve, double approxEps) {
  KvGeParamInterval interval;
  curve.getInterval(interval);
  KvArray<KvGePoint3d> points;
  if (!interval.isBounded()) {
    kvgeErrorHandler(eInvalidInput);
    return points;
  }
  curve.getSamplePoints(interval.lowerBound, interval.upperBound, approxEps, points);
  return points;
}

KvArray<KvGePoint3d> arrayOf(int32_t count, const KvGePoint3d* vertices) {
  KvArray<KvGePoint3d> points;
  // A count the array cannot back is refused rather than read past: the polyline stays empty.
  if (count < 0 || (count > 0 && !vertices)) {
    kvgeErrorHandler(eInvalidInput);
    return points;
  }
  for (int32_t i = 0; i < count; ++i)
    points.append(vertices[i]);
  return points;
}

}  // namespace

KvGePolyline3d::KvGePolyline3d() : KvGeCurve3d(new KvGePolyline3dImpl) {}

KvGePolyline3d::KvGePolyline3d(const KvGePolyline3d& other)
    : KvGeCurve3d(new KvGePolyline3dImpl(other.polyline())) {}

KvGePolyline3d::KvGePolyline3d(const KvArray<KvGePoint3d>& vertices)
    : KvGeCurve3d(new KvGePolyline3dImpl(vertices)) {}

KvGePolyline3d::KvGePolyline3d(int32_t count, const KvGePoint3d* vertices)
    : KvGeCurve3d(new KvGePolyline3dImpl(arrayOf(count, vertices))) {}

KvGePolyline3d::KvGePolyline3d(const KvGeCurve3d& curve, double approxEps)
    : KvGeCurve3d(new KvGePolyline3dImpl(samplesOf(curve, approxEps))) {}

KvGePolyline3d& KvGePolyline3d::operator=(const KvGePolyline3d& other) {
  assignSameKind<KvGePolyline3dImpl>(other, kPolyline3d);
  return *this;
}

KvGePolyline3dImpl& KvGePolyline3d::polyline() const {
  return implAs<KvGePolyline3dImpl>(*this, kPolyline3d);
}

int32_t KvGePolyline3d::numFitPoints() const { return polyline().vertexCount(); }

KvGePoint3d KvGePolyline3d::vertexAtIndex(int32_t index) const {
  return polyline().vertexAtIndex(index);
}

KvGePolyline3d& KvGePolyline3d::replaceVertex(int32_t index, const KvGePoint3d& point) {
  polyline().replaceVertex(index, point);
  return *this;
}

KvGePolyline3d& KvGePolyline3d::setPointAt(int32_t index, const KvGePoint3d& point) {
  polyline().setPointAt(index, point);
  return *this;
}

KvGePoint3d KvGePolyline3d::evalPointOnSegment(int32_t index, double t) const {
  return polyline().evalPointOnSegment(index, t);
}
