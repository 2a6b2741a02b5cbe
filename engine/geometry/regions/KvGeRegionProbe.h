#ifndef KV_GE_REGION_PROBE_H
#define KV_GE_REGION_PROBE_H

// The probe of the region classifier's 3d point classification: it walks from a parameter origin
// along a curve in steps and asks whether a step has left the region's boundary curves.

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

// Whether the step takes the probe off: a step of 0 never does; a parameter outside the probe's
// interval always does; a point at the reference or on the first curve does not; otherwise it
// does when the second curve is the probed curve itself (or missing) or its nearest point lies
// farther than the tolerance.
bool kvgeProbeStepIsOff(const KvGeRegionProbe& probe, double step);

#endif  // KV_GE_REGION_PROBE_H
