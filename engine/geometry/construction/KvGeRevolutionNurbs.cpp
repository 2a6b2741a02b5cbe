#include "KvGeRevolutionNurbs.h"

#include <cmath>
#include <memory>

#include "KvGeCurve3d.h"
#include "KvGeExactCurveNurbs.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeNurbSurfaceImpl.h"
#include "KvGePlane.h"
#include "KvGeRevolvedSurfaceImpl.h"
#include "KvGeSphere.h"
#include "KvGeSpunSurfImpl.h"
#include "KvGeTorus.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kKnotTolerance = 1e-9;

KvGeKnotSequence knotSequence(const KvArray<double>& values) {
  return KvGeKnotSequence(values, kKnotTolerance);
}

// The envelope's overlap with the box, sides the envelope leaves open first taken from the
// defaults; false when a direction does not overlap, stays unbounded or is left no longer than
// its tolerance.
bool clippedBox(const KvGeSurface& surface, const KvGeUvBox& box, const double* uDefault,
                const double* vDefault, KvGeUvBox& out) {
  KvGeUvBox envelope;
  surface.getEnvelope(envelope);
  envelope.u.tolerance = envelope.v.tolerance = 1e-12;
  if (uDefault && !envelope.u.isBounded()) envelope.u.set(uDefault[0], uDefault[1]);
  if (vDefault && !envelope.v.isBounded()) envelope.v.set(vDefault[0], vDefault[1]);
  return envelope.u.overlapWith(box.u, out.u) && envelope.v.overlapWith(box.v, out.v) &&
         out.u.upperBound - out.u.lowerBound > out.u.tolerance &&
         out.v.upperBound - out.v.lowerBound > out.v.tolerance;
}

// point turned about the line through origin along the unit axis.
KvGePoint3d turned(const KvGePoint3d& point, const KvGePoint3d& origin, const KvGeVector3d& axis,
                   double angle) {
  KvGeVector3d offset = point - origin;
  offset.turnBy(angle, axis);
  return origin + offset;
}

// The profile's definition with every control point mapped.
template <class Map>
std::unique_ptr<KvGeNurbCurve3d> mappedProfile(const KvGeNurbCurve3d& profile, Map map) {
  int32_t degree = 0;
  bool rational = false, periodic = false;
  KvGeKnotSequence knots;
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  profile.getDefinition(degree, rational, periodic, knots, points, weights);
  for (int32_t i = 0; i < points.length(); ++i) points.writableAt(i) = map(points[i]);
  return std::make_unique<KvGeNurbCurve3d>(degree, knots, points,
                                           rational ? weights : KvArray<double>(), periodic);
}

// The profile revolved about the axis from a0 to a1 with u and v swapped: u along the profile.
KvGeNurbSurface* revolvedAndSwapped(const KvGeNurbCurve3d& profile, const KvGePoint3d& axisPoint,
                                    const KvGeVector3d& axis, double a0, double a1,
                                    const KvGeTolerance& tol) {
  KvGeNurbSurface* revolved = nullptr;
  if (!kvgeRevolveNurbCurve(profile, axisPoint, axis, a0, a1, revolved, tol)) return nullptr;
  std::unique_ptr<KvGeNurbSurface> owned(revolved);
  return kvgeSwapNurbSurfaceUV(owned.get());
}

}  // namespace

bool kvgeBilinearNurbSurface(const KvGePoint3d& corner, const KvGeVector3d& alongV,
                             const KvGeVector3d& alongU, KvGeNurbSurface*& out, double umin,
                             double umax, double vmin, double vmax) {
  const KvArray<KvGePoint3d> points{corner, corner + alongV, corner + alongU,
                                    corner + alongU + alongV};
  out = new KvGeNurbSurface(1, 1, 17, 17, 2, 2, points, KvArray<double>(),
                            knotSequence(KvArray<double>{umin, umin, umax, umax}),
                            knotSequence(KvArray<double>{vmin, vmin, vmax, vmax}));
  return true;
}

KvGeNurbSurface* kvgePlaneToNurbs(const KvGeSurface& plane, const KvGeUvBox& box) {
  if (!plane.isOfKind(kPlanarEnt)) return nullptr;
  KvGeUvBox clipped;
  if (!clippedBox(plane, box, nullptr, nullptr, clipped)) return nullptr;
  KvGePoint3d origin;
  KvGeVector3d u, v;
  static_cast<const KvGePlanarEnt&>(plane).getOriginAndAxes(origin, u, v);
  const double u0 = clipped.u.lowerBound, u1 = clipped.u.upperBound;
  const double v0 = clipped.v.lowerBound, v1 = clipped.v.upperBound;
  KvGeNurbSurface* out = nullptr;
  kvgeBilinearNurbSurface(origin + u * u0 + v * v0, v * (v1 - v0), u * (u1 - u0), out, u0, u1, v0,
                          v1);
  return out;
}

KvGeNurbSurface* kvgeBoundedPlaneToNurbs(const KvGeSurface& plane, const KvGeUvBox& box) {
  return kvgePlaneToNurbs(plane, box);
}

void kvgeTransposeWeightGrid(KvArray<double>& grid, int32_t rows, int32_t columns) {
  if (grid.length() != rows * columns) return;
  KvArray<double> turned = KvArray<double>::constructWithCapacity(grid.length());
  for (int32_t c = 0; c < columns; ++c)
    for (int32_t r = 0; r < rows; ++r) turned.pushBack(grid[r * columns + c]);
  grid = turned;
}

bool kvgeRevolveNurbCurve(const KvGeNurbCurve3d& profile, const KvGePoint3d& axisPoint,
                          const KvGeVector3d& axis, double a0, double a1, KvGeNurbSurface*& out,
                          const KvGeTolerance& tol) {
  const double e = tol.equalVector;
  const double span = a1 - a0;
  if (!(span >= e && span <= 2.0 * kPi + e)) return false;
  const int32_t pieces = span <= kPi / 2 ? 1 : span <= kPi ? 2 : span <= 1.5 * kPi ? 3 : 4;
  const double step = span / pieces;
  const double middleWeight = std::cos(step / 2.0);
  KvArray<double> uKnots{a0, a0, a0};
  for (int32_t k = 1; k < pieces; ++k) {
    uKnots.pushBack(a0 + span * k / pieces);
    uKnots.pushBack(a0 + span * k / pieces);
  }
  for (int c = 0; c < 3; ++c) uKnots.pushBack(a1);

  int32_t degree = 0;
  bool rational = false, periodic = false;
  KvGeKnotSequence vKnots;
  KvArray<KvGePoint3d> profilePoints;
  KvArray<double> profileWeights;
  profile.getDefinition(degree, rational, periodic, vKnots, profilePoints, profileWeights);
  const int32_t m = profilePoints.length();
  if (m == 0) return false;
  double cosines[5], sines[5];
  double angle = 0.0;
  for (int32_t k = 1; k <= pieces; ++k) {
    angle += step;
    cosines[k] = std::cos(angle);
    sines[k] = std::sin(angle);
  }
  const int32_t rows = 2 * pieces + 1;
  KvArray<KvGePoint3d> net;
  net.resize(rows * m);
  KvArray<double> weights;
  weights.resize(rows * m);
  const double axisLength2 = axis.dotProduct(axis);
  if (!(axisLength2 > 0.0)) return false;
  for (int32_t j = 0; j < m; ++j) {
    const KvGePoint3d& p = profilePoints[j];
    const double w = rational ? profileWeights[j] : 1.0;
    const KvGePoint3d foot = axisPoint + axis * ((p - axisPoint).dotProduct(axis) / axisLength2);
    KvGeVector3d x = p - foot;
    double r = x.length();
    if (r > e) {
      x = x * (1.0 / r);
    } else {
      r = 0.0;
    }
    KvGeVector3d y = axis.cross(x);
    const double ly = y.length();
    y = ly > e ? y * (1.0 / ly) : KvGeVector3d();
    net.writableAt(j) = p;
    weights.writableAt(j) = w;
    KvGeVector3d t0 = y;
    for (int32_t k = 1; k <= pieces; ++k) {
      const KvGePoint3d end = foot + (x * cosines[k] + y * sines[k]) * r;
      net.writableAt(2 * k * m + j) = end;
      weights.writableAt(2 * k * m + j) = w;
      const KvGeVector3d t2 = y * cosines[k] - x * sines[k];
      KvGePoint3d middle;
      kvgeArcMiddleControlPoint(middle, net[(2 * k - 2) * m + j], end, t0, t2, tol);
      net.writableAt((2 * k - 1) * m + j) = middle;
      weights.writableAt((2 * k - 1) * m + j) = middleWeight * w;
      t0 = t2;
    }
  }
  const bool closedU = 2.0 * kPi - e < span;
  const bool closedProfile = periodic || profile.isClosed(tol);
  // Only a seed: the surface classifies its form from its net and replaces these words.
  out = new KvGeNurbSurface(2, degree, closedU ? 26 : 25, closedProfile ? 26 : 25, rows, m, net,
                            weights, knotSequence(uKnots), vKnots);
  return true;
}

KvGeNurbSurface* kvgeSwapNurbSurfaceUV(const KvGeNurbSurface* surface) {
  if (surface == nullptr) return nullptr;
  int32_t du = 0, dv = 0, pu = 0, pv = 0, nu = 0, nv = 0;
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  KvGeKnotSequence ku, kv;
  surface->getDefinition(du, dv, pu, pv, nu, nv, points, weights, ku, kv);
  KvArray<KvGePoint3d> swapped;
  // Rows of constant u (nu of them, nv long) become columns.
  kvgeTransposePointGrid(swapped, points, nv, nu);
  if (!weights.isEmpty()) kvgeTransposeWeightGrid(weights, nu, nv);
  return new KvGeNurbSurface(dv, du, pv, pu, nv, nu, swapped, weights, kv, ku);
}

bool kvgeSpherePatchToNurbs(const KvGePoint3d& center, const KvGeVector3d& refAxis,
                            const KvGeVector3d& northAxis, double radius, KvGeNurbSurface*& out,
                            const KvGeTolerance& tol, double umin, double umax, double vmin,
                            double vmax, bool reversedV) {
  const KvGeVector3d north = northAxis.unitCopy();
  const KvGeVector3d axis = reversedV ? -north : north;
  KvGeVector3d x0 = refAxis.unitCopy();
  x0.turnBy(vmin, axis);
  KvGeNurbCurve3d* meridian = nullptr;
  if (!kvgeEllipticArcToNurbs(center, x0 * radius, north * radius, umin, umax, meridian, tol,
                              false) ||
      meridian == nullptr)
    return false;
  std::unique_ptr<KvGeNurbCurve3d> owned(meridian);
  out = revolvedAndSwapped(*owned, center, axis, vmin, vmax, tol);
  return out != nullptr;
}

bool kvgeTorusPatchToNurbs(const KvGePoint3d& center, const KvGeVector3d& refAxis,
                           const KvGeVector3d& axis, double majorRadius, double minorRadius,
                           KvGeNurbSurface*& out, const KvGeTolerance& tol, double umin,
                           double umax, double vmin, double vmax, bool reversedV) {
  const KvGeVector3d up = axis.unitCopy();
  const KvGeVector3d turning = reversedV ? -up : up;
  KvGeVector3d x0 = refAxis.unitCopy();
  x0.turnBy(vmin, turning);
  const double r = std::fabs(minorRadius);
  const KvGePoint3d tube = center + x0 * majorRadius;
  KvGeNurbCurve3d* arc = nullptr;
  if (!kvgeEllipticArcToNurbs(tube, x0 * r, up * r, umin, umax, arc, tol, false) || arc == nullptr)
    return false;
  std::unique_ptr<KvGeNurbCurve3d> owned(arc);
  out = revolvedAndSwapped(*owned, center, turning, vmin, vmax, tol);
  return out != nullptr;
}

KvGeNurbSurface* kvgeSphereToNurbs(const KvGeSurface& surface, const KvGeUvBox& box,
                                   const KvGeTolerance& tol, bool sameParametrization) {
  if (surface.kind() != kSphere) return nullptr;
  const double uDefault[2] = {-kPi / 2, kPi / 2}, vDefault[2] = {-kPi, kPi};
  KvGeUvBox clipped;
  if (!clippedBox(surface, box, uDefault, vDefault, clipped)) return nullptr;
  if (sameParametrization) return nullptr;
  const auto& sphere = static_cast<const KvGeSphere&>(surface);
  KvGeNurbSurface* out = nullptr;
  kvgeSpherePatchToNurbs(sphere.center(), sphere.refAxis(), sphere.northAxis(), sphere.radius(),
                         out, tol, clipped.u.lowerBound, clipped.u.upperBound,
                         clipped.v.lowerBound, clipped.v.upperBound, sphere.hasReversedV());
  return out;
}

KvGeNurbSurface* kvgeTorusToNurbs(const KvGeSurface& surface, const KvGeUvBox& box,
                                  const KvGeTolerance& tol, bool sameParametrization) {
  if (surface.kind() != kTorus) return nullptr;
  const double whole[2] = {-kPi, kPi};
  KvGeUvBox clipped;
  if (!clippedBox(surface, box, whole, whole, clipped)) return nullptr;
  if (sameParametrization) return nullptr;
  const auto& torus = static_cast<const KvGeTorus&>(surface);
  KvGeNurbSurface* out = nullptr;
  kvgeTorusPatchToNurbs(torus.center(), torus.refAxis(), torus.axisOfSymmetry(),
                        torus.majorRadius(), torus.minorRadius(), out, tol, clipped.u.lowerBound,
                        clipped.u.upperBound, clipped.v.lowerBound, clipped.v.upperBound,
                        torus.hasReversedV());
  return out;
}

KvGeNurbSurface* kvgeRevolvedSurfaceToNurbs(const KvGeSurface& surface, const KvGeUvBox& box,
                                            const KvGeTolerance& tol, bool sameParametrization) {
  const auto* impl = surface.implOfKind<KvGeRevolvedSurfaceImpl>(KvGeRevolvedSurfaceImpl::kKind);
  if (impl == nullptr || impl->profile() == nullptr) return nullptr;
  const double vDefault[2] = {0.0, 2.0 * kPi};
  KvGeUvBox clipped;
  if (!clippedBox(surface, box, nullptr, vDefault, clipped)) return nullptr;
  std::unique_ptr<KvGeNurbCurve3d> profile(
      kvgeCurveRangeToNurbs(impl->profile(), clipped.u, tol, false));
  if (!profile) return nullptr;
  const KvGePoint3d base = impl->base();
  const KvGeVector3d axis = impl->axis().unitCopy(), ref = impl->ref();
  const double vmin = clipped.v.lowerBound;
  // The profile lies in the (ref, axis) half-plane of its own coordinates.
  const std::unique_ptr<KvGeNurbCurve3d> placed = mappedProfile(*profile, [&](const KvGePoint3d& p) {
    return turned(base + ref * p.x + impl->axis() * p.z, base, axis, vmin);
  });
  if (sameParametrization) return nullptr;
  return revolvedAndSwapped(*placed, base, axis, vmin, clipped.v.upperBound, tol);
}

KvGeNurbSurface* kvgeSpunSurfaceToNurbs(const KvGeSurface& surface, const KvGeUvBox& box,
                                        const KvGeTolerance& tol, bool sameParametrization) {
  const auto* impl = surface.implOfKind<KvGeSpunSurfImpl>(kSpunSurface);
  if (impl == nullptr || impl->profile() == nullptr) return nullptr;
  const double vDefault[2] = {0.0, 2.0 * kPi};
  KvGeUvBox clipped;
  if (!clippedBox(surface, box, nullptr, vDefault, clipped)) return nullptr;
  const KvGeCurve3d& own = *impl->profile();
  KvGeParamInterval whole;
  own.getInterval(whole);
  whole.tolerance = 1e-12;
  std::unique_ptr<KvGeNurbCurve3d> profile(kvgeCurveRangeToNurbs(&own, whole, tol, false));
  if (!profile) return nullptr;
  const KvGePoint3d lower = own.evalPoint(clipped.u.lowerBound);
  const KvGePoint3d upper = own.evalPoint(clipped.u.upperBound);
  if (!lower.isEqualTo(upper, tol)) {
    KvGeParamInterval converted;
    profile->getInterval(converted);
    double cl = profile->paramOf(lower, converted, kvgeDefaultTolerance);
    double cu = profile->paramOf(upper, converted, kvgeDefaultTolerance);
    double period = 0.0;
    if (cu < cl && own.isPeriodic(period)) {
      if (std::fabs(cl - converted.upperBound) <= tol.equalPoint) cl -= period;
      if (std::fabs(cu - converted.lowerBound) <= tol.equalPoint) cu += period;
    }
    if (!(cl < cu)) return nullptr;
    profile->hardTrimByParams(cl, cu);
  }
  const KvGeVector3d axis = impl->axis().unitCopy();
  const KvGePoint3d base = impl->base();
  const double vmin = clipped.v.lowerBound;
  const std::unique_ptr<KvGeNurbCurve3d> placed = mappedProfile(
      *profile, [&](const KvGePoint3d& p) { return turned(p, base, axis, vmin); });
  if (sameParametrization) return nullptr;
  return revolvedAndSwapped(*placed, base, axis, vmin, clipped.v.upperBound, tol);
}
