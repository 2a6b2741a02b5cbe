#include "KvGeConicPrimitives.h"

#include <algorithm>
#include <cmath>

#include "KvGeCircArc3d.h"
#include "KvGeEntityKind.h"
#include "KvGeLine3d.h"
#include "KvGeLinearPrimitives.h"
#include "KvGePlaneImpl.h"
#include "KvGeSphereImpl.h"
#include "KvGeSurface.h"
#include "KvGePolynomialRoots.h"

namespace {

bool isTame2d(const KvGePoint2d& p) { return kvgeIsTame(p.x) && kvgeIsTame(p.y); }
bool isTame2d(const KvGeVector2d& v) { return kvgeIsTame(v.x) && kvgeIsTame(v.y); }

bool isFinitePoint(const KvGePoint3d& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Unit copy or the zero vector; never the error callback.
KvGeVector3d unitOrZero(const KvGeVector3d& v, double threshold = 1e-300) {
  KvGeVector3d u = v;
  if (u.normalizeGetLength(threshold) == 0.0) return {};
  return u;
}

double lineDistance2d(const KvGePoint2d& q, const KvGePoint2d& p, const KvGeVector2d& d) {
  const KvGeVector2d w = q - p;
  return std::fabs(w.x * d.y - w.y * d.x);
}

bool angularlyParallel(const KvGeVector3d& a, const KvGeVector3d& b, double angle) {
  return unitOrZero(a).cross(unitOrZero(b)).length() <= angle;
}

void append(KvGePoint3d* points, int32_t& count, int32_t capacity, const KvGePoint3d& p) {
  if (count < capacity && isFinitePoint(p)) points[count++] = p;
}

}  // namespace

bool kvgeIntersectLineEllipse2d(const KvGePoint2d& point, const KvGeVector2d& direction,
                                double radius, double ratio, const KvGeTolerance& tol,
                                KvGePoint2d* tangentPoint, bool& tangent, KvGePoint2d* points,
                                int32_t& count) {
  tangent = false;
  count = 0;
  if (!isTame2d(point) || !isTame2d(direction) || !kvgeIsTame(radius) || !kvgeIsTame(ratio))
    return false;
  const double a = radius, k = ratio, dx = direction.x, dy = direction.y;
  const double g = dx * dx + k * k * dy * dy;
  if (!(g > 0.0) || k == 0.0) return false;
  if (tangentPoint) {
    const double s = std::sqrt(g);
    const KvGePoint2d candidate(-a * k * dy / s, a * dx / (k * s));
    for (const KvGePoint2d& q : {candidate, KvGePoint2d(-candidate.x, -candidate.y)}) {
      if (lineDistance2d(q, point, direction) <= tol.equalPoint) {
        *tangentPoint = q;
        tangent = true;
        break;
      }
    }
  }
  const double f = 2.0 * (k * k * dy * point.y + point.x * dx);
  const double c = k * k * point.y * point.y + point.x * point.x - a * a;
  const double discriminant = f * f - 4.0 * g * c;
  if (discriminant < 0.0) return tangent;
  const double root = std::sqrt(discriminant);
  const double t1 = (-f - root) / (2.0 * g), t2 = (-f + root) / (2.0 * g);
  points[0] = point + direction * t1;
  points[1] = point + direction * t2;
  count = 2;
  return true;
}

bool kvgeIntersectLineEllipse(const KvGePoint3d& linePoint, const KvGeVector3d& direction,
                              const KvGePoint3d& center, const KvGeVector3d& xAxis,
                              const KvGeVector3d& yAxis, double radius, double ratio,
                              const KvGeTolerance& tol, KvGePoint3d* tangentPoint, bool& tangent,
                              KvGePoint3d* points, int32_t& count) {
  tangent = false;
  count = 0;
  if (!kvgeIsTame(linePoint) || !kvgeIsTame(direction) || !kvgeIsTame(center) ||
      !kvgeIsTame(xAxis) || !kvgeIsTame(yAxis))
    return false;
  const KvGeVector3d w = linePoint - center;
  const KvGePoint2d p(w.dotProduct(xAxis), w.dotProduct(yAxis));
  const KvGeVector2d d(direction.dotProduct(xAxis), direction.dotProduct(yAxis));
  KvGePoint2d tangent2d, found[2];
  const bool answer = kvgeIntersectLineEllipse2d(p, d, radius, ratio, tol,
                                                 tangentPoint ? &tangent2d : nullptr, tangent,
                                                 found, count);
  const auto back = [&](const KvGePoint2d& q) { return center + xAxis * q.x + yAxis * q.y; };
  if (tangent && tangentPoint) *tangentPoint = back(tangent2d);
  for (int32_t i = 0; i < count; ++i) points[i] = back(found[i]);
  return answer;
}

bool kvgeIntersectPlaneCircle(const KvGePoint3d& planePoint, const KvGeVector3d& planeNormal,
                              const KvGePoint3d& center, const KvGeVector3d& circleNormal,
                              double radius, const KvGeTolerance& tol, bool& inPlane,
                              KvGePoint3d* points, int32_t& count) {
  inPlane = false;
  count = 0;
  const double t = tol.equalPoint;
  if (!kvgeIsTame(planePoint) || !kvgeIsTame(planeNormal) || !kvgeIsTame(center) ||
      !kvgeIsTame(circleNormal) || !kvgeIsTame(radius))
    return false;
  if (planeNormal.length() < t || circleNormal.length() < t) return false;
  const double angle = radius > 0.0 ? std::max(t / (2.0 * radius), tol.equalVector)
                                    : tol.equalVector;
  const KvGeVector3d n = unitOrZero(planeNormal);
  if (angularlyParallel(circleNormal, planeNormal, angle)) {
    if (std::fabs((center - planePoint).dotProduct(n)) > t) return false;
    inPlane = true;
    return true;
  }
  const KvGeVector3d u = unitOrZero(planeNormal.cross(circleNormal));
  const KvGeVector3d v = unitOrZero(u.cross(circleNormal));
  bool lineInPlane = false;
  KvGePoint3d foot = center;
  if (!kvgeIntersectLinePlane(planePoint, n, center, v, tol, lineInPlane, foot)) return false;
  if (lineInPlane) foot = center;
  const double distance = foot.distanceTo(center);
  if (distance > radius + t) return false;
  if (distance >= radius - t) {
    points[count++] = foot;
    return true;
  }
  const double half = std::sqrt(std::max(0.0, radius * radius - distance * distance));
  points[count++] = foot + u * half;
  points[count++] = foot - u * half;
  return true;
}

bool kvgeIsPointOnCircle(const KvGePoint3d& point, const KvGePoint3d& center,
                         const KvGeVector3d& normal, double radius, double tol) {
  const KvGeVector3d w = point - center;
  return std::fabs(w.dotProduct(unitOrZero(normal))) <= tol &&
         std::fabs(w.length() - radius) <= tol;
}

bool kvgeIntersectCircles(const KvGeCircleFrame& first, const KvGeCircleFrame& second,
                          const KvGeTolerance& tol, KvGePoint3d* points, int32_t& count,
                          bool& coincident) {
  count = 0;
  coincident = false;
  const double t = tol.equalPoint;
  for (const KvGeCircleFrame* c : {&first, &second}) {
    if (!kvgeIsTame(c->center) || !kvgeIsTame(c->xAxis) || !kvgeIsTame(c->yAxis) ||
        !kvgeIsTame(c->normal) || !kvgeIsTame(c->radius))
      return false;
    if (c->normal.isNotLongerThan(t)) return false;
  }
  const double r1 = first.radius, r2 = second.radius;
  const double rMax = std::max(r1, r2), rMin = std::min(r1, r2);
  const double angle = rMin > 0.0 ? std::max(t / (2.0 * rMin), tol.equalVector) : tol.equalVector;
  if (angularlyParallel(first.normal, second.normal, angle)) {
    const KvGeVector3d n1 = unitOrZero(first.normal);
    const KvGeVector3d between = first.center - second.center;
    if (std::fabs(between.dotProduct(n1)) > t) return false;
    const double q = between.length();
    if (q - r1 - r2 > t || std::fabs(r1 - r2) - q > t) return false;
    const KvGeCircleFrame& small = r1 <= r2 ? first : second;
    const KvGeCircleFrame& big = r1 <= r2 ? second : first;
    if (std::fabs(r1 + r2 - q) <= t) {
      points[count++] = first.center + unitOrZero(second.center - first.center) * r1;
      return true;
    }
    if (q < t && std::fabs(q + rMax - rMin) <= t) {
      coincident = true;
      return true;
    }
    if (std::fabs(rMax - q - rMin) <= t) {
      points[count++] = small.center + unitOrZero(small.center - big.center, 1e-50) * rMin;
      return true;
    }
    // Two points on the common chord, symmetric about the line of centres.
    const KvGeVector3d across = unitOrZero(n1.cross(between));
    const double split = std::sqrt(rMax * rMax - rMin * rMin);
    KvGePoint3d foot;
    double half;
    if (q > split + t) {
      const double x = (r1 * r1 - r2 * r2 + q * q) / (2.0 * q);
      foot = first.center + unitOrZero(second.center - first.center) * x;
      half = std::sqrt(std::max(0.0, r1 * r1 - x * x));
    } else if (std::fabs(q - split) <= t) {
      foot = small.center;
      half = rMin;
    } else {
      const double y = (rMax * rMax - rMin * rMin - q * q) / (2.0 * q);
      foot = small.center + unitOrZero(small.center - big.center) * y;
      half = std::sqrt(std::max(0.0, rMin * rMin - y * y));
    }
    points[count++] = foot + across * half;
    points[count++] = foot - across * half;
    return true;
  }
  bool coplanar = false;
  KvGePoint3d linePoint;
  KvGeVector3d lineDirection;
  if (!kvgeIntersectPlanes(first.center, first.normal, second.center, second.normal, tol,
                           coplanar, linePoint, lineDirection) ||
      coplanar)
    return false;
  // The candidates of each circle on the planes' common line. A line that only touches a circle
  // gives its tangent point, which the quadratic may miss by rounding.
  KvGePoint3d candidates[2][2];
  int32_t found[2] = {0, 0};
  const KvGeCircleFrame* circles[2] = {&first, &second};
  for (int i = 0; i < 2; ++i) {
    bool tangent = false;
    KvGePoint3d touch;
    kvgeIntersectLineEllipse(linePoint, lineDirection, circles[i]->center, circles[i]->xAxis,
                             circles[i]->yAxis, circles[i]->radius, 1.0, tol, &touch, tangent,
                             candidates[i], found[i]);
    if (found[i] == 0 && tangent) candidates[i][found[i]++] = touch;
  }
  for (int i = 0; i < 2; ++i) {
    const KvGeCircleFrame& other = *circles[1 - i];
    for (int32_t j = 0; j < found[i]; ++j) {
      const KvGePoint3d& p = candidates[i][j];
      bool accepted = kvgeIsPointOnCircle(p, other.center, other.normal, other.radius, t);
      for (int32_t k = 0; !accepted && k < found[1 - i]; ++k)
        accepted = p.isEqualTo(candidates[1 - i][k], tol);
      // A point both circles found is kept once: twice it would fill both slots and push out the
      // second point.
      for (int32_t k = 0; accepted && k < count; ++k)
        if (p.isEqualTo(points[k], tol)) accepted = false;
      if (accepted) append(points, count, 2, p);
    }
  }
  return count > 0;
}

bool kvgeIntersectLineCylinder(const KvGePoint3d& point, const KvGeVector3d& direction,
                               const KvGePoint3d& axisOrigin, const KvGeVector3d& axis,
                               double radius, const KvGeTolerance& tol, KvGePoint3d* points,
                               int32_t& count, bool& onCylinder) {
  count = 0;
  onCylinder = false;
  const double t = tol.equalPoint;
  if (!kvgeIsTame(point) || !kvgeIsTame(direction) || !kvgeIsTame(axisOrigin) ||
      !kvgeIsTame(axis) || !kvgeIsTame(radius))
    return false;
  const KvGeVector3d delta = point - axisOrigin;
  const KvGeVector3d side = axis.cross(direction);
  const double sine = side.length();
  if (sine <= tol.equalVector) {
    const double away = (delta - axis * delta.dotProduct(axis)).length();
    onCylinder = std::fabs(away - radius) < t;
    return true;
  }
  const KvGeVector3d n = side * (1.0 / sine);
  const double l = delta.dotProduct(n);
  const double chord = std::sqrt(std::max(0.0, radius * radius - l * l));
  if (std::fabs(direction.dotProduct(axis)) <= tol.equalVector) {
    if (std::fabs(l) - radius > t) return true;
    if (std::fabs(std::fabs(l) - radius) <= t) {
      points[count++] = point - direction * delta.dotProduct(direction);
      return true;
    }
    const KvGePoint3d middle = axisOrigin + axis * delta.dotProduct(axis) + n * l;
    points[count++] = middle + direction * chord;
    points[count++] = middle - direction * chord;
    return true;
  }
  if (std::fabs(l) > radius + t) return true;
  // The line's point nearest the axis: where its offset from the axis, taken across the axis,
  // is perpendicular to the direction taken across the axis.
  KvGePoint3d nearest = point;
  if ((delta - n * l).length() >= t) {
    const KvGeVector3d deltaAcross = delta - axis * delta.dotProduct(axis);
    const KvGeVector3d directionAcross = direction - axis * direction.dotProduct(axis);
    nearest = point - direction * (deltaAcross.dotProduct(directionAcross) /
                                   directionAcross.lengthSqrd());
  }
  if (std::fabs(std::fabs(l) - radius) <= t) {
    points[count++] = nearest;
    return true;
  }
  const double reach = chord / sine;
  points[count++] = nearest - direction * reach;
  points[count++] = nearest + direction * reach;
  return true;
}

bool kvgeIntersectLineCone(const KvGePoint3d& point, const KvGeVector3d& direction,
                           const KvGePoint3d& baseCenter, const KvGeVector3d& axis,
                           const KvGeVector3d& refAxis, const KvGeVector3d& crossAxis,
                           double baseRadius, double cosAngle, double sinAngle,
                           const KvGeTolerance& tol, KvGePoint3d* points, int32_t& count,
                           bool& onCone) {
  count = 0;
  onCone = false;
  const double t = tol.equalPoint;
  if (!kvgeIsTame(point) || !kvgeIsTame(direction) || !kvgeIsTame(baseCenter) ||
      !kvgeIsTame(axis) || !kvgeIsTame(baseRadius) || !kvgeIsTame(cosAngle) ||
      !kvgeIsTame(sinAngle))
    return false;
  // A zero half-angle is a cylinder and a right one a plane: neither has an apex.
  if (std::fabs(sinAngle) < 1e-12 || std::fabs(cosAngle) < 1e-12) return false;
  const double cotangent = cosAngle / sinAngle, tangentOfAngle = sinAngle / cosAngle;
  const KvGePoint3d apex = baseCenter - axis * (baseRadius * cotangent);
  const KvGeVector3d side = axis.cross(direction);
  if (side.length() <= tol.equalVector) {
    const KvGePoint3d foot = point + direction * (baseCenter - point).dotProduct(direction);
    const double away = foot.distanceTo(baseCenter);
    if (away < t) {
      points[count++] = apex;
      return true;
    }
    const KvGePoint3d near = foot - axis * ((baseRadius - away) * cotangent);
    // The mirror image through the plane through the apex perpendicular to the axis.
    const double offset = (near - apex).dotProduct(axis);
    append(points, count, 2, near);
    append(points, count, 2, near - axis * (2.0 * offset));
    return true;
  }
  if (std::fabs(direction.dotProduct(axis)) <= tol.equalVector) {
    const double g = (baseCenter - point).dotProduct(axis);
    const double j = baseRadius - g * tangentOfAngle;
    const KvGeVector3d n = unitOrZero(side);
    const double h = (baseCenter - point).dotProduct(n);
    if (std::fabs(h) - std::fabs(j) > t) return false;
    const KvGePoint3d near = baseCenter - axis * g - n * h;
    // |J|, not J: below the apex the radius comes out negative, and J itself would turn a line
    // touching the lower nappe into two equal points.
    if (std::fabs(std::fabs(h) - std::fabs(j)) < t) {
      append(points, count, 2, near);
      return true;
    }
    const double reach = std::sqrt(std::max(0.0, j * j - h * h));
    append(points, count, 2, near - direction * reach);
    append(points, count, 2, near + direction * reach);
    return true;
  }
  const KvGePoint3d foot = point + direction * (apex - point).dotProduct(direction);
  if (foot.distanceTo(apex) < t) {
    if (std::fabs(std::fabs(cosAngle) - std::fabs(direction.dotProduct(axis))) <=
        tol.equalVector) {
      onCone = true;
      return true;
    }
    points[count++] = apex;
    return true;
  }
  bool parallel = false;
  KvGePoint3d meet;
  if (kvgeIntersectLines(point, direction, apex, axis, tol, parallel, meet)) {
    // The two generators in the plane of the line and the axis.
    const KvGeVector3d planeNormal = unitOrZero(side);
    const KvGeVector3d outward = unitOrZero(planeNormal.cross(axis));
    for (double sign : {1.0, -1.0}) {
      const KvGeVector3d generator = axis * cosAngle + outward * (sign * sinAngle);
      // A line parallel to a generator (and off it) never meets it, so nothing is appended: the
      // apex would be a point that is not on the line.
      bool alongGenerator = false;
      KvGePoint3d crossing;
      if (kvgeIntersectLines(point, direction, apex, unitOrZero(generator), tol, alongGenerator,
                             crossing))
        append(points, count, 2, alongGenerator ? apex : crossing);
    }
    return true;
  }
  bool inPlane = false;
  KvGePoint3d x, y;
  if (!kvgeIntersectLinePlane(baseCenter, axis, point, direction, tol, inPlane, x) || inPlane)
    return false;
  // A second point of the line off the apex's level, so that the ray from the apex through it
  // reaches the base plane.
  KvGePoint3d second = x + direction;
  if (std::fabs((second - apex).dotProduct(axis)) <= t) second = x - direction;
  if (!kvgeIntersectLinePlane(baseCenter, axis, apex, second - apex, tol, inPlane, y) || inPlane)
    return false;
  const KvGeVector3d trace = unitOrZero(y - x);
  if (trace.lengthSqrd() == 0.0) return false;
  bool tangent = false;
  KvGePoint3d rim[2];
  int32_t rimCount = 0;
  kvgeIntersectLineEllipse(x, trace, baseCenter, refAxis, crossAxis, baseRadius, 1.0, tol,
                           nullptr, tangent, rim, rimCount);
  for (int32_t i = 0; i < rimCount; ++i) {
    KvGePoint3d onLine, onGenerator;
    kvgeClosestPointsOfLines(point, direction, apex, rim[i] - apex, tol.equalVector, onLine,
                             onGenerator);
    if (onLine.isEqualTo(onGenerator, tol)) append(points, count, 2, onLine);
  }
  return true;
}

bool kvgeIntersectLineTorus(const KvGePoint3d& point, const KvGeVector3d& direction,
                            const KvGePoint3d& center, const KvGeVector3d& xAxis,
                            const KvGeVector3d& yAxis, const KvGeVector3d& axis,
                            double majorRadius, double minorRadius, KvGePoint3d* points,
                            int32_t& count) {
  count = 0;
  if (!kvgeIsTame(point) || !kvgeIsTame(direction) || !kvgeIsTame(center) ||
      !kvgeIsTame(xAxis) || !kvgeIsTame(yAxis) || !kvgeIsTame(axis) ||
      !kvgeIsTame(majorRadius) || !kvgeIsTame(minorRadius))
    return false;
  // Local coordinates in the torus frame (orthonormal axes, the axis as z).
  const KvGeVector3d w = point - center;
  const KvGeVector3d p(w.dotProduct(xAxis), w.dotProduct(yAxis), w.dotProduct(axis));
  const KvGeVector3d d(direction.dotProduct(xAxis), direction.dotProduct(yAxis),
                       direction.dotProduct(axis));
  const double m = d.lengthSqrd();
  // A zero direction is no line: the quartic's leading terms vanish with it.
  if (!(m > 0.0) || !std::isfinite(m)) return false;
  const KvGeVector3d foot = p - d * (d.dotProduct(p) / m);
  const double r2 = majorRadius * majorRadius;
  const double j = d.dotProduct(foot);
  const double h = foot.lengthSqrd() - (r2 + minorRadius * minorRadius);
  const double z = foot.z, dz = d.z;
  const double c[5] = {h * h - 4.0 * r2 * (minorRadius * minorRadius - z * z),
                       4.0 * h * j + 8.0 * r2 * z * dz,
                       4.0 * j * j + 2.0 * m * h + 4.0 * r2 * dz * dz, 4.0 * m * j, m * m};
  double roots[4];
  const int32_t found = kvgeSolvePolynomial(c, 5, false, roots);
  for (int32_t i = 0; i < found; ++i) {
    double s = roots[i];
    // The closed form loses digits near double roots; a few Newton steps on the quartic win
    // them back and never move a root that is already exact.
    for (int step = 0; step < 3; ++step) {
      const double value = (((c[4] * s + c[3]) * s + c[2]) * s + c[1]) * s + c[0];
      const double slope = ((4.0 * c[4] * s + 3.0 * c[3]) * s + 2.0 * c[2]) * s + c[1];
      if (!(std::fabs(slope) > 0.0)) break;
      const double next = s - value / slope;
      if (!std::isfinite(next) || std::fabs(next - s) > 1e-6 * (1.0 + std::fabs(s))) break;
      s = next;
    }
    const KvGeVector3d local = foot + d * s;
    append(points, count, 4, center + xAxis * local.x + yAxis * local.y + axis * local.z);
  }
  return count > 0;
}

bool kvgeSurfaceSectionCurve(const KvGeSurface& surface, const KvGePoint3d& q,
                             const KvGeVector3d& normalDirection,
                             const KvGeVector3d& fallbackDirection, const KvGeTolerance& tol,
                             KvGePoint3d& point, KvGeVector3d& normal, KvGeVector3d& direction,
                             std::unique_ptr<KvGeCurve3d>* curve) {
  const int32_t kind = surface.kind();
  if (kind == kPlane || kind == kBoundedPlane) {
    const KvGePlanarEntImpl* plane = surface.implOfKind<KvGePlanarEntImpl>(kind);
    if (!plane) return false;
    normal = unitOrZero(plane->normal());
    if (normal.lengthSqrd() == 0.0) return false;
    point = q - normal * (q - plane->originPoint()).dotProduct(normal);
    direction = fallbackDirection;
    if (curve) *curve = KvGeRay3d(point, direction).copyCurve();
    return true;
  }
  if (kind == kSphere) {
    const KvGeSphereImpl* sphere = surface.implOfKind<KvGeSphereImpl>(kind);
    if (!sphere) return false;
    point = sphere->center();
    normal = normalDirection;
    const KvGeVector3d n = unitOrZero(normalDirection);
    const KvGeVector3d toCentre = point - q;
    direction = toCentre - n * toCentre.dotProduct(n);
    if (direction.length() < tol.equalPoint) direction = fallbackDirection;
    if (curve) *curve = KvGeCircArc3d(point, normal.cross(direction), sphere->radius()).copyCurve();
    return true;
  }
  return false;
}
