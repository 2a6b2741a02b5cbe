#include "KvGeBasisFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

#include "KvGeBsplineKernels.h"
#include "KvGeKnotSequence.h"

double** kvgeAllocDoubleTable(int32_t rows, int32_t columns) {
  if (rows < 0 || columns < 0) throw std::bad_alloc();
  double** table = new double*[size_t(rows) + 1];
  double* block = nullptr;
  try {
    block = new double[std::max<size_t>(size_t(rows) * size_t(columns), 1)]();
  } catch (...) {
    delete[] table;
    throw;
  }
  for (int32_t r = 0; r < rows; ++r) table[r] = block + size_t(r) * size_t(columns);
  table[rows] = nullptr;
  // Without rows no pointer holds the block, and the free finds a null first row.
  if (rows == 0) delete[] block;
  return table;
}

void kvgeFreeDoubleTable(double**& table) {
  if (!table) return;
  delete[] table[0];
  delete[] table;
  table = nullptr;
}

namespace {

constexpr double kSnap = 1e-10;

// Whether the sequence can carry a degree-p spline: enough knots, every one a number, none
// below the one before.
bool holdsDegree(const KvGeKnotSequence& knots, int32_t p) {
  const int32_t K = knots.length();
  // K >= 2 p + 2, written so that no degree overflows it.
  if (p < 0 || K < 2 || p > (K - 2) / 2) return false;
  const double* U = knots.asArray().data();
  if (std::isnan(U[0])) return false;
  for (int32_t i = 1; i < K; ++i)
    if (!(U[i] >= U[i - 1])) return false;
  return true;
}

// The value, first and second derivative of N(i, p) at x, level by level: at level d, entry j
// holds N(i + j, d). A knot difference within eps of zero drops its term.
struct BasisValue {
  double value = 0.0, first = 0.0, second = 0.0;
};

BasisValue basisValue(const KvGeKnotSequence& knots, int32_t i, int32_t p, double x) {
  const int32_t K = knots.length();
  // i + p + 1 <= K - 1, written so that no index or degree overflows it.
  if (p < 0 || i < 0 || p >= K || i > K - p - 2) return {};
  const double* U = knots.asArray().data();
  const double eps = std::max(0.0, std::min(1e-11, knots.tolerance()));
  const double last = U[K - 1];
  std::vector<double> n(size_t(p) + 1), d1(size_t(p) + 1), d2(size_t(p) + 1);
  for (int32_t j = 0; j <= p; ++j) {
    const int32_t k = i + j;
    const bool inside = U[k] <= x && x < U[k + 1];
    // The last span is closed at the last knot.
    n[size_t(j)] = inside || (x == U[k + 1] && x == last) ? 1.0 : 0.0;
  }
  for (int32_t d = 1; d <= p; ++d) {
    for (int32_t j = 0; j <= p - d; ++j) {
      const int32_t k = i + j;
      const double a = U[k + d] - U[k];
      const double b = U[k + d + 1] - U[k + 1];
      double v = 0.0, f = 0.0, s = 0.0;
      const size_t J = size_t(j);
      if (std::fabs(a) > eps) {
        v += n[J] * (x - U[k]) / a;
        f += (n[J] + d1[J] * (x - U[k])) / a;
        s += (2.0 * d1[J] + d2[J] * (x - U[k])) / a;
      }
      if (std::fabs(b) > eps) {
        v += n[J + 1] * (U[k + d + 1] - x) / b;
        f += (d1[J + 1] * (U[k + d + 1] - x) - n[J + 1]) / b;
        s += (d2[J + 1] * (U[k + d + 1] - x) - 2.0 * d1[J + 1]) / b;
      }
      n[J] = v;
      d1[J] = f;
      d2[J] = s;
    }
  }
  return {n[0], d1[0], d2[0]};
}

}  // namespace

int32_t kvgeFindKnotSpan(double x, const KvGeKnotSequence& knots, int32_t p) {
  if (!holdsDegree(knots, p) || std::isnan(x)) return -1;
  const int32_t K = knots.length();
  const double* U = knots.asArray().data();
  const double a = U[p], b = U[K - p - 1];
  // A domain without length has no span to evaluate on.
  if (!(a < b)) return -1;
  double c = x;
  if (std::fabs(x - b) <= kSnap)
    c = b;
  else if (std::fabs(x - a) <= kSnap)
    c = a;
  if (std::fabs(c - b) <= kSnap) {
    // The last span with length: an interior knot as repeated as the end knots leaves empty
    // spans before the end.
    int32_t span = K - p - 2;
    while (span > p && !(U[span] < U[span + 1])) --span;
    return span;
  }
  if (c > b || c < a) return -1;
  // U[lo] <= c < U[hi] holds throughout, so the bracket narrows to one span.
  int32_t lo = p, hi = K - p - 1;
  while (hi - lo > 1) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (c < U[mid])
      hi = mid;
    else
      lo = mid;
  }
  return lo;
}

double kvgeBasisFunction(const KvGeKnotSequence& knots, int32_t i, int32_t p, double x) {
  return basisValue(knots, i, p, x).value;
}

double kvgeBasisDerivative(const KvGeKnotSequence& knots, int32_t i, int32_t p, double x) {
  return p == 0 ? 0.0 : basisValue(knots, i, p, x).first;
}

double kvgeBasisSecondDerivative(const KvGeKnotSequence& knots, int32_t i, int32_t p, double x) {
  return p <= 1 ? 0.0 : basisValue(knots, i, p, x).second;
}

int32_t kvgeBasisFunctionsAndDerivatives(const KvGeKnotSequence& knots, int32_t p, double x,
                                         int32_t n, double**& table) {
  table = nullptr;
  const int32_t span = kvgeFindKnotSpan(x, knots, p);
  if (span < 0) return -1;
  table = kvgeAllocDoubleTable(p + 1, p + 1);
  // The table has p + 1 rows: derivatives above the degree are zero and not asked for.
  const int32_t k = std::clamp(n, 0, p);
  // The shared kernel, not the ndu table with its 1e-10 guard: it divides only by differences
  // spanning the found span, which has length, so a span shorter than 1e-10 keeps its partition
  // of unity where the guard would zero every function.
  kvgeBasisFunctionsAndDerivatives(x, p, k, span, knots.asArray().data(), table[0], k + 1, p + 1);
  return span;
}
