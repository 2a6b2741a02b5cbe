#include "KvDbInvertedClip.h"

#include <cmath>
#include <limits>

#include "KvDbBaseProtocolExtensions.h"
#include "KvDbDictionary.h"
#include "KvDbEntity.h"
#include "KvDbExtensionRecords.h"
#include "KvDbObject.h"
#include "KvDbSpatialFilter.h"
#include "KvDbXrecord.h"
#include "KvGeMatrix3d.h"
#include "KvGePolygonClip.h"
#include "KvGiClipBoundary.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiFastExtCalc.h"
#include "KvResBuf.h"

namespace {

const KvChar kRoundTripKey[] = u"ACAD_XREC_ROUNDTRIP";
const KvChar kMarker[] = u"ACAD_INVERTEDCLIP_ROUNDTRIP";
const KvChar kCompareMarker[] = u"ACAD_INVERTEDCLIP_ROUNDTRIP_COMPARE";
constexpr double kEqualPoint = 1e-10;

double lineDistance(const KvGePoint2d& p, const KvGePoint2d& a, const KvGeVector2d& unit) {
  return std::fabs((p - a).crossProduct(unit));
}

// Where the infinite line through origin along direction meets the segment from a to b, within
// the tolerance at the segment's ends.
bool segmentMeetsLine(const KvGePoint2d& a, const KvGePoint2d& b, const KvGePoint2d& origin,
                      const KvGeVector2d& direction, KvGePoint2d& at) {
  const KvGeVector2d edge = b - a;
  const double denominator = edge.crossProduct(direction);
  if (std::fabs(denominator) <= 1e-300) return false;
  const double t = (origin - a).crossProduct(direction) / denominator;
  const double slack = edge.length() > 0 ? kEqualPoint / edge.length() : 0.0;
  if (t < -slack || t > 1 + slack) return false;
  at = a + edge * t;
  return true;
}

KvSmartPtr<KvDbSpatialFilter> filterOf(const KvDbEntity* reference) {
  const KvSmartPtr<KvDbDictionary> extensions =
      KvSmartPtr<KvDbDictionary>::queryFrom(reference->extensionDictionaryId().open().get());
  if (!extensions) return {};
  const KvSmartPtr<KvDbDictionary> filters = KvSmartPtr<KvDbDictionary>::queryFrom(
      extensions->idFor(KvString(u"ACAD_FILTER")).open().get());
  if (!filters) return {};
  return KvDbSpatialFilter::query(filters->idFor(KvString(u"SPATIAL")).open().get());
}

}  // namespace

bool kvdbInvertedClipPolygon(const KvArray<KvGePoint2d>& boundary, const KvGePoint2d& minimum,
                             const KvGePoint2d& maximum, KvArray<KvGePoint2d>& polygon) {
  polygon.clear();
  KvArray<KvGePoint2d> points = boundary;
  if (points.length() == 2) {
    const KvGePoint2d p0 = boundary[0], p1 = boundary[1];
    points.clear();
    points.pushBack(KvGePoint2d(p0.x, p1.y));
    points.pushBack(KvGePoint2d(p1.x, p1.y));
    points.pushBack(KvGePoint2d(p1.x, p0.y));
    points.pushBack(KvGePoint2d(p0.x, p0.y));
  }
  const int32_t n = points.length();
  if (n < 2) return false;
  const KvGePoint2d corners[4] = {KvGePoint2d(minimum.x, minimum.y),
                                  KvGePoint2d(minimum.x, maximum.y),
                                  KvGePoint2d(maximum.x, maximum.y),
                                  KvGePoint2d(maximum.x, minimum.y)};
  // The boundary point nearest to a side of the rectangle, and that side.
  int32_t q = -1, side = -1;
  double nearest = std::numeric_limits<double>::max();
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t k = 0; k < 4; ++k) {
      const KvGeVector2d along = corners[(k + 1) % 4] - corners[k];
      if (along.length() <= 0.0) continue;
      const double d = lineDistance(points[i], corners[k], along * (1.0 / along.length()));
      if (d < nearest) {
        nearest = d;
        q = i;
        side = k;
      }
    }
  }
  if (q < 0) return false;
  KvGeVector2d d = corners[(side + 1) % 4] - corners[side];
  d = d * (1.0 / d.length());
  const KvGePoint2d pq = points[q];
  const KvGePoint2d foot = corners[side] + d * (pq - corners[side]).dotProduct(d);
  const KvGeVector2d across(-d.y, d.x);
  const KvGeVector2d offsets[2] = {d * -kvdbInvertedClipSlitHalfWidth,
                                   d * kvdbInvertedClipSlitHalfWidth};
  // Where the slit's sides first meet the boundary, nearest to the chosen point.
  int32_t attachEdge = -1;
  KvGePoint2d attach;
  KvGeVector2d offset;
  double attachDistance = std::numeric_limits<double>::max();
  for (int32_t g = 0; g < n; ++g) {
    for (const KvGeVector2d& o : offsets) {
      KvGePoint2d at;
      if (!segmentMeetsLine(points[g], points[(g + 1) % n], foot + o, across, at)) continue;
      const double distance = at.distanceTo(pq);
      if (distance < attachDistance) {
        attachDistance = distance;
        attachEdge = g;
        attach = at;
        offset = o;
      }
    }
  }
  if (attachEdge < 0) return false;
  // The slit may meet the closing edge (from the last point to the first) when the first point
  // is the one nearest to the rectangle: that edge lies before the point, as edge q - 1 does for
  // any other. Starting the boundary at its last point makes it edge q - 1 again, so that the
  // assembly below keeps every boundary point.
  if (q == 0 && attachEdge == n - 1 && n > 2) {
    KvArray<KvGePoint2d> rotated;
    rotated.pushBack(points[n - 1]);
    for (int32_t i = 0; i < n - 1; ++i)
      rotated.pushBack(points[i]);
    points = rotated;
    q = 1;
    attachEdge = 0;
  }
  const int32_t a = attachEdge;
  for (int32_t i = 0; i <= std::min(a, q); ++i)
    polygon.pushBack(points[i]);
  if (a < q) {
    polygon.pushBack(attach);
    polygon.pushBack(foot + offset);
  } else {
    polygon.pushBack(foot);
  }
  for (int32_t k : {side, (side + 3) % 4, (side + 2) % 4, (side + 1) % 4})
    polygon.pushBack(corners[k]);
  if (a < q) {
    polygon.pushBack(foot);
    polygon.pushBack(pq);
  } else {
    polygon.pushBack(foot + offset);
    polygon.pushBack(attach);
  }
  // The corners run the way round that keeps the slit's two sides from crossing.
  const int32_t m = polygon.length();
  const double sideLength = polygon[m - 6].distanceTo(polygon[m - 3]);
  if (sideLength < polygon[m - 7].distanceTo(polygon[m - 6]) +
                       polygon[m - 3].distanceTo(polygon[m - 2])) {
    std::swap(polygon.writableAt(m - 6), polygon.writableAt(m - 3));
    std::swap(polygon.writableAt(m - 5), polygon.writableAt(m - 4));
  }
  for (int32_t i = std::max(a, q) + 1; i < n; ++i)
    polygon.pushBack(points[i]);
  int32_t count = polygon.length();
  if (count > 1 && polygon[count - 1].distanceTo(polygon[0]) <= kEqualPoint) --count;
  return count >= 3 && !kvgePolygonSelfIntersects2d(polygon.data(), count, kEqualPoint);
}

bool kvdbClippedContentExtents(const KvDbEntity* blockReference, KvGeExtents3d& extents) {
  extents = KvGeExtents3d();
  if (!blockReference) return false;
  blockReference->requireOpenForRead();
  KvGiContextForDbDatabase context;
  context.attachDatabase(blockReference->owningDatabase(), false);
  // The plain calculator with the reference's own block transform stands in for one that keeps
  // the first transform pushed: drawn at the top, the reference pushes exactly that transform.
  KvGiFastExtCalc calc;
  calc.bindContext(&context);
  calc.drawNested(blockReference);
  KvGeExtents3d box = calc.extents();
  if (!box.isValidExtents()) box = KvGeExtents3d();
  // Rays and infinite lines give no box, yet what is kept outside the boundary reaches without
  // end: the rectangle then has to enclose everything.
  const bool unbounded = calc.drewUnbounded();
  // The boundary counts too: a clip may reach beyond the content.
  const KvRxObjectPtr found =
      blockReference->dynamicClass()->getExtension(KvDbBaseBlockRefPE::staticClass());
  const auto* pe = static_cast<const KvDbBaseBlockRefPE*>(found.get());
  if (const KvSmartPtr<KvDbSpatialFilter> filter = pe ? filterOf(blockReference) : nullptr) {
    KvGiClipBoundary record;
    bool enabled = true;
    filter->clipBoundary(record, enabled, false);
    const KvGeMatrix3d toWorld = pe->blockTransform(blockReference) *
                                 record.inverseBlockTransform *
                                 record.clipSpaceTransform.inverted();
    KvArray<KvGePoint2d> corners = record.points;
    if (corners.length() == 2) {
      const KvGePoint2d p0 = record.points[0], p1 = record.points[1];
      corners.clear();
      for (const KvGePoint2d& p : {p0, KvGePoint2d(p0.x, p1.y), p1, KvGePoint2d(p1.x, p0.y)})
        corners.pushBack(p);
    }
    if (corners.length() >= 2)
      for (const KvGePoint2d& p : corners)
        box.include(toWorld * KvGePoint3d(p.x, p.y, 0.0));
  }
  if (!box.isValidExtents()) return false;
  const KvGeVector3d size = box.maxPoint - box.minPoint;
  const KvGeVector3d grow = unbounded ? KvGeVector3d(1e10, 1e10, 1e10) : size * 0.05;
  extents = KvGeExtents3d(box.minPoint - grow, box.maxPoint + grow);
  return extents.isValidExtents();
}

bool kvdbSaveInvertedClipRoundTrip(KvDbObject* object, KvDb::DwgVersion,
                                   const KvArray<KvGePoint2d>& invertedBoundary,
                                   const KvArray<KvGePoint2d>& outsidePolygon) {
  if (!object || invertedBoundary.length() < 2 || outsidePolygon.length() < 3) return false;
  KvResBufPtr head, tail;
  tail = kvdbAppendItem(head, tail, KvResBuf::createWithString(102, kMarker));
  for (const KvGePoint2d& p : invertedBoundary)
    tail = kvdbAppendItem(head, tail, KvResBuf::createWithPoint3d(10, KvGePoint3d(p.x, p.y, 0)));
  tail = kvdbAppendItem(head, tail, KvResBuf::createWithString(102, kCompareMarker));
  for (const KvGePoint2d& p : outsidePolygon)
    tail = kvdbAppendItem(head, tail, KvResBuf::createWithPoint3d(10, KvGePoint3d(p.x, p.y, 0)));
  const KvSmartPtr<KvDbXrecord> record = kvdbExtensionRecord(object, KvString(kRoundTripKey), true);
  if (!record) return false;
  record->storeResBufChain(head.get(), object->owningDatabase());
  return true;
}

bool kvdbRestoreInvertedClipRoundTrip(KvDbObject* object, const KvArray<KvGePoint2d>& storedBoundary,
                                      KvArray<KvGePoint2d>& invertedBoundary,
                                      KvDbInvertedClipCompare compare) {
  if (!object || object->extensionDictionaryId().isNull()) return false;
  const KvSmartPtr<KvDbXrecord> record =
      kvdbExtensionRecord(object, KvString(kRoundTripKey), false);
  if (!record) return false;
  KvArray<KvGePoint2d> restored;
  bool ok = false;
  KvResBufPtr item = record->dataChain(object->owningDatabase());
  if (item && item->groupCode() == 102 && item->stringValue() == KvString(kMarker)) {
    ok = true;
    for (item = item->nextInChain(); item && item->groupCode() == 10; item = item->nextInChain()) {
      const KvGePoint3d p = item->point3dValue();
      restored.pushBack(KvGePoint2d(p.x, p.y));
    }
    if (item && item->groupCode() == 102 && item->stringValue() == KvString(kCompareMarker)) {
      int32_t at = 0;
      for (item = item->nextInChain(); item && item->groupCode() == 10 && ok;
           item = item->nextInChain(), ++at) {
        const KvGePoint3d p = item->point3dValue();
        ok = at < storedBoundary.length() &&
             storedBoundary[at].distanceTo(KvGePoint2d(p.x, p.y)) <= kEqualPoint;
      }
      if (at != storedBoundary.length()) ok = false;
    } else if (compare == KvDbInvertedClipCompare::kRequired) {
      ok = false;
    }
    ok = ok && !restored.isEmpty();
  }
  kvdbRemoveExtensionRecord(object, KvString(kRoundTripKey));
  if (ok) invertedBoundary = restored;
  return ok;
}
