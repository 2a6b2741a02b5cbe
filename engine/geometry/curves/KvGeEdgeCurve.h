#ifndef KV_GE_EDGE_CURVE_H
#define KV_GE_EDGE_CURVE_H

#include <cstdint>

#include "KvGeCurve3d.h"

class KvGeCurve2d;
class KvGeEdgeCurveImpl;
class KvGeSurface;

// An edge of a B-rep body as the region and modeller code keeps it: its 3D curve with its
// parameter domain and up to two sides, each a surface with a curve in its parameter space.
// Unbounded domain ends are written as -1e100 / 1e100; the default domain {1e100, -1e100} is
// empty. The record points to geometry; who owns it is the holder's business.
struct KvGeEdgeCurveRecord {
  // Which parts an edge curve owns (its ownedParts bits).
  enum OwnedPart : uint32_t {
    kSurface0 = 0x1,
    kUvCurve0 = 0x2,
    kSurface1 = 0x4,
    kUvCurve1 = 0x8,
    kCurve3d = 0x10,
    kAllParts = 0x1F,
  };

  KvGeCurve3d* curve3d = nullptr;
  double domain3d[2] = {1e100, -1e100};
  KvGeSurface* surface0 = nullptr;
  KvGeCurve2d* uvCurve0 = nullptr;
  double uvDomain0[2] = {1e100, -1e100};
  bool uvReversed0 = false;
  KvGeSurface* surface1 = nullptr;
  KvGeCurve2d* uvCurve1 = nullptr;
  double uvDomain1[2] = {1e100, -1e100};
  bool uvReversed1 = false;
  // 0, 1 and 4: the 3D curve is the edge's geometry; other types answer through side 0.
  int32_t ectype = 0;
  int32_t flags = 0;
  double tolerance = -1.0;

  // Back to the defaults (the geometry pointers null; nothing deleted).
  void reset() { *this = KvGeEdgeCurveRecord(); }
  bool usesCurve3d() const { return ectype == 0 || ectype == 1 || ectype == 4; }
  // The point and count derivatives (at most 3) into results[0..count]; false when the record
  // lacks the geometry its type answers through.
  bool evaluate(double param, int32_t count, KvGeVector3d* results) const;
  // The parameter of the point; false when the record cannot find one.
  bool paramOf(const KvGePoint3d& point, double& param, const KvGeTolerance& tol) const;
};

// The interval of a {lower, upper} pair: a side at or beyond the unbounded marker is open.
KvGeParamInterval kvgeIntervalFromBounds(const double bounds[2]);

// An edge of a B-rep body used as a 3D curve. Its kind (85) has no name.
class KvGeEdgeCurve : public KvGeCurve3d {
 public:
  static constexpr int32_t kKind = 85;
  // Parts marked in ownedParts are owned: copies of the record's objects, or the objects
  // themselves with adopt. Unmarked parts are shared and must outlive the curve.
  KvGeEdgeCurve(const KvGeEdgeCurveRecord& record, uint32_t ownedParts, bool adopt);
  KvGeEdgeCurve(const KvGeEdgeCurve& other);
  KvGeEdgeCurve& operator=(const KvGeEdgeCurve& other);

  // Deletes the owned parts, then takes the new record as the constructor does.
  KvGeEdgeCurve& setRecord(const KvGeEdgeCurveRecord& record, uint32_t ownedParts, bool adopt);
  const KvGeEdgeCurveRecord& record() const;
  uint32_t ownedParts() const;
  // 0: answer through the 3D curve; otherwise through the record.
  int32_t mode() const;
  KvGeEdgeCurve& setMode(int32_t mode);

 private:
  KvGeEdgeCurveImpl& edge() const;
};

#endif  // KV_GE_EDGE_CURVE_H
