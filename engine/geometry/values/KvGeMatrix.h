#ifndef KV_GE_MATRIX_H
#define KV_GE_MATRIX_H

#include <cstdint>

#include "KvArray.h"
#include "KvGePoint3d.h"

// A dense square matrix of doubles stored row by row (row r, column c at index order * r + c),
// for the curve interpolation. Entries live in the copy-on-write array it derives from.
class KvGeMatrix : public KvArray<double> {
 public:
  // order * order zeros.
  explicit KvGeMatrix(int32_t order);

  int32_t order() const { return order_; }
  // A writable entry; KvError_InvalidIndex outside the matrix.
  double& entry(int32_t column, int32_t row);
  double entry(int32_t column, int32_t row) const;
  void setToIdentity();
  // output[r] = sum over c of entry(c, r) * input[c], coordinate by coordinate. False when either
  // list does not hold exactly order points; output must already hold them.
  bool multiplyPoints(const KvArray<KvGePoint3d>& input, KvArray<KvGePoint3d>& output) const;
  // Gauss-Jordan elimination with full pivoting, in place. A pivot below 1e-99 counts as
  // singular: false, and the rows and columns not yet pivoted are left at 1e300.
  bool invert();

 private:
  int32_t order_ = 0;
};

// Solves the tridiagonal system whose band the matrix holds packed in its first 3n - 2 values
// (b0, c0, a1, b1, c1, ..., a(n-1), b(n-1)) for the points rhs, by the Thomas algorithm. False at
// the first pivot not above 1e-16 in magnitude. solution must hold n points. A system of order 1
// has no band to eliminate along and throws KvError_InvalidIndex.
bool kvgeSolveTridiagonal(const KvGeMatrix& band, const KvArray<KvGePoint3d>& rhs,
                          KvArray<KvGePoint3d>& solution);

#endif  // KV_GE_MATRIX_H
