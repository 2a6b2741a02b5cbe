#include "KvGePolygonTriangulator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

double signedArea(const KvGePoint2d* p, const std::vector<int32_t>& loop) {
  double a = 0.0;
  const size_t n = loop.size();
  for (size_t i = 0; i < n; ++i) {
    const KvGePoint2d& u = p[loop[i]];
    const KvGePoint2d& v = p[loop[(i + 1) % n]];
    a += u.x * v.y - v.x * u.y;
  }
  return 0.5 * a;
}

double cross(const KvGePoint2d& a, const KvGePoint2d& b, const KvGePoint2d& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool insideTriangle(const KvGePoint2d& a, const KvGePoint2d& b, const KvGePoint2d& c,
                    const KvGePoint2d& p) {
  return cross(a, b, p) >= 0.0 && cross(b, c, p) >= 0.0 && cross(c, a, p) >= 0.0;
}

// Joins the hole to the loop by a two-way bridge from the hole's rightmost vertex to a loop
// vertex it sees along +x (the nearest edge crossing's end that lies furthest right).
void bridgeHole(const KvGePoint2d* p, std::vector<int32_t>& loop, const std::vector<int32_t>& hole) {
  size_t hi = 0;
  for (size_t i = 1; i < hole.size(); ++i)
    if (p[hole[i]].x > p[hole[hi]].x) hi = i;
  const KvGePoint2d& m = p[hole[hi]];
  double bestX = std::numeric_limits<double>::infinity();
  size_t best = 0;
  bool found = false;
  const size_t n = loop.size();
  for (size_t i = 0; i < n; ++i) {
    const KvGePoint2d& a = p[loop[i]];
    const KvGePoint2d& b = p[loop[(i + 1) % n]];
    if ((a.y > m.y) == (b.y > m.y) && a.y != m.y && b.y != m.y) continue;
    if (a.y == b.y) continue;
    const double t = (m.y - a.y) / (b.y - a.y);
    if (t < 0.0 || t > 1.0) continue;
    const double x = a.x + t * (b.x - a.x);
    if (x < m.x || x >= bestX) continue;
    bestX = x;
    best = a.x > b.x ? i : (i + 1) % n;
    found = true;
  }
  if (!found) {
    // No edge to the right: the nearest loop vertex serves.
    double d = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < n; ++i) {
      const double e = (p[loop[i]] - m).lengthSqrd();
      if (e < d) d = e, best = i;
    }
  }
  std::vector<int32_t> joined;
  joined.reserve(n + hole.size() + 2);
  joined.insert(joined.end(), loop.begin(), loop.begin() + std::ptrdiff_t(best) + 1);
  for (size_t k = 0; k <= hole.size(); ++k) joined.push_back(hole[(hi + k) % hole.size()]);
  joined.insert(joined.end(), loop.begin() + std::ptrdiff_t(best), loop.end());
  loop.swap(joined);
}

}  // namespace

KvGePolygonTriangulator::KvGePolygonTriangulator(const KvGePoint2d* points, int32_t pointCount)
    : points_(points), pointCount_(points ? pointCount : 0) {}

bool KvGePolygonTriangulator::addContour(const int32_t* indices, int32_t count) {
  if (!indices || count < 3) return false;
  std::vector<int32_t> loop;
  loop.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    if (indices[i] < 0 || indices[i] >= pointCount_) return false;
    // Repeated neighbours add no corner.
    if (!loop.empty() && points_[loop.back()] == points_[indices[i]]) continue;
    loop.push_back(indices[i]);
  }
  while (loop.size() > 1 && points_[loop.front()] == points_[loop.back()]) loop.pop_back();
  if (loop.size() < 3) return false;
  contours_.push_back(std::move(loop));
  return true;
}

bool KvGePolygonTriangulator::triangulate(std::vector<std::array<int32_t, 3>>& triangles) {
  if (contours_.empty()) return false;
  const KvGePoint2d* p = points_;
  std::vector<int32_t> loop = contours_[0];
  const bool outerCcw = signedArea(p, loop) >= 0.0;
  if (!outerCcw) std::reverse(loop.begin(), loop.end());
  // Holes turn against the outer loop; the rightmost hole is bridged first.
  std::vector<std::vector<int32_t>> holes(contours_.begin() + 1, contours_.end());
  for (auto& h : holes)
    if (signedArea(p, h) > 0.0) std::reverse(h.begin(), h.end());
  auto rightmost = [p](const std::vector<int32_t>& h) {
    double x = -std::numeric_limits<double>::infinity();
    for (int32_t i : h) x = std::max(x, p[i].x);
    return x;
  };
  std::sort(holes.begin(), holes.end(),
            [&](const auto& a, const auto& b) { return rightmost(a) > rightmost(b); });
  for (const auto& h : holes) bridgeHole(p, loop, h);

  bool clean = true;
  std::vector<int32_t> v = loop;
  auto emit = [&](int32_t a, int32_t b, int32_t c) {
    if (outerCcw) triangles.push_back({a, b, c});
    else triangles.push_back({a, c, b});
  };
  // Every pass removes one vertex or gives up, so at most n passes over n vertices.
  while (v.size() > 3) {
    const size_t n = v.size();
    bool clipped = false;
    for (size_t i = 0; i < n && !clipped; ++i) {
      const int32_t a = v[(i + n - 1) % n], b = v[i], c = v[(i + 1) % n];
      if (cross(p[a], p[b], p[c]) <= 0.0) continue;
      bool ear = true;
      for (size_t k = 0; k < n && ear; ++k) {
        const int32_t q = v[k];
        if (q == a || q == b || q == c) continue;
        if (p[q] == p[a] || p[q] == p[b] || p[q] == p[c]) continue;
        if (insideTriangle(p[a], p[b], p[c], p[q])) ear = false;
      }
      if (!ear) continue;
      emit(a, b, c);
      v.erase(v.begin() + std::ptrdiff_t(i));
      clipped = true;
    }
    if (!clipped) {
      // No ear (a degenerate or self-touching loop): cut the flattest corner so the loop still
      // shrinks, and say the result is not clean.
      clean = false;
      size_t worst = 0;
      double smallest = std::numeric_limits<double>::infinity();
      for (size_t i = 0; i < n; ++i) {
        const double c = std::fabs(cross(p[v[(i + n - 1) % n]], p[v[i]], p[v[(i + 1) % n]]));
        if (c < smallest) smallest = c, worst = i;
      }
      v.erase(v.begin() + std::ptrdiff_t(worst));
    }
  }
  if (v.size() == 3 && cross(p[v[0]], p[v[1]], p[v[2]]) != 0.0) emit(v[0], v[1], v[2]);
  return clean;
}
