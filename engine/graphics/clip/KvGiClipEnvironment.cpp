#include "KvGiClipEnvironment.h"

#include <algorithm>
#include <cmath>

#include "KvGiConveyorGeometry.h"
#include "KvRaise.h"
#include "KvResult.h"

namespace KvGiClip {

namespace {

constexpr double kZeroLength = 1e-10;
constexpr double kDegenerate = 1e-10;
constexpr double kLowestT = -1.7976931348623157e308;

// Clips [t0, t1] of h + t d by the plane at v, a lower or an upper bound, with tolerance e.
bool clipRangeByPlane(double h, double d, double v, bool lower, double e, double& t0, double& t1) {
  if (std::fabs(d) > kZeroLength) {
    const double t = (v - h) / d;
    const double et = e / std::fabs(d);
    const bool limitsEnd = lower ? d < 0 : d > 0;
    if (limitsEnd) {
      if (t < t0 - et) return false;
      if (t < t1 - et) t1 = t;
    } else {
      if (t > t1 + et) return false;
      if (t > t0 + et) t0 = t;
    }
    return true;
  }
  return lower ? !(h < v - e) : !(h > v + e);
}

double cross(const KvGeVector3d& d, const KvGeVector2d& e) { return d.x * e.y - d.y * e.x; }

KvGeVector2d edgeOf(const RingNode& n) {
  return KvGeVector2d(n.next->vertex->x - n.vertex->x, n.next->vertex->y - n.vertex->y);
}

void linkRing(Ring& ring) {
  for (size_t i = 0; i < ring.size(); ++i) ring[i].next = &ring[(i + 1) % ring.size()];
}

KvGePoint3d at(const KvGePoint3d& p, const KvGeVector3d& d, double t) {
  return KvGePoint3d(p.x + t * d.x, p.y + t * d.y, p.z + t * d.z);
}

bool zeroInXy(const KvGeVector3d& d) { return std::hypot(d.x, d.y) <= kZeroLength; }

}  // namespace

// --- reactors --------------------------------------------------------------------------------

void PolylineClipReactor::addPoint(const KvGePoint3d& point, int32_t index) {
  if (baseMarker_ >= 0 && buffer_.isEmpty()) firstIndex_ = index;
  buffer_.pushBack(point);
}

void PolylineClipReactor::endRun() {
  // An empty run draws nothing: to a selector behind the output an empty polyline means a hit.
  if (!buffer_.isEmpty()) {
    const intptr_t marker = baseMarker_ < 0 ? baseMarker_ : baseMarker_ + firstIndex_;
    output_.polylineProc(buffer_.length(), buffer_.data(), normal_, extrusion_, marker);
  }
  buffer_.clear();
  firstIndex_ = -1;
}

void PolylineClipReactor::singlePoint(const KvGePoint3d& point, int32_t index) {
  output_.polylineProc(1, &point, normal_, extrusion_, markerFor(index));
}

// --- the environment -------------------------------------------------------------------------

void Environment::setBoundary(const KvArray<KvGePoint2d>& points, double lowerZ, double upperZ,
                              double baseTolerance) {
  if (points.length() == 1) kvThrowError(eInvalidInput);
  points_ = points;
  lowerZ_ = lowerZ;
  upperZ_ = upperZ;
  const int32_t n = points_.length();
  if (n > 0) {
    Ring ring;
    const KvGePoint2d* p = points_.data();
    if (n == 2) {
      corners_[0] = KvGePoint2d(p[0].x, p[1].y);
      corners_[1] = KvGePoint2d(p[1].x, p[0].y);
      ring = {{nullptr, &p[0]}, {nullptr, &corners_[0]}, {nullptr, &p[1]}, {nullptr, &corners_[1]}};
    } else {
      ring.resize(size_t(n));
      for (int32_t i = 0; i < n; ++i) ring[size_t(i)].vertex = &p[i];
    }
    double s = 0.0;
    for (size_t i = 0; i < ring.size(); ++i) {
      const KvGePoint2d& a = *ring[i].vertex;
      const KvGePoint2d& b = *ring[(i + 1) % ring.size()].vertex;
      s += a.y * b.x - b.y * a.x;
    }
    Ring reversed(ring.rbegin(), ring.rend());
    if (s > 0) {
      clockwise_ = std::move(ring);
      counterClockwise_ = std::move(reversed);
    } else {
      counterClockwise_ = std::move(ring);
      clockwise_ = std::move(reversed);
    }
    linkRing(clockwise_);
    linkRing(counterClockwise_);
    KvGeExtents2d box;
    for (const RingNode& node : counterClockwise_) box.include(*node.vertex);
    extents_ = box;
    size_ = KvGeVector2d(box.maxPoint.x - box.minPoint.x, box.maxPoint.y - box.minPoint.y);
    baseTolerance_ = baseTolerance;
    xyTolerance_ = baseTolerance *
                   std::max({std::fabs(box.minPoint.x), std::fabs(box.minPoint.y),
                             std::fabs(box.maxPoint.x), std::fabs(box.maxPoint.y)});
  }
  double s = 0.0;
  if (hasLower() && hasUpper())
    s = std::max(std::fabs(lowerZ_), std::fabs(upperZ_));
  else if (hasLower())
    s = std::fabs(lowerZ_);
  else if (hasUpper())
    s = std::fabs(upperZ_);
  if (std::fabs(s) <= 1e-100) s = 1.0;
  zTolerance_ = baseTolerance * s;
}

void Environment::setBoundary(int32_t count, const KvGePoint2d* points, double lowerZ,
                              double upperZ, double baseTolerance) {
  KvArray<KvGePoint2d> copy;
  if (points && count > 0) copy.insertRange(0, points, points + count);
  setBoundary(copy, lowerZ, upperZ, baseTolerance);
}

bool Environment::isZInRange(double z) const {
  return (!hasLower() || z >= lowerZ_ - zTolerance_) && (!hasUpper() || z <= upperZ_ + zTolerance_);
}

bool Environment::clipRangeByZ(const KvGePoint3d& p, const KvGeVector3d& d, double& t0,
                               double& t1) const {
  if (hasLower() && !clipRangeByPlane(p.z, d.z, lowerZ_, true, zTolerance_, t0, t1)) return false;
  if (hasUpper() && !clipRangeByPlane(p.z, d.z, upperZ_, false, zTolerance_, t0, t1)) return false;
  return true;
}

bool Environment::clipRangeByRectangle(const KvGePoint3d& p, const KvGeVector3d& d, double& t0,
                                       double& t1) const {
  const double e = xyTolerance_;
  return clipRangeByPlane(p.x, d.x, extents_.minPoint.x, true, e, t0, t1) &&
         clipRangeByPlane(p.x, d.x, extents_.maxPoint.x, false, e, t0, t1) &&
         clipRangeByPlane(p.y, d.y, extents_.minPoint.y, true, e, t0, t1) &&
         clipRangeByPlane(p.y, d.y, extents_.maxPoint.y, false, e, t0, t1);
}

void Environment::collectCrossings(const KvGePoint3d& p, const KvGeVector3d& d, double a, double b,
                                   const Ring& ring, Intersections& receiver) const {
  const size_t n = ring.size();
  if (n == 0) return;
  KvGeVector2d unit(d.x, d.y);
  const double len = unit.length();
  if (len <= kZeroLength) return;
  unit = KvGeVector2d(unit.x / len, unit.y / len);
  const KvGeVector2d normal(-unit.y, unit.x);
  const auto onLine = [&](const KvGePoint2d* v) {
    return std::fabs(normal.x * (v->x - p.x) + normal.y * (v->y - p.y)) <= xyTolerance_;
  };
  size_t start = 0;
  while (start < n && onLine(ring[start].vertex)) ++start;
  if (start == n) return;
  const double dd = d.x * d.x + d.y * d.y;
  const RingNode* s = &ring[start];
  size_t walked = 0;
  while (walked < n) {
    const RingNode* e = s->next;
    ++walked;
    const KvGeVector2d edge = edgeOf(*s);
    if (onLine(e->vertex)) {
      const bool arrives = cross(d, edge) > 0;
      const RingNode* v = e;
      while (walked < n && std::fabs(cross(d, edgeOf(*v))) <= kDegenerate) {
        v = v->next;
        ++walked;
      }
      const bool leaves = cross(d, edgeOf(*v)) > 0;
      if (arrives == leaves) {
        const double t = ((v->vertex->x - p.x) * d.x + (v->vertex->y - p.y) * d.y) / dd;
        if (a <= t && t < b) receiver.addIntersection(t, double(v - ring.data()), v);
      }
      s = v;
      continue;
    }
    const double det = edge.x * d.y - edge.y * d.x;
    if (std::fabs(det) > kDegenerate) {
      const double wx = s->vertex->x - p.x, wy = s->vertex->y - p.y;
      const double t = (edge.x * wy - edge.y * wx) / det;
      const double u = (wy * d.x - wx * d.y) / det;
      if (a <= t && t < b && u > 0.0 && u < 1.0)
        receiver.addIntersection(t, double(s - ring.data()) + u, s);
    }
    s = e;
  }
}

void Environment::addIntersection(double t, double, const RingNode*) {
  crossings_.insert(std::lower_bound(crossings_.begin(), crossings_.end(), t), t);
}

void Environment::searchWhole(const KvGePoint3d& p, const KvGeVector3d& d, double upper) {
  crossings_.clear();
  if (zeroInXy(d))
    collectCrossings(p, KvGeVector3d(size_.x, size_.y, 0.0), kLowestT, 0.0, clockwise_, *this);
  else
    collectCrossings(p, d, kLowestT, upper, clockwise_, *this);
}

bool Environment::isInside2d(const KvGePoint2d& point) {
  if (!hasBoundary()) return true;
  if (isRectangle())
    return extents_.minPoint.x < point.x && point.x < extents_.maxPoint.x &&
           extents_.minPoint.y < point.y && point.y < extents_.maxPoint.y;
  crossings_.clear();
  collectCrossings(KvGePoint3d(point.x, point.y, 0.0), KvGeVector3d(size_.x, size_.y, 0.0),
                   kLowestT, 0.0, clockwise_, *this);
  return crossings_.size() % 2 == 1;
}

int Environment::classifyPointsByZ(int32_t count, const KvGePoint3d* points, double e) const {
  if (count <= 0 || !points) return 0;
  if (!hasLower() && !hasUpper()) return 1;
  const double l = lowerZ_ - e, u = upperZ_ + e;
  const auto within = [&](double z) {
    return (!hasLower() || z >= l) && (!hasUpper() || z <= u);
  };
  if (!hasLower() || !hasUpper()) {
    const bool first = within(points[0].z);
    for (int32_t i = 1; i < count; ++i)
      if (within(points[i].z) != first) return 2;
    return first ? 1 : 0;
  }
  int inside = 0;
  bool below = false, above = false;
  for (int32_t i = 0; i < count; ++i) {
    const double z = points[i].z;
    if (within(z))
      ++inside;
    else if (z < l)
      below = true;
    else
      above = true;
  }
  if (inside > 0) return inside == count ? 1 : 2;
  return below && above ? 2 : 0;
}

int Environment::clipLine(const KvGePoint3d& p, const KvGeVector3d& d, double& t0, double& t1) {
  if (!clipRangeByZ(p, d, t0, t1)) return -1;
  if (!hasBoundary()) return -2;
  if (isRectangle()) return clipRangeByRectangle(p, d, t0, t1) ? -2 : -1;
  crossings_.clear();
  if (zeroInXy(d))
    collectCrossings(p, KvGeVector3d(size_.x, size_.y, 0.0), t0, 0.0, clockwise_, *this);
  else
    collectCrossings(p, d, t0, t1, clockwise_, *this);
  return int(crossings_.size());
}

int Environment::clipPolyline(int32_t count, const KvGePoint3d* points, Reactor& reactor) {
  if (count <= 0 || !points) return 2;
  if (count == 1) {
    if (isZInRange(points[0].z) && isInside2d(KvGePoint2d(points[0].x, points[0].y))) {
      reactor.singlePoint(points[0], 0);
      return 1;
    }
    return 2;
  }
  bool open = false;      // a run is open
  bool cut = false;       // some piece lost a part
  bool anyInside = false, anyOutside = false;
  bool insideAtEnd = false;
  std::vector<double> local;
  for (int32_t i = 0; i + 1 < count; ++i) {
    const KvGePoint3d& p = points[i];
    const KvGeVector3d d = points[i + 1] - p;
    double t0 = 0.0, t1 = 1.0;
    bool inside = false;
    local.clear();
    bool usable = clipRangeByZ(p, d, t0, t1) && t0 < 1.0 && t1 > 0.0;
    if (usable) {
      if (!hasBoundary()) {
        inside = true;
      } else if (isRectangle()) {
        inside = clipRangeByRectangle(p, d, t0, t1) && t0 < 1.0 && t1 > 0.0;
      } else {
        searchWhole(p, d, t1);
        if (crossings_.empty()) {
          inside = false;
        } else {
          size_t below = 0;
          while (below < crossings_.size() && crossings_[below] < t0) ++below;
          inside = below % 2 == 1;
          if (!zeroInXy(d)) local.assign(crossings_.begin() + ptrdiff_t(below), crossings_.end());
        }
      }
    }
    if (!inside) {
      anyOutside = true;
      if (open) {
        // A run left open at the vertex ends where this segment's usable range starts, whatever
        // the boundary: carried on, it would be drawn straight through this outside segment.
        reactor.addPoint(usable ? at(p, d, std::max(t0, 0.0)) : p, i);
        reactor.endRun();
        open = false;
        cut = true;
      }
    } else {
      anyInside = true;
      if (t0 > 0.0) {
        // A run still open ends at this vertex rather than being joined to the cut point by a
        // chord that would leave the prism.
        if (open) {
          reactor.addPoint(p, i);
          reactor.endRun();
        }
        reactor.addPoint(at(p, d, t0), i);
        cut = true;
      } else {
        reactor.addPoint(p, i);
      }
      open = true;
    }
    for (double c : local) {
      reactor.addPoint(at(p, d, c), i);
      cut = true;
      inside = !inside;
      if (inside) {
        anyInside = true;
        open = true;
      } else {
        reactor.endRun();
        open = false;
      }
    }
    if (inside && t1 < 1.0) {
      reactor.addPoint(at(p, d, t1), i);
      reactor.endRun();
      open = false;
      cut = true;
      inside = false;
    }
    insideAtEnd = inside;
  }
  if (open) {
    reactor.addPoint(points[count - 1], count - 2);
    reactor.endRun();
  }
  // Segments both in and out mean a part was lost even where no cut point was made (a piece
  // starting exactly on the boundary): answering 1 would pass the polyline on whole.
  if (cut || (anyInside && anyOutside)) return 0;
  return insideAtEnd ? 1 : 2;
}

}  // namespace KvGiClip
