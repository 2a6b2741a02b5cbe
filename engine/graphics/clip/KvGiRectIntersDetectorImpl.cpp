#include "KvGiRectIntersDetectorImpl.h"

#include <algorithm>
#include <cmath>

#include "KvError.h"
#include "KvGePlanarity.h"
#include "KvGeTolerance.h"
#include "KvGiConveyorContext.h"
#include "KvGiDrawableDesc.h"
#include "KvGiPolygonRoutines.h"
#include "KvGiRasterImage.h"

namespace {

// A segment misses when its ends lie both below or both above on some axis; hits when an end is
// inside on every axis, or the ends lie on opposite sides of one axis while inside on the other
// two; anything else is for the prism intersector to decide.
std::array<uint8_t, 729> makeSegmentTable() {
  std::array<uint8_t, 729> table{};
  for (int index = 0; index < 729; ++index) {
    const int a[3] = {index / 243, index / 81 % 3, index / 27 % 3};
    const int b[3] = {index / 9 % 3, index / 3 % 3, index % 3};
    bool misses = false;
    int across = 0, inside = 0;
    for (int axis = 0; axis < 3; ++axis) {
      if (a[axis] == b[axis] && a[axis] != 1) misses = true;
      if (a[axis] != 1 && b[axis] != 1 && a[axis] != b[axis]) ++across;
      if (a[axis] == 1 && b[axis] == 1) ++inside;
    }
    const bool endInside =
        (a[0] == 1 && a[1] == 1 && a[2] == 1) || (b[0] == 1 && b[1] == 1 && b[2] == 1);
    if (misses)
      table[index] = KvGiRectIntersDetectorImpl::kMisses;
    else if (endInside || (across == 1 && inside == 2))
      table[index] = KvGiRectIntersDetectorImpl::kHits;
    else
      table[index] = KvGiRectIntersDetectorImpl::kUndecided;
  }
  return table;
}

KvGePoint2d xy(const KvGePoint3d& p) { return KvGePoint2d(p.x, p.y); }

bool perpendicularToZ(const KvGeVector3d& unitNormal) {
  return std::fabs(unitNormal.z) <= kvgeDefaultTolerance.equalVector;
}

}  // namespace

// The prism intersector is made here directly rather than through its registered class: the
// detector needs this implementation, and both live in this library, so no lookup can fail.
KvGiRectIntersDetectorImpl::KvGiRectIntersDetectorImpl()
    : prism_(KvRxObjectImpl<KvGiOrthoPrismIntersectorImpl>::createObject()),
      table_(makeSegmentTable()) {
  connectPrism();
}

KvGiRectIntersDetectorImpl::~KvGiRectIntersDetectorImpl() {
  prism_->inputSide().detachSource(connector_);
}

void KvGiRectIntersDetectorImpl::connectPrism() {
  prism_->inputSide().detachSource(connector_);
  prism_->inputSide().attachSource(connector_);
  prism_->outputSide().attachDestination(*destination_);
}

bool KvGiRectIntersDetectorImpl::isActive() const {
  return zMinOn_ || zMaxOn_ || !rectMin_.isEqualTo(rectMax_, kvgeDefaultTolerance);
}

KvGiConveyorGeometry& KvGiRectIntersDetectorImpl::target() {
  return isActive() ? static_cast<KvGiConveyorGeometry&>(*this) : *destination_;
}

void KvGiRectIntersDetectorImpl::setRectangle(const KvArray<KvGePoint2d>& corners, bool zMinOn,
                                              double zMin, bool zMaxOn, double zMax) {
  if (corners.length() < 2) throw KvError(eInvalidIndex);
  prism_->setBoundary(corners, zMinOn, zMin, zMaxOn, zMax);
  storeRectangle(corners[0], corners[1], zMinOn, zMin, zMaxOn, zMax);
}

void KvGiRectIntersDetectorImpl::setRectangle(const std::pair<KvGePoint2d, KvGePoint2d>& corners,
                                              bool zMinOn, double zMin, bool zMaxOn, double zMax) {
  const KvGePoint2d both[2] = {corners.first, corners.second};
  prism_->setBoundary(2, both, zMinOn, zMin, zMaxOn, zMax);
  storeRectangle(both[0], both[1], zMinOn, zMin, zMaxOn, zMax);
}

void KvGiRectIntersDetectorImpl::storeRectangle(const KvGePoint2d& a, const KvGePoint2d& b,
                                                bool zMinOn, double zMin, bool zMaxOn,
                                                double zMax) {
  const bool wasActive = isActive();
  rectMin_ = KvGePoint2d(std::min(a.x, b.x), std::min(a.y, b.y));
  rectMax_ = KvGePoint2d(std::max(a.x, b.x), std::max(a.y, b.y));
  zMinOn_ = zMinOn;
  zMin_ = zMin;
  zMaxOn_ = zMaxOn;
  zMax_ = zMax;
  connectPrism();
  if (isActive() != wasActive) updateSources();
}

void KvGiRectIntersDetectorImpl::rectangle(KvArray<KvGePoint2d>& corners, bool& zMinOn,
                                           double& zMin, bool& zMaxOn, double& zMax) const {
  corners = KvArray<KvGePoint2d>{rectMin_, rectMax_};
  zMinOn = zMinOn_;
  zMaxOn = zMaxOn_;
  if (zMinOn_) zMin = zMin_;
  if (zMaxOn_) zMax = zMax_;
}

void KvGiRectIntersDetectorImpl::setDrawContext(KvGiConveyorContext* context) {
  KvGiConveyorNodeImpl<KvGiRectIntersDetector>::setDrawContext(context);
  attachDrawContext(context);
  // The prism intersector tessellates what it is handed through the same drawing context.
  prism_->setDrawContext(context);
}

void KvGiRectIntersDetectorImpl::attachDestination(KvGiConveyorGeometry& destination) {
  destination_ = &destination;
  updateSources();
  prism_->outputSide().attachDestination(destination);
}

// --- the tests -----------------------------------------------------------------------------------

int KvGiRectIntersDetectorImpl::regionCode(const KvGePoint3d& p) const {
  // Strict comparisons without a tolerance: a point on the rectangle's edge is inside.
  const int x = p.x < rectMin_.x ? 0 : p.x > rectMax_.x ? 2 : 1;
  const int y = p.y < rectMin_.y ? 0 : p.y > rectMax_.y ? 2 : 1;
  const int z = zMinOn_ && p.z < zMin_ ? 0 : zMaxOn_ && p.z > zMax_ ? 2 : 1;
  return 9 * x + 3 * y + z;
}

KvGiRectIntersDetectorImpl::SegmentVerdict KvGiRectIntersDetectorImpl::segmentVerdict(
    const KvGePoint3d& a, const KvGePoint3d& b) const {
  return SegmentVerdict(table_[27 * regionCode(a) + regionCode(b)]);
}

bool KvGiRectIntersDetectorImpl::decided() const {
  const KvGiConveyorContext* context = drawContext();
  const KvGiDrawableDesc* desc = context ? context->currentDrawableDesc() : nullptr;
  return desc && (desc->flags & KvGiDrawableDesc::kDecided);
}

void KvGiRectIntersDetectorImpl::signalHit() {
  destination_->polylineProc(0, nullptr, nullptr, nullptr, -1);
}

bool KvGiRectIntersDetectorImpl::testPolyline(int32_t count, const KvGePoint3d* points,
                                              bool closed) {
  if (count <= 0 || !points) return false;
  if (count == 1) {
    if (regionCode(points[0]) != 13) return false;
    signalHit();
    return true;
  }
  const int32_t segments = closed ? count : count - 1;
  const auto end = [&](int32_t i) -> const KvGePoint3d& { return points[(i + 1) % count]; };
  for (int32_t i = 0; i < segments; ++i) {
    if (segmentVerdict(points[i], end(i)) != kHits) continue;
    signalHit();
    return true;
  }
  for (int32_t i = 0; i < segments; ++i) {
    if (segmentVerdict(points[i], end(i)) != kUndecided) continue;
    const KvGePoint3d segment[2] = {points[i], end(i)};
    connector_.destination().polylineProc(2, segment, nullptr, nullptr, -1);
    if (decided()) return true;
  }
  return false;
}

KvArray<KvGePoint2d> KvGiRectIntersDetectorImpl::sectionInPlane(const KvGePoint3d& point,
                                                                const KvGeVector3d& normal) const {
  // The plane is a graph over x-y, so the section is the rectangle lifted onto it, cut by the z
  // limits; the x-y projection keeps every overlap the plane's own coordinates would show.
  const auto height = [&](double x, double y) {
    return point.z - (normal.x * (x - point.x) + normal.y * (y - point.y)) / normal.z;
  };
  KvArray<KvGePoint3d> section;
  for (const KvGePoint2d& c : {rectMin_, KvGePoint2d(rectMax_.x, rectMin_.y), rectMax_,
                               KvGePoint2d(rectMin_.x, rectMax_.y)})
    section.pushBack(KvGePoint3d(c.x, c.y, height(c.x, c.y)));
  KvArray<KvGePoint3d> cut;
  if (zMinOn_) {
    kvgiClipPolygonByPlane(section, cut, KvGePoint3d(0, 0, zMin_), KvGeVector3d(0, 0, 1),
                           kvgeDefaultTolerance);
    section = cut;
  }
  if (zMaxOn_ && !section.isEmpty()) {
    kvgiClipPolygonByPlane(section, cut, KvGePoint3d(0, 0, zMax_), KvGeVector3d(0, 0, -1),
                           kvgeDefaultTolerance);
    section = cut;
  }
  KvArray<KvGePoint2d> flat;
  for (const KvGePoint3d& p : section)
    flat.pushBack(xy(p));
  return flat;
}

bool KvGiRectIntersDetectorImpl::testPolygon(int32_t count, const KvGePoint3d* points) {
  if (testPolyline(count, points, true)) return true;
  if (count <= 0 || !points) return false;
  KvGeVector3d normal;
  if (kvgeNormalOfPoints(points, count, &normal, kvgeDefaultTolerance) != KvGe::kOk) return false;
  if (perpendicularToZ(normal)) {
    // Seen edge-on, the polygon is the segment between its two extreme points in x-y, taken
    // from its edges where they lie within the z limits.
    bool haveA = false, haveB = false;
    KvGePoint2d a, b;
    const auto take = [&](const KvGePoint3d& p) {
      const KvGePoint2d q = xy(p);
      if (!haveA) {
        a = q;
        haveA = true;
      } else if (!haveB) {
        b = q;
        haveB = true;
      } else {
        const KvGeVector2d ab = b - a;
        const double t = ab.dotProduct(q - a);
        // A pair still at one point has no beyond: it grows toward the next point taken.
        if (t > ab.dotProduct(ab) || ab.isZeroLength())
          b = q;
        else if (t < 0.0)
          a = q;
      }
    };
    // The closing edge counts as well: a wall whose only edges between the z limits are its two
    // uprights would otherwise keep one of them and never reach the rectangle.
    for (int32_t i = 1; i <= count; ++i) {
      KvGePoint3d p = points[i - 1], q = points[i % count];
      if (p.z > q.z) std::swap(p, q);
      if ((zMinOn_ && q.z < zMin_) || (zMaxOn_ && p.z > zMax_)) continue;
      const auto at = [&](double z) {
        const double t = (z - p.z) / (q.z - p.z);
        return p + (q - p) * t;
      };
      if (zMinOn_ && p.z < zMin_) p = at(zMin_);
      if (zMaxOn_ && q.z > zMax_) q = at(zMax_);
      take(p);
      take(q);
    }
    if (!haveA) return false;
    const double z = zMinOn_ && zMaxOn_ ? (zMin_ + zMax_) / 2
                     : zMinOn_         ? zMin_ + 1000
                     : zMaxOn_         ? zMax_ - 1000
                                       : 0.0;
    const KvGePoint3d ends[2] = {KvGePoint3d(a.x, a.y, z), KvGePoint3d(b.x, b.y, z)};
    return testPolyline(haveB ? 2 : 1, ends, true);
  }
  const KvArray<KvGePoint2d> section = sectionInPlane(points[0], normal);
  if (section.isEmpty()) return false;
  KvArray<KvGePoint2d> polygon;
  for (int32_t i = 0; i < count; ++i)
    polygon.pushBack(xy(points[i]));
  if (polygonsOverlap2d(section, polygon, kvgeDefaultTolerance.equalPoint) == 0) return false;
  signalHit();
  return true;
}

int KvGiRectIntersDetectorImpl::polygonsOverlap2d(const KvArray<KvGePoint2d>& a,
                                                  const KvArray<KvGePoint2d>& b,
                                                  double tolerance) {
  if (a.length() < 3 || b.length() < 3) return 0;
  const auto box = [](const KvArray<KvGePoint2d>& p, KvGePoint2d& low, KvGePoint2d& high) {
    low = high = p[0];
    for (const KvGePoint2d& q : p) {
      low = KvGePoint2d(std::min(low.x, q.x), std::min(low.y, q.y));
      high = KvGePoint2d(std::max(high.x, q.x), std::max(high.y, q.y));
    }
  };
  KvGePoint2d aLow, aHigh, bLow, bHigh;
  box(a, aLow, aHigh);
  box(b, bLow, bHigh);
  if (aLow.x > bHigh.x + tolerance || bLow.x > aHigh.x + tolerance ||
      aLow.y > bHigh.y + tolerance || bLow.y > aHigh.y + tolerance)
    return 0;
  KvGeTolerance tol = kvgeDefaultTolerance;
  tol.equalPoint = tolerance;
  for (const KvGePoint2d& p : a)
    if (kvgiClassifyPointInPolygon2d(p, b.data(), b.length(), tol) != 0) return 1;
  for (int32_t i = 0; i < a.length(); ++i)
    for (int32_t j = 0; j < b.length(); ++j)
      if (kvgiIntersectSegments2d(a[i], a[(i + 1) % a.length()], b[j], b[(j + 1) % b.length()],
                                  tol))
        return 1;
  return kvgiClassifyPointInPolygon2d(b[0], a.data(), a.length(), tol) != 0 ? 2 : 0;
}

// --- primitives ----------------------------------------------------------------------------------

bool KvGiRectIntersDetectorImpl::wantsSimplifier(const KvGeVector3d* extrusion) const {
  if (!extrusion) return false;
  return extrusion->x != 0.0 || extrusion->y != 0.0 || zMinOn_ || zMaxOn_;
}

void KvGiRectIntersDetectorImpl::polylineProc(int32_t count, const KvGePoint3d* points,
                                              const KvGeVector3d* normal,
                                              const KvGeVector3d* extrusion, intptr_t baseMarker) {
  if (wantsSimplifier(extrusion))
    KvGiGeometrySimplifier::polylineProc(count, points, normal, extrusion, baseMarker);
  else
    polylineOut(count, points);
}

void KvGiRectIntersDetectorImpl::polygonProc(int32_t count, const KvGePoint3d* points,
                                             const KvGeVector3d* normal,
                                             const KvGeVector3d* extrusion) {
  if (wantsSimplifier(extrusion))
    KvGiGeometrySimplifier::polygonProc(count, points, normal, extrusion);
  else
    testPolygon(count, points);
}

void KvGiRectIntersDetectorImpl::polylineOut(int32_t count, const KvGePoint3d* points) {
  testPolyline(count, points, false);
}

void KvGiRectIntersDetectorImpl::triangleOutByIndex(const int32_t indices[3],
                                                    const KvGeVector3d*) {
  const KvGePoint3d* vertices = vertexList();
  if (!vertices) return;
  for (int k = 0; k < 3; ++k)
    if (indices[k] < 0 || indices[k] >= vertexCount()) throw KvError(eInvalidIndex);
  const KvGePoint3d triangle[3] = {vertices[indices[0]], vertices[indices[1]],
                                   vertices[indices[2]]};
  testPolygon(3, triangle);
}

void KvGiRectIntersDetectorImpl::faceLoopsOut(int32_t faceListSize, const int32_t* faceList,
                                              const KvGeVector3d* normal) {
  const KvGePoint3d* vertices = vertexList();
  if (!vertices || faceListSize < 1 || !faceList) return;
  // Each loop: its count (negative for a hole), then that many vertex indices.
  const auto loopAt = [&](int32_t at, KvArray<KvGePoint3d>& loop) {
    loop.clear();
    const int32_t n = std::abs(faceList[at]);
    if (n > faceListSize - 1 - at) throw KvError(eInvalidIndex);
    for (int32_t k = 1; k <= n; ++k) {
      const int32_t index = faceList[at + k];
      if (index < 0 || index >= vertexCount()) throw KvError(eInvalidIndex);
      loop.pushBack(vertices[index]);
    }
    return at + n + 1;
  };
  KvArray<KvGePoint3d> outer;
  int32_t next = loopAt(0, outer);
  if (testPolyline(outer.length(), outer.data(), true)) return;
  KvGeVector3d unit;
  if (normal && normal->length() > kvgeDefaultTolerance.equalVector)
    unit = normal->unitCopy();
  else if (kvgeNormalOfPoints(outer.data(), outer.length(), &unit, kvgeDefaultTolerance) !=
           KvGe::kOk)
    return;
  if (perpendicularToZ(unit)) {
    connector_.destination().shellProc(vertexCount(), vertices, faceListSize, faceList, nullptr,
                                       nullptr, nullptr);
    return;
  }
  const KvArray<KvGePoint2d> section = sectionInPlane(outer[0], unit);
  if (section.isEmpty()) return;
  const auto flat = [](const KvArray<KvGePoint3d>& loop) {
    KvArray<KvGePoint2d> points;
    for (const KvGePoint3d& p : loop)
      points.pushBack(xy(p));
    return points;
  };
  const int overlap = polygonsOverlap2d(flat(outer), section, kvgeDefaultTolerance.equalPoint);
  if (overlap == 0) return;
  if (overlap == 2) {
    // The rectangle lies inside the outer loop: a hole that holds it as well keeps it uncovered.
    KvArray<KvGePoint3d> hole;
    while (next < faceListSize) {
      next = loopAt(next, hole);
      if (polygonsOverlap2d(flat(hole), section, kvgeDefaultTolerance.equalPoint) == 2) return;
    }
  }
  signalHit();
}

void KvGiRectIntersDetectorImpl::xlineProc(const KvGePoint3d& p1, const KvGePoint3d& p2) {
  connector_.destination().xlineProc(p1, p2);
}

void KvGiRectIntersDetectorImpl::rayProc(const KvGePoint3d& base, const KvGePoint3d& through) {
  connector_.destination().rayProc(base, through);
}

void KvGiRectIntersDetectorImpl::xlineProc2(const KvGePoint3d& base,
                                            const KvGeVector3d& direction) {
  connector_.destination().xlineProc2(base, direction);
}

void KvGiRectIntersDetectorImpl::rayProc2(const KvGePoint3d& base, const KvGeVector3d& direction) {
  connector_.destination().rayProc2(base, direction);
}

void KvGiRectIntersDetectorImpl::boundaryBlockProc(KvGeBoundBlock3d& block, uint32_t& flags) {
  connector_.destination().boundaryBlockProc(block, flags);
}

void KvGiRectIntersDetectorImpl::extentsProc(const KvGePoint3d* corners, bool transformable) {
  destination_->extentsProc(corners, transformable);
}

void KvGiRectIntersDetectorImpl::rasterImageProc(const KvGePoint3d& origin, const KvGeVector3d& u,
                                                 const KvGeVector3d& v,
                                                 const KvGiRasterImage* image,
                                                 int32_t boundaryCount,
                                                 const KvGePoint2d* boundary, bool, double, double,
                                                 double) {
  KvArray<KvGePoint2d> outline;
  if (boundaryCount <= 0 || !boundary) {
    const double w = image ? double(image->widthPixels()) : 0.0;
    const double h = image ? double(image->heightPixels()) : 0.0;
    outline = KvArray<KvGePoint2d>{{-0.5, -0.5}, {-0.5, h - 0.5}, {w - 0.5, h - 0.5}, {w - 0.5, -0.5}};
  } else if (boundaryCount == 2) {
    const KvGePoint2d a = boundary[0], b = boundary[1];
    outline = KvArray<KvGePoint2d>{{a.x, a.y}, {a.x, b.y}, {b.x, b.y}, {b.x, a.y}};
  } else {
    for (int32_t i = 0; i < boundaryCount; ++i)
      outline.pushBack(boundary[i]);
  }
  KvArray<KvGePoint3d> placed;
  for (const KvGePoint2d& p : outline)
    placed.pushBack(origin + u * p.x + v * p.y);
  testPolygon(placed.length(), placed.data());
}

void KvGiRectIntersDetectorImpl::metafileProc(const KvGePoint3d& origin, const KvGeVector3d& u,
                                              const KvGeVector3d& v, const KvGiMetafile*, bool,
                                              bool) {
  const KvGePoint3d corners[4] = {origin, origin + u, origin + u + v, origin + v};
  testPolygon(4, corners);
}
