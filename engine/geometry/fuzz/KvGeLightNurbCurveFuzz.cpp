// libFuzzer target for the light NURBS curve: the bytes become knots, control points and weights
// (with NaN, infinities, huge and zero values among them, counts that agree or do not), which a
// record views; it is then evaluated, split, cut into parts and made into public curves, through
// the heap, array-buffer and stack allocators. Everything must end in a result or a KvError,
// never in a crash, a hang, a leak or a runaway allocation.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "KvError.h"
#include "KvGeAllocator.h"
#include "KvGeLightNurbCurve.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"

namespace kvgelightnurbcurvefuzz {

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  // Mostly ordinary values, now and then one that breaks arithmetic.
  double value() {
    switch (const uint8_t kind = byte(); kind < 8 ? kind : 8) {
      case 0:
        return std::numeric_limits<double>::quiet_NaN();
      case 1:
        return std::numeric_limits<double>::infinity();
      case 2:
        return 1e300;
      case 3:
        return -1e300;
      case 4:
        return 0.0;
      case 5:
        return 1e-300;
      case 6:
        return 1e-12;
      default:
        return (int(byte()) - 128) / 8.0 + byte() / 4096.0;
    }
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Runs one operation; a KvError is an answer like any other.
template <class Call>
void attempt(Call call) {
  try {
    call();
  } catch (const KvError&) {
  }
}

}  // namespace kvgelightnurbcurvefuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvgelightnurbcurvefuzz;
  ByteReader in(data, size);
  const int32_t degree = int32_t(in.byte() % 7);  // 0 to 6
  const int32_t pointCount = in.byte() % 20;
  const uint8_t shape = in.byte();
  int32_t knotCount = pointCount + degree + 1;
  if (shape & 4) knotCount = std::max(0, knotCount + int32_t(in.byte() % 5) - 2);
  int32_t weightCount = (shape & 2) ? pointCount : 0;
  if (shape & 8) weightCount = in.byte() % 20;
  std::vector<double> knots(static_cast<size_t>(knotCount));
  std::vector<double> weights(static_cast<size_t>(weightCount));
  std::vector<KvGePoint3d> points(static_cast<size_t>(pointCount));
  double knot = 0.0;
  for (double& k : knots) {
    const uint8_t step = in.byte();
    // Mostly non-decreasing steps, sometimes a repeated knot or one that goes back.
    if (step < 16)
      knot = in.value();
    else if (step < 64)
      knot -= step / 64.0;
    else if (step >= 128)
      knot += (step - 127) / 32.0;
    k = knot;
  }
  for (KvGePoint3d& p : points)
    p = KvGePoint3d(in.value(), in.value(), (shape & 16) ? in.value() : 0.0);
  for (double& w : weights)
    w = (in.byte() & 1) ? in.value() : 0.25 + in.byte() / 32.0;
  const double tol = (shape & 32) ? 1e-9 : 0.0;

  KvGeLightNurbCurve curve;
  curve.setView(knots.empty() ? nullptr : knots.data(), knotCount,
                points.empty() ? nullptr : points.data(), pointCount,
                weights.empty() ? nullptr : weights.data(), weightCount);
  KvGeStackAllocator stack;
  KvGeAllocator* allocators[] = {&kvgeTheMallocAllocator, &kvgeTheArrayBufferAllocator, &stack};
  KvGeAllocator* allocator = allocators[in.byte() % 3];
  const double start = curve.startParam(), end = curve.endParam();
  for (int round = 0; round < 4; ++round) {
    const uint8_t pick = in.byte();
    const double u = (pick & 1) ? in.value() : start + (end - start) * (pick >> 1) / 127.0;
    attempt([&] {
      KvGePoint3d out[5];
      curve.evaluate(u, out, 1 + pick % 5, tol);
    });
    attempt([&] {
      KvGeLightNurbCurve lower, upper;
      lower.allocator = upper.allocator = allocator;
      curve.split(u, lower, upper, tol);
      KvGePoint3d out[2];
      if (lower.isWellFormed()) lower.evaluate(u, out, 2, tol);
      if (upper.isWellFormed()) upper.evaluate(u, out, 2, tol);
    });
    attempt([&] {
      KvGeLightNurbCurve part;
      part.allocator = allocator;
      const double v = (pick & 2) ? in.value() : end;
      if (curve.getSubCurve(u, v, part, (pick & 4) != 0, tol) && part.isWellFormed()) {
        KvGePoint3d out[3];
        part.evaluate(0.5 * (u + v), out, 3, tol);
        part.controlPointsExtents();
        if (part.allocator != nullptr)
          std::unique_ptr<KvGeNurbCurve3d>(part.releaseToNurbCurve3d(1e-9));
      }
    });
  }
  attempt([&] { std::unique_ptr<KvGeNurbCurve3d>(curve.makeNurbCurve3d(1e-9)); });
  attempt([&] { std::unique_ptr<KvGeNurbCurve2d>(curve.makeNurbCurve2d(1e-9)); });
  attempt([&] {
    KvGeLightNurbCurve copy;
    copy.allocator = allocator;
    copy.copyFrom(curve);
    std::unique_ptr<KvGeNurbCurve2d>(copy.releaseToNurbCurve2d(1e-9));
  });
  return 0;
}
