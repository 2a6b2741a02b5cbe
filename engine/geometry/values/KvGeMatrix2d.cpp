#include "KvGeMatrix2d.h"

#include <algorithm>
#include <cmath>

#include "KvGeLine2d.h"

KvGeMatrix2d& KvGeMatrix2d::makeRotation(double angle, const KvGePoint2d& centre) {
  const double c = std::cos(angle), s = std::sin(angle);
  const double cx = centre.x, cy = centre.y;
  setToIdentity();
  entry[0][0] = c;
  entry[0][1] = -s;
  entry[0][2] = cx - c * cx + s * cy;
  entry[1][0] = s;
  entry[1][1] = c;
  entry[1][2] = cy - s * cx - c * cy;
  return *this;
}

KvGeMatrix2d& KvGeMatrix2d::makeScale(double f, const KvGePoint2d& centre) {
  setToIdentity();
  entry[0][0] = entry[1][1] = f;
  entry[0][2] = centre.x - f * centre.x;
  entry[1][2] = centre.y - f * centre.y;
  return *this;
}

KvGeMatrix2d& KvGeMatrix2d::makeTranslation(const KvGeVector2d& v) {
  setToIdentity();
  entry[0][2] = v.x;
  entry[1][2] = v.y;
  return *this;
}

KvGeMatrix2d& KvGeMatrix2d::makeFromOriginAndAxes(const KvGePoint2d& origin,
                                                  const KvGeVector2d& xAxis,
                                                  const KvGeVector2d& yAxis) {
  setToIdentity();
  entry[0][0] = xAxis.x;
  entry[1][0] = xAxis.y;
  entry[0][1] = yAxis.x;
  entry[1][1] = yAxis.y;
  entry[0][2] = origin.x;
  entry[1][2] = origin.y;
  return *this;
}

void KvGeMatrix2d::getOriginAndAxes(KvGePoint2d& origin, KvGeVector2d& xAxis,
                                    KvGeVector2d& yAxis) const {
  xAxis = {entry[0][0], entry[1][0]};
  yAxis = {entry[0][1], entry[1][1]};
  origin = {entry[0][2], entry[1][2]};
}

KvGeMatrix2d& KvGeMatrix2d::makeProduct(const KvGeMatrix2d& a, const KvGeMatrix2d& b) {
  KvGeMatrix2d r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      r.entry[i][j] = a.entry[i][0] * b.entry[0][j] + a.entry[i][1] * b.entry[1][j] +
                      a.entry[i][2] * b.entry[2][j];
    }
  }
  return *this = r;
}

KvGeMatrix2d KvGeMatrix2d::rotationMatrix(double angle, const KvGePoint2d& centre) {
  return KvGeMatrix2d().makeRotation(angle, centre);
}

KvGeMatrix2d KvGeMatrix2d::uniformScaleMatrix(double f, const KvGePoint2d& centre) {
  return KvGeMatrix2d().makeScale(f, centre);
}

KvGeMatrix2d KvGeMatrix2d::translationMatrix(const KvGeVector2d& v) {
  return KvGeMatrix2d().makeTranslation(v);
}

KvGeMatrix2d KvGeMatrix2d::mirrorMatrix(const KvGeLinearEnt2d& line) {
  const KvGeVector2d d = line.unitDirection();
  const KvGePoint2d base = line.originPoint();
  KvGeMatrix2d flip;
  flip.entry[1][1] = -1.0;
  if (std::fabs(d.crossProduct(KvGeVector2d::kXAxis)) > 1e-10) {
    // Turn the line about the point where it meets the x axis onto that axis, flip, turn back.
    const KvGePoint2d crossing = base + d * (-base.y / d.y);
    const KvGeMatrix2d turn = rotationMatrix(d.polarAngle(), crossing);
    return turn * flip * turn.inverted();
  }
  return translationMatrix(base.asVector()) * flip * translationMatrix(-base.asVector());
}

KvGeMatrix2d KvGeMatrix2d::inverted() const {
  const auto& e = entry;
  const double det = e[0][0] * e[1][1] - e[1][0] * e[0][1];
  KvGeMatrix2d r;
  if (!(std::fabs(det) > 1e-100)) {
    kvgeErrorHandler(eInvalidInput);
    return r;
  }
  r.entry[0][0] = e[1][1] / det;
  r.entry[0][1] = -e[0][1] / det;
  r.entry[1][0] = -e[1][0] / det;
  r.entry[1][1] = e[0][0] / det;
  r.entry[0][2] = (e[1][2] * e[0][1] - e[1][1] * e[0][2]) / det;
  r.entry[1][2] = -(e[0][0] * e[1][2] - e[1][0] * e[0][2]) / det;
  return r;
}

bool KvGeMatrix2d::isEqualTo(const KvGeMatrix2d& other, double t) const {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (!kvgeEqualWithinTol(entry[i][j], other.entry[i][j], t)) return false;
    }
  }
  return true;
}

bool KvGeMatrix2d::isUniformOrthogonal(const KvGeTolerance& tol) const {
  const KvGeVector2d xAxis{entry[0][0], entry[1][0]}, yAxis{entry[0][1], entry[1][1]};
  if (xAxis.isZeroLength(tol.equalVector) || yAxis.isZeroLength(tol.equalVector)) return false;
  if (!xAxis.unitCopy().dotWithin(yAxis.unitCopy(), tol)) return false;
  return std::fabs(xAxis.length() - yAxis.length()) <= tol.equalVector;
}

double KvGeMatrix2d::largestAxisScale() const {
  return std::max(KvGeVector2d(entry[0][0], entry[1][0]).length(),
                  KvGeVector2d(entry[0][1], entry[1][1]).length());
}
