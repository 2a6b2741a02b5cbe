#ifndef KV_GE_REGION_PROBE_H
#define KV_GE_REGION_PROBE_H

// One side of a crossing in the region indicator's closed-surface classification: it walks from a
// parameter origin along a boundary curve in steps (KvGeRegionIndicator::stepIsClear asks
// whether a step has left the crossing, the iso-line and the other side behind).

#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"

class KvGeCurve3d;

// Curves are referred to, not owned. first and second are the two boundary curves the probed
// point is compared with, each searched within its range; either may be null (its test is then
// skipped).
struct KvGeRegionProbe {
  double origin = 0.0;  // the parameter of step 0 on curve
  double scale = 1.0;   // parameter per step
  const KvGeCurve3d* curve = nullptr;
  KvGeParamInterval interval;  // where curve may be probed
  KvGePoint3d reference;
  const KvGeCurve3d* first = nullptr;
  KvGeParamInterval firstRange;
  const KvGeCurve3d* second = nullptr;
  KvGeParamInterval secondRange;
  double equalPoint = 0.0;  // the comparison tolerance of points
};

#endif  // KV_GE_REGION_PROBE_H
