#include "KvGeMatrix.h"

#include <cmath>
#include <utility>

#include "KvError.h"

KvGeMatrix::KvGeMatrix(int32_t order) : order_(order < 0 ? 0 : order) {
  resize(order_ * order_, 0.0);
}

double& KvGeMatrix::entry(int32_t column, int32_t row) {
  if (uint32_t(column) >= uint32_t(order_) || uint32_t(row) >= uint32_t(order_))
    throw KvError_InvalidIndex();
  return writableAt(order_ * row + column);
}

double KvGeMatrix::entry(int32_t column, int32_t row) const {
  if (uint32_t(column) >= uint32_t(order_) || uint32_t(row) >= uint32_t(order_))
    throw KvError_InvalidIndex();
  return checkedAt(order_ * row + column);
}

void KvGeMatrix::setToIdentity() {
  for (int32_t r = 0; r < order_; ++r)
    for (int32_t c = 0; c < order_; ++c)
      entry(c, r) = r == c ? 1.0 : 0.0;
}

bool KvGeMatrix::multiplyPoints(const KvArray<KvGePoint3d>& input,
                                KvArray<KvGePoint3d>& output) const {
  if (input.length() != order_ || output.length() != order_) return false;
  const double* a = data();
  for (int32_t r = 0; r < order_; ++r) {
    double x = 0.0, y = 0.0, z = 0.0;
    for (int32_t c = 0; c < order_; ++c) {
      const double f = a[order_ * r + c];
      x += f * input[c].x;
      y += f * input[c].y;
      z += f * input[c].z;
    }
    output.writableAt(r) = KvGePoint3d(x, y, z);
  }
  return true;
}

bool KvGeMatrix::invert() {
  const int32_t n = order_;
  if (n == 0) return true;
  double* a = writableData();
  const auto at = [&](int32_t r, int32_t c) -> double& { return a[n * r + c]; };
  KvArray<int32_t> pivotRow, pivotColumn;
  KvArray<uint8_t> rowUsed, columnUsed;
  pivotRow.resize(n, 0);
  pivotColumn.resize(n, 0);
  rowUsed.resize(n, 0);
  columnUsed.resize(n, 0);
  for (int32_t step = 0; step < n; ++step) {
    double best = -1.0;
    int32_t row = -1, column = -1;
    for (int32_t r = n - 1; r >= 0; --r) {
      if (rowUsed[r]) continue;
      for (int32_t c = n - 1; c >= 0; --c) {
        if (columnUsed[c]) continue;
        const double v = std::fabs(at(r, c));
        if (v > best) {
          best = v;
          row = r;
          column = c;
        }
      }
    }
    if (!(best >= 1e-99)) {
      for (int32_t r = 0; r < n; ++r)
        for (int32_t c = 0; c < n; ++c)
          if (!rowUsed[r] || !columnUsed[c]) at(r, c) = 1e300;
      return false;
    }
    // The pivot goes onto the diagonal at its column; the row exchange is undone at the end by
    // exchanging the columns back in reverse order.
    if (row != column)
      for (int32_t c = 0; c < n; ++c)
        std::swap(at(row, c), at(column, c));
    rowUsed.writableAt(column) = 1;
    columnUsed.writableAt(column) = 1;
    pivotRow.writableAt(step) = row;
    pivotColumn.writableAt(step) = column;
    const double pivot = at(column, column);
    at(column, column) = 1.0;
    for (int32_t r = 0; r < n; ++r) {
      if (r == column) continue;
      const double factor = at(r, column) / pivot;
      at(r, column) = 0.0;
      for (int32_t c = 0; c < n; ++c)
        at(r, c) -= factor * at(column, c);
    }
    for (int32_t c = 0; c < n; ++c)
      at(column, c) /= pivot;
  }
  for (int32_t step = n - 1; step >= 0; --step) {
    const int32_t r = pivotRow[step], c = pivotColumn[step];
    if (r == c) continue;
    for (int32_t k = 0; k < n; ++k)
      std::swap(at(k, r), at(k, c));
  }
  return true;
}

bool kvgeSolveTridiagonal(const KvGeTridiagonalMatrix& band, const KvArray<KvGePoint3d>& rhs,
                          KvArray<KvGePoint3d>& solution) {
  constexpr double kEpsilon = 1e-16;
  const int32_t n = band.n;
  if (n == 0) return true;
  if (n < 2 || rhs.length() < n || solution.length() < n || !band.data) kvrxThrowInvalidIndex();
  const auto value = [&](int32_t i) { return band.data[i]; };
  const auto vec = [](const KvGePoint3d& p) { return p - KvGePoint3d::kOrigin; };
  KvArray<double> gamma;
  KvArray<KvGePoint3d> s;
  gamma.resize(n - 1, 0.0);
  s.resize(n - 1);
  const double b0 = value(0);
  if (std::fabs(b0) <= kEpsilon) return false;
  gamma.writableAt(0) = -value(1) / b0;
  s.writableAt(0) = KvGePoint3d::kOrigin + vec(rhs.checkedAt(0)) * (1.0 / b0);
  for (int32_t k = 1; k < n - 1; ++k) {
    const double a = value(3 * k - 1), b = value(3 * k), c = value(3 * k + 1);
    const double d = b + gamma[k - 1] * a;
    if (std::fabs(d) <= kEpsilon) return false;
    gamma.writableAt(k) = -c / d;
    s.writableAt(k) = KvGePoint3d::kOrigin + (vec(rhs.checkedAt(k)) - vec(s[k - 1]) * a) * (1.0 / d);
  }
  const double a = value(3 * (n - 1) - 1), b = value(3 * (n - 1));
  const double d = b + gamma[n - 2] * a;
  if (std::fabs(d) <= kEpsilon) return false;
  solution.writableAt(n - 1) =
      KvGePoint3d::kOrigin + (vec(rhs.checkedAt(n - 1)) - vec(s[n - 2]) * a) * (1.0 / d);
  for (int32_t k = n - 2; k >= 0; --k)
    solution.writableAt(k) = s[k] + vec(solution[k + 1]) * gamma[k];
  return true;
}

bool kvgeSolveTridiagonal(const KvGeMatrix& band, const KvArray<KvGePoint3d>& rhs,
                          KvArray<KvGePoint3d>& solution) {
  if (band.order() == 1) kvrxThrowInvalidIndex();
  return kvgeSolveTridiagonal(KvGeTridiagonalMatrix{band.data(), band.order()}, rhs, solution);
}
