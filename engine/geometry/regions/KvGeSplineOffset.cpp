#include "KvGeSplineOffset.h"

#include <cmath>
#include <vector>

#include "KvArray.h"
#include "KvGeCurve2d.h"
#include "KvGeEntityKind.h"
#include "KvGeKnotSequence.h"
#include "KvGeModerate.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeSurface.h"
#include "KvGeSurfaceCurve2dTo3d.h"

namespace {

constexpr double kZeroLength = 1e-10;
constexpr double kExactTolerance = 1e-6;

struct Net {
  const KvArray<KvGePoint3d>& p;
  int32_t nu, nv;
  const KvGePoint3d& at(int32_t i, int32_t j) const { return p[i * nv + j]; }
};

// The difference to the first control point from (i, j) stepping by (di, dj) that does not
// coincide with it; false when the net ends first.
bool firstApart(const Net& net, int32_t i, int32_t j, int32_t di, int32_t dj, bool squaredTest,
                KvGeVector3d& out) {
  for (int32_t k = 1;; ++k) {
    const int32_t a = i + k * di, b = j + k * dj;
    if (a < 0 || a >= net.nu || b < 0 || b >= net.nv) return false;
    out = net.at(a, b) - net.at(i, j);
    const bool zero = squaredTest ? out.lengthSqrd() <= kZeroLength : out.isNotLongerThan(kZeroLength);
    if (!zero) return true;
  }
}

KvGeVector3d netNormal(const Net& net, int32_t i, int32_t j) {
  // (step in u, step in v) of each quadrant; the normal of each is turned like that of the
  // first, (next in u - P) x (next in v - P).
  constexpr int32_t quadrants[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
  KvGeVector3d sum;
  for (int32_t q = 0; q < 4; ++q) {
    const int32_t du = quadrants[q][0], dv = quadrants[q][1];
    if (i + du < 0 || i + du >= net.nu || j + dv < 0 || j + dv >= net.nv) continue;
    KvGeVector3d a, b;
    const bool squared = q == 3;
    if (!firstApart(net, i, j, du, 0, squared, a) || !firstApart(net, i, j, 0, dv, squared, b))
      continue;
    KvGeVector3d n = du * dv > 0 ? a.cross(b) : b.cross(a);
    KvGe::ErrorCondition status = KvGe::kOk;
    n.normalizeChecked(KvGeTolerance{kZeroLength, kZeroLength}, status);
    if (status == KvGe::kOk) sum += n;
  }
  return sum;
}

}  // namespace

bool kvgeOffsetNurbSurfaceNet(KvGeNurbSurface& surface, double d) {
  if (!kvgeIsModerate(d)) return false;
  int32_t du = 0, dv = 0, pu = 0, pv = 0, nu = 0, nv = 0;
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  KvGeKnotSequence ku, kv;
  surface.getDefinition(du, dv, pu, pv, nu, nv, points, weights, ku, kv);
  if (nu <= 0 || nv <= 0 || points.length() != nu * nv) return false;
  const Net net{points, nu, nv};
  KvArray<KvGePoint3d> moved = points;
  std::vector<int32_t> pending;
  KvGeVector3d last;
  for (int32_t i = 0; i < nu; ++i)
    for (int32_t j = 0; j < nv; ++j) {
      KvGeVector3d n = netNormal(net, i, j);
      if (n.isNotLongerThan(kZeroLength)) {
        pending.push_back(i * nv + j);
        continue;
      }
      n = n * (1.0 / n.length());
      moved.writableAt(i * nv + j) = points[i * nv + j] + n * d;
      for (const int32_t k : pending)
        moved.writableAt(k) = points[k] + n * d;
      pending.clear();
      last = n;
    }
  if (!pending.empty()) {
    if (last.isNotLongerThan(kZeroLength)) return false;
    for (const int32_t k : pending)
      moved.writableAt(k) = points[k] + last * d;
  }
  ku.setTolerance(1e-9);
  kv.setTolerance(1e-9);
  surface.set(du, dv, pu, pv, nu, nv, moved, weights, ku, kv);
  return true;
}

bool kvgeCurve3dOnSurface(const KvGeSurface& surface, const KvGeCurve2d& curve2d,
                          KvGeNurbCurve3d& result, double tol, int32_t fit) {
  if (fit == 0) {
    if (!surface.isOfKind(kNurbSurface) || !curve2d.isOfKind(kNurbCurve2d)) return false;
    if (kvgeWithinTol(tol, 1e-10)) tol = kExactTolerance;
    return static_cast<const KvGeNurbSurface&>(surface).curveOnSurfaceToNurbs(
        static_cast<const KvGeNurbCurve2d&>(curve2d), result, tol);
  }
  const KvGeSurfaceCurve2dTo3d onSurface(curve2d, surface);
  KvGeParamInterval range;
  onSurface.getInterval(range);
  if (!range.isBounded()) return false;
  KvArray<KvGePoint3d> points;
  KvArray<double> params;
  onSurface.getSamplePoints(range.lowerBound, range.upperBound, tol, points, &params);
  KvArray<KvGeVector3d> tangents;
  tangents.reserve(params.length());
  for (int32_t k = 0; k < params.length(); ++k) {
    KvGeVector3d derivative;
    onSurface.evaluate(params[k], 1, &derivative);
    tangents.append(derivative);
  }
  return result.setFromPoints(points, tangents, params, KvGeTolerance{tol, tol});
}
