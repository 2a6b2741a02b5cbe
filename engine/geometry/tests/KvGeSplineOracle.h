#ifndef KV_GE_SPLINE_ORACLE_H
#define KV_GE_SPLINE_ORACLE_H

// A reference evaluator for the NURBS kernel tests: the B-spline basis straight from the
// Cox-de Boor recursion (0/0 taken as 0), with no span search, no tables and nothing shared with
// the engine. Slow on purpose: it is the definition, not an algorithm.

#include <cstdint>
#include <random>
#include <vector>

#include "KvArray.h"
#include "KvGePoint3d.h"

namespace kvgesplineoracle {

// N_{i,p}(t) over knots u. At the end of the domain (t == u[n], n control points) the last
// non-empty span counts as closed on the right, so the curve reaches its last point.
inline double basis(const std::vector<double>& u, int32_t i, int32_t p, double t, int32_t n) {
  if (p == 0) {
    // Closed at the right end: there only the last span of positive length that ends at u[n].
    if (t == u[size_t(n)]) return u[size_t(i)] < u[size_t(i) + 1] && u[size_t(i) + 1] == t;
    return u[size_t(i)] <= t && t < u[size_t(i) + 1];
  }
  double value = 0.0;
  const double d1 = u[size_t(i + p)] - u[size_t(i)];
  if (d1 != 0.0) value += (t - u[size_t(i)]) / d1 * basis(u, i, p - 1, t, n);
  const double d2 = u[size_t(i + p + 1)] - u[size_t(i + 1)];
  if (d2 != 0.0) value += (u[size_t(i + p + 1)] - t) / d2 * basis(u, i + 1, p - 1, t, n);
  return value;
}

struct Curve {
  int32_t degree = 0;
  std::vector<double> knots;
  std::vector<KvGePoint3d> points;
  std::vector<double> weights;  // empty: non-rational

  double start() const { return knots[size_t(degree)]; }
  double end() const { return knots[points.size()]; }

  KvGePoint3d at(double t) const {
    const int32_t n = int32_t(points.size());
    double x = 0.0, y = 0.0, z = 0.0, w = 0.0;
    for (int32_t i = 0; i < n; ++i) {
      const double b = basis(knots, i, degree, t, n);
      if (b == 0.0) continue;
      const double bw = b * (weights.empty() ? 1.0 : weights[size_t(i)]);
      x += bw * points[size_t(i)].x;
      y += bw * points[size_t(i)].y;
      z += bw * points[size_t(i)].z;
      w += bw;
    }
    return KvGePoint3d(x / w, y / w, z / w);
  }
};

struct Surface {
  int32_t degreeU = 0, degreeV = 0, numU = 0, numV = 0;
  std::vector<double> knotsU, knotsV;
  std::vector<KvGePoint3d> points;  // (i, j) at i * numV + j
  std::vector<double> weights;

  KvGePoint3d at(double s, double t) const {
    double x = 0.0, y = 0.0, z = 0.0, w = 0.0;
    for (int32_t i = 0; i < numU; ++i) {
      const double bu = basis(knotsU, i, degreeU, s, numU);
      if (bu == 0.0) continue;
      for (int32_t j = 0; j < numV; ++j) {
        const double bv = basis(knotsV, j, degreeV, t, numV);
        if (bv == 0.0) continue;
        const size_t k = size_t(i) * size_t(numV) + size_t(j);
        const double bw = bu * bv * (weights.empty() ? 1.0 : weights[k]);
        x += bw * points[k].x;
        y += bw * points[k].y;
        z += bw * points[k].z;
        w += bw;
      }
    }
    return KvGePoint3d(x / w, y / w, z / w);
  }
};

template <class T>
std::vector<T> toVector(const KvArray<T>& a) {
  return std::vector<T>(a.begin(), a.end());
}

template <class T>
KvArray<T> toArray(const std::vector<T>& v) {
  KvArray<T> a;
  for (const T& x : v)
    a.append(x);
  return a;
}

// The largest distance between two evaluations at count evenly spaced parameters of [from, to].
template <class F, class G>
double largestGap(F&& first, G&& second, double from, double to, int32_t count = 1000) {
  double gap = 0.0;
  for (int32_t k = 0; k < count; ++k) {
    const double t = from + (to - from) * k / (count - 1);
    gap = std::max(gap, first(t).distanceTo(second(t)));
  }
  return gap;
}

// A random curve of the given degree and point count: random interior knots (some repeated up
// to the degree), clamped ends or not, weights in [0.5, 2] when rational.
inline Curve randomCurve(std::mt19937& random, int32_t degree, int32_t count, bool clamped,
                         bool rational) {
  std::uniform_real_distribution<double> coordinate(-5.0, 5.0), weight(0.5, 2.0), step(0.1, 1.0);
  Curve c;
  c.degree = degree;
  const size_t needed = size_t(clamped ? count - degree - 1 : count + degree + 1);
  // Repeated knots may close an unclamped curve's domain: such a vector is drawn again.
  while (c.knots.empty() || !(c.knots[size_t(degree)] < c.knots[size_t(count)])) {
    std::vector<double> inner;
    double knot = 0.0;
    while (inner.size() < needed) {
      knot += step(random);
      // Now and then a knot repeated, never beyond the degree.
      const int32_t repeat = random() % 4 == 0 ? 1 + int32_t(random() % uint32_t(degree)) : 1;
      for (int32_t r = 0; r < repeat && inner.size() < needed; ++r)
        inner.push_back(knot);
    }
    c.knots.clear();
    if (clamped) c.knots.assign(size_t(degree) + 1, 0.0);
    c.knots.insert(c.knots.end(), inner.begin(), inner.end());
    if (clamped) c.knots.insert(c.knots.end(), size_t(degree) + 1, knot + step(random));
  }
  for (int32_t i = 0; i < count; ++i) {
    c.points.emplace_back(coordinate(random), coordinate(random), coordinate(random));
    if (rational) c.weights.push_back(weight(random));
  }
  return c;
}

}  // namespace kvgesplineoracle

#endif  // KV_GE_SPLINE_ORACLE_H
