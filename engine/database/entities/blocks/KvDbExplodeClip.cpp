#include "KvDbExplodeClip.h"

#include <algorithm>
#include <cmath>

#include "KvGePointInPolygon.h"

namespace {

KvGePoint2d flat(const KvGePoint3d& p) { return KvGePoint2d(p.x, p.y); }

double cross(const KvGePoint2d& o, const KvGePoint2d& a, const KvGePoint2d& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The parameter along p -> q where it meets the segment a -> b, when they cross properly or
// touch; false for parallel segments, which the neighbouring edges decide.
bool meet(const KvGePoint2d& p, const KvGePoint2d& q, const KvGePoint2d& a, const KvGePoint2d& b,
          double& t) {
  const double rx = q.x - p.x, ry = q.y - p.y;
  const double sx = b.x - a.x, sy = b.y - a.y;
  const double d = rx * sy - ry * sx;
  if (d == 0.0) return false;
  const double ax = a.x - p.x, ay = a.y - p.y;
  t = (ax * sy - ay * sx) / d;
  const double u = (ax * ry - ay * rx) / d;
  return t >= 0.0 && t <= 1.0 && u >= 0.0 && u <= 1.0;
}

KvGePoint3d along(const KvGePoint3d& a, const KvGePoint3d& b, double t) {
  return KvGePoint3d(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

}  // namespace

void KvDbExplodeClip::addContour(std::vector<KvGePoint2d> contour) {
  if (contour.size() >= 3) contours_.push_back(std::move(contour));
}

bool KvDbExplodeClip::contains(const KvGePoint2d& point) const {
  // Even-odd across the contours: a point inside a hole is outside.
  bool inside = false;
  for (const std::vector<KvGePoint2d>& c : contours_)
    inside ^= kvgePointInPolygon2d(point, c.data(), int32_t(c.size()));
  return inside;
}

void KvDbExplodeClip::crossings(const KvGePoint2d& a, const KvGePoint2d& b,
                                std::vector<double>& at) const {
  for (const std::vector<KvGePoint2d>& c : contours_) {
    for (size_t i = 0, j = c.size() - 1; i < c.size(); j = i++) {
      double t = 0.0;
      if (meet(a, b, c[j], c[i], t) && t > 0.0 && t < 1.0) at.push_back(t);
    }
  }
}

bool KvDbExplodeClip::segmentMeetsContours(const KvGePoint2d& a, const KvGePoint2d& b) const {
  for (const std::vector<KvGePoint2d>& c : contours_) {
    for (size_t i = 0, j = c.size() - 1; i < c.size(); j = i++) {
      double t = 0.0;
      if (meet(a, b, c[j], c[i], t)) return true;
    }
  }
  return false;
}

KvDbExplodeClip::Side KvDbExplodeClip::classify(const KvGeExtents3d& box) const {
  const KvGePoint2d lo = flat(box.minPoint);
  const KvGePoint2d hi = flat(box.maxPoint);
  const KvGePoint2d corners[4] = {lo, KvGePoint2d(hi.x, lo.y), hi, KvGePoint2d(lo.x, hi.y)};
  for (int i = 0; i < 4; ++i)
    if (segmentMeetsContours(corners[i], corners[(i + 1) % 4])) return Side::kCrossing;
  for (const std::vector<KvGePoint2d>& c : contours_)
    for (const KvGePoint2d& p : c)
      if (p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y) return Side::kCrossing;
  // Nothing of the outlines meets the box: one corner tells for all of it.
  return contains(corners[0]) ? Side::kInside : Side::kOutside;
}

KvDbExplodeClip::Side KvDbExplodeClip::clipChain(
    const std::vector<KvGePoint3d>& chain, bool closed,
    std::vector<std::vector<KvGePoint3d>>& pieces) const {
  if (chain.empty()) return Side::kOutside;
  const size_t segments = closed ? chain.size() : chain.size() - 1;
  const size_t first = pieces.size();
  bool anyInside = false;
  bool anyOutside = false;
  bool open = false;  // the last piece is still being extended
  bool startKept = false;
  std::vector<double> at;
  for (size_t s = 0; s < segments; ++s) {
    const KvGePoint3d& a = chain[s];
    const KvGePoint3d& b = chain[(s + 1) % chain.size()];
    at.assign(1, 0.0);
    crossings(flat(a), flat(b), at);
    at.push_back(1.0);
    std::sort(at.begin(), at.end());
    for (size_t k = 0; k + 1 < at.size(); ++k) {
      const double t0 = at[k], t1 = at[k + 1];
      if (t1 - t0 <= 1e-12) continue;
      const bool inside = contains(flat(along(a, b, (t0 + t1) / 2)));
      if (s == 0 && k == 0) startKept = inside;
      (inside ? anyInside : anyOutside) = true;
      if (!inside) {
        open = false;
        continue;
      }
      if (!open) {
        pieces.emplace_back(1, along(a, b, t0));
        open = true;
      }
      pieces.back().push_back(along(a, b, t1));
    }
  }
  // Touching a contour is no crossing: only pieces on both sides are.
  if (!anyOutside || !anyInside) {
    pieces.resize(first);
    if (!anyInside) return Side::kOutside;
    pieces.push_back(chain);
    if (closed) pieces.back().push_back(chain.front());
    return Side::kInside;
  }
  // A closed chain cut somewhere else than at its start: the piece through the start is one.
  if (closed && open && startKept && pieces.size() - first >= 2) {
    std::vector<KvGePoint3d>& last = pieces.back();
    std::vector<KvGePoint3d>& head = pieces[first];
    last.insert(last.end(), head.begin() + 1, head.end());
    head = std::move(last);
    pieces.pop_back();
  }
  return Side::kCrossing;
}
