#include "KvGeRangeExtentsCache.h"

#include <cmath>

#include "KvGeCurve2d.h"
#include "KvGeCurvePiece.h"

int64_t KvGeRangeExtentsCache::innerKey(double lower) {
  const double scaled = std::trunc(lower * 100000.0);
  constexpr double kLimit = 9.0e18;  // inside the int64 range
  if (!(scaled == scaled)) return 0;  // NaN
  if (scaled >= kLimit) return INT64_MAX;
  if (scaled <= -kLimit) return INT64_MIN;
  return static_cast<int64_t>(scaled);
}

KvGeExtents2d KvGeRangeExtentsCache::extentsFor(const KvGeCurve2d& curve, double lower,
                                                double upper) {
  return extentsFor(reinterpret_cast<uintptr_t>(&curve), curve, lower, upper);
}

// The owner key is the whole address, not its low 32 bits, so two owners never share a map; and
// the extents are returned by value, so no later insertion can move them under the caller.
KvGeRangeExtentsCache::RecordList& KvGeRangeExtentsCache::listFor(uintptr_t ownerKey,
                                                                  double lower) {
  return owners_[ownerKey][innerKey(lower)];
}

const KvGeRangeExtentsCache::Record* KvGeRangeExtentsCache::find(const RecordList& list,
                                                                 double lower, double upper) {
  for (const Record& record : list)
    if (std::fabs(record.lower - lower) < 1e-9 && std::fabs(record.upper - upper) < 1e-9)
      return &record;
  return nullptr;
}

KvGeExtents2d KvGeRangeExtentsCache::extentsFor(uintptr_t ownerKey, const KvGeCurve2d& curve,
                                                double lower, double upper) {
  RecordList& list = listFor(ownerKey, lower);
  if (const Record* record = find(list, lower, upper)) return record->extents;
  KvGeParamInterval range;
  range.tolerance = 1e-12;
  range.lowerBound = lower;
  range.upperBound = upper;
  range.boundedBelow = lower >= -1e99;
  range.boundedAbove = upper <= 1e99;
  KvGeExtents2d extents;
  curve.calcExtents(extents, &range);
  list.push_back(Record{lower, upper, extents});
  ++records_;
  return extents;
}

KvGeExtents2d KvGeRangeExtentsCache::extentsForPiece(uintptr_t ownerKey, const KvGeCurve2d& curve,
                                                     const KvGeCurvePiece& piece) {
  RecordList& list = listFor(ownerKey, piece.lower());
  if (const Record* record = find(list, piece.lower(), piece.upper())) return record->extents;
  const KvGeExtents2d extents = piece.boundingBox(curve);
  list.push_back(Record{piece.lower(), piece.upper(), extents});
  ++records_;
  return extents;
}
