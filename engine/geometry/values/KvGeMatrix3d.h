#ifndef KV_GE_MATRIX3D_H
#define KV_GE_MATRIX3D_H

#include "KvGePoint3d.h"
#include "KvGeScale3d.h"
#include "KvGeVector3d.h"

class KvGeLinearEnt3d;
class KvGePlanarEnt;

// Row-major 4x4, entry[r][c]. Columns 0-2 are the images of the axes, column 3 the translation,
// row 3 the perspective row. Builders replace the whole matrix unless they say otherwise.
class KvGeMatrix3d {
 public:
  double entry[4][4] = {
      {1.0, 0.0, 0.0, 0.0}, {0.0, 1.0, 0.0, 0.0}, {0.0, 0.0, 1.0, 0.0}, {0.0, 0.0, 0.0, 1.0}};

  constexpr KvGeMatrix3d() = default;

  static const KvGeMatrix3d kIdentity;

  KvGeMatrix3d& setToIdentity() { return *this = KvGeMatrix3d(); }

  // Computed into a temporary, so either operand may be this matrix.
  KvGeMatrix3d& makeProduct(const KvGeMatrix3d& a, const KvGeMatrix3d& b);
  KvGeMatrix3d& multiplyRight(const KvGeMatrix3d& b) { return makeProduct(*this, b); }
  KvGeMatrix3d& multiplyLeft(const KvGeMatrix3d& a) { return makeProduct(a, *this); }

  // A 3x3 determinant below 1e-300 in magnitude reports eDegenerateGeometry; the result is then
  // the identity (invertInPlace leaves the matrix as it was when the handler throws).
  KvGeMatrix3d inverted() const;
  KvGeMatrix3d& invertInPlace();
  // False, out untouched, when |det| < threshold. Row 3 of out is never written.
  bool invertAffine(KvGeMatrix3d& out, double threshold) const;
  double determinant3x3() const;
  KvGeMatrix3d& transposeInPlace();
  KvGeMatrix3d transposed() const;

  bool isEqualTo(const KvGeMatrix3d& other, double t = 1e-10) const;
  bool operator==(const KvGeMatrix3d& other) const { return isEqualTo(other, 1e-10); }
  bool operator!=(const KvGeMatrix3d& other) const { return !isEqualTo(other, 1e-10); }
  bool isPerspective(const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  bool isSingular(const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  bool isOrthogonal(const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  bool isUniformOrthogonal(const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  double largestAxisScale() const;
  KvGeMatrix3d& zeroTinyElements(const KvGeTolerance& tol = kvgeDefaultTolerance);

  KvGeVector3d axisX() const { return {entry[0][0], entry[1][0], entry[2][0]}; }
  KvGeVector3d axisY() const { return {entry[0][1], entry[1][1], entry[2][1]}; }
  KvGeVector3d axisZ() const { return {entry[0][2], entry[1][2], entry[2][2]}; }
  KvGeVector3d translationPart() const { return {entry[0][3], entry[1][3], entry[2][3]}; }
  void getOriginAndAxes(KvGePoint3d& origin, KvGeVector3d& x, KvGeVector3d& y,
                        KvGeVector3d& z) const;
  KvGeMatrix3d& setTranslationPart(const KvGeVector3d& v);

  // The frame of an axis-symmetric surface: x = reference, y = axis x reference, z = axis.
  KvGeMatrix3d& makeAxisFrame(const KvGeVector3d& axis, const KvGeVector3d& reference,
                              const KvGePoint3d& origin);
  KvGeMatrix3d& makeFromOriginAndAxes(const KvGePoint3d& origin, const KvGeVector3d& x,
                                      const KvGeVector3d& y, const KvGeVector3d& z);
  KvGeMatrix3d& makeTranslation(const KvGeVector3d& v);
  KvGeMatrix3d& makeScale(double f, const KvGePoint3d& centre = KvGePoint3d::kOrigin);
  KvGeMatrix3d& makeScale3d(const KvGeScale3d& s, const KvGePoint3d& centre = KvGePoint3d::kOrigin);
  // Angles below the double epsilon give the identity; above 1e10 in magnitude report
  // eInvalidInput and give the identity.
  KvGeMatrix3d& makeRotation(double angle, const KvGeVector3d& axis,
                             const KvGePoint3d& centre = KvGePoint3d::kOrigin);
  // The arbitrary-axis frame of a drawing's object coordinate system.
  KvGeMatrix3d& makeOcsToWcs(const KvGeVector3d& normal);
  KvGeMatrix3d& makeWcsToOcs(const KvGeVector3d& normal);
  KvGeMatrix3d& makeAlignment(const KvGePoint3d& o1, const KvGeVector3d& x1, const KvGeVector3d& y1,
                              const KvGeVector3d& z1, const KvGePoint3d& o2, const KvGeVector3d& x2,
                              const KvGeVector3d& y2, const KvGeVector3d& z2);
  KvGeMatrix3d& makeMirrorAboutPoint(const KvGePoint3d& p);
  // Columns: the plane's axes as stored, its unit normal, its origin.
  KvGeMatrix3d& makePlaneToWorld(const KvGePlanarEnt& plane);
  // The inverse of the plane frame (eDegenerateGeometry and the identity when it has none).
  KvGeMatrix3d& makeWorldToPlane(const KvGePlanarEnt& plane);
  // Reflection in the plane. The kernel's constant planes are recognised by identity and give
  // the diagonal matrices directly; any other plane, an equal copy of those included, goes
  // through its frame.
  KvGeMatrix3d& makeMirror(const KvGePlanarEnt& plane);
  // Parallel projection onto the plane along dir; row 3 keeps what it held. A direction parallel
  // to the plane reports eInvalidAxis and gives the identity.
  KvGeMatrix3d& makeProjection(const KvGePlanarEnt& plane, const KvGeVector3d& dir);

  static KvGeMatrix3d translationMatrix(const KvGeVector3d& v);
  static KvGeMatrix3d uniformScaleMatrix(double f,
                                         const KvGePoint3d& centre = KvGePoint3d::kOrigin);
  static KvGeMatrix3d scaleMatrix(const KvGeScale3d& s,
                                  const KvGePoint3d& centre = KvGePoint3d::kOrigin);
  static KvGeMatrix3d rotationMatrix(double angle, const KvGeVector3d& axis,
                                     const KvGePoint3d& centre = KvGePoint3d::kOrigin);
  static KvGeMatrix3d ocsToWcsMatrix(const KvGeVector3d& normal);
  static KvGeMatrix3d wcsToOcsMatrix(const KvGeVector3d& normal);
  static KvGeMatrix3d alignmentMatrix(const KvGePoint3d& o1, const KvGeVector3d& x1,
                                      const KvGeVector3d& y1, const KvGeVector3d& z1,
                                      const KvGePoint3d& o2, const KvGeVector3d& x2,
                                      const KvGeVector3d& y2, const KvGeVector3d& z2);
  static KvGeMatrix3d mirrorAboutPointMatrix(const KvGePoint3d& p);
  static KvGeMatrix3d planeToWorldMatrix(const KvGePlanarEnt& plane);
  static KvGeMatrix3d worldToPlaneMatrix(const KvGePlanarEnt& plane);
  static KvGeMatrix3d mirrorMatrix(const KvGePlanarEnt& plane);
  // The half turn about the line.
  static KvGeMatrix3d mirrorAboutLineMatrix(const KvGeLinearEnt3d& line);
  static KvGeMatrix3d projectionMatrix(const KvGePlanarEnt& plane, const KvGeVector3d& dir);
  static KvGeVector3d transformVector(const KvGeMatrix3d& m, const KvGeVector3d& w) {
    return KvGeVector3d().assignProduct(m, w);
  }
};

inline constexpr KvGeMatrix3d KvGeMatrix3d::kIdentity{};

inline KvGeMatrix3d operator*(const KvGeMatrix3d& a, const KvGeMatrix3d& b) {
  return KvGeMatrix3d().makeProduct(a, b);
}

inline KvGeVector3d& KvGeVector3d::assignProduct(const KvGeMatrix3d& m, const KvGeVector3d& w) {
  const auto& e = m.entry;
  const double wx = w.x, wy = w.y, wz = w.z;
  x = e[0][0] * wx + e[0][1] * wy + e[0][2] * wz;
  y = e[1][0] * wx + e[1][1] * wy + e[1][2] * wz;
  z = e[2][0] * wx + e[2][1] * wy + e[2][2] * wz;
  return *this;
}

inline KvGePoint3d& KvGePoint3d::assignProduct(const KvGeMatrix3d& m, const KvGePoint3d& q) {
  const auto& e = m.entry;
  const double w = e[3][0] * q.x + e[3][1] * q.y + e[3][2] * q.z + e[3][3];
  // A vanishing weight would turn the point into inf or NaN, which then poisons every box and
  // comparison downstream.
  if (!(w >= 1e-300 || w <= -1e-300)) {
    kvgeErrorHandler(eDegenerateGeometry);
    return *this;
  }
  const double px = e[0][0] * q.x + e[0][1] * q.y + e[0][2] * q.z + e[0][3];
  const double py = e[1][0] * q.x + e[1][1] * q.y + e[1][2] * q.z + e[1][3];
  const double pz = e[2][0] * q.x + e[2][1] * q.y + e[2][2] * q.z + e[2][3];
  if (w == 1.0) {
    *this = {px, py, pz};
  } else {
    *this = {px / w, py / w, pz / w};
  }
  return *this;
}

#endif  // KV_GE_MATRIX3D_H
