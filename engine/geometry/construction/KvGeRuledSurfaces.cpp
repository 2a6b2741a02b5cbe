#include "KvGeRuledSurfaces.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "KvError.h"
#include "KvGeCompatibleCurves.h"
#include "KvGeCone.h"
#include "KvGeCylinder.h"
#include "KvGeEllipCone.h"
#include "KvGeEllipCylinder.h"
#include "KvGeExactCurveNurbs.h"
#include "KvGeKnotSequence.h"
#include "KvGeModerate.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeNurbSurfaceImpl.h"
#include "KvGeNurbsTrimming.h"
#include "KvGePoint2d.h"
#include "KvGeRevolutionNurbs.h"
#include "KvGeRuled.h"
#include "KvGeRuledImpl.h"
#include "KvGeSurface.h"
#include "KvGeUvBox.h"

namespace {

constexpr double kRuledKnotTolerance = 1e-9;
constexpr double kWeightRowTolerance = 1e-10;

KvGeCurveData dataOf(const KvGeNurbCurve3d& curve) {
  KvGeCurveData d;
  bool rational = false, periodic = false;
  curve.getDefinition(d.degree, rational, periodic, d.knots, d.points, d.weights);
  return d;
}

bool periodicCurve(const KvGeNurbCurve3d& curve) {
  double period = 0.0;
  return curve.isPeriodic(period);
}

// The v property word of a surface whose v lines are these curves.
int32_t alongCurves(bool closed, bool rational) {
  return (closed ? KvGe::kClosed : KvGe::kOpen) | KvGe::kNoPoles | (rational ? KvGe::kRational : 0);
}

KvArray<double> linearKnots(double ua, double ub) { return KvArray<double>{ua, ua, ub, ub}; }

// Two rows of control points as a surface degree 1 in u. The property words only seed the
// surface, which classifies its own form from the net and replaces them.
void setTwoRows(KvGeNurbSurface& out, int32_t degree, int32_t propsU, int32_t propsV,
                const KvArray<KvGePoint3d>& row0, const KvArray<KvGePoint3d>& row1,
                const KvArray<double>& w0, const KvArray<double>& w1,
                const KvGeKnotSequence& knotsV, double ua, double ub) {
  const int32_t nv = row0.length();
  KvArray<KvGePoint3d> net;
  net.reserve(2 * nv);
  for (int32_t j = 0; j < nv; ++j)
    net.append(row0[j]);
  for (int32_t j = 0; j < nv; ++j)
    net.append(row1[j]);
  KvArray<double> weights;
  if (!w0.isEmpty() || !w1.isEmpty()) {
    weights.reserve(2 * nv);
    for (int32_t j = 0; j < nv; ++j)
      weights.append(w0.isEmpty() ? 1.0 : w0[j]);
    for (int32_t j = 0; j < nv; ++j)
      weights.append(w1.isEmpty() ? 1.0 : w1[j]);
  }
  out.set(1, degree, propsU, propsV, 2, nv, net, weights,
          KvGeKnotSequence(linearKnots(ua, ub), kRuledKnotTolerance), knotsV);
}

// The section of a cone or cylinder at height u, read from the surface itself: its centre and
// its radii along x and y (signed: a section past a cone's apex is turned by half a turn).
void sectionAt(const KvGeSurface& s, double u, const KvGeVector3d& x, const KvGeVector3d& y,
               KvGePoint3d& centre, double& a, double& b) {
  constexpr double pi = std::numbers::pi;
  const KvGePoint3d p0 = s.evalPoint(KvGePoint2d(u, 0.0)), p1 = s.evalPoint(KvGePoint2d(u, pi));
  const KvGePoint3d q0 = s.evalPoint(KvGePoint2d(u, 0.5 * pi));
  const KvGePoint3d q1 = s.evalPoint(KvGePoint2d(u, 1.5 * pi));
  centre = KvGePoint3d((p0.x + p1.x) * 0.5, (p0.y + p1.y) * 0.5, (p0.z + p1.z) * 0.5);
  a = ((p0 - p1) * 0.5).dotProduct(x);
  b = ((q0 - q1) * 0.5).dotProduct(y);
}

bool clipped(const KvGeSurface& s, const KvGeUvBox& box, KvGeUvBox& out) {
  KvGeParamInterval u, v;
  s.getEnvelope(u, v);
  const auto clip = [](const KvGeParamInterval& a, const KvGeParamInterval& b,
                       KvGeParamInterval& r) {
    if (!b.isBounded() && !a.isBounded()) return false;
    double lo = -1e100, hi = 1e100;
    if (a.boundedBelow) lo = a.lowerBound;
    if (a.boundedAbove) hi = a.upperBound;
    if (b.boundedBelow) lo = std::max(lo, b.lowerBound);
    if (b.boundedAbove) hi = std::min(hi, b.upperBound);
    if (!(lo < hi) || lo <= -1e99 || hi >= 1e99) return false;
    r = KvGeParamInterval(lo, hi);
    return true;
  };
  return clip(u, box.u, out.u) && clip(v, box.v, out.v);
}

KvGeNurbSurface* frustumOf(const KvGeSurface& s, const KvGeUvBox& box, const KvGeTolerance& tol,
                           bool sameParametrization, const KvGeVector3d& x,
                           const KvGeVector3d& axis) {
  KvGeUvBox c;
  if (!clipped(s, box, c)) return nullptr;
  const KvGeVector3d y = axis.cross(x).unitCopy();
  KvGePoint3d c0, c1;
  double a0 = 0, b0 = 0, a1 = 0, b1 = 0;
  sectionAt(s, c.u.lowerBound, x, y, c0, a0, b0);
  sectionAt(s, c.u.upperBound, x, y, c1, a1, b1);
  auto out = std::make_unique<KvGeNurbSurface>();
  if (!kvgeEllipseFrustumToNurbs(c0, c1, x, y, a0, b0, a1, b1, *out, tol, c.u.lowerBound,
                                 c.u.upperBound, c.v.lowerBound, c.v.upperBound,
                                 sameParametrization))
    return nullptr;
  return out.release();
}

}  // namespace

KvGeNurbSurface* kvgeConeToNurbs(const KvGeCone& surface, const KvGeUvBox& box,
                                 const KvGeTolerance& tol, bool sameParametrization) {
  return frustumOf(surface, box, tol, sameParametrization, surface.refAxis().unitCopy(),
                   surface.axisOfSymmetry().unitCopy());
}

KvGeNurbSurface* kvgeCylinderToNurbs(const KvGeCylinder& surface, const KvGeUvBox& box,
                                     const KvGeTolerance& tol, bool sameParametrization) {
  return frustumOf(surface, box, tol, sameParametrization, surface.refAxis().unitCopy(),
                   surface.axisOfSymmetry().unitCopy());
}

KvGeNurbSurface* kvgeEllipConeToNurbs(const KvGeEllipCone& surface, const KvGeUvBox& box,
                                      const KvGeTolerance& tol, bool sameParametrization) {
  return frustumOf(surface, box, tol, sameParametrization, surface.majorAxis().unitCopy(),
                   surface.axisOfSymmetry().unitCopy());
}

KvGeNurbSurface* kvgeEllipCylinderToNurbs(const KvGeEllipCylinder& surface, const KvGeUvBox& box,
                                          const KvGeTolerance& tol, bool sameParametrization) {
  return frustumOf(surface, box, tol, sameParametrization, surface.majorAxis().unitCopy(),
                   surface.axisOfSymmetry().unitCopy());
}

bool kvgeEllipseFrustumToNurbs(const KvGePoint3d& c0, const KvGePoint3d& c1, const KvGeVector3d& x,
                               const KvGeVector3d& y, double a0, double b0, double a1, double b1,
                               KvGeNurbSurface& out, const KvGeTolerance& tol, double u0, double u1,
                               double vmin, double vmax, bool sameParametrization) {
  const double e = tol.equalPoint;
  for (const double x : {c0.x, c0.y, c0.z, c1.x, c1.y, c1.z, a0, b0, a1, b1, u0, u1, vmin, vmax})
    if (!kvgeIsModerate(x)) return false;
  if (!(vmin < vmax) || !(u0 != u1)) return false;
  const KvGePoint3d centres[2] = {c0, c1};
  const double radii[2][2] = {{a0, b0}, {a1, b1}};
  std::unique_ptr<KvGeNurbCurve3d> ends[2];
  bool built[2] = {false, false};
  for (int32_t k = 0; k < 2; ++k) {
    const double a = radii[k][0], b = radii[k][1];
    if (!(std::fabs(a) > e || std::fabs(b) > e)) continue;
    KvGeNurbCurve3d* end = nullptr;
    if (!kvgeEllipticArcToNurbs(centres[k], x.unitCopy() * a, y.unitCopy() * b, vmin, vmax, end, tol,
                                sameParametrization))
      return false;
    ends[k].reset(end);
    // An end that should be an arc and has no NURBS form fails the surface.
    if (!ends[k]) return false;
    built[k] = true;
  }
  if (!built[0] && !built[1]) return false;
  for (int32_t k = 0; k < 2; ++k) {
    if (built[k]) continue;
    KvGeCurveData apex = dataOf(*ends[1 - k]);
    for (int32_t i = 0; i < apex.points.length(); ++i)
      apex.points.writableAt(i) = centres[k];
    ends[k] = std::make_unique<KvGeNurbCurve3d>(apex.degree, apex.knots, apex.points, apex.weights);
  }
  return sameParametrization
             ? kvgeRuledSurfaceOfCurves(ends[0].get(), ends[1].get(), out, tol, u0, u1)
             : kvgeRuledSurfaceOfCompatibleCurves(ends[0].get(), ends[1].get(), out, tol, u0, u1);
}

bool kvgeRuledSurfaceOfCompatibleCurves(const KvGeNurbCurve3d* k0, const KvGeNurbCurve3d* k1,
                                        KvGeNurbSurface& out, const KvGeTolerance& tol, double ua,
                                        double ub) {
  if (!k0 || !k1) return false;
  const KvGeCurveData d0 = dataOf(*k0), d1 = dataOf(*k1);
  if (d0.points.length() != d1.points.length() || d0.points.isEmpty()) return false;
  const bool closed =
      (periodicCurve(*k0) && periodicCurve(*k1)) || (k0->isClosed(tol) && k1->isClosed(tol));
  const bool rational = !d0.weights.isEmpty() || !d1.weights.isEmpty();
  setTwoRows(out, d0.degree, 17, alongCurves(closed, rational), d0.points, d1.points, d0.weights,
             d1.weights, d0.knots, ua, ub);
  return true;
}

bool kvgeRuledSurfaceOfCurves(const KvGeNurbCurve3d* k0, const KvGeNurbCurve3d* k1,
                              KvGeNurbSurface& out, const KvGeTolerance& tol, double ua,
                              double ub) {
  if (!k0 || !k1) return false;
  std::vector<KvGeCurveData> pair{dataOf(*k0), dataOf(*k1)};
  if (!kvgeUnifyCurveData(pair)) return false;
  const KvGeCurveData& d0 = pair[0];
  const KvGeCurveData& d1 = pair[1];
  const bool closed =
      (periodicCurve(*k0) && periodicCurve(*k1)) || (k0->isClosed(tol) && k1->isClosed(tol));
  const bool rational = !d0.weights.isEmpty() || !d1.weights.isEmpty();
  bool sameWeights = true;
  for (int32_t j = 0; rational && j < d0.points.length(); ++j) {
    const double w0 = d0.weights.isEmpty() ? 1.0 : d0.weights[j];
    const double w1 = d1.weights.isEmpty() ? 1.0 : d1.weights[j];
    if (!(std::fabs(w0 - w1) <= kWeightRowTolerance)) sameWeights = false;
  }
  setTwoRows(out, d0.degree, sameWeights ? 17 : 25, alongCurves(closed, rational), d0.points,
             d1.points, d0.weights, d1.weights, d0.knots, ua, ub);
  return true;
}

bool kvgeRuledSurfaceOfCurveAndPoint(const KvGeNurbCurve3d* curve, const KvGePoint3d& apex,
                                     KvGeNurbSurface& out, const KvGeTolerance& tol, double ua,
                                     double ub, bool pointFirst) {
  if (!curve || !kvgeIsModerate(apex)) return false;
  const KvGeCurveData d = dataOf(*curve);
  if (d.points.isEmpty()) return false;
  const bool closed = periodicCurve(*curve) || curve->isClosed(tol);
  const bool rational = !d.weights.isEmpty();
  KvArray<KvGePoint3d> apexRow;
  apexRow.resize(d.points.length(), apex);
  KvArray<double> apexWeights;
  if (rational) apexWeights.resize(d.points.length(), 1.0);
  if (pointFirst)
    setTwoRows(out, d.degree, 17, alongCurves(closed, rational), apexRow, d.points, apexWeights,
               d.weights, d.knots, ua, ub);
  else
    setTwoRows(out, d.degree, 17, alongCurves(closed, rational), d.points, apexRow, d.weights,
               apexWeights, d.knots, ua, ub);
  return true;
}

KvGeNurbSurface* kvgeRuledToNurbs(const KvGeRuled& surface, const KvGeUvBox& box,
                                  const KvGeTolerance& tol, bool) {
  KvGeUvBox c;
  if (!clipped(surface, box, c)) return nullptr;
  const KvGeRuledImpl* ruled = surface.implOfKind<KvGeRuledImpl>(KvGeRuledImpl::kKind);
  if (!ruled) return nullptr;
  std::unique_ptr<KvGeNurbSurface> built;
  try {
    // The ruled surface's form always keeps its own parameters.
    built = ruled->buildNurbs(tol.equalPoint, c);
  } catch (const KvError&) {
    return nullptr;
  }
  int32_t du = 0, dv = 0, pu = 0, pv = 0, nu = 0, nv = 0;
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  KvGeKnotSequence ku, kv;
  built->getDefinition(du, dv, pu, pv, nu, nv, points, weights, ku, kv);
  if (!kvgeTrimSurfaceData(du, dv, nu, nv, ku, kv, points, weights, c.u.lowerBound, c.u.upperBound,
                           c.v.lowerBound, c.v.upperBound))
    return nullptr;
  return new KvGeNurbSurface(du, dv, pu, pv, nu, nv, points, weights, ku, kv);
}

void kvgeMakeCurvePairCompatible(const KvGeCurve3d* k0, const KvGeCurve3d* k1,
                                 std::unique_ptr<KvGeNurbCurve3d>& out0,
                                 std::unique_ptr<KvGeNurbCurve3d>& out1, const KvGeTolerance& tol,
                                 bool sameParametrization, const KvGeParamInterval* range) {
  std::vector<std::unique_ptr<KvGeNurbCurve3d>> out;
  kvgeMakeCurvesCompatible({k0, k1}, out, tol, sameParametrization, range);
  out0 = std::move(out[0]);
  out1 = std::move(out[1]);
}

bool kvgeRuledSurfaceFromCurves(const KvGeCurve3d* k0, const KvGeCurve3d* k1, KvGeNurbSurface& out,
                                const KvGeTolerance& tol, const KvGeParamInterval* uRange,
                                const KvGeParamInterval* vRange, const KvGePoint3d* apex,
                                double ua, double ub) {
  if (apex && !kvgeIsModerate(*apex)) return false;
  std::unique_ptr<KvGeNurbCurve3d> c0, c1;
  kvgeMakeCurvePairCompatible(k0, k1, c0, c1, tol, true, nullptr);
  // A curve given but not converted leaves nothing to rule.
  if ((k0 && !c0) || (k1 && !c1)) return false;
  KvGeNurbSurface ruled;
  bool ok = false;
  if (c0 && c1)
    ok = kvgeRuledSurfaceOfCurves(c0.get(), c1.get(), ruled, tol, ua, ub);
  else if ((c0 || c1) && apex)
    ok = kvgeRuledSurfaceOfCurveAndPoint(c0 ? c0.get() : c1.get(), *apex, ruled, tol, ua, ub, !c0);
  if (!ok) return false;
  const std::unique_ptr<KvGeNurbSurface> swapped(kvgeSwapNurbSurfaceUV(&ruled));
  const double u0 = uRange && uRange->isBounded() ? uRange->lowerBound : 0.0;
  const double u1 = uRange && uRange->isBounded() ? uRange->upperBound : 1.0;
  const double v0 = vRange && vRange->isBounded() ? vRange->lowerBound : 0.0;
  const double v1 = vRange && vRange->isBounded() ? vRange->upperBound : 1.0;
  const std::unique_ptr<KvGeNurbSurface> inU(kvgeReparametrizeNurbSurface(*swapped, true, u0, u1));
  if (!inU) return false;
  const std::unique_ptr<KvGeNurbSurface> inV(kvgeReparametrizeNurbSurface(*inU, false, v0, v1));
  if (!inV) return false;
  out = *inV;
  return true;
}

KvGeNurbSurface* kvgeReparametrizeNurbSurface(const KvGeNurbSurface& surface, bool inU, double lo,
                                              double hi) {
  int32_t du = 0, dv = 0, pu = 0, pv = 0, nu = 0, nv = 0;
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  KvGeKnotSequence ku, kv;
  surface.getDefinition(du, dv, pu, pv, nu, nv, points, weights, ku, kv);
  if (nu == 0 || nv == 0 || !kvgeIsModerate(lo) || !kvgeIsModerate(hi)) return nullptr;
  const int32_t p = inU ? du : dv, n = inU ? nu : nv;
  KvArray<double>& t = inU ? ku.values() : kv.values();
  const double a = t[p], b = t[n];
  if (!(b > a)) return nullptr;
  const double scale = (hi - lo) / (b - a);
  for (int32_t k = 0; k < t.length(); ++k)
    t.writableAt(k) = (t[k] - a) * scale + lo;
  if (hi < lo) {
    for (int32_t k = 0; k < t.length() / 2; ++k) {
      const double first = t[k];
      t.writableAt(k) = t[t.length() - 1 - k];
      t.writableAt(t.length() - 1 - k) = first;
    }
    if (inU) {
      kvgeReverseGridRows(points, nu, nv);
      if (!weights.isEmpty()) kvgeReverseGridRows(weights, nu, nv);
    } else {
      kvgeReverseGridColumns(points, nu, nv);
      if (!weights.isEmpty()) kvgeReverseGridColumns(weights, nu, nv);
    }
  }
  // The library's default for knots, not the point tolerance: knots closer than that are one.
  const double knotTolerance = KvGeKnotSequence().tolerance();
  ku.setTolerance(knotTolerance);
  kv.setTolerance(knotTolerance);
  return new KvGeNurbSurface(du, dv, pu, pv, nu, nv, points, weights, ku, kv);
}

namespace {

template <class T>
void reverseRows(KvArray<T>& grid, int32_t rows, int32_t columns) {
  for (int32_t i = 0; i < rows / 2; ++i)
    for (int32_t j = 0; j < columns; ++j) {
      const T first = grid[i * columns + j];
      grid.writableAt(i * columns + j) = grid[(rows - 1 - i) * columns + j];
      grid.writableAt((rows - 1 - i) * columns + j) = first;
    }
}

template <class T>
void reverseColumns(KvArray<T>& grid, int32_t rows, int32_t columns) {
  for (int32_t i = 0; i < rows; ++i)
    for (int32_t j = 0; j < columns / 2; ++j) {
      const T first = grid[i * columns + j];
      grid.writableAt(i * columns + j) = grid[i * columns + columns - 1 - j];
      grid.writableAt(i * columns + columns - 1 - j) = first;
    }
}

}  // namespace

void kvgeReverseGridRows(KvArray<KvGePoint3d>& grid, int32_t rows, int32_t columns) {
  reverseRows(grid, rows, columns);
}
void kvgeReverseGridRows(KvArray<double>& grid, int32_t rows, int32_t columns) {
  reverseRows(grid, rows, columns);
}
void kvgeReverseGridColumns(KvArray<KvGePoint3d>& grid, int32_t rows, int32_t columns) {
  reverseColumns(grid, rows, columns);
}
void kvgeReverseGridColumns(KvArray<double>& grid, int32_t rows, int32_t columns) {
  reverseColumns(grid, rows, columns);
}
