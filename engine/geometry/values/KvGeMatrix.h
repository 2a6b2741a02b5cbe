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

// A tridiagonal matrix of n rows viewed in 3n - 2 packed values: the diagonal and upper entry of
// row 0, then sub-diagonal, diagonal and upper entry of each inner row, then sub-diagonal and
// diagonal of the last row. The values must outlive the view.
struct KvGeTridiagonalMatrix {
  const double* data = nullptr;
  int32_t n = 0;
};

// Solves the tridiagonal system for the points rhs by elimination along the band (Thomas
// algorithm). False at the first pivot not above 1e-16 in magnitude; true for n = 0. solution
// must hold n points. A system of order 1 has no band to eliminate along and throws
// KvError_InvalidIndex, as do rhs or values shorter than the matrix.
bool kvgeSolveTridiagonal(const KvGeTridiagonalMatrix& band, const KvArray<KvGePoint3d>& rhs,
                          KvArray<KvGePoint3d>& solution);
// The same for a band held packed in the first 3n - 2 values of a square matrix of order n.
bool kvgeSolveTridiagonal(const KvGeMatrix& band, const KvArray<KvGePoint3d>& rhs,
                          KvArray<KvGePoint3d>& solution);

#endif  // KV_GE_MATRIX_H
