#ifndef KV_GE_MATRIX2D_H
#define KV_GE_MATRIX2D_H

#include "KvGePoint2d.h"
#include "KvGeVector2d.h"

class KvGeLinearEnt2d;

// Row-major 3x3; the third column is the translation. Builders replace the whole matrix.
class KvGeMatrix2d {
 public:
  double entry[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};

  constexpr KvGeMatrix2d() = default;

  static const KvGeMatrix2d kIdentity;

  KvGeMatrix2d& setToIdentity() { return *this = KvGeMatrix2d(); }
  KvGeMatrix2d& makeRotation(double angle, const KvGePoint2d& centre = KvGePoint2d::kOrigin);
  KvGeMatrix2d& makeScale(double f, const KvGePoint2d& centre = KvGePoint2d::kOrigin);
  KvGeMatrix2d& makeTranslation(const KvGeVector2d& v);
  KvGeMatrix2d& makeFromOriginAndAxes(const KvGePoint2d& origin, const KvGeVector2d& xAxis,
                                      const KvGeVector2d& yAxis);
  void getOriginAndAxes(KvGePoint2d& origin, KvGeVector2d& xAxis, KvGeVector2d& yAxis) const;
  KvGeMatrix2d& makeProduct(const KvGeMatrix2d& a, const KvGeMatrix2d& b);
  KvGeMatrix2d& multiplyRight(const KvGeMatrix2d& b) { return makeProduct(*this, b); }

  static KvGeMatrix2d rotationMatrix(double angle,
                                     const KvGePoint2d& centre = KvGePoint2d::kOrigin);
  static KvGeMatrix2d uniformScaleMatrix(double f,
                                         const KvGePoint2d& centre = KvGePoint2d::kOrigin);
  static KvGeMatrix2d translationMatrix(const KvGeVector2d& v);
  // Reflection in the line.
  static KvGeMatrix2d mirrorMatrix(const KvGeLinearEnt2d& line);

  // A determinant within 1e-100 reports eInvalidInput; the result is then the identity.
  KvGeMatrix2d inverted() const;
  KvGeMatrix2d& invertInPlace() { return *this = inverted(); }

  bool isEqualTo(const KvGeMatrix2d& other, double t = 1e-10) const;
  bool isUniformOrthogonal(const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  double largestAxisScale() const;

  static KvGeVector2d transformVector(const KvGeMatrix2d& m, const KvGeVector2d& v) {
    return {m.entry[0][0] * v.x + m.entry[0][1] * v.y, m.entry[1][0] * v.x + m.entry[1][1] * v.y};
  }
};

inline constexpr KvGeMatrix2d KvGeMatrix2d::kIdentity{};

inline KvGeMatrix2d operator*(const KvGeMatrix2d& a, const KvGeMatrix2d& b) {
  return KvGeMatrix2d().makeProduct(a, b);
}

#endif  // KV_GE_MATRIX2D_H
