// libFuzzer target for the NURBS curve's definition: the bytes become a degree, knots, control
// points, weights and a periodic flag (with NaN, infinities, huge and zero values among them),
// handed to set, or points with tangents and parameters handed to setFromPoints. Whatever is
// accepted is then evaluated, sampled, measured, bounded, split and edited; everything must end
// in a result or a KvError, never in a crash, a hang or a runaway allocation.
#include <cstdint>
#include <memory>

#include "KvError.h"
#include "KvGeBoundBlock3d.h"
#include "KvGeFuzzInput.h"
#include "KvGeNurbCurve3d.h"

namespace kvgenurbcurvefuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KvGeFuzzInput in(data, size);
  const int32_t degree = int32_t(in.byte() % 8) - 1;  // -1 to 6
  const int32_t pointCount = in.byte() % 24;
  const uint8_t shape = in.byte();
  const bool periodic = shape & 1;
  const bool rational = shape & 2;
  const KvArray<double> knotValues = kvgeFuzzKnots(in, kvgeFuzzKnotCount(in, degree, pointCount));
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  kvgeFuzzControlPoints(in, pointCount, rational, points, weights);
  KvGeNurbCurve3d curve;
  try {
    if (shape & 0x10) {
      // The same bytes as Hermite data: a tangent per point, the knots as parameters.
      KvArray<KvGeVector3d> tangents;
      KvArray<double> params;
      for (int32_t i = 0; i < points.length(); ++i) {
        tangents.append(in.vector());
        if (i < knotValues.length()) params.append(knotValues[i]);
      }
      curve.setFromPoints(points, tangents, params);
    } else {
      curve.set(degree, points, KvGeKnotSequence(knotValues, 1e-9), weights, periodic);
    }
  } catch (const KvError&) {
    return 0;
  }
  const double tolerances[] = {0.0, 1e-3, 0.1, -0.5};
  try {
    KvGeParamInterval interval;
    curve.getInterval(interval);
    const double lower = interval.lowerBound, upper = interval.upperBound;
    const double probes[] = {lower, upper, 0.5 * (lower + upper), in.value(), in.value()};
    for (double t : probes) {
      KvArray<KvGeVector3d> derivatives;
      curve.evaluate(t, 3, derivatives);
    }
    KvArray<KvGePoint3d> samples;
    curve.getSamplePoints(lower, upper, tolerances[in.byte() % 4], samples);
    curve.getSamplePoints(in.value(), in.value(), tolerances[in.byte() % 4], samples);
    (void)curve.length(lower, upper);
    KvGeBoundBlock3d block;
    curve.boundingBlock(block, KvGeParamInterval(lower, upper));
    KvGeCurve3d* first = nullptr;
    KvGeCurve3d* second = nullptr;
    curve.getSplitCurves(in.value(), first, second);
    std::unique_ptr<KvGeCurve3d> keep1(first), keep2(second);
    curve.insertKnot(lower + (upper - lower) * (in.byte() / 255.0));
    curve.elevateDegree(in.byte() % 3);
    curve.getSamplePoints(lower, upper, 1e-2, samples);
  } catch (const KvError&) {
  }
  return 0;
}

}  // namespace kvgenurbcurvefuzz
