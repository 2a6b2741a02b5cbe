#include "KvGeBoundBlockImpl.h"

#include <algorithm>
#include <cmath>

#include "KvGeMatrix3d.h"
#include "KvGePlane.h"

namespace {

KvGePoint3d componentMin(const KvGePoint3d& a, const KvGePoint3d& b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
}
KvGePoint3d componentMax(const KvGePoint3d& a, const KvGePoint3d& b) {
  return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}

bool nearPoint(const KvGePoint3d& a, const KvGePoint3d& b, double tol) {
  return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
}

// Separated on some axis by more than tol.
bool boxesApart(const KvGePoint3d& min1, const KvGePoint3d& max1, const KvGePoint3d& min2,
                const KvGePoint3d& max2, double tol) {
  return max1.x + tol < min2.x || max2.x + tol < min1.x || max1.y + tol < min2.y ||
         max2.y + tol < min1.y || max1.z + tol < min2.z || max2.z + tol < min1.z;
}

// Coordinates of w in the basis of the three edges; false when they are dependent.
bool edgeCoordinates(const KvGeVector3d edges[3], const KvGeVector3d& w, double s[3]) {
  const KvGeVector3d c12 = edges[1].cross(edges[2]);
  const double det = edges[0].dotProduct(c12);
  if (det == 0.0 || !std::isfinite(det)) return false;
  s[0] = w.dotProduct(c12) / det;
  s[1] = edges[0].dotProduct(w.cross(edges[2])) / det;
  s[2] = edges[0].dotProduct(edges[1].cross(w)) / det;
  return true;
}

bool edgeCoordinates(const KvGeVector2d edges[2], const KvGeVector2d& w, double s[2]) {
  const double det = edges[0].crossProduct(edges[1]);
  if (det == 0.0 || !std::isfinite(det)) return false;
  s[0] = w.crossProduct(edges[1]) / det;
  s[1] = edges[0].crossProduct(w) / det;
  return true;
}

}  // namespace

// --- 3D ------------------------------------------------------------------------------------

KvGePoint3d KvGeBoundBlock3dImpl::corner(int index) const {
  KvGePoint3d p = base_;
  for (int i = 0; i < 3; ++i)
    if (index & (1 << i)) p = p + edges_[i];
  return p;
}

KvGePoint3d KvGeBoundBlock3dImpl::lowerCorner() const { return isBox_ ? min_ : base_; }

KvGePoint3d KvGeBoundBlock3dImpl::upperCorner() const { return isBox_ ? max_ : corner(7); }

KvGePoint3d KvGeBoundBlock3dImpl::centerPoint() const {
  const KvGePoint3d lo = lowerCorner();
  const KvGePoint3d hi = upperCorner();
  return {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
}

void KvGeBoundBlock3dImpl::getBaseAndEdges(KvGePoint3d& base, KvGeVector3d& edge1,
                                           KvGeVector3d& edge2, KvGeVector3d& edge3) const {
  if (!isBox_) {
    base = base_;
    edge1 = edges_[0];
    edge2 = edges_[1];
    edge3 = edges_[2];
    return;
  }
  base = min_;
  edge1 = KvGeVector3d(max_.x - min_.x, 0, 0);
  edge2 = KvGeVector3d(0, max_.y - min_.y, 0);
  edge3 = KvGeVector3d(0, 0, max_.z - min_.z);
}

void KvGeBoundBlock3dImpl::set(const KvGePoint3d& p1, const KvGePoint3d& p2) {
  isBox_ = true;
  min_ = componentMin(p1, p2);
  max_ = componentMax(p1, p2);
}

void KvGeBoundBlock3dImpl::setParallelepiped(const KvGePoint3d& base, const KvGeVector3d& edge1,
                                             const KvGeVector3d& edge2, const KvGeVector3d& edge3) {
  isBox_ = false;
  base_ = base;
  edges_[0] = edge1;
  edges_[1] = edge2;
  edges_[2] = edge3;
}

void KvGeBoundBlock3dImpl::includePoint(const KvGePoint3d& point) {
  if (!isBox_) {
    double s[3];
    if (edgeCoordinates(edges_, point - base_, s)) {
      for (int i = 0; i < 3; ++i) {
        if (s[i] < 0.0) {
          base_ = base_ + edges_[i] * s[i];
          edges_[i] = edges_[i] * (1.0 - s[i]);
        } else if (s[i] > 1.0) {
          edges_[i] = edges_[i] * s[i];
        }
      }
      return;
    }
    // Flat edges cannot grow towards a point off their span: the enclosing box can.
    setBoxMode(true);
  }
  min_ = componentMin(min_, point);
  max_ = componentMax(max_, point);
}

void KvGeBoundBlock3dImpl::enlargeBy(double distance) {
  if (isBox_) {
    const KvGeVector3d d(distance, distance, distance);
    min_ = min_ - d;
    max_ = max_ + d;
    return;
  }
  for (KvGeVector3d& edge : edges_) {
    const double length = edge.length();
    if (length == 0.0) continue;
    const KvGeVector3d unit = edge * (1.0 / length);
    base_ = base_ - unit * distance;
    edge = unit * (length + 2.0 * distance);
  }
}

bool KvGeBoundBlock3dImpl::isApartFrom(const KvGeBoundBlock3dImpl& other,
                                       const KvGeTolerance& tol) const {
  KvGeBoundBlock3dImpl mine(*this);
  KvGeBoundBlock3dImpl theirs(other);
  mine.setBoxMode(true);
  theirs.setBoxMode(true);
  return boxesApart(mine.min_, mine.max_, theirs.min_, theirs.max_, tol.equalPoint);
}

void KvGeBoundBlock3dImpl::setBoxMode(bool box) {
  if (box == isBox_) return;
  if (box) {
    KvGePoint3d lo = corner(0);
    KvGePoint3d hi = lo;
    for (int i = 1; i < 8; ++i) {
      lo = componentMin(lo, corner(i));
      hi = componentMax(hi, corner(i));
    }
    min_ = lo;
    max_ = hi;
    isBox_ = true;
    return;
  }
  KvGePoint3d base;
  KvGeVector3d e1, e2, e3;
  getBaseAndEdges(base, e1, e2, e3);
  setParallelepiped(base, e1, e2, e3);
}

bool KvGeBoundBlock3dImpl::isEqualTo(const KvGeEntity3dImpl& other,
                                     const KvGeTolerance& tol) const {
  if (other.kind() != kBoundBlock3d) return false;
  const auto& that = static_cast<const KvGeBoundBlock3dImpl&>(other);
  if (isBox_ != that.isBox_) return false;
  if (isBox_)
    return nearPoint(min_, that.min_, tol.equalPoint) && nearPoint(max_, that.max_, tol.equalPoint);
  for (int i = 0; i < 8; ++i)
    if (!nearPoint(corner(i), that.corner(i), tol.equalPoint)) return false;
  return true;
}

KvGeEntity3dImpl& KvGeBoundBlock3dImpl::transformBy(const KvGeMatrix3d& m) {
  setBoxMode(false);
  const KvGePoint3d base = m * base_;
  for (KvGeVector3d& edge : edges_)
    edge = (m * (base_ + edge)) - base;
  base_ = base;
  return *this;
}

KvGeEntity3dImpl& KvGeBoundBlock3dImpl::moveBy(const KvGeVector3d& v) {
  if (isBox_) {
    min_ = min_ + v;
    max_ = max_ + v;
  } else {
    base_ = base_ + v;
  }
  return *this;
}

KvGeEntity3dImpl& KvGeBoundBlock3dImpl::rotateAbout(double angle, const KvGeVector3d& axis,
                                                    const KvGePoint3d& point) {
  return transformBy(KvGeMatrix3d::rotationMatrix(angle, axis, point));
}

KvGeEntity3dImpl& KvGeBoundBlock3dImpl::reflectIn(const KvGePlane& plane) {
  return transformBy(KvGeMatrix3d::mirrorMatrix(plane));
}

KvGeEntity3dImpl& KvGeBoundBlock3dImpl::scaleAbout(double factor, const KvGePoint3d& point) {
  return transformBy(KvGeMatrix3d::uniformScaleMatrix(factor, point));
}

bool KvGeBoundBlock3dImpl::isOn(const KvGeEntity3d&, const KvGePoint3d& point,
                                const KvGeTolerance& tol) const {
  const double t = tol.equalPoint;
  if (isBox_) {
    return point.x >= min_.x - t && point.x <= max_.x + t && point.y >= min_.y - t &&
           point.y <= max_.y + t && point.z >= min_.z - t && point.z <= max_.z + t;
  }
  double s[3];
  if (!edgeCoordinates(edges_, point - base_, s)) return false;
  for (int i = 0; i < 3; ++i) {
    const double slack = t / edges_[i].length();
    if (s[i] < -slack || s[i] > 1.0 + slack) return false;
  }
  return true;
}

// --- 2D ------------------------------------------------------------------------------------

KvGePoint2d KvGeBoundBlock2dImpl::corner(int index) const {
  KvGePoint2d p = base_;
  for (int i = 0; i < 2; ++i)
    if (index & (1 << i)) p = p + edges_[i];
  return p;
}

void KvGeBoundBlock2dImpl::cornerPoints(KvGePoint2d& lower, KvGePoint2d& upper) const {
  lower = isBox_ ? min_ : base_;
  upper = isBox_ ? max_ : corner(3);
}

void KvGeBoundBlock2dImpl::getBaseAndEdges(KvGePoint2d& base, KvGeVector2d& edge1,
                                           KvGeVector2d& edge2) const {
  if (!isBox_) {
    base = base_;
    edge1 = edges_[0];
    edge2 = edges_[1];
    return;
  }
  base = min_;
  edge1 = KvGeVector2d(max_.x - min_.x, 0);
  edge2 = KvGeVector2d(0, max_.y - min_.y);
}

void KvGeBoundBlock2dImpl::setCorners(const KvGePoint2d& p1, const KvGePoint2d& p2) {
  isBox_ = true;
  min_ = KvGePoint2d(std::min(p1.x, p2.x), std::min(p1.y, p2.y));
  max_ = KvGePoint2d(std::max(p1.x, p2.x), std::max(p1.y, p2.y));
}

void KvGeBoundBlock2dImpl::setParallelogram(const KvGePoint2d& base, const KvGeVector2d& edge1,
                                            const KvGeVector2d& edge2) {
  isBox_ = false;
  base_ = base;
  edges_[0] = edge1;
  edges_[1] = edge2;
}

void KvGeBoundBlock2dImpl::includePoint(const KvGePoint2d& point) {
  if (!isBox_) {
    double s[2];
    if (edgeCoordinates(edges_, point - base_, s)) {
      for (int i = 0; i < 2; ++i) {
        if (s[i] < 0.0) {
          base_ = base_ + edges_[i] * s[i];
          edges_[i] = edges_[i] * (1.0 - s[i]);
        } else if (s[i] > 1.0) {
          edges_[i] = edges_[i] * s[i];
        }
      }
      return;
    }
    setAxisAligned(true);
  }
  min_ = KvGePoint2d(std::min(min_.x, point.x), std::min(min_.y, point.y));
  max_ = KvGePoint2d(std::max(max_.x, point.x), std::max(max_.y, point.y));
}

void KvGeBoundBlock2dImpl::enlargeBy(double distance) {
  if (isBox_) {
    const KvGeVector2d d(distance, distance);
    min_ = min_ - d;
    max_ = max_ + d;
    return;
  }
  for (KvGeVector2d& edge : edges_) {
    const double length = edge.length();
    if (length == 0.0) continue;
    const KvGeVector2d unit = edge * (1.0 / length);
    base_ = base_ - unit * distance;
    edge = unit * (length + 2.0 * distance);
  }
}

void KvGeBoundBlock2dImpl::setAxisAligned(bool box) {
  if (box == isBox_) return;
  if (box) {
    KvGePoint2d lo = corner(0);
    KvGePoint2d hi = lo;
    for (int i = 1; i < 4; ++i) {
      const KvGePoint2d c = corner(i);
      lo = KvGePoint2d(std::min(lo.x, c.x), std::min(lo.y, c.y));
      hi = KvGePoint2d(std::max(hi.x, c.x), std::max(hi.y, c.y));
    }
    min_ = lo;
    max_ = hi;
    isBox_ = true;
    return;
  }
  KvGePoint2d base;
  KvGeVector2d e1, e2;
  getBaseAndEdges(base, e1, e2);
  setParallelogram(base, e1, e2);
}

bool KvGeBoundBlock2dImpl::isEqualTo(const KvGeEntity2dImpl& other,
                                     const KvGeTolerance& tol) const {
  if (other.kind() != kBoundBlock2d) return false;
  const auto& that = static_cast<const KvGeBoundBlock2dImpl&>(other);
  if (isBox_ != that.isBox_) return false;
  const auto near = [&](const KvGePoint2d& a, const KvGePoint2d& b) {
    return std::fabs(a.x - b.x) <= tol.equalPoint && std::fabs(a.y - b.y) <= tol.equalPoint;
  };
  if (isBox_) return near(min_, that.min_) && near(max_, that.max_);
  for (int i = 0; i < 4; ++i)
    if (!near(corner(i), that.corner(i))) return false;
  return true;
}

KvGeEntity2dImpl& KvGeBoundBlock2dImpl::moveBy(const KvGeVector2d& v) {
  if (isBox_) {
    min_ = min_ + v;
    max_ = max_ + v;
  } else {
    base_ = base_ + v;
  }
  return *this;
}

bool KvGeBoundBlock2dImpl::isOn(const KvGeEntity2d&, const KvGePoint2d& point,
                                const KvGeTolerance& tol) const {
  const double t = tol.equalPoint;
  if (isBox_)
    return point.x >= min_.x - t && point.x <= max_.x + t && point.y >= min_.y - t &&
           point.y <= max_.y + t;
  double s[2];
  if (!edgeCoordinates(edges_, point - base_, s)) return false;
  for (int i = 0; i < 2; ++i) {
    const double slack = t / edges_[i].length();
    if (s[i] < -slack || s[i] > 1.0 + slack) return false;
  }
  return true;
}
