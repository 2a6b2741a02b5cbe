#include <cmath>
#include <typeinfo>

#include "KvSiSpatialIndex.h"

namespace KvSi {

bool Extent3d::enclosesBox(const KvGeExtents3d& b, bool planar, const KvGeTolerance& tol) const {
  const double t = tol.equalVector;
  // A planar index never splits z, so a z outside this box must not keep a box from lying
  // inside: growing a root toward such a box would never end.
  const int axes = planar ? 2 : 3;
  for (int axis = 0; axis < axes; ++axis) {
    if (!(b.minPoint[axis] + t >= minPoint[axis] && b.maxPoint[axis] - t <= maxPoint[axis])) {
      return false;
    }
  }
  return true;
}

bool Extent3d::touchesBox(const KvGeExtents3d& b, bool planar, const KvGeTolerance& tol) const {
  const double t = tol.equalVector;
  if (!planar) {
    for (int axis = 0; axis < 3; ++axis) {
      if (b.minPoint[axis] - t > maxPoint[axis] || b.maxPoint[axis] + t < minPoint[axis]) {
        return false;
      }
    }
    return true;
  }
  // Regions of a plane that only share a side do not overlap; the exact test comes first so that
  // the tolerance cannot join them. A box without area (a line, a pick point) is all side: lying
  // on the other's edge is all the touching it can do, so the rule is for regions only.
  const bool bothRegions = maxPoint.x > minPoint.x && maxPoint.y > minPoint.y &&
                           b.maxPoint.x > b.minPoint.x && b.maxPoint.y > b.minPoint.y;
  if (bothRegions && (maxPoint.x == b.minPoint.x || maxPoint.y == b.minPoint.y ||
                      minPoint.x == b.maxPoint.x || minPoint.y == b.maxPoint.y)) {
    return false;
  }
  return !(maxPoint.x + t < b.minPoint.x || maxPoint.y + t < b.minPoint.y ||
           b.maxPoint.x + t < minPoint.x || b.maxPoint.y + t < minPoint.y);
}

}  // namespace KvSi

const KvSi::OverallSpace& kvsiOverallSpace() {
  static const KvSi::OverallSpace shape;
  return shape;
}

const KvSi::NoSpace& kvsiNoSpace() {
  static const KvSi::NoSpace shape;
  return shape;
}

bool kvsiIsNoSpace(const KvSiShape* shape) {
  return shape && (shape == &kvsiNoSpace() || typeid(*shape) == typeid(KvSi::NoSpace));
}

int kvsiBlockCorners(const KvSiBlock& block, KvGePoint3d corners[8]) {
  const KvGePoint3d& p = block.base;
  corners[0] = p;
  corners[1] = p + block.u;
  corners[2] = p + block.u + block.v;
  corners[3] = p + block.v;
  if (block.w.length() <= 1e-10) return 4;
  for (int i = 0; i < 4; ++i)
    corners[4 + i] = corners[i] + block.w;
  return 8;
}

bool kvsiBlockInFrontOfPlane(const KvGePoint3d& origin, const KvGeVector3d& normal,
                             const KvSiBlock& block, const KvGeTolerance& tol, bool& allInFront) {
  KvGePoint3d corners[8];
  const int count = kvsiBlockCorners(block, corners);
  allInFront = true;
  bool someInFront = false;
  for (int i = 0; i < count; ++i) {
    const bool inFront = (corners[i] - origin).dotProduct(normal) >= -tol.equalVector;
    allInFront = allInFront && inFront;
    someInFront = someInFront || inFront;
  }
  return someInFront;
}
