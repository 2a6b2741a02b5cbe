#include "KvGsFrustumCullingVolumeImpl.h"

#include <algorithm>
#include <cmath>

#include "KvError.h"
#include "KvGsCullingPlaneMath.h"
#include "KvResult.h"

namespace {

constexpr double kShortEdge = 1e-100;

bool finite(const KvGeVector3d& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The side plane through corner p towards the next corner q with apex e: false (the plane left
// as it was) when an edge is too short to give a direction. Angles near a half turn or infinite
// sizes leave no usable normal either; such a side is left out too, which only widens the volume.
bool sidePlane(const KvGePoint3d& e, const KvGePoint3d& p, const KvGePoint3d& q, KvGePlane& plane) {
  KvGeVector3d u = e - p, v = q - p;
  if (!finite(u) || !finite(v)) return false;
  if (u.length() < kShortEdge || v.length() < kShortEdge) return false;
  const KvGeTolerance tight{kShortEdge, kShortEdge};
  u.makeUnit(tight);
  v.makeUnit(tight);
  const KvGeVector3d n = u.cross(v);
  if (!(n.length() > kvgeDefaultTolerance.equalVector) || !finite(n)) return false;
  plane.set(p, n.unitCopy());
  return true;
}

}  // namespace

void KvGsFrustumCullingVolumeImpl::setFrustum(const KvGePoint3d& eye,
                                              const KvGeVector3d& viewDirection,
                                              const KvGeVector3d& upVector, double horizontalAngle,
                                              bool aspectGiven, double secondValue,
                                              uint32_t planeCount, double nearDistance,
                                              double farDistance) {
  const KvGeVector3d y = upVector.unitCopy();
  const KvGeVector3d d = viewDirection.unitCopy();
  const KvGeVector3d s = d.cross(y).unitCopy();
  const double width = 2 * nearDistance * std::tan(horizontalAngle / 2);
  const double height =
      aspectGiven ? width / secondValue : 2 * nearDistance * std::tan(secondValue / 2);
  build(eye, d, y, s, width, height, planeCount, nearDistance, farDistance);
}

void KvGsFrustumCullingVolumeImpl::setFrustumByVerticalAngle(
    const KvGePoint3d& eye, const KvGeVector3d& viewDirection, const KvGeVector3d& upVector,
    double verticalAngle, double aspectRatio, uint32_t planeCount, double nearDistance,
    double farDistance) {
  const KvGeVector3d y = upVector.unitCopy();
  const KvGeVector3d d = viewDirection.unitCopy();
  const KvGeVector3d s = d.cross(y).unitCopy();
  const double height = 2 * nearDistance * std::tan(verticalAngle / 2);
  build(eye, d, y, s, aspectRatio * height, height, planeCount, nearDistance, farDistance);
}

void KvGsFrustumCullingVolumeImpl::build(const KvGePoint3d& eye, const KvGeVector3d& d,
                                         const KvGeVector3d& y, const KvGeVector3d& s, double width,
                                         double height, uint32_t planeCount, double nearDistance,
                                         double farDistance) {
  planeCount_ = std::min(planeCount, kMaxPlanes);
  const KvGePoint3d nearCentre = eye + d * nearDistance;
  const KvGePoint3d farCentre = eye + d * farDistance;
  const KvGeVector3d halfW = s * (width / 2), halfH = y * (height / 2);
  const KvGePoint3d corners[4] = {nearCentre - halfW - halfH, nearCentre + halfW - halfH,
                                  nearCentre + halfW + halfH, nearCentre - halfW + halfH};
  for (uint32_t i = 0; i < 4; ++i)
    enabled_[i] = sidePlane(eye, corners[i], corners[(i + 1) % 4], planes_[i]) ? 1 : 0;
  planes_[4].set(nearCentre, d);
  planes_[5].set(farCentre, -d);
  enabled_[4] = enabled_[5] = 1;
}

void KvGsFrustumCullingVolumeImpl::transformBy(const KvGeMatrix3d& m) {
  for (uint32_t i = 0; i < planeCount_; ++i)
    if (enabled_[i]) planes_[i].transformBy(m);
}

int32_t KvGsFrustumCullingVolumeImpl::test(const KvGsCullingPrimitive& primitive) const {
  KvGsCullingPlane planes[kMaxPlanes];
  uint32_t count = 0;
  for (uint32_t i = 0; i < planeCount_; ++i)
    if (enabled_[i]) planes[count++] = KvGsCullingPlane::of(planes_[i]);
  switch (primitive.primitiveKind()) {
    case KvGsCullingPrimitive::kBox: {
      const auto* box = dynamic_cast<const KvGsCullingBox*>(&primitive);
      if (!box) return 0;
      const KvGePoint3d min = box->minPoint(), max = box->maxPoint();
      bool allInside = true;
      for (uint32_t i = 0; i < count; ++i) {
        const KvGsBoxAgainstPlane r = kvgsBoxAgainstPlane(min, max, planes[i]);
        if (r.outside) return 0;
        allInside = allInside && r.inside;
      }
      return (planeCount_ == 0 || allInside) ? 2 : 1;
    }
    case KvGsCullingPrimitive::kSphere: {
      const auto* sphere = dynamic_cast<const KvGsCullingSphere*>(&primitive);
      if (!sphere) return 0;
      const KvGePoint3d c = sphere->sphere().center();
      const double r = sphere->sphere().radius();
      bool crossing = false;
      for (uint32_t i = 0; i < count; ++i) {
        const double t = planes[i].valueAt(c);
        if (t < -r) return 0;
        crossing = crossing || t < r;
      }
      return crossing ? 1 : 2;
    }
    case KvGsCullingPrimitive::kOrientedBox: {
      const auto* oriented = dynamic_cast<const KvGsCullingOrientedBox*>(&primitive);
      if (!oriented) return 0;
      const KvGsCullingBlockFrame frame(oriented->block());
      bool crossing = false;
      for (uint32_t i = 0; i < count; ++i) {
        const int32_t r = frame.against(planes[i]);
        if (r == 0) return 0;
        crossing = crossing || r == 1;
      }
      return crossing ? 1 : 2;
    }
    default:
      return 0;
  }
}

bool KvGsFrustumCullingVolumeImpl::intersects(const KvGsCullingPrimitive& primitive) const {
  return test(primitive) != 0;
}

int32_t KvGsFrustumCullingVolumeImpl::classify(const KvGsCullingPrimitive& primitive) const {
  return test(primitive);
}

void KvGsFrustumCullingVolumeImpl::assignFrom(const KvRxObject* source) {
  const auto* other = dynamic_cast<const KvGsFrustumCullingVolumeImpl*>(source);
  if (!other) throw KvError(eNotApplicable);
  if (other == this) return;
  planeCount_ = other->planeCount_;
  for (uint32_t i = 0; i < planeCount_; ++i) {
    planes_[i] = other->planes_[i];
    enabled_[i] = other->enabled_[i];
  }
}
