#include "KvGePieceControlPoints.h"

#include <cmath>
#include <numbers>

#include "KvError.h"
#include "KvGeAllocator.h"
#include "KvGeCurve3d.h"
#include "KvGeCurve3dImpl.h"
#include "KvGeEllipImpl.h"
#include "KvGeEntityKind.h"
#include "KvGeLightNurbCurve.h"
#include "KvGeNurbCurve3d.h"
#include "KvGePoint2d.h"
#include "KvGePolyline3dImpl.h"
#include "KvGeSurface.h"

namespace {

KvGePoint3d* allocatePoints(KvGeAllocator& allocator, int32_t count) {
  auto* points = static_cast<KvGePoint3d*>(allocator.allocate(sizeof(KvGePoint3d) * count));
  if (!points) throw KvError(eOutOfMemory);
  return points;
}

// The middle control point of an arc of sweep s, from its points at both ends and at the middle
// parameter: p0 + p1 - 2 c = 2 cos(s / 2) (pm - c) for the centre c, so the tangents' meeting
// point c + (p0 + p1 - 2 c) / (1 + cos s) needs no centre. Holds for any arc of an ellipse in its
// angle parameter, and for a straight stretch (s = 0) gives pm.
KvGePoint3d arcMiddleControlPoint(const KvGePoint3d& p0, const KvGePoint3d& pm,
                                  const KvGePoint3d& p1, double sweep) {
  const KvGeVector3d bulge = (pm - p0) + (pm - p1);
  return pm + bulge * (0.5 / std::cos(0.5 * sweep));
}

// The rows x columns net of a patch whose iso-curves in each direction are arcs in their angle
// parameter (sweep 0: a straight direction, two rows or columns): the surface at the ends and
// middles, middle rows and columns raised to the arcs' control points. The map from points to
// control points is linear, so applying it along u and then along v gives the tensor net.
void tensorArcNet(const KvGeSurface& surface, const KvGeParamInterval& uRange,
                  const KvGeParamInterval& vRange, bool arcInU, bool arcInV, KvGeControlNet& net) {
  const double du = uRange.upperBound - uRange.lowerBound;
  const double dv = vRange.upperBound - vRange.lowerBound;
  const double us[3] = {uRange.lowerBound, uRange.lowerBound + 0.5 * du, uRange.upperBound};
  const double vs[3] = {vRange.lowerBound, vRange.lowerBound + 0.5 * dv, vRange.upperBound};
  KvGePoint3d grid[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) grid[i][j] = surface.evalPoint(KvGePoint2d(us[i], vs[j]));
  if (arcInV)
    for (int i = 0; i < 3; ++i)
      grid[i][1] = arcMiddleControlPoint(grid[i][0], grid[i][1], grid[i][2], dv);
  if (arcInU)
    for (int j = 0; j < 3; ++j)
      grid[1][j] = arcMiddleControlPoint(grid[0][j], grid[1][j], grid[2][j], du);
  const int rowIndex[3] = {0, arcInU ? 1 : 2, 2};
  const int colIndex[3] = {0, arcInV ? 1 : 2, 2};
  net.rows = arcInU ? 3 : 2;
  net.columns = arcInV ? 3 : 2;
  for (int i = 0; i < net.rows; ++i)
    for (int j = 0; j < net.columns; ++j)
      net.points[i * net.columns + j] = grid[rowIndex[i]][colIndex[j]];
}

}  // namespace

bool kvgeArcControlPoints(double a0, double a1, const KvGePoint3d& center, const KvGeVector3d& x,
                          const KvGeVector3d& y, KvGePoint3d* out, int32_t capacity) {
  if (capacity < 3 || !(a1 - a0 <= kvgeMaxArcSegmentSweep)) return false;
  const double c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
  const double scale = 1.0 / (1.0 + std::cos(a1 - a0));
  out[0] = center + x * c0 + y * s0;
  out[1] = center + (x * (c0 + c1) + y * (s0 + s1)) * scale;
  out[2] = center + x * c1 + y * s1;
  return true;
}

bool kvgeArcControlPolygon(double a0, double a1, const KvGePoint3d& center, const KvGeVector3d& x,
                           const KvGeVector3d& y, KvGeControlPoints& out,
                           KvGeAllocator& allocator) {
  constexpr double kPi = std::numbers::pi;
  const double sweep = a1 - a0;
  if (!std::isfinite(sweep)) return false;
  const int32_t segments = sweep <= 0.5 * kPi ? 1 : sweep <= kPi ? 2 : sweep <= 1.5 * kPi ? 3 : 4;
  // Segments wider than the widest one (a sweep beyond four of them) have no control points:
  // false rather than points left unset.
  KvGePoint3d polygon[9];
  const double step = sweep / segments;
  for (int32_t k = 0; k < segments; ++k) {
    const double from = a0 + k * step;
    const double to = k + 1 == segments ? a1 : from + step;
    if (!kvgeArcControlPoints(from, to, center, x, y, polygon + 2 * k, 3)) return false;
  }
  KvGePoint3d* points = allocatePoints(allocator, 2 * segments + 1);
  for (int32_t k = 0; k <= 2 * segments; ++k) points[k] = polygon[k];
  out.points = points;
  out.count = 2 * segments + 1;
  return true;
}

bool kvgeCurvePieceControlPoints(const KvGeCurve3d& curve, const KvGeParamInterval& interval,
                                 KvGeControlPoints& out, KvGeAllocator& allocator) {
  if (!interval.isBounded()) return false;
  const double lower = interval.lowerBound, upper = interval.upperBound;
  const int32_t kind = curve.kind();
  switch (kind) {
    case kCircArc3d:
    case kEllipArc3d: {
      const auto& arc = *curve.implOfKind<EllipImpl>(kind);
      const KvGeVector3d x = arc.majorAxis() * arc.majorRadius();
      const KvGeVector3d y = arc.minorAxis() * arc.minorRadius();
      return kvgeArcControlPolygon(lower + arc.paramToAngle(), upper + arc.paramToAngle(),
                                   arc.center(), x, y, out, allocator);
    }
    case kLine3d:
    case kLineSeg3d:
    case kRay3d: {
      KvGePoint3d* points = allocatePoints(allocator, 2);
      points[0] = curve.evalPoint(lower);
      points[1] = curve.evalPoint(upper);
      out.points = points;
      out.count = 2;
      return true;
    }
    case kPolyline3d: {
      const auto& polyline = *curve.implOfKind<KvGePolyline3dImpl>(kind);
      const double tolerance = polyline.knots().tolerance();
      int32_t inside = 0;
      for (int32_t i = 0; i < polyline.vertexCount(); ++i) {
        const double knot = polyline.knotAt(i);
        if (knot > lower + tolerance && knot < upper - tolerance) ++inside;
      }
      KvGePoint3d* points = allocatePoints(allocator, inside + 2);
      int32_t n = 0;
      points[n++] = curve.evalPoint(lower);
      for (int32_t i = 0; i < polyline.vertexCount(); ++i) {
        const double knot = polyline.knotAt(i);
        if (knot > lower + tolerance && knot < upper - tolerance)
          points[n++] = polyline.vertexAtIndex(i);
      }
      points[n++] = curve.evalPoint(upper);
      out.points = points;
      out.count = n;
      return true;
    }
    case kNurbCurve3d: {
      KvGeLightNurbCurve whole;
      whole.setViewOf(static_cast<const KvGeNurbCurve3d&>(curve));
      KvGeLightNurbCurve part;
      part.allocator = &allocator;
      if (!whole.getSubCurve(lower, upper, part, false, 1e-9)) return false;
      KvGePoint3d* points = allocatePoints(allocator, part.numControlPoints);
      for (int32_t i = 0; i < part.numControlPoints; ++i) points[i] = part.controlPoints[i];
      out.points = points;
      out.count = part.numControlPoints;
      return true;
    }
    default:
      return false;
  }
}

bool kvgeSurfacePatchControlNet(const KvGeSurface& surface, const KvGeParamInterval& uRange,
                                const KvGeParamInterval& vRange, KvGeControlNet& net) {
  if (!uRange.isBounded() || !vRange.isBounded() || net.capacity < 9 || !net.points) return false;
  const double du = uRange.upperBound - uRange.lowerBound;
  const double dv = vRange.upperBound - vRange.lowerBound;
  if (!std::isfinite(du) || !std::isfinite(dv)) return false;
  constexpr double kQuarterTurn = 0.5 * std::numbers::pi;
  switch (surface.kind()) {
    case kPlane:
    case kBoundedPlane:
      tensorArcNet(surface, uRange, vRange, false, false, net);
      return true;
    case kSphere:
    case kTorus:
      if (du > kQuarterTurn || dv > kQuarterTurn) return false;
      tensorArcNet(surface, uRange, vRange, true, true, net);
      return true;
    case kCylinder:
    case kEllipCylinder:
    case kCone:
    case kEllipCone:
      // Straight along u, round along v.
      if (dv > kvgeMaxArcSegmentSweep) return false;
      tensorArcNet(surface, uRange, vRange, false, true, net);
      return true;
    default:
      return false;
  }
}
