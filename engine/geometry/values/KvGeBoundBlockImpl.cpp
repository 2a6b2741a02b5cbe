#include "KvGeBoundBlockImpl.h"

#include <algorithm>
#include <cmath>

#include "KvError.h"
#include "KvGeExtents2d.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix2d.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"

namespace {

// Parallel under the default tolerance; a zero vector is parallel to nothing here, so one zero
// side never fails the checks of setParallelepiped.
bool parallel(const KvGeVector3d& a, const KvGeVector3d& b) {
  if (a.lengthSqrd() == 0.0 || b.lengthSqrd() == 0.0) return false;
  KvGe::ErrorCondition status;
  return a.parallelWithin(b, kvgeDefaultTolerance, status);
}

KvGeVector3d mapVector(const KvGeMatrix3d& m, const KvGeVector3d& v) {
  return KvGeMatrix3d::transformVector(m, v);
}

}  // namespace

bool kvgeIsAlongWorldAxis(const KvGeVector3d& v) {
  return parallel(v, KvGeVector3d::kXAxis) || parallel(v, KvGeVector3d::kYAxis) ||
         parallel(v, KvGeVector3d::kZAxis);
}

bool kvgeIsSeparatingAxis(const KvGeVector3d& axis, const KvGeVector3d dirsA[3],
                          const double halfA[3], const KvGeVector3d dirsB[3], const double halfB[3],
                          const KvGeVector3d& between, double t) {
  double reach = t;
  for (int i = 0; i < 3; ++i) {
    reach += std::fabs(axis.dotProduct(dirsA[i]) * halfA[i]);
    reach += std::fabs(axis.dotProduct(dirsB[i]) * halfB[i]);
  }
  return reach < std::fabs(axis.dotProduct(between));
}

void kvgeCompletePerpendicularFrame(const KvGeVector3d& a, KvGeVector3d& b, KvGeVector3d& c) {
  const double ax = std::fabs(a.x), ay = std::fabs(a.y), az = std::fabs(a.z);
  KvGeVector3d axis = KvGeVector3d::kXAxis;
  if (ay < az && ay < ax)
    axis = KvGeVector3d::kYAxis;
  else if (az < ax && az < ay)
    axis = KvGeVector3d::kZAxis;
  b = a.cross(axis);
  c = a.cross(b);
}

// --- 3D ------------------------------------------------------------------------------------

void KvGeBoundBlock3dImpl::asParallelepiped(KvGePoint3d& centre, double half[3],
                                            KvGeVector3d dirs[3]) const {
  if (!isBox_) {
    centre = minOrCenter_;
    for (int i = 0; i < 3; ++i) {
      half[i] = maxOrHalf_[i];
      dirs[i] = dir_[i];
    }
    return;
  }
  const KvGePoint3d& lo = minOrCenter_;
  const double hi[3] = {maxOrHalf_[0], maxOrHalf_[1], maxOrHalf_[2]};
  half[0] = (hi[0] - lo.x) / 2;
  half[1] = (hi[1] - lo.y) / 2;
  half[2] = (hi[2] - lo.z) / 2;
  centre = KvGePoint3d(lo.x + half[0], lo.y + half[1], lo.z + half[2]);
  dirs[0] = KvGeVector3d::kXAxis;
  dirs[1] = KvGeVector3d::kYAxis;
  dirs[2] = KvGeVector3d::kZAxis;
}

void KvGeBoundBlock3dImpl::coordinatesOf(const KvGeVector3d& offset, double coords[3]) const {
  // The dual basis: projections onto the directions are the coordinates only when the
  // directions are perpendicular, and a skewed parallelepiped must answer for its own points.
  const KvGeVector3d normals[3] = {dir_[1].cross(dir_[2]), dir_[2].cross(dir_[0]),
                                   dir_[0].cross(dir_[1])};
  const double det = dir_[0].dotProduct(normals[0]);
  const bool solvable = std::fabs(det) > 1e-12 && std::isfinite(det);
  for (int i = 0; i < 3; ++i)
    coords[i] = solvable ? offset.dotProduct(normals[i]) / det : offset.dotProduct(dir_[i]);
}

void KvGeBoundBlock3dImpl::minMaxCorners(KvGePoint3d& min, KvGePoint3d& max) const {
  if (isBox_) {
    min = minOrCenter_;
    max = KvGePoint3d(maxOrHalf_[0], maxOrHalf_[1], maxOrHalf_[2]);
    return;
  }
  double r[3];
  for (int k = 0; k < 3; ++k) {
    r[k] = 0.0;
    for (int i = 0; i < 3; ++i)
      r[k] += std::fabs(dir_[i][k]) * maxOrHalf_[i];
  }
  const KvGeVector3d reach(r[0], r[1], r[2]);
  min = minOrCenter_ - reach;
  max = minOrCenter_ + reach;
}

KvGePoint3d KvGeBoundBlock3dImpl::lowerCorner() const {
  KvGePoint3d min, max;
  minMaxCorners(min, max);
  return min;
}

KvGePoint3d KvGeBoundBlock3dImpl::upperCorner() const {
  KvGePoint3d min, max;
  minMaxCorners(min, max);
  return max;
}

KvGePoint3d KvGeBoundBlock3dImpl::center() const {
  if (!isBox_) return minOrCenter_;
  const KvGePoint3d& lo = minOrCenter_;
  return {(lo.x + maxOrHalf_[0]) / 2, (lo.y + maxOrHalf_[1]) / 2, (lo.z + maxOrHalf_[2]) / 2};
}

void KvGeBoundBlock3dImpl::getBaseAndSides(KvGePoint3d& base, KvGeVector3d& side1,
                                           KvGeVector3d& side2, KvGeVector3d& side3) const {
  if (isBox_) {
    const KvGePoint3d& lo = minOrCenter_;
    base = lo;
    side1 = dir_[0] * (maxOrHalf_[0] - lo.x);
    side2 = dir_[1] * (maxOrHalf_[1] - lo.y);
    side3 = dir_[2] * (maxOrHalf_[2] - lo.z);
    return;
  }
  side1 = dir_[0] * (2 * maxOrHalf_[0]);
  side2 = dir_[1] * (2 * maxOrHalf_[1]);
  side3 = dir_[2] * (2 * maxOrHalf_[2]);
  base = minOrCenter_ - side1 * 0.5 - side2 * 0.5 - side3 * 0.5;
}

void KvGeBoundBlock3dImpl::set(const KvGePoint3d& point1, const KvGePoint3d& point2) {
  isBox_ = true;
  dir_[0] = KvGeVector3d::kXAxis;
  dir_[1] = KvGeVector3d::kYAxis;
  dir_[2] = KvGeVector3d::kZAxis;
  minOrCenter_ = KvGePoint3d(std::min(point1.x, point2.x), std::min(point1.y, point2.y),
                             std::min(point1.z, point2.z));
  maxOrHalf_[0] = std::max(point1.x, point2.x);
  maxOrHalf_[1] = std::max(point1.y, point2.y);
  maxOrHalf_[2] = std::max(point1.z, point2.z);
}

void KvGeBoundBlock3dImpl::setParallelepiped(const KvGePoint3d& base, const KvGeVector3d& side1,
                                             const KvGeVector3d& side2,
                                             const KvGeVector3d& side3) {
  // Everything is worked out in locals first, so a refused definition changes nothing.
  const KvGeVector3d sides[3] = {side1, side2, side3};
  KvGeVector3d dirs[3];
  double half[3];
  for (int i = 0; i < 3; ++i) {
    dirs[i] = sides[i];
    const double length = sides[i].lengthSqrd() == 0.0 ? 0.0 : sides[i].length();
    if (length != 0.0) dirs[i] = sides[i] * (1.0 / length);
    half[i] = length / 2;
  }
  if (half[0] == 0.0 && half[1] == 0.0 && half[2] == 0.0) {
    set(base, base);
    return;
  }
  const auto refuse = [] { throw KvError(eInvalidInput); };
  if (half[0] == 0.0) {
    if (parallel(dirs[1], dirs[2])) refuse();
    if (half[1] == 0.0)
      kvgeCompletePerpendicularFrame(dirs[2], dirs[0], dirs[1]);
    else if (half[2] != 0.0)
      dirs[0] = dirs[1].cross(dirs[2]);
    else
      kvgeCompletePerpendicularFrame(dirs[1], dirs[0], dirs[2]);
  } else if (half[1] == 0.0) {
    if (parallel(dirs[0], dirs[2])) refuse();
    if (half[2] != 0.0)
      dirs[1] = dirs[0].cross(dirs[2]);
    else
      kvgeCompletePerpendicularFrame(dirs[0], dirs[1], dirs[2]);
  } else if (half[2] != 0.0) {
    KvGe::ErrorCondition status;
    if (parallel(dirs[0], dirs[2]) || parallel(dirs[0], dirs[1]) || parallel(dirs[2], dirs[1]) ||
        dirs[2].cross(dirs[1]).perpendicularWithin(dirs[0], kvgeDefaultTolerance, status))
      refuse();
  } else {
    if (parallel(dirs[0], dirs[1])) refuse();
    dirs[2] = dirs[0].cross(dirs[1]);
  }
  isBox_ = false;
  minOrCenter_ = base + side1 * 0.5 + side2 * 0.5 + side3 * 0.5;
  for (int i = 0; i < 3; ++i) {
    maxOrHalf_[i] = half[i];
    dir_[i] = dirs[i];
  }
}

void KvGeBoundBlock3dImpl::includePoint(const KvGePoint3d& point) {
  if (isBox_) {
    KvGeExtents3d box(minOrCenter_, KvGePoint3d(maxOrHalf_[0], maxOrHalf_[1], maxOrHalf_[2]));
    box.include(point);
    minOrCenter_ = box.minPoint;
    maxOrHalf_[0] = box.maxPoint.x;
    maxOrHalf_[1] = box.maxPoint.y;
    maxOrHalf_[2] = box.maxPoint.z;
    return;
  }
  double coords[3];
  coordinatesOf(point - minOrCenter_, coords);
  for (int i = 0; i < 3; ++i) {
    const double t = coords[i];
    double& h = maxOrHalf_[i];
    if (t > h) {
      const double e = (t - h) / 2;
      h += e;
      minOrCenter_ = minOrCenter_ + dir_[i] * e;
    } else if (t < -h) {
      const double e = (-t - h) / 2;
      h += e;
      minOrCenter_ = minOrCenter_ - dir_[i] * e;
    }
  }
}

void KvGeBoundBlock3dImpl::grow(double distance) {
  if (isBox_) {
    const KvGeVector3d d(distance, distance, distance);
    minOrCenter_ = minOrCenter_ - d;
    for (double& value : maxOrHalf_)
      value += distance;
    return;
  }
  for (double& half : maxOrHalf_)
    half += distance;
}

bool KvGeBoundBlock3dImpl::containsPoint(const KvGePoint3d& point, const KvGeTolerance& tol) const {
  const double t = tol.equalPoint;
  if (isBox_) {
    const KvGePoint3d& lo = minOrCenter_;
    return lo.x - t <= point.x && point.x <= maxOrHalf_[0] + t && lo.y - t <= point.y &&
           point.y <= maxOrHalf_[1] + t && lo.z - t <= point.z && point.z <= maxOrHalf_[2] + t;
  }
  double coords[3];
  coordinatesOf(point - minOrCenter_, coords);
  for (int i = 0; i < 3; ++i)
    if (!(std::fabs(coords[i]) <= maxOrHalf_[i] + t)) return false;
  return true;
}

bool KvGeBoundBlock3dImpl::isApartFrom(const KvGeBoundBlock3dImpl& other,
                                       const KvGeTolerance& tol) const {
  const double t = tol.equalPoint;
  if (isBox_ && other.isBox_) {
    const KvGeExtents3d mine(minOrCenter_, {maxOrHalf_[0], maxOrHalf_[1], maxOrHalf_[2]});
    const KvGeExtents3d theirs(other.minOrCenter_,
                               {other.maxOrHalf_[0], other.maxOrHalf_[1], other.maxOrHalf_[2]});
    return mine.isSeparatedFrom(theirs, tol);
  }
  if (other.isBox_) return other.isApartFrom(*this, tol);
  KvGePoint3d centreA, centreB;
  double halfA[3], halfB[3];
  KvGeVector3d dirsA[3], dirsB[3];
  asParallelepiped(centreA, halfA, dirsA);
  other.asParallelepiped(centreB, halfB, dirsB);
  const KvGeVector3d between = centreB - centreA;
  for (int i = 0; i < 3; ++i) {
    if (kvgeIsSeparatingAxis(dirsA[i], dirsA, halfA, dirsB, halfB, between, t)) return true;
    if (kvgeIsSeparatingAxis(dirsB[i], dirsA, halfA, dirsB, halfB, between, t)) return true;
  }
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i)
      if (kvgeIsSeparatingAxis(dirsA[j].cross(dirsB[i]), dirsA, halfA, dirsB, halfB, between, t))
        return true;
  // The face normals of skewed blocks, which the directions above stand for only when they are
  // perpendicular.
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3, k = (i + 2) % 3;
    if (kvgeIsSeparatingAxis(dirsA[j].cross(dirsA[k]), dirsA, halfA, dirsB, halfB, between, t) ||
        kvgeIsSeparatingAxis(dirsB[j].cross(dirsB[k]), dirsA, halfA, dirsB, halfB, between, t))
      return true;
  }
  return false;
}

void KvGeBoundBlock3dImpl::setBoxMode(bool toBox) {
  if (toBox == isBox_) return;
  if (toBox) {
    KvGePoint3d min, max;
    minMaxCorners(min, max);
    set(min, max);
    return;
  }
  KvGePoint3d centre;
  double half[3];
  KvGeVector3d dirs[3];
  asParallelepiped(centre, half, dirs);
  isBox_ = false;
  minOrCenter_ = centre;
  for (int i = 0; i < 3; ++i) {
    maxOrHalf_[i] = half[i];
    dir_[i] = dirs[i];
  }
}

bool KvGeBoundBlock3dImpl::isEqualTo(const KvGeEntity3dImpl& other,
                                     const KvGeTolerance& tol) const {
  if (other.kind() != kind()) return false;
  const auto& that = static_cast<const KvGeBoundBlock3dImpl&>(other);
  if (isBox_ != that.isBox_) return false;
  if (!minOrCenter_.isEqualTo(that.minOrCenter_, tol)) return false;
  const KvGePoint3d mine(maxOrHalf_[0], maxOrHalf_[1], maxOrHalf_[2]);
  const KvGePoint3d theirs(that.maxOrHalf_[0], that.maxOrHalf_[1], that.maxOrHalf_[2]);
  if (!mine.isEqualTo(theirs, tol)) return false;
  for (int i = 0; i < 3; ++i)
    if (!dir_[i].equalsComponentwise(that.dir_[i], tol.equalVector)) return false;
  return true;
}

KvGeEntity3dImpl& KvGeBoundBlock3dImpl::transformBy(const KvGeMatrix3d& m) {
  setBoxMode(false);
  minOrCenter_ = m * minOrCenter_;
  bool collapsed[3];
  for (int i = 0; i < 3; ++i) {
    dir_[i] = mapVector(m, dir_[i]);
    const double s = dir_[i].length();
    collapsed[i] = !(s > 0.0 && std::isfinite(s));
    if (collapsed[i]) {
      maxOrHalf_[i] = 0.0;
    } else {
      dir_[i] = dir_[i] * (1.0 / s);
      maxOrHalf_[i] *= s;
    }
  }
  // A matrix that collapses a direction leaves a flat side: its direction is completed from the
  // others as setParallelepiped does, instead of dividing by its zero length.
  const int count = collapsed[0] + collapsed[1] + collapsed[2];
  if (count == 3) {
    dir_[0] = KvGeVector3d::kXAxis;
    dir_[1] = KvGeVector3d::kYAxis;
    dir_[2] = KvGeVector3d::kZAxis;
  } else if (count == 2) {
    const int kept = !collapsed[0] ? 0 : (!collapsed[1] ? 1 : 2);
    kvgeCompletePerpendicularFrame(dir_[kept], dir_[(kept + 1) % 3], dir_[(kept + 2) % 3]);
  } else if (count == 1) {
    const int lost = collapsed[0] ? 0 : (collapsed[1] ? 1 : 2);
    dir_[lost] = dir_[(lost + 1) % 3].cross(dir_[(lost + 2) % 3]);
    if (dir_[lost].lengthSqrd() == 0.0) {
      KvGeVector3d spare;
      kvgeCompletePerpendicularFrame(dir_[(lost + 1) % 3], dir_[lost], spare);
    }
  }
  if (kvgeIsAlongWorldAxis(dir_[0]) && kvgeIsAlongWorldAxis(dir_[1]) &&
      kvgeIsAlongWorldAxis(dir_[2]))
    setBoxMode(true);
  return *this;
}

KvGeEntity3dImpl& KvGeBoundBlock3dImpl::moveBy(const KvGeVector3d& v) {
  minOrCenter_ = minOrCenter_ + v;
  if (isBox_)
    for (int k = 0; k < 3; ++k)
      maxOrHalf_[k] += v[k];
  return *this;
}

void KvGeBoundBlock3dImpl::applyMatrixAsParallelepiped(const KvGeMatrix3d& m) {
  setBoxMode(false);
  minOrCenter_ = m * minOrCenter_;
  for (KvGeVector3d& dir : dir_)
    dir = mapVector(m, dir);
}

KvGeEntity3dImpl& KvGeBoundBlock3dImpl::rotateAbout(double angle, const KvGeVector3d& axis,
                                                    const KvGePoint3d& point) {
  applyMatrixAsParallelepiped(KvGeMatrix3d::rotationMatrix(angle, axis, point));
  return *this;
}

KvGeEntity3dImpl& KvGeBoundBlock3dImpl::reflectIn(const KvGePlane& plane) {
  applyMatrixAsParallelepiped(KvGeMatrix3d::mirrorMatrix(plane));
  return *this;
}

KvGeEntity3dImpl& KvGeBoundBlock3dImpl::scaleAbout(double factor, const KvGePoint3d& point) {
  const KvGeMatrix3d m = KvGeMatrix3d::uniformScaleMatrix(factor, point);
  if (isBox_) {
    set(m * minOrCenter_, m * KvGePoint3d(maxOrHalf_[0], maxOrHalf_[1], maxOrHalf_[2]));
    return *this;
  }
  // The region is symmetric about its centre, so a mirrored parallelepiped is the same one with
  // the half-lengths scaled by the factor's size.
  minOrCenter_ = m * minOrCenter_;
  for (double& half : maxOrHalf_)
    half *= std::fabs(factor);
  return *this;
}

// A block is a region, so it answers whether it holds the point rather than refusing as the
// entity root would; the curves' block checks ask exactly that.
bool KvGeBoundBlock3dImpl::isOn(const KvGeEntity3d&, const KvGePoint3d& point,
                                const KvGeTolerance& tol) const {
  return containsPoint(point, tol);
}

// --- 2D ------------------------------------------------------------------------------------

void KvGeBoundBlock2dImpl::minMaxCorners(KvGePoint2d& min, KvGePoint2d& max) const {
  if (isBox_) {
    min = minOrBase_;
    max = maxOrBase_;
    return;
  }
  KvGeExtents2d box(minOrBase_, minOrBase_);
  box.include(minOrBase_ + side1_);
  box.include(minOrBase_ + side2_);
  box.include(minOrBase_ + side1_ + side2_);
  min = box.minPoint;
  max = box.maxPoint;
}

void KvGeBoundBlock2dImpl::getBaseAndSides(KvGePoint2d& base, KvGeVector2d& side1,
                                           KvGeVector2d& side2) const {
  base = minOrBase_;
  if (isBox_) {
    side1 = KvGeVector2d(maxOrBase_.x - minOrBase_.x, 0.0);
    side2 = KvGeVector2d(0.0, maxOrBase_.y - minOrBase_.y);
    return;
  }
  side1 = side1_;
  side2 = side2_;
}

// The corners are ordered, as the two-point constructor orders them: stored as passed, reversed
// points would leave a box that holds nothing.
void KvGeBoundBlock2dImpl::set(const KvGePoint2d& point1, const KvGePoint2d& point2) {
  isBox_ = true;
  minOrBase_ = KvGePoint2d(std::min(point1.x, point2.x), std::min(point1.y, point2.y));
  maxOrBase_ = KvGePoint2d(std::max(point1.x, point2.x), std::max(point1.y, point2.y));
}

void KvGeBoundBlock2dImpl::setParallelogram(const KvGePoint2d& base, const KvGeVector2d& side1,
                                            const KvGeVector2d& side2) {
  isBox_ = false;
  minOrBase_ = maxOrBase_ = base;
  side1_ = side1;
  side2_ = side2;
}

void KvGeBoundBlock2dImpl::includePoint(const KvGePoint2d& point) {
  if (isBox_) {
    KvGeExtents2d box(minOrBase_, maxOrBase_);
    box.include(point);
    minOrBase_ = box.minPoint;
    maxOrBase_ = box.maxPoint;
    return;
  }
  const KvGePoint2d base0 = minOrBase_;
  const KvGeVector2d offset = point - base0;
  KvGePoint2d base = base0;
  for (KvGeVector2d* side : {&side1_, &side2_}) {
    KvGeVector2d unit = *side;
    const double length = unit.normalizeReturnLength(1e-300);
    if (length == 0.0) continue;
    const double f = unit.dotProduct(offset);
    if (f > length) {
      *side = unit * f;
    } else if (f < 0.0) {
      base = base + unit * f;
      *side = *side - unit * f;
    }
  }
  minOrBase_ = maxOrBase_ = base;
}

void KvGeBoundBlock2dImpl::grow(double distance) {
  if (isBox_) {
    const KvGeVector2d d(distance, distance);
    minOrBase_ = minOrBase_ - d;
    maxOrBase_ = maxOrBase_ + d;
    return;
  }
  KvGePoint2d base = minOrBase_;
  for (KvGeVector2d* side : {&side1_, &side2_}) {
    const double length = side->length();
    // A side of zero length has no direction to grow along.
    if (length == 0.0) continue;
    base = base - *side * (distance / length);
    *side = *side * (1.0 + 2.0 * distance / length);
  }
  minOrBase_ = maxOrBase_ = base;
}

void KvGeBoundBlock2dImpl::setBoxMode(bool toBox) {
  if (toBox == isBox_) return;
  if (toBox) {
    KvGePoint2d min, max;
    minMaxCorners(min, max);
    isBox_ = true;
    minOrBase_ = min;
    maxOrBase_ = max;
    return;
  }
  KvGePoint2d base;
  KvGeVector2d side1, side2;
  getBaseAndSides(base, side1, side2);
  setParallelogram(base, side1, side2);
}

KvGeEntity2dImpl& KvGeBoundBlock2dImpl::transformBy(const KvGeMatrix2d& m) {
  setBoxMode(false);
  minOrBase_.applyMatrix(m);
  maxOrBase_ = minOrBase_;
  side1_ = KvGeMatrix2d::transformVector(m, side1_);
  side2_ = KvGeMatrix2d::transformVector(m, side2_);
  // A box of zero width along x has a zero first side: the second side decides then, rather than
  // the parallel test of a zero side failing the transform of a valid (even the default) block.
  const double t = kvgeDefaultTolerance.equalVector;
  const KvGeVector2d& lead = side1_.isZeroLength(t) ? side2_ : side1_;
  const bool alongAxis = lead.isZeroLength(t) || lead.parallelWithin(KvGeVector2d(1, 0), t) ||
                         lead.parallelWithin(KvGeVector2d(0, 1), t);
  if (alongAxis && std::fabs(side1_.dotProduct(side2_)) <= t) setBoxMode(true);
  return *this;
}

KvGeEntity2dImpl& KvGeBoundBlock2dImpl::moveBy(const KvGeVector2d& v) {
  minOrBase_ = minOrBase_ + v;
  maxOrBase_ = maxOrBase_ + v;
  return *this;
}

bool KvGeBoundBlock2dImpl::isEqualTo(const KvGeEntity2dImpl& other,
                                     const KvGeTolerance& tol) const {
  if (other.kind() != kind()) return false;
  const auto& that = static_cast<const KvGeBoundBlock2dImpl&>(other);
  return isBox_ == that.isBox_ && minOrBase_.isEqualTo(that.minOrBase_, tol) &&
         maxOrBase_.isEqualTo(that.maxOrBase_, tol) &&
         (side1_ - that.side1_).length() <= tol.equalVector &&
         (side2_ - that.side2_).length() <= tol.equalVector;
}

// As in 3D: whether the region holds the point, not the entity root's refusal.
bool KvGeBoundBlock2dImpl::isOn(const KvGeEntity2d&, const KvGePoint2d& point,
                                const KvGeTolerance& tol) const {
  const double t = tol.equalPoint;
  if (isBox_)
    return minOrBase_.x - t <= point.x && point.x <= maxOrBase_.x + t &&
           minOrBase_.y - t <= point.y && point.y <= maxOrBase_.y + t;
  // Coordinates along the two sides; a flat parallelogram holds the points of its sides' span.
  const KvGeVector2d offset = point - minOrBase_;
  const double det = side1_.crossProduct(side2_);
  if (det == 0.0 || !std::isfinite(det)) {
    for (const KvGeVector2d& side : {side1_, side2_}) {
      const double length = side.length();
      if (length == 0.0) continue;
      const double along = side.dotProduct(offset) / length;
      const double across = std::fabs(side.crossProduct(offset)) / length;
      if (across <= t && along >= -t && along <= length + t) return true;
    }
    return offset.length() <= t;
  }
  const double s[2] = {offset.crossProduct(side2_) / det, side1_.crossProduct(offset) / det};
  const KvGeVector2d* sides[2] = {&side1_, &side2_};
  for (int i = 0; i < 2; ++i) {
    const double slack = t / sides[i]->length();
    if (s[i] < -slack || s[i] > 1.0 + slack) return false;
  }
  return true;
}
