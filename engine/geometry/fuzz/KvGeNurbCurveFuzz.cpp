// libFuzzer target for the NURBS curve's definition: the bytes become a degree, knots, control
// points, weights and a periodic flag (with NaN, infinities, huge and zero values among them),
// handed to set, or points with tangents and parameters handed to setFromPoints. Whatever is
// accepted is then evaluated, sampled, measured, bounded, split and edited; everything must end
// in a result or a KvError, never in a crash, a hang or a runaway allocation.
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "KvError.h"
#include "KvGeBoundBlock3d.h"
#include "KvGeNurbCurve3d.h"

namespace kvgenurbcurvefuzz {

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  // Mostly ordinary values, now and then one that breaks arithmetic.
  double value() {
    const uint8_t kind = byte();
    // One value in 32 breaks arithmetic, so that whole definitions still come through often.
    switch (kind < 8 ? kind : 8) {
      case 0:
        return std::numeric_limits<double>::quiet_NaN();
      case 1:
        return std::numeric_limits<double>::infinity();
      case 2:
        return -std::numeric_limits<double>::infinity();
      case 3:
        return 1e300;
      case 4:
        return -1e300;
      case 5:
        return 0.0;
      case 6:
        return 1e-300;
      case 7:
        return 1e21;
      default:
        return (int(byte()) - 128) / 8.0 + byte() / 4096.0;
    }
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  const int32_t degree = int32_t(in.byte() % 8) - 1;  // -1 to 6
  const int32_t pointCount = in.byte() % 24;
  const uint8_t shape = in.byte();
  const bool periodic = shape & 1;
  const bool rational = shape & 2;
  // The knot count: the full form, the short form, the periodic form or anything near them.
  int32_t knotCount = pointCount + degree + 1;
  switch ((shape >> 2) % 4) {
    case 1:
      knotCount = pointCount;
      break;
    case 2:
      knotCount = pointCount + 1;
      break;
    case 3:
      knotCount = std::max(0, knotCount + int32_t(in.byte() % 5) - 2);
      break;
    default:
      break;
  }
  KvArray<double> knotValues;
  double knot = 0.0;
  for (int32_t i = 0; i < knotCount; ++i) {
    const uint8_t step = in.byte();
    // Mostly non-decreasing steps, sometimes a repeated knot or one that goes back.
    knot += step % 7 == 0 ? in.value() : double(step % 4);
    knotValues.append(knot);
  }
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  for (int32_t i = 0; i < pointCount; ++i) {
    points.append(KvGePoint3d(in.value(), in.value(), in.value()));
    if (rational) weights.append(in.byte() % 9 == 0 ? in.value() : 0.25 + in.byte() / 64.0);
  }
  KvGeNurbCurve3d curve;
  try {
    if (shape & 0x10) {
      // The same bytes as Hermite data: a tangent per point, the knots as parameters.
      KvArray<KvGeVector3d> tangents;
      KvArray<double> params;
      for (int32_t i = 0; i < points.length(); ++i) {
        tangents.append(KvGeVector3d(in.value(), in.value(), in.value()));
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
