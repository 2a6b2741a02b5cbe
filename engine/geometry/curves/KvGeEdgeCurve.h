#ifndef KV_GE_EDGE_CURVE_H
#define KV_GE_EDGE_CURVE_H

#include <cstdint>

#include "KvGeCurve3d.h"

class KvGeCurve2d;
class KvGeEdgeCurveImpl;
class KvGeSurface;
struct KvGeEdgeCurveData;

// The interval of a {lower, upper} pair: a side at or beyond the unbounded marker is open.
KvGeParamInterval kvgeIntervalFromBounds(const double bounds[2]);

// An edge of a B-rep body used as a 3D curve over one KvGeEdgeCurveData record
// (regions/KvGeEdgeCurveData.h). In mode 1 ("refine") evaluation, the parameter of a point and
// the extents answer from the record's exact geometry; in mode 0 ("curve3d") from its 3D curve.
class KvGeEdgeCurve : public KvGeCurve3d {
 public:
  static constexpr int32_t kKind = 85;
  // Which objects of the record the curve owns.
  enum Ownership : uint32_t {
    kOwnsSurface0 = 0x1,
    kOwnsUvCurve0 = 0x2,
    kOwnsSurface1 = 0x4,
    kOwnsUvCurve1 = 0x8,
    kOwnsCurve3d = 0x10,
    kOwnsAll = 0x1F,
  };
  // Owned objects are copied, or with noCopy adopted as they are; the others are shared and
  // must outlive the curve. The mode becomes 1.
  KvGeEdgeCurve(const KvGeEdgeCurveData& record, uint32_t ownership, bool noCopy);
  KvGeEdgeCurve(const KvGeEdgeCurve& other);
  KvGeEdgeCurve& operator=(const KvGeEdgeCurve& other);

  // Deletes what the curve owns, then installs the record as the constructor does.
  KvGeEdgeCurve& setRecord(const KvGeEdgeCurveData& record, uint32_t ownership, bool noCopy);
  // setRecord, under the name the modeller's callers use.
  KvGeEdgeCurve& set(const KvGeEdgeCurveData& record, uint32_t ownership, bool noCopy) {
    return setRecord(record, ownership, noCopy);
  }
  // The record itself, read and written in place by the modeller.
  KvGeEdgeCurveData* data() const;
  uint32_t ownership() const;
  int32_t mode() const;
  KvGeEdgeCurve& setMode(int32_t mode);

 private:
  KvGeEdgeCurveImpl& edge() const;
};

#endif  // KV_GE_EDGE_CURVE_H
