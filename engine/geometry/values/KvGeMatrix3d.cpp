#include "KvGeMatrix3d.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "KvGeLine3d.h"
#include "KvGePlane.h"

KvGeMatrix3d& KvGeMatrix3d::makeProduct(const KvGeMatrix3d& a, const KvGeMatrix3d& b) {
  KvGeMatrix3d r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r.entry[i][j] = a.entry[i][0] * b.entry[0][j] + a.entry[i][1] * b.entry[1][j] +
                      a.entry[i][2] * b.entry[2][j] + a.entry[i][3] * b.entry[3][j];
    }
  }
  return *this = r;
}

double KvGeMatrix3d::determinant3x3() const {
  const auto& e = entry;
  return e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) -
         e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
         e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
}

bool KvGeMatrix3d::invertAffine(KvGeMatrix3d& out, double threshold) const {
  const auto& e = entry;
  const double det = determinant3x3();
  if (!(std::fabs(det) >= threshold)) return false;
  double r[3][3];
  r[0][0] = (e[1][1] * e[2][2] - e[1][2] * e[2][1]) / det;
  r[0][1] = (e[0][2] * e[2][1] - e[0][1] * e[2][2]) / det;
  r[0][2] = (e[0][1] * e[1][2] - e[0][2] * e[1][1]) / det;
  r[1][0] = (e[1][2] * e[2][0] - e[1][0] * e[2][2]) / det;
  r[1][1] = (e[0][0] * e[2][2] - e[0][2] * e[2][0]) / det;
  r[1][2] = (e[0][2] * e[1][0] - e[0][0] * e[1][2]) / det;
  r[2][0] = (e[1][0] * e[2][1] - e[1][1] * e[2][0]) / det;
  r[2][1] = (e[0][1] * e[2][0] - e[0][0] * e[2][1]) / det;
  r[2][2] = (e[0][0] * e[1][1] - e[0][1] * e[1][0]) / det;
  const double t[3] = {e[0][3], e[1][3], e[2][3]};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      out.entry[i][j] = r[i][j];
    out.entry[i][3] = -(r[i][0] * t[0] + r[i][1] * t[1] + r[i][2] * t[2]);
  }
  return true;
}

KvGeMatrix3d KvGeMatrix3d::inverted() const {
  KvGeMatrix3d r;
  if (!invertAffine(r, 1e-300)) {
    kvgeErrorHandler(eDegenerateGeometry);
    return KvGeMatrix3d();
  }
  return r;
}

KvGeMatrix3d& KvGeMatrix3d::invertInPlace() { return *this = inverted(); }

KvGeMatrix3d& KvGeMatrix3d::transposeInPlace() {
  for (int i = 0; i < 4; ++i) {
    for (int j = i + 1; j < 4; ++j)
      std::swap(entry[i][j], entry[j][i]);
  }
  return *this;
}

KvGeMatrix3d KvGeMatrix3d::transposed() const { return KvGeMatrix3d(*this).transposeInPlace(); }

bool KvGeMatrix3d::isEqualTo(const KvGeMatrix3d& other, double t) const {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      if (!kvgeEqualWithinTol(entry[i][j], other.entry[i][j], t)) return false;
    }
  }
  return true;
}

bool KvGeMatrix3d::isPerspective(const KvGeTolerance& tol) const {
  return std::fabs(entry[3][0]) > tol.equalVector || std::fabs(entry[3][1]) > tol.equalVector ||
         std::fabs(entry[3][2]) > tol.equalVector;
}

bool KvGeMatrix3d::isSingular(const KvGeTolerance& tol) const {
  const KvGeVector3d a[3] = {axisX(), axisY(), axisZ()};
  for (const KvGeVector3d& v : a) {
    if (v.isNotLongerThan(tol.equalVector)) return true;
  }
  KvGe::ErrorCondition status;
  return a[0].parallelWithin(a[1], tol, status) || a[1].parallelWithin(a[2], tol, status) ||
         a[0].parallelWithin(a[2], tol, status);
}

bool KvGeMatrix3d::isOrthogonal(const KvGeTolerance& tol) const {
  const KvGeVector3d a = axisX(), b = axisY(), c = axisZ();
  KvGe::ErrorCondition status;
  return a.perpendicularWithin(b, tol, status) && b.perpendicularWithin(c, tol, status) &&
         a.perpendicularWithin(c, tol, status);
}

bool KvGeMatrix3d::isUniformOrthogonal(const KvGeTolerance& tol) const {
  const double la = axisX().length(), lb = axisY().length(), lc = axisZ().length();
  if (std::fabs(la - lb) > tol.equalVector || std::fabs(lb - lc) > tol.equalVector ||
      std::fabs(la - lc) > tol.equalVector) {
    return false;
  }
  return isOrthogonal(tol);
}

double KvGeMatrix3d::largestAxisScale() const {
  return std::sqrt(std::max({axisX().lengthSqrd(), axisY().lengthSqrd(), axisZ().lengthSqrd()}));
}

KvGeMatrix3d& KvGeMatrix3d::zeroTinyElements(const KvGeTolerance& tol) {
  for (auto& row : entry) {
    for (double& m : row) {
      if (std::fabs(m) <= tol.equalPoint) m = 0.0;
    }
  }
  return *this;
}

void KvGeMatrix3d::getOriginAndAxes(KvGePoint3d& origin, KvGeVector3d& x, KvGeVector3d& y,
                                    KvGeVector3d& z) const {
  const KvGeVector3d t = translationPart();
  origin = {t.x, t.y, t.z};
  x = axisX();
  y = axisY();
  z = axisZ();
}

KvGeMatrix3d& KvGeMatrix3d::setTranslationPart(const KvGeVector3d& v) {
  entry[0][3] = v.x;
  entry[1][3] = v.y;
  entry[2][3] = v.z;
  return *this;
}

KvGeMatrix3d& KvGeMatrix3d::makeFromOriginAndAxes(const KvGePoint3d& origin, const KvGeVector3d& x,
                                                  const KvGeVector3d& y, const KvGeVector3d& z) {
  setToIdentity();
  const KvGeVector3d cols[3] = {x, y, z};
  for (int c = 0; c < 3; ++c) {
    entry[0][c] = cols[c].x;
    entry[1][c] = cols[c].y;
    entry[2][c] = cols[c].z;
  }
  return setTranslationPart(origin.asVector());
}

KvGeMatrix3d& KvGeMatrix3d::makeTranslation(const KvGeVector3d& v) {
  setToIdentity();
  return setTranslationPart(v);
}

KvGeMatrix3d& KvGeMatrix3d::makeScale(double f, const KvGePoint3d& centre) {
  return makeScale3d(KvGeScale3d(f), centre);
}

KvGeMatrix3d& KvGeMatrix3d::makeScale3d(const KvGeScale3d& s, const KvGePoint3d& centre) {
  setToIdentity();
  entry[0][0] = s.sx;
  entry[1][1] = s.sy;
  entry[2][2] = s.sz;
  return setTranslationPart(
      {centre.x - s.sx * centre.x, centre.y - s.sy * centre.y, centre.z - s.sz * centre.z});
}

KvGeMatrix3d& KvGeMatrix3d::makeRotation(double angle, const KvGeVector3d& axis,
                                         const KvGePoint3d& centre) {
  setToIdentity();
  if (std::fabs(angle) < std::numeric_limits<double>::epsilon()) return *this;
  if (!(std::fabs(angle) <= 1e10)) {
    kvgeErrorHandler(eInvalidInput);
    return *this;
  }
  const double c = std::cos(angle), s = std::sin(angle);
  auto& e = entry;
  if (axis.equalsComponentwise(KvGeVector3d::kXAxis, 1e-10)) {
    e[1][1] = e[2][2] = c;
    e[2][1] = s;
    e[1][2] = -s;
  } else if (axis.equalsComponentwise(KvGeVector3d::kYAxis, 1e-10)) {
    e[0][0] = e[2][2] = c;
    e[0][2] = s;
    e[2][0] = -s;
  } else if (axis.equalsComponentwise(KvGeVector3d::kZAxis, 1e-10)) {
    e[0][0] = e[1][1] = c;
    e[1][0] = s;
    e[0][1] = -s;
  } else {
    const KvGeVector3d k = axis.unitCopy();
    const double x = k.x, y = k.y, z = k.z, g = 1.0 - c;
    e[0][0] = c + x * x * g;
    e[0][1] = x * y * g - z * s;
    e[0][2] = x * z * g + y * s;
    e[1][0] = x * y * g + z * s;
    e[1][1] = c + y * y * g;
    e[1][2] = y * z * g - x * s;
    e[2][0] = x * z * g - y * s;
    e[2][1] = y * z * g + x * s;
    e[2][2] = c + z * z * g;
  }
  // T(centre) R T(-centre): the translation is centre - R centre.
  const KvGeVector3d p = centre.asVector();
  const KvGeVector3d rp = KvGeVector3d().assignProduct(*this, p);
  return setTranslationPart(p - rp);
}

KvGeMatrix3d& KvGeMatrix3d::makeOcsToWcs(const KvGeVector3d& normal) {
  constexpr double kArbitraryAxisLimit = 1.0 / 64.0;
  const KvGeVector3d n = normal.unitCopy();
  KvGeVector3d a = (std::fabs(n.x) < kArbitraryAxisLimit && std::fabs(n.y) < kArbitraryAxisLimit)
                       ? KvGeVector3d::kYAxis.cross(n)
                       : KvGeVector3d::kZAxis.cross(n);
  a.makeUnit();
  const KvGeVector3d b = n.cross(a);
  return makeFromOriginAndAxes(KvGePoint3d::kOrigin, a, b, n);
}

KvGeMatrix3d& KvGeMatrix3d::makeWcsToOcs(const KvGeVector3d& normal) {
  return makeOcsToWcs(normal).transposeInPlace();
}

KvGeMatrix3d& KvGeMatrix3d::makeAlignment(const KvGePoint3d& o1, const KvGeVector3d& x1,
                                          const KvGeVector3d& y1, const KvGeVector3d& z1,
                                          const KvGePoint3d& o2, const KvGeVector3d& x2,
                                          const KvGeVector3d& y2, const KvGeVector3d& z2) {
  const KvGeMatrix3d f1 = KvGeMatrix3d().makeFromOriginAndAxes(o1, x1, y1, z1).inverted();
  const KvGeMatrix3d f2 = KvGeMatrix3d().makeFromOriginAndAxes(o2, x2, y2, z2);
  return makeProduct(f2, f1);
}

KvGeMatrix3d& KvGeMatrix3d::makeMirrorAboutPoint(const KvGePoint3d& p) {
  return makeScale(-1.0, p);
}

KvGeMatrix3d KvGeMatrix3d::translationMatrix(const KvGeVector3d& v) {
  return KvGeMatrix3d().makeTranslation(v);
}
KvGeMatrix3d KvGeMatrix3d::uniformScaleMatrix(double f, const KvGePoint3d& centre) {
  return KvGeMatrix3d().makeScale(f, centre);
}
KvGeMatrix3d KvGeMatrix3d::scaleMatrix(const KvGeScale3d& s, const KvGePoint3d& centre) {
  return KvGeMatrix3d().makeScale3d(s, centre);
}
KvGeMatrix3d KvGeMatrix3d::rotationMatrix(double angle, const KvGeVector3d& axis,
                                          const KvGePoint3d& centre) {
  return KvGeMatrix3d().makeRotation(angle, axis, centre);
}
KvGeMatrix3d KvGeMatrix3d::ocsToWcsMatrix(const KvGeVector3d& normal) {
  return KvGeMatrix3d().makeOcsToWcs(normal);
}
KvGeMatrix3d KvGeMatrix3d::wcsToOcsMatrix(const KvGeVector3d& normal) {
  return KvGeMatrix3d().makeWcsToOcs(normal);
}
KvGeMatrix3d KvGeMatrix3d::alignmentMatrix(const KvGePoint3d& o1, const KvGeVector3d& x1,
                                           const KvGeVector3d& y1, const KvGeVector3d& z1,
                                           const KvGePoint3d& o2, const KvGeVector3d& x2,
                                           const KvGeVector3d& y2, const KvGeVector3d& z2) {
  return KvGeMatrix3d().makeAlignment(o1, x1, y1, z1, o2, x2, y2, z2);
}
KvGeMatrix3d KvGeMatrix3d::mirrorAboutPointMatrix(const KvGePoint3d& p) {
  return KvGeMatrix3d().makeMirrorAboutPoint(p);
}

KvGeMatrix3d& KvGeMatrix3d::makeAxisFrame(const KvGeVector3d& axis, const KvGeVector3d& reference,
                                          const KvGePoint3d& origin) {
  return makeFromOriginAndAxes(origin, reference, axis.cross(reference), axis);
}

KvGeMatrix3d& KvGeMatrix3d::makePlaneToWorld(const KvGePlanarEnt& plane) {
  KvGePoint3d origin;
  KvGeVector3d uAxis, vAxis;
  plane.getOriginAndAxes(origin, uAxis, vAxis);
  return makeFromOriginAndAxes(origin, uAxis, vAxis, plane.unitNormal());
}

KvGeMatrix3d& KvGeMatrix3d::makeWorldToPlane(const KvGePlanarEnt& plane) {
  return *this = planeToWorldMatrix(plane).inverted();
}

KvGeMatrix3d& KvGeMatrix3d::makeMirror(const KvGePlanarEnt& plane) {
  setToIdentity();
  if (&plane == &KvGePlane::worldYZPlane) {
    entry[0][0] = -1.0;
  } else if (&plane == &KvGePlane::worldZXPlane) {
    entry[1][1] = -1.0;
  } else if (&plane == &KvGePlane::worldXYPlane) {
    entry[2][2] = -1.0;
  } else {
    const KvGeMatrix3d frame = planeToWorldMatrix(plane);
    KvGeMatrix3d flip;
    flip.entry[2][2] = -1.0;
    makeProduct(frame, flip).multiplyRight(frame.inverted());
  }
  return *this;
}

KvGeMatrix3d& KvGeMatrix3d::makeProjection(const KvGePlanarEnt& plane, const KvGeVector3d& dir) {
  double a, b, c, d;
  plane.getCoefficients(a, b, c, d);
  KvGe::ErrorCondition status;
  // D = n . dir would be 0 (or nearly), and every element inf or NaN.
  if (dir.perpendicularWithin({a, b, c}, kvgeDefaultTolerance, status)) {
    kvgeErrorHandler(eInvalidAxis);
    return setToIdentity();
  }
  const double dx = dir.x, dy = dir.y, dz = dir.z;
  const double r = 1.0 / (a * dx + b * dy + c * dz);
  const double rows[3][4] = {
      {b * dy + c * dz, -b * dx, -c * dx, -d * dx},
      {-a * dy, a * dx + c * dz, -c * dy, -d * dy},
      {-a * dz, -b * dz, a * dx + b * dy, -d * dz},
  };
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j)
      entry[i][j] = rows[i][j] * r;
  }
  return *this;
}

KvGeMatrix3d KvGeMatrix3d::planeToWorldMatrix(const KvGePlanarEnt& plane) {
  return KvGeMatrix3d().makePlaneToWorld(plane);
}
KvGeMatrix3d KvGeMatrix3d::worldToPlaneMatrix(const KvGePlanarEnt& plane) {
  return KvGeMatrix3d().makeWorldToPlane(plane);
}
KvGeMatrix3d KvGeMatrix3d::mirrorMatrix(const KvGePlanarEnt& plane) {
  return KvGeMatrix3d().makeMirror(plane);
}
KvGeMatrix3d KvGeMatrix3d::projectionMatrix(const KvGePlanarEnt& plane, const KvGeVector3d& dir) {
  return KvGeMatrix3d().makeProjection(plane, dir);
}

KvGeMatrix3d KvGeMatrix3d::mirrorAboutLineMatrix(const KvGeLinearEnt3d& line) {
  const KvGeVector3d d = line.unitDirection();
  const KvGeVector3d e = d.anyPerpendicular();
  const KvGeMatrix3d frame =
      KvGeMatrix3d().makeFromOriginAndAxes(line.originPoint(), d, e, d.cross(e));
  KvGeMatrix3d turn;
  turn.entry[1][1] = turn.entry[2][2] = -1.0;
  return frame * turn * frame.inverted();
}
