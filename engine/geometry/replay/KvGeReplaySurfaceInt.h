#ifndef KV_GE_REPLAY_SURFACE_INT_H
#define KV_GE_REPLAY_SURFACE_INT_H

#include <memory>
#include <vector>

#include "KvGeEntity2d.h"
#include "KvGeEntity3d.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeReplayHooks.h"
#include "KvGeReplayOperators.h"
#include "KvGeTolerance.h"

// The lazy computations of the curve-surface and surface-surface intersection entities. The
// inputs are filled by create and the outputs by the entity before the end; every geometry slot
// refers to the entity's objects without owning them, so the operator must end before the
// entity changes. The field names are the keys of the record.

// "CurveSurfInt".
class KvGeReplayCurveSurfInt : public KvReplay::Operator {
 public:
  KvString name() const override { return u"CurveSurfInt"; }
  static KvGeReplayCurveSurfInt* create(const KvGeEntity3d* curve, const KvGeEntity3d* surface,
                                        const KvGeTolerance& tolerance) {
    auto* op = new KvGeReplayCurveSurfInt;
    op->curve.setCurve3d(curve, false);
    op->surface.setSurface(surface, false);
    op->tolerance = tolerance;
    return op;
  }
  void addOverlapCurve2d(const KvGeEntity2d* curve, bool owns = false) {
    overlapCurve2d.push_back(std::make_unique<KvGeReplayEntityRef>());
    overlapCurve2d.back()->setCurve2d(curve, owns);
  }
  // Intersects the curve and the surface again and appends the answers, the overlaps' curves in
  // the surface's parameter space taken over; nothing without both inputs, and a query that
  // fails stops the collecting with what was appended before it.
  void run() override;
  // The outputs checked against the curve and the surface; the first failed check is the
  // verdict.
  KvReplay::Verdict validate() override;
  // What run reported: false without both inputs or when a query of the intersection failed.
  bool ranWhole = false;

  KvGeReplayEntityRef curve;
  KvGeReplayEntityRef surface;
  KvGeTolerance tolerance;
  std::vector<KvGePoint3d> points;
  std::vector<double> curveParams;
  std::vector<KvGePoint2d> surfaceParams;
  std::vector<KvGeParamInterval> overlapCurveInterval;
  std::vector<std::unique_ptr<KvGeReplayEntityRef>> overlapCurve2d;
};

// "SurfSurfInt".
class KvGeReplaySurfSurfInt : public KvReplay::Operator {
 public:
  KvString name() const override { return u"SurfSurfInt"; }
  static KvGeReplaySurfSurfInt* create(const KvGeEntity3d* surface1, const KvGeEntity3d* surface2,
                                       const KvGeTolerance& tolerance) {
    auto* op = new KvGeReplaySurfSurfInt;
    op->surface1.setSurface(surface1, false);
    op->surface2.setSurface(surface2, false);
    op->tolerance = tolerance;
    return op;
  }
  void addIntCurve3d(const KvGeEntity3d* curve, bool owns = false) {
    intCurve3d.push_back(std::make_unique<KvGeReplayEntityRef>());
    intCurve3d.back()->setCurve3d(curve, owns);
  }
  void addIntCurve2d(bool onSurface1, const KvGeEntity2d* curve, bool owns = false) {
    auto& list = onSurface1 ? intCurve2d1 : intCurve2d2;
    list.push_back(std::make_unique<KvGeReplayEntityRef>());
    list.back()->setCurve2d(curve, owns);
  }
  // Intersects the surfaces again and appends the answers, the curves taken over; nothing
  // without both surfaces, and a query that fails stops the collecting with what was appended
  // before it.
  void run() override;
  // The outputs checked against the two surfaces; the first failed check is the verdict. Arrays
  // of unequal lengths are a verdict too, checked before any entry is read.
  KvReplay::Verdict validate() override;
  // What run reported: false without both surfaces or when a query of the intersection failed.
  bool ranWhole = false;

  KvGeReplayEntityRef surface1;
  KvGeReplayEntityRef surface2;
  KvGeTolerance tolerance;
  std::vector<KvGePoint3d> points;
  std::vector<KvGePoint2d> surface1Params;
  std::vector<KvGePoint2d> surface2Params;
  std::vector<std::unique_ptr<KvGeReplayEntityRef>> intCurve3d;
  std::vector<std::unique_ptr<KvGeReplayEntityRef>> intCurve2d1;
  std::vector<std::unique_ptr<KvGeReplayEntityRef>> intCurve2d2;
  bool haveOverlap = false;
};

#endif  // KV_GE_REPLAY_SURFACE_INT_H
