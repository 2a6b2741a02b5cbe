#include "KvGiTextureProjection.h"

#include <algorithm>
#include <cmath>

#include "KvGeTolerance.h"
#include "KvGiMappingIterators.h"

namespace KvGiTextureProjection {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kAxisTolerance = 1e-10;

// The unsigned angle from a to b, taken the long way round when a x b points against r.
double angleAbout(const KvGeVector3d& a, const KvGeVector3d& b, const KvGeVector3d& r) {
  const double angle = a.angleBetween(b);
  return a.cross(b).dotProduct(r) < -1e-10 ? 2.0 * kPi - angle : angle;
}

double seamU(double x, double y) { return (std::atan2(-y, -x) + kPi) / (2.0 * kPi); }

KvGePoint2d projectBox(const KvGePoint3d& p, const KvGeVector3d& n) {
  const double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  const bool xLeads = ay <= ax;
  const double lead = xLeads ? ax : ay;
  if (az > lead) return n.z >= 0.0 ? KvGePoint2d{p.x, p.y} : KvGePoint2d{1.0 - p.x, p.y};
  if (xLeads) return n.x >= 0.0 ? KvGePoint2d{p.y, p.z} : KvGePoint2d{1.0 - p.y, p.z};
  return n.y >= 0.0 ? KvGePoint2d{1.0 - p.x, p.z} : KvGePoint2d{p.x, p.z};
}

KvGePoint2d projectNormalAligned(const KvGePoint3d& p, const KvGeVector3d* given) {
  KvGeVector3d n = given ? *given : KvGeVector3d{0, 0, 1};
  const double length = n.length();
  if (length > 1e-10)
    n.scaleBy(1.0 / length);
  else
    n = {0, 0, 1};
  const KvGeVector3d zAxis{0, 0, 1}, xAxis{1, 0, 0};
  KvGeVector3d s{n.x, n.y, 0.0};
  double d = 0.0;
  const double sLength = s.length();
  if (sLength > 1e-10) {
    s.scaleBy(1.0 / sLength);
    d = angleAbout(s, KvGeVector3d{0, -1, 0}, zAxis);
    n.applyMatrix(KvGeMatrix3d::rotationMatrix(d, zAxis));
  }
  const double e = angleAbout(n, zAxis, xAxis);
  const KvGeMatrix3d m =
      KvGeMatrix3d::rotationMatrix(e, xAxis) * KvGeMatrix3d::rotationMatrix(d, zAxis);
  const KvGePoint3d q = m * p;
  return {q.x, q.y};
}

KvGePoint2d projectArcCylinder(const KvGePoint3d& p) {
  const double r = std::hypot(p.x, p.y);
  // The unsigned angle to the x axis of the unit direction, so u runs along the arc both ways.
  const double u = r > 1e-10 ? r * std::acos(std::clamp(p.x / r, -1.0, 1.0)) : 0.0;
  return {u, p.z};
}

bool alongZ(const KvGeVector3d* n) {
  if (!n) return false;
  const double length = n->length();
  if (!(length > 1e-10)) return false;
  return std::fabs(n->x / length) <= kAxisTolerance && std::fabs(n->y / length) <= kAxisTolerance;
}

void toCoordinates(const KvGiProjectionContext& context, KvGePoint2d& t) {
  const KvGePoint3d q = context.coordinateMatrix * KvGePoint3d{t.x, t.y, 0.0};
  t = {q.x, q.y};
}

bool transformedNormal(const KvGiProjectionContext& context, const KvGiMappingIterator& it,
                       KvGeVector3d& out) {
  const KvGeVector3d* m = it.normal();
  if (!m) return false;
  out = *m;
  out.applyMatrix(context.normalMatrix);
  return true;
}

bool walkAs(const KvGiProjectionContext& context, KvGiMappingIterator& it, int32_t slot) {
  for (it.restart(); !it.isDone(); it.next()) {
    KvGePoint2d* t = it.texCoord();
    KvGeVector3d n;
    const bool hasNormal = transformedNormal(context, it, n);
    const KvGePoint3d p = context.pointMatrix * *it.position();
    *t = projectVertex(slot, p, hasNormal ? &n : nullptr);
    toCoordinates(context, *t);
  }
  return it.isDone();
}

}  // namespace

int32_t slotOf(int32_t projection) {
  switch (projection) {
    case 1:
      return kPlanar;
    case 3:
      return kCylinderCapped;
    case 4:
      return kSphere;
    case 50:
      return kNormalAligned;
    case 51:
      return kNormalAlignedFaceNormals;
    case 52:
      return kArcCylinder;
    case 53:
      return kArcCylinderCapped;
    case 54:
      return kArcSphere;
    default:
      return kBox;
  }
}

uint32_t slotFlags(int32_t slot) {
  static constexpr uint32_t kFlags[9] = {2, 1, 4, 6, 0, 1, 2, 0, 2};
  return slot >= 0 && slot < 9 ? kFlags[slot] : kFaceNormalsOnly;
}

KvGePoint2d cylinderCoordinates(const KvGePoint3d& p, double tolerance, bool& onAxis) {
  onAxis = std::fabs(p.x) <= tolerance && std::fabs(p.y) <= tolerance;
  return {onAxis ? 0.5 : seamU(p.x, p.y), p.z};
}

KvGePoint2d sphereCoordinates(const KvGePoint3d& p, double tolerance, bool& onAxis) {
  const KvGePoint2d c = cylinderCoordinates(p, tolerance, onAxis);
  return {c.x, (kPi - std::atan2(std::hypot(p.x, p.y), p.z)) / kPi};
}

KvGePoint2d projectVertex(int32_t slot, const KvGePoint3d& p, const KvGeVector3d* n) {
  bool onAxis = false;
  switch (slot) {
    case kPlanar:
      return {p.x, p.y};
    case kCylinderCapped:
      // A cap (normal along the axis) lies flat.
      if (n && std::fabs(n->x) <= kAxisTolerance && std::fabs(n->y) <= kAxisTolerance)
        return {p.x, p.y};
      return cylinderCoordinates(p, kAxisTolerance, onAxis);
    case kSphere:
      return sphereCoordinates(p, kAxisTolerance, onAxis);
    case kNormalAligned:
    case kNormalAlignedFaceNormals:
      return projectNormalAligned(p, n);
    case kArcCylinder:
      return projectArcCylinder(p);
    case kArcCylinderCapped:
      return alongZ(n) ? KvGePoint2d{p.x, p.y} : projectArcCylinder(p);
    case kArcSphere: {
      const bool axis = std::fabs(p.x) <= kAxisTolerance && std::fabs(p.y) <= kAxisTolerance;
      const double a = axis ? 0.5 : seamU(p.x, p.y);
      const double length = KvGeVector3d{p.x, p.y, p.z}.length();
      return {length * a * kPi, length * (kPi - std::atan2(std::hypot(p.x, p.y), p.z))};
    }
    default:
      // The box needs a normal; without one the face is taken as seen from +z.
      return projectBox(p, n ? *n : KvGeVector3d{0, 0, 1});
  }
}

bool walkGeneric(const KvGiProjectionContext& context, KvGiMappingIterator& it) {
  return walkAs(context, it, context.slot);
}

bool walkCylinder(const KvGiProjectionContext& context, KvGiMappingIterator& it) {
  bool cap = true;
  for (it.restart(); cap && !it.isDone(); it.next()) {
    KvGeVector3d n;
    cap = transformedNormal(context, it, n) && std::fabs(n.x) <= kAxisTolerance &&
          std::fabs(n.y) <= kAxisTolerance;
  }
  if (cap) return walkAs(context, it, kPlanar);
  return walkSeamed(context, it, true);
}

bool walkSeamed(const KvGiProjectionContext& context, KvGiMappingIterator& it, bool isCylinder) {
  constexpr double kMarker = -10.0;
  KvGePoint3d low{1e20, 1e20, 1e20}, high{-1e20, -1e20, -1e20};
  for (it.restart(); !it.isDone(); it.next()) {
    const KvGePoint3d p = context.pointMatrix * *it.position();
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
  }
  double tolerance = 1e-10;
  if (low.x <= high.x && low.y <= high.y && low.z <= high.z)
    tolerance = std::max(
        1e-6 * KvGeVector3d{high.x - low.x, high.y - low.y, high.z - low.z}.length(), 1e-10);

  int32_t counted = 0;
  double sum = 0.0, smallest = 1.0, largest = 0.0;
  for (it.restart(); !it.isDone(); it.next()) {
    const KvGePoint3d p = context.pointMatrix * *it.position();
    bool onAxis = false;
    KvGePoint2d& t = *it.texCoord();
    t = isCylinder ? cylinderCoordinates(p, tolerance, onAxis)
                   : sphereCoordinates(p, tolerance, onAxis);
    if (onAxis) {
      t.x = kMarker;
      continue;
    }
    ++counted;
    sum += t.x;
    smallest = std::min(smallest, t.x);
    largest = std::max(largest, t.x);
  }
  if (counted > 0 && largest - smallest > 0.5) {
    for (it.restart(); !it.isDone(); it.next()) {
      KvGePoint2d& t = *it.texCoord();
      if (t.x < 0.5 && t.x != kMarker) {
        t.x += 1.0;
        sum += 1.0;
      }
    }
  }
  if (counted < it.vertexCount()) {
    const double average = counted > 0 ? sum / counted : 0.5;
    for (it.restart(); !it.isDone(); it.next()) {
      KvGePoint2d& t = *it.texCoord();
      if (t.x == kMarker) t.x = average;
    }
  }
  for (it.restart(); !it.isDone(); it.next())
    toCoordinates(context, *it.texCoord());
  return it.isDone();
}

bool walk(const KvGiProjectionContext& context, KvGiMappingIterator& it) {
  switch (context.slot) {
    case kCylinderCapped:
      return walkCylinder(context, it);
    case kSphere:
      return walkSeamed(context, it, false);
    default:
      return walkGeneric(context, it);
  }
}

}  // namespace KvGiTextureProjection

namespace {

struct NormalSum {
  KvGeVector3d a, b;
  void add(const KvGePoint3d& p0, const KvGePoint3d& pi, const KvGePoint3d& pNext) {
    const KvGeVector3d c = (pNext - p0).cross(pi - p0);
    if (c.dotProduct(a) >= 0.0)
      a += c;
    else
      b += c;
  }
  KvGeVector3d result() const {
    const double zero = kvgeDefaultTolerance.equalVector;
    KvGeVector3d s = a + b;
    const double length = s.length();
    if (length > zero) return s.scaleBy(1.0 / length);
    KvGeVector3d r = b;
    const double bLength = r.length();
    if (bLength > zero) r.scaleBy(1.0 / bLength);
    return r;
  }
};

}  // namespace

KvGeVector3d kvgiPolygonNormal(int32_t count, const KvGePoint3d* points) {
  NormalSum sum;
  for (int32_t i = 1; i + 1 < count; ++i)
    sum.add(points[0], points[i], points[i + 1]);
  return sum.result();
}

KvGeVector3d kvgiIteratorPolygonNormal(KvGiMappingIterator& it, int32_t count) {
  NormalSum sum;
  if (count < 3 || it.isDone()) return sum.result();
  const KvGePoint3d p0 = *it.position();
  it.next();
  KvGePoint3d previous = *it.position();
  for (int32_t i = 2; i < count && it.next(); ++i) {
    const KvGePoint3d current = *it.position();
    sum.add(p0, previous, current);
    previous = current;
  }
  return sum.result();
}
