#include "KvAbstractViewPE.h"

#include <algorithm>
#include <cmath>

#include "KvGeTolerance.h"
#include "KvRaise.h"

KV_RX_DEFINE_MEMBERS(KvAbstractViewPE, KvRxObject, nullptr)

namespace {

// Beyond this a box corner is taken as unbounded: fitting to it would overflow the field size.
constexpr double kLargestCoordinate = 1e101;

KvGeVector3d unitOrSelf(KvGeVector3d v) {
  if (v.length() > kvgeDefaultTolerance.equalVector) v.scaleBy(1.0 / v.length());
  return v;
}

// An offset so small that adding it changes no coordinate of the point is no offset.
bool changesPoint(double offset, double coordinate) {
  return std::fabs(offset) > 1e-10 && coordinate + offset != coordinate;
}

KvGePoint3d corner(const KvGeExtents3d& box, int i) {
  return KvGePoint3d(i & 1 ? box.maxPoint.x : box.minPoint.x,
                     i & 2 ? box.maxPoint.y : box.minPoint.y,
                     i & 4 ? box.maxPoint.z : box.minPoint.z);
}

}  // namespace

KvGeMatrix3d KvAbstractViewPE::fetchEyeToWorld(const KvRxObject* view) const {
  const KvGeVector3d d = unitOrSelf(fetchViewDirection(view));
  const KvGeVector3d u = unitOrSelf(fetchViewUpVector(view));
  KvGeMatrix3d m;
  m.makeFromOriginAndAxes(fetchViewTarget(view), unitOrSelf(u.cross(d)), u, d);
  return m;
}

KvGeMatrix3d KvAbstractViewPE::fetchWorldToEye(const KvRxObject* view) const {
  return fetchEyeToWorld(view).inverted();
}

bool KvAbstractViewPE::fitToExtents(KvRxObject* view, const KvGeExtents3d* extents,
                                    double factor) const {
  KvGeExtents3d box;
  if (extents) {
    box = *extents;
  } else if (!fetchViewExtents(view, box)) {
    return false;
  }
  if (!box.isValidExtents()) return false;

  const KvGeMatrix3d eyeToWorld = fetchEyeToWorld(view);
  const KvGePoint3d oldCentre = fetchViewTarget(view);
  const KvGeVector3d direction = fetchViewDirection(view);
  const KvGeVector3d up = fetchViewUpVector(view);
  const KvGeVector3d unitDirection = unitOrSelf(direction);
  const bool perspective = fetchPerspective(view);
  KvGePoint3d centre;
  double width = 0.0;
  double height = 0.0;

  if (!perspective) {
    const auto clamped = [](const KvGePoint3d& p) {
      const auto c = [](double v) { return std::clamp(v, -kLargestCoordinate, kLargestCoordinate); };
      return KvGePoint3d(c(p.x), c(p.y), c(p.z));
    };
    const KvGePoint3d lo = clamped(box.minPoint);
    const KvGePoint3d hi = clamped(box.maxPoint);
    const KvGePoint3d mid((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2);
    const KvGePoint3d world = eyeToWorld * mid;
    // Onto the plane through the current target, so that the view keeps its depth.
    centre = world - unitDirection.times((world - oldCentre).dotProduct(unitDirection));
    width = hi.x - lo.x;
    height = hi.y - lo.y;
    if (std::fabs(factor - 1.0) > 1e-10) {
      width *= factor;
      height *= factor;
    }
  } else {
    const double w = fetchFieldWidth(view);
    const double h = fetchFieldHeight(view);
    const double lens = fetchLensLength(view);
    const double g = lens / 42.0 * std::sqrt(w * w + h * h);
    if (!(g > 1e-10) || !(w > 1e-10) || !(h > 1e-10)) return false;
    const double kw = w / (2 * g);
    const double kh = h / (2 * g);
    // Each pair of cone sides touches the box where x - k z is least and x + k z greatest; the
    // eye sits where the two sides meet.
    double lowX = 1e200, highX = -1e200, lowY = 1e200, highY = -1e200;
    for (int i = 0; i < 8; ++i) {
      const KvGePoint3d p = corner(box, i);
      lowX = std::min(lowX, p.x - kw * p.z);
      highX = std::max(highX, p.x + kw * p.z);
      lowY = std::min(lowY, p.y - kh * p.z);
      highY = std::max(highY, p.y + kh * p.z);
    }
    const double eyeZ = std::max((highX - lowX) / (2 * kw), (highY - lowY) / (2 * kh));
    const KvGePoint3d eye =
        eyeToWorld * KvGePoint3d((lowX + highX) / 2, (lowY + highY) / 2, eyeZ);
    const double d = lens * 2 * (box.maxPoint - box.minPoint).length() / 42.0;
    centre = eye - unitDirection.times(d);
    width = d * w / g;
    height = d * h / g;
    const auto movedPlane = [&](double distance) {
      const KvGePoint3d plane = oldCentre + unitDirection.times(distance);
      return (plane - centre).dotProduct(unitDirection);
    };
    if (fetchBackClipOn(view)) putBackClipDistance(view, movedPlane(fetchBackClipDistance(view)));
    if (fetchFrontClipOn(view))
      putFrontClipDistance(view, movedPlane(fetchFrontClipDistance(view)));
  }

  // The stored target stays; the new centre becomes the view offset from it.
  KvGeVector2d offset;
  if (hasViewOffset(view)) {
    const KvGeVector2d old = fetchViewOffset(view);
    const KvGeVector3d x = eyeToWorld.axisX();
    const KvGeVector3d y = eyeToWorld.axisY();
    const KvGePoint3d stored = oldCentre - x.times(old.x) - y.times(old.y);
    offset = KvGeVector2d((centre - stored).dotProduct(x), (centre - stored).dotProduct(y));
  }
  putView(view, centre, direction, up, width, height, perspective, offset);
  return true;
}

void KvAbstractViewPE::copyViewFrom(KvRxObject* view, const KvRxObject* source) const {
  const KvAbstractViewPEPtr from = KvAbstractViewPE::cast(source);
  // A source that no view protocol serves has no view to give: it is refused, as a destination
  // of another kind is, before anything of the destination changes.
  if (!from)
    kvrxThrowNotThatKindOfClass(source ? source->dynamicClass() : nullptr,
                                KvAbstractViewPE::staticClass());
  if (!applyShadePlotToView(view, source)) {
    putRenderMode(view, from->fetchRenderMode(source));
    putVisualStyle(view, translateVisualStyleId(view, from->fetchVisualStyle(source)));
    putBackground(view, translateVisualStyleId(view, from->fetchBackground(source)));
    putDefaultLightingOn(view, from->fetchDefaultLightingOn(source));
    putDefaultLightingType(view, from->fetchDefaultLightingType(source));
  }

  const KvGePoint3d target = from->fetchViewTarget(source);
  KvGeVector3d direction = from->fetchViewDirection(source);
  const KvGeVector3d up = from->fetchViewUpVector(source);
  const bool perspective = from->fetchPerspective(source);
  KvGeVector2d offset = from->fetchViewOffset(source);
  if (!from->hasViewOffset(source) && hasViewOffset(view) && !perspective &&
      !fetchPerspective(view)) {
    offset = KvGeVector2d();
    if (direction.length() <= kvgeDefaultTolerance.equalVector)
      direction = from->fetchEyeToWorld(source).axisZ();
    if (direction.length() <= kvgeDefaultTolerance.equalVector) direction = KvGeVector3d::kZAxis;
    KvGe::ErrorCondition status = KvGe::kOk;
    if (fetchViewDirection(view).sameDirectionWithin(direction, kvgeDefaultTolerance, status) &&
        fetchViewUpVector(view).sameDirectionWithin(up, kvgeDefaultTolerance, status)) {
      // Keep the target's stored target and carry the difference as its offset.
      const KvGeMatrix3d eye = fetchEyeToWorld(view);
      const KvGeVector2d own = fetchViewOffset(view);
      const KvGePoint3d stored =
          fetchViewTarget(view) - eye.axisX().times(own.x) - eye.axisY().times(own.y);
      const KvGeVector3d delta = target - stored;
      const double ox = delta.dotProduct(eye.axisX());
      const double oy = delta.dotProduct(eye.axisY());
      if (changesPoint(ox, stored.x) || changesPoint(ox, stored.y) || changesPoint(oy, stored.x) ||
          changesPoint(oy, stored.y))
        offset = KvGeVector2d(ox, oy);
    }
  }
  putView(view, target, direction, up, from->fetchFieldWidth(source),
          from->fetchFieldHeight(source), perspective, offset);
  putLensLength(view, from->fetchLensLength(source));
  if (from->hasViewportCorners(source))
    putViewportCorners(view, from->fetchLowerLeftCorner(source),
                       from->fetchUpperRightCorner(source));
  putFrontClipOn(view, from->fetchFrontClipOn(source));
  putBackClipOn(view, from->fetchBackClipOn(source));
  putFrontClipAtEye(view, from->fetchFrontClipAtEye(source));
  const double front = from->fetchFrontClipDistance(source);
  double back = from->fetchBackClipDistance(source);
  if (std::fabs(front - back) <= 1e-10 * std::max(std::fabs(front), std::fabs(back))) back = 0.0;
  putFrontClipDistance(view, front);
  putBackClipDistance(view, back);
  putElevation(view, from->fetchElevation(source));
}
