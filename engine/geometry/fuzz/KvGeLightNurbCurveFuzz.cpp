// libFuzzer target for the light NURBS curve: the bytes become knots, control points and weights
// (with NaN, infinities, huge and zero values among them, counts that agree or do not), which a
// record views; it is then evaluated, split, cut into parts and made into public curves, through
// the heap, array-buffer and stack allocators. Everything must end in a result or a KvError,
// never in a crash, a hang, a leak or a runaway allocation.
#include <cstdint>
#include <memory>

#include "KvError.h"
#include "KvGeAllocator.h"
#include "KvGeFuzzInput.h"
#include "KvGeLightNurbCurve.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KvGeFuzzInput in(data, size);
  const int32_t degree = int32_t(in.byte() % 7);  // 0 to 6
  const int32_t pointCount = in.byte() % 20;
  const uint8_t shape = in.byte();
  int32_t weightCount = (shape & 2) ? pointCount : 0;
  if (shape & 8) weightCount = in.byte() % 20;
  const KvArray<double> knots = kvgeFuzzKnots(in, kvgeFuzzKnotCount(in, degree, pointCount));
  KvArray<KvGePoint3d> points;
  for (int32_t i = 0; i < pointCount; ++i)
    points.append(KvGePoint3d(in.value(), in.value(), (shape & 16) ? in.value() : 0.0));
  KvArray<double> weights;
  for (int32_t i = 0; i < weightCount; ++i)
    weights.append(kvgeFuzzWeight(in));
  const double tol = (shape & 32) ? 1e-9 : 0.0;

  KvGeLightNurbCurve curve;
  curve.setView(knots.isEmpty() ? nullptr : knots.data(), knots.length(),
                points.isEmpty() ? nullptr : points.data(), pointCount,
                weights.isEmpty() ? nullptr : weights.data(), weightCount);
  KvGeStackAllocator stack;
  KvGeAllocator* allocators[] = {&kvgeTheMallocAllocator, &kvgeTheArrayBufferAllocator, &stack};
  KvGeAllocator* allocator = allocators[in.byte() % 3];
  const double start = curve.startParam(), end = curve.endParam();
  for (int round = 0; round < 4; ++round) {
    const uint8_t pick = in.byte();
    const double u = (pick & 1) ? in.value() : start + (end - start) * (pick >> 1) / 127.0;
    kvgeFuzzAttempt([&] {
      KvGePoint3d out[5];
      curve.evaluate(u, out, 1 + pick % 5, tol);
    });
    kvgeFuzzAttempt([&] {
      KvGeLightNurbCurve lower, upper;
      lower.allocator = upper.allocator = allocator;
      curve.split(u, lower, upper, tol);
      KvGePoint3d out[2];
      if (lower.isWellFormed()) lower.evaluate(u, out, 2, tol);
      if (upper.isWellFormed()) upper.evaluate(u, out, 2, tol);
    });
    kvgeFuzzAttempt([&] {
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
  kvgeFuzzAttempt([&] { std::unique_ptr<KvGeNurbCurve3d>(curve.makeNurbCurve3d(1e-9)); });
  kvgeFuzzAttempt([&] { std::unique_ptr<KvGeNurbCurve2d>(curve.makeNurbCurve2d(1e-9)); });
  kvgeFuzzAttempt([&] {
    KvGeLightNurbCurve copy;
    copy.allocator = allocator;
    copy.copyFrom(curve);
    std::unique_ptr<KvGeNurbCurve2d>(copy.releaseToNurbCurve2d(1e-9));
  });
  return 0;
}
