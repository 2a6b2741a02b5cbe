#ifndef KV_GE_ANALYTIC_SURFACE_SUPPORT_H
#define KV_GE_ANALYTIC_SURFACE_SUPPORT_H

// Parameter utilities and extents routines shared by the analytic surfaces (cone, cylinder,
// their elliptical twins, sphere, torus) and by the surfaces built on them.

#include <cstdint>

#include "KvGeExtents2d.h"
#include "KvGeExtents3d.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeUvBox.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"
#include "KvResult.h"

class KvGeCurve3d;
class KvGeMatrix2d;
class KvGeMatrix3d;
class KvGeSurface;
class KvGeSurfaceImpl;

// Surface definitions come from solid-model data in drawings, so parameters and points are outside
// input: a value that is not finite, or beyond the library's unbounded marker (1e99), cannot name
// a place on a surface.
inline bool kvgeIsSaneValue(double x) {
  return x >= -KvGeParamInterval::kUnboundedParam && x <= KvGeParamInterval::kUnboundedParam;
}
// False after reporting eInvalidInput through kvgeErrorHandler when either parameter is not sane.
bool kvgeCheckSurfaceParams(const KvGePoint2d& uv);
// The same for a query point.
bool kvgeCheckQueryPoint(const KvGePoint3d& point);

// The curve's point at t and its first order derivatives into out[0..order] (order + 1 vectors):
// the public evaluation stops at the third derivative, the curve's own goes as far as asked.
void kvgeCurveDerivatives(const KvGeCurve3d& curve, double t, int32_t order, KvGeVector3d* out);

// The angle range setters of the analytic surfaces: the pair ordered; a span above limit becomes
// [fallbackLower, fallbackUpper].
void kvgeOrderAngleRange(double a, double b, double limit, double fallbackLower,
                         double fallbackUpper, double& lower, double& upper);

// Writes the range ends and, per coordinate, the angles in [lower, upper] at which that
// coordinate of cos t * x + sin t * y is extremal (each listed once), into angles (room for at
// least 8; nothing written with less); returns the count. With a matrix the axes are mapped by
// its 3x3 part first.
int32_t kvgeArcExtremeAngles(const KvGeVector3d& x, const KvGeVector3d& y, double lower,
                             double upper, double* angles, int32_t room,
                             const KvGeMatrix3d* matrix);
// centre + a cos t X + b sin t Y.
KvGePoint3d kvgeEllipsePoint(const KvGePoint3d& centre, const KvGeVector3d& x,
                             const KvGeVector3d& y, double a, double b, double t);
// Grows extents by kvgeEllipticalArcExtents3d of the same arc.
void kvgeArcExtents(KvGeExtents3d& extents, const KvGePoint3d& centre, const KvGeVector3d& a1,
                    const KvGeVector3d& a2, double r1, double r2, double start, double end,
                    const KvGeMatrix3d* matrix);
// The exact box of centre + r1 cos t major + r2 sin t minor for t in [start, end]: the end
// points and, per coordinate, the points where that coordinate turns inside the range. With a
// matrix, the centre and the axes are mapped by it first.
KvGeExtents3d kvgeEllipticalArcExtents3d(const KvGePoint3d& centre, const KvGeVector3d& major,
                                         const KvGeVector3d& minor, double r1, double r2,
                                         double start, double end, const KvGeMatrix3d* matrix);
// The same for a 2D arc, computed on its embedding in the plane z = 0.
KvGeExtents2d kvgeEllipticalArcExtents2d(const KvGePoint2d& centre, const KvGeVector2d& major,
                                         const KvGeVector2d& minor, double r1, double r2,
                                         double start, double end, const KvGeMatrix2d* matrix);
// The (u, v) pairs of a sphere or torus patch over box at which a coordinate of the surface point
// (mapped by the matrix when one is given) can be extreme, into params (count receives their
// number). Planes, cylinders and cones: none, their extremes lie on the patch boundary; true.
// False for no surface, for other kinds, and for room below 64.
bool kvgeSurfacePatchExtremeParams(const KvGeSurface* surface, const KvGeUvBox& box,
                                   KvGePoint2d* params, int32_t room, int32_t& count,
                                   const KvGeMatrix3d* matrix);

// The straight iso-line of a ruled analytic surface: the line through S(p, 0) along Sv (isU) or
// through S(0, p) along Su, a new public curve owned by the caller; bounded to range, or an
// unbounded line.
KvGeCurve3d* kvgeIsoLineBounded(const KvGeSurfaceImpl& surface, bool isU, double p,
                                const KvGeParamInterval& range);
KvGeCurve3d* kvgeIsoLineUnbounded(const KvGeSurfaceImpl& surface, bool isU, double p);

// The tube angles at which a torus of major radius R and minor radius rho exists: unbounded when
// the tube stays off the axis (|rho| + t <= R) or rho = 0; [-pi, pi] when the tube touches the
// axis; otherwise [-g, g] (lemon, R <= 0) or [g - pi, pi - g] (apple) with g = acos(|R / rho|).
// Bounded results carry the tolerance t.
KvGeParamInterval kvgeTorusTubeRange(double majorRadius, double minorRadius, double t);

// Whether (u, v) lies in the box's ranges, each bounded side widened by its range's tolerance.
inline bool kvgeUvBoxContains(const KvGeUvBox& box, const KvGePoint2d& uv) {
  return box.u.contains(uv.x) && box.v.contains(uv.y);
}

// The angle in [lower, upper] of the point of the circle cos t x + sin t y (x, y orthonormal,
// centred at the origin) nearest to the point d: the direction's own angle when the range holds
// it, else the nearer end (the upper one on a tie). An unbounded side counts as half a turn from
// 0.
double kvgeArcClosestAngle(const KvGeVector3d& d, const KvGeVector3d& x, const KvGeVector3d& y,
                           double radius, const KvGeParamInterval& range);

// a / b, or 0 when b is 0 or the quotient is not finite: the parameter ranges of a surface whose
// scale is zero (a degenerate definition from outside data) collapse to 0 instead of becoming NaN.
inline double kvgeRangeQuotient(double a, double b) {
  const double q = b != 0.0 ? a / b : 0.0;
  return q - q == 0.0 ? q : 0.0;
}

// The height interval of an axial surface carried through a uniform transform of the given scale.
// A side that was unbounded stays unbounded: a half-infinite or infinite surface must not collapse
// onto its stored bound. A mirror reverses the axis, so the heights change sign and a one-sided
// interval moves to the other side.
void kvgeTransformAxialHeight(KvGeParamInterval& height, double scale, bool mirror);

// Throws KvError with the code and the text as its message (the text must be a literal: it is
// kept by pointer).
[[noreturn]] void kvgeRaiseWithText(KvResult code, const char* text);

// The binomial coefficient n over k (0 outside 0 <= k <= n); small arguments from a table.
inline double kvgeBinomial(int32_t n, int32_t k) {
  static constexpr double kTable[7][7] = {{1, 0, 0, 0, 0, 0, 0},    {1, 1, 0, 0, 0, 0, 0},
                                          {1, 2, 1, 0, 0, 0, 0},    {1, 3, 3, 1, 0, 0, 0},
                                          {1, 4, 6, 4, 1, 0, 0},    {1, 5, 10, 10, 5, 1, 0},
                                          {1, 6, 15, 20, 15, 6, 1}};
  if (k < 0 || k > n) return 0.0;
  if (n < 7) return kTable[n][k];
  double r = 1.0;
  for (int32_t i = 1; i <= k; ++i) r = r * (n - k + i) / i;
  return r;
}

#endif  // KV_GE_ANALYTIC_SURFACE_SUPPORT_H
