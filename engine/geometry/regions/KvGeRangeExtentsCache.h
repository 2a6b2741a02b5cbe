#ifndef KV_GE_RANGE_EXTENTS_CACHE_H
#define KV_GE_RANGE_EXTENTS_CACHE_H

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "KvGeExtents2d.h"
#include "KvGeParamInterval.h"

class KvGeCurve2d;
class KvGeCurvePiece;

// The 2D extents of pieces of curves over parameter ranges, each computed once: the region
// indicator asks for the same pieces over and over while it classifies points. Keyed by the
// owner's identity (a curve or a loop) and the range; ranges whose bounds differ by less than
// 1e-9 share one entry. Entries live as long as the cache.
class KvGeRangeExtentsCache {
 public:
  // The curve's extents over [lower, upper] (a bound below -1e99 or above 1e99 is unbounded),
  // keyed by the curve itself.
  KvGeExtents2d extentsFor(const KvGeCurve2d& curve, double lower, double upper);
  // The same under an owner key of the caller's choice (a loop holding the curve).
  KvGeExtents2d extentsFor(uintptr_t ownerKey, const KvGeCurve2d& curve, double lower,
                           double upper);
  // The extents of a piece of curve under the owner key, looked up by the piece's range; on a
  // miss a cut piece answers from its control points, an exact one from the curve over the range.
  KvGeExtents2d extentsForPiece(uintptr_t ownerKey, const KvGeCurve2d& curve,
                                const KvGeCurvePiece& piece);
  // The number of extents computed so far.
  size_t recordCount() const { return records_; }

 private:
  struct Record {
    double lower;
    double upper;
    KvGeExtents2d extents;
  };
  using RecordList = std::vector<Record>;
  // The lower bound scaled by 1e5 and truncated towards zero; wide enough for any double the
  // ranges hold (saturated far out), so no two distant ranges collide through overflow.
  static int64_t innerKey(double lower);
  RecordList& listFor(uintptr_t ownerKey, double lower);
  static const Record* find(const RecordList& list, double lower, double upper);

  std::unordered_map<uintptr_t, std::unordered_map<int64_t, RecordList>> owners_;
  size_t records_ = 0;
};

#endif  // KV_GE_RANGE_EXTENTS_CACHE_H
