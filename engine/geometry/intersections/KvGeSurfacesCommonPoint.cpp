#include "KvGeSurfacesCommonPoint.h"

#include <algorithm>
#include <cmath>

#include "KvArray.h"
#include "KvGeParamInterval.h"
#include "KvGeSurface.h"
#include "KvGeVector3d.h"

namespace {

double clampTo(const KvGeParamInterval& range, double value) {
  if (range.boundedBelow) value = std::max(value, range.lowerBound);
  if (range.boundedAbove) value = std::min(value, range.upperBound);
  return value;
}

struct SurfaceSide {
  const KvGeSurface& surface;
  KvGeParamInterval u, v;
  KvGePoint2d uv;
  KvGePoint3d point;
  KvGeVector3d du, dv;

  void evaluate() {
    KvArray<KvGeVector3d> derivatives;
    KvGeVector3d normal;
    point = surface.evalPoint(uv, 1, derivatives, normal);
    du = derivatives.length() > 0 ? derivatives[0] : KvGeVector3d();
    dv = derivatives.length() > 1 ? derivatives[1] : KvGeVector3d();
  }
  // A direction in which the surface closes on itself is not clamped: the search may cross
  // its seam.
  void moveBy(double a, double b) {
    uv.x = closedU ? uv.x + a : clampTo(u, uv.x + a);
    uv.y = closedV ? uv.y + b : clampTo(v, uv.y + b);
  }
  bool closedU = false, closedV = false;
};

// x = A^-1 r for a symmetric 3x3 A; false when A is singular.
bool solve3(const double a[3][3], const double r[3], double x[3]) {
  const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                     a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                     a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  if (!std::isfinite(det) || det == 0.0) return false;
  for (int c = 0; c < 3; ++c) {
    double m[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        m[i][j] = j == c ? r[i] : a[i][j];
    x[c] = (m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
            m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
            m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0])) /
           det;
  }
  return true;
}

}  // namespace

bool kvgeSurfacesCommonPoint(const KvGeSurface& surface0, const KvGeSurface& surface1,
                             const KvGePoint2d& uv0, const KvGePoint2d& uv1, KvGePoint3d& point,
                             const KvGeTolerance& tol) {
  SurfaceSide sides[2] = {{surface0, {}, {}, uv0, {}, {}, {}}, {surface1, {}, {}, uv1, {}, {}, {}}};
  for (SurfaceSide& side : sides) {
    side.surface.getEnvelope(side.u, side.v);
    side.closedU = side.surface.isClosedInU(tol);
    side.closedV = side.surface.isClosedInV(tol);
    side.moveBy(0.0, 0.0);
    side.evaluate();
  }
  auto middle = [&] {
    return KvGePoint3d((sides[0].point.x + sides[1].point.x) / 2,
                       (sides[0].point.y + sides[1].point.y) / 2,
                       (sides[0].point.z + sides[1].point.z) / 2);
  };
  for (int step = 0; step < 60; ++step) {
    const KvGeVector3d gap = sides[0].point - sides[1].point;
    if (gap.length() <= tol.equalPoint) break;
    // Columns of the Jacobian of the gap in (u0, v0, u1, v1).
    const KvGeVector3d j[4] = {sides[0].du, sides[0].dv, -sides[1].du, -sides[1].dv};
    double a[3][3] = {};
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k)
        for (const KvGeVector3d& c : j)
          a[i][k] += c[i] * c[k];
    // A small damping keeps tangent surfaces (a rank-two Jacobian) from blowing the step up.
    const double scale = a[0][0] + a[1][1] + a[2][2];
    for (int i = 0; i < 3; ++i)
      a[i][i] += 1e-12 * scale;
    const double r[3] = {gap.x, gap.y, gap.z};
    double y[3];
    if (!solve3(a, r, y)) break;
    const KvGeVector3d w(y[0], y[1], y[2]);
    double dx[4];
    for (int c = 0; c < 4; ++c)
      dx[c] = -j[c].dotProduct(w);
    if (!std::all_of(dx, dx + 4, [](double d) { return std::isfinite(d); })) break;
    sides[0].moveBy(dx[0], dx[1]);
    sides[1].moveBy(dx[2], dx[3]);
    for (SurfaceSide& side : sides)
      side.evaluate();
  }
  point = middle();
  return sides[0].point.distanceTo(sides[1].point) <= tol.equalPoint;
}
