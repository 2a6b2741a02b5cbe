#ifndef KV_GE_REPLAY_CURVE_CURVE_INT_H
#define KV_GE_REPLAY_CURVE_CURVE_INT_H

#include <vector>

#include "KvGeEntity2d.h"
#include "KvGeEntity3d.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeReplayHooks.h"
#include "KvGeReplayOperators.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"

// The lazy computation of a curve-curve intersection entity. The inputs are filled by create
// (the curves are referred to, not owned) or read from a record (owned), the outputs by the
// entity before the end, by a record or by run; the field names are the keys of the record.
template <class Point>
class KvGeReplayCurveCurveIntOutputs {
 public:
  std::vector<Point> points;
  std::vector<double> curve1Params;
  std::vector<double> curve2Params;
  std::vector<KvGeParamInterval> overlapCurve1Interval;
  std::vector<KvGeParamInterval> overlapCurve2Interval;
};

// "CurveCurveInt3d".
class KvGeReplayCurveCurveInt3d : public KvReplay::Operator,
                                  public KvGeReplayCurveCurveIntOutputs<KvGePoint3d> {
 public:
  KvString name() const override { return u"CurveCurveInt3d"; }
  // Intersects the curves again over the ranges and appends the answers to the outputs;
  // nothing without both curves.
  void run() override;
  // The outputs checked against the curves themselves; the first failed check is the verdict.
  KvReplay::Verdict validate() override;
  static KvGeReplayCurveCurveInt3d* create(const KvGeEntity3d* curve1, const KvGeEntity3d* curve2,
                                           const KvGeParamInterval& range1,
                                           const KvGeParamInterval& range2,
                                           const KvGeVector3d& planeNormal,
                                           const KvGeTolerance& tolerance) {
    auto* op = new KvGeReplayCurveCurveInt3d;
    op->curve1.setCurve3d(curve1, false);
    op->curve2.setCurve3d(curve2, false);
    op->range1 = range1;
    op->range2 = range2;
    op->planeNormal = planeNormal;
    op->tolerance = tolerance;
    return op;
  }

  KvGeReplayEntityRef curve1;
  KvGeParamInterval range1;
  KvGeReplayEntityRef curve2;
  KvGeParamInterval range2;
  KvGeVector3d planeNormal;
  KvGeTolerance tolerance;
};

// "CurveCurveInt2d": as the 3D operator without the plane normal.
class KvGeReplayCurveCurveInt2d : public KvReplay::Operator,
                                  public KvGeReplayCurveCurveIntOutputs<KvGePoint2d> {
 public:
  KvString name() const override { return u"CurveCurveInt2d"; }
  void run() override;
  KvReplay::Verdict validate() override;
  static KvGeReplayCurveCurveInt2d* create(const KvGeEntity2d* curve1, const KvGeEntity2d* curve2,
                                           const KvGeParamInterval& range1,
                                           const KvGeParamInterval& range2,
                                           const KvGeTolerance& tolerance) {
    auto* op = new KvGeReplayCurveCurveInt2d;
    op->curve1.setCurve2d(curve1, false);
    op->curve2.setCurve2d(curve2, false);
    op->range1 = range1;
    op->range2 = range2;
    op->tolerance = tolerance;
    return op;
  }

  KvGeReplayEntityRef curve1;
  KvGeParamInterval range1;
  KvGeReplayEntityRef curve2;
  KvGeParamInterval range2;
  KvGeTolerance tolerance;
};

#endif  // KV_GE_REPLAY_CURVE_CURVE_INT_H
