#include "KvGeNurbCollocation.h"

#include <algorithm>
#include <cmath>

#include "KvGeBsplineKernels.h"
#include "KvGeNurbCurve3dImpl.h"

std::vector<double> kvgeGrevilleAbscissae(const std::vector<double>& knots, int32_t degree,
                                          int32_t count) {
  std::vector<double> g(size_t(std::max(count, 0)), 0.0);
  for (int32_t i = 0; i < count; ++i) {
    double sum = 0.0;
    for (int32_t j = 1; j <= degree; ++j)
      sum += knots[size_t(i + j)];
    g[size_t(i)] = degree > 0 ? sum / degree : knots[size_t(i)];
  }
  return g;
}

std::vector<double> kvgeUniformClampedKnots(int32_t degree, int32_t spans, double a, double b) {
  std::vector<double> u;
  u.reserve(size_t(spans) + 2 * size_t(degree) + 1);
  for (int32_t i = 0; i < degree; ++i)
    u.push_back(a);
  for (int32_t i = 0; i <= spans; ++i)
    u.push_back(i == spans ? b : a + (b - a) * i / spans);
  for (int32_t i = 0; i < degree; ++i)
    u.push_back(b);
  return u;
}

bool kvgeCollocate(int32_t degree, const std::vector<double>& knots, int32_t dim,
                   const std::function<void(double, double*)>& f, std::vector<double>& out) {
  const int32_t p = degree;
  const int32_t n = int32_t(knots.size()) - p - 1;
  if (p < 1 || n < p + 1 || dim < 1) return false;
  for (size_t i = 1; i < knots.size(); ++i)
    if (!(knots[i] >= knots[i - 1])) return false;
  if (!(knots[size_t(p)] < knots[size_t(n)])) return false;
  const std::vector<double> g = kvgeGrevilleAbscissae(knots, p, n);
  // Row i holds columns i - p .. i + p at band[i * width + (column - i + p)].
  const int32_t width = 2 * p + 1;
  std::vector<double> band(size_t(n) * size_t(width), 0.0);
  std::vector<double> rhs(size_t(n) * size_t(dim), 0.0);
  std::vector<double> basis(size_t(p) + 1, 0.0);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t span = kvgeFindSpan(g[size_t(i)], p, knots.data(), n + p + 1, 0.0, false);
    kvgeBasisFunctionsAndDerivatives(g[size_t(i)], p, 0, span, knots.data(), basis.data(), 1, p + 1);
    for (int32_t j = 0; j <= p; ++j) {
      const int32_t column = span - p + j;
      const int32_t offset = column - i + p;
      if (offset < 0 || offset >= width) {
        if (basis[size_t(j)] != 0.0) return false;
        continue;
      }
      band[size_t(i) * size_t(width) + size_t(offset)] = basis[size_t(j)];
    }
    f(g[size_t(i)], &rhs[size_t(i) * size_t(dim)]);
  }
  auto at = [&](int32_t row, int32_t column) -> double& {
    return band[size_t(row) * size_t(width) + size_t(column - row + p)];
  };
  for (int32_t k = 0; k < n; ++k) {
    const double pivot = at(k, k);
    if (!(std::fabs(pivot) > 1e-300)) return false;
    for (int32_t r = k + 1; r <= std::min(n - 1, k + p); ++r) {
      const double factor = at(r, k) / pivot;
      if (factor == 0.0) continue;
      for (int32_t c = k; c <= std::min(n - 1, k + p); ++c)
        at(r, c) -= factor * at(k, c);
      for (int32_t d = 0; d < dim; ++d)
        rhs[size_t(r) * size_t(dim) + size_t(d)] -=
            factor * rhs[size_t(k) * size_t(dim) + size_t(d)];
    }
  }
  out.assign(size_t(n) * size_t(dim), 0.0);
  for (int32_t k = n - 1; k >= 0; --k) {
    for (int32_t d = 0; d < dim; ++d) {
      double sum = rhs[size_t(k) * size_t(dim) + size_t(d)];
      for (int32_t c = k + 1; c <= std::min(n - 1, k + p); ++c)
        sum -= at(k, c) * out[size_t(c) * size_t(dim) + size_t(d)];
      out[size_t(k) * size_t(dim) + size_t(d)] = sum / at(k, k);
    }
  }
  for (double v : out)
    if (!std::isfinite(v)) return false;
  return true;
}

namespace {

void splinePoint(int32_t degree, const std::vector<double>& knots,
                 const std::vector<double>& values, double t, double* out) {
  const int32_t n = int32_t(knots.size()) - degree - 1;
  const int32_t span = kvgeFindSpan(t, degree, knots.data(), n + degree + 1, 0.0, false);
  std::vector<double> basis(size_t(degree) + 1, 0.0);
  kvgeBasisFunctionsAndDerivatives(t, degree, 0, span, knots.data(), basis.data(), 1, degree + 1);
  out[0] = out[1] = out[2] = 0.0;
  for (int32_t j = 0; j <= degree; ++j)
    for (int32_t d = 0; d < 3; ++d)
      out[d] += basis[size_t(j)] * values[size_t(span - degree + j) * 3 + size_t(d)];
}

}  // namespace

double kvgeSplineDeviation(int32_t degree, const std::vector<double>& knots,
                           const std::vector<double>& values,
                           const std::function<void(double, double*)>& f) {
  double worst = 0.0;
  for (size_t i = 0; i + 1 < knots.size(); ++i) {
    if (!(knots[i] < knots[i + 1])) continue;
    for (double s : {0.21, 0.5, 0.79}) {
      const double t = knots[i] + (knots[i + 1] - knots[i]) * s;
      double a[3], b[3];
      splinePoint(degree, knots, values, t, a);
      f(t, b);
      worst = std::max(worst, std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]));
    }
  }
  return worst;
}
