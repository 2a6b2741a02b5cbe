// libFuzzer target for point containment: the bytes become a region on the XY plane (up to four
// loops of up to thirty edges: segments, circular arcs and NURBS curves with their degrees,
// knots, points and weights, NaN, infinities, huge and zero values among them; ranges, reversed
// edges and loops, displacements), the indicator's tolerances and the points to classify. Every
// classification answers 0, 1 or 2 or raises a KvError, and ends.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc2d.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeFuzzInput.h"
#include "KvGeKnotSequence.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbCurve2d.h"
#include "KvGePlane.h"
#include "KvGeRegion.h"
#include "KvGeRegionIndicator.h"

namespace kvgeregionindicatorfuzz {

KvGePoint2d point2d(KvGeFuzzInput& in) {
  const double x = in.value();
  return KvGePoint2d(x, in.value());
}

std::unique_ptr<KvGeCurve2d> makeCurve(KvGeFuzzInput& in) {
  switch (in.byte() % 3) {
    case 0: {
      const KvGePoint2d a = point2d(in);
      return std::make_unique<KvGeLineSeg2d>(a, point2d(in));
    }
    case 1: {
      const KvGePoint2d a = point2d(in);
      const KvGePoint2d m = point2d(in);
      return std::make_unique<KvGeCircArc2d>(a, m, point2d(in));
    }
    default: {
      const int32_t degree = 1 + in.byte() % 3;
      const int32_t count = degree + 1 + in.byte() % 6;
      const KvArray<double> knots = kvgeFuzzKnots(in, kvgeFuzzKnotCount(in, degree, count));
      KvArray<KvGePoint3d> points3d;
      KvArray<double> weights;
      kvgeFuzzControlPoints(in, count, in.byte() & 1, points3d, weights);
      KvArray<KvGePoint2d> points;
      for (const KvGePoint3d& p : points3d) points.append(KvGePoint2d(p.x, p.y));
      return std::make_unique<KvGeNurbCurve2d>(degree, KvGeKnotSequence(knots, 1e-9), points,
                                               weights);
    }
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KvGeFuzzInput in(data, size);
  KvGeRegion region;
  region.surface = &KvGePlane::worldXYPlane;
  std::vector<std::unique_ptr<KvGeCurve3d>> curves3d;
  const int32_t loops = in.byte() % 5;
  const bool with3d = in.byte() & 1;
  for (int32_t i = 0; i < loops; ++i) {
    KvArray<const KvGeCurve2d*> c2;
    KvArray<KvGeRange> r2;
    KvArray<bool> v2;
    KvArray<KvGeVector2d> d2;
    KvArray<const KvGeCurve3d*> c3;
    const int32_t edges = in.byte() % 31;
    for (int32_t e = 0; e < edges; ++e) {
      std::unique_ptr<KvGeCurve2d> curve;
      kvgeFuzzAttempt([&] { curve = makeCurve(in); });
      if (!curve) curve = std::make_unique<KvGeLineSeg2d>();
      r2.pushBack(kvgeFuzzRangeOf(in, *curve));
      v2.pushBack(in.byte() & 1);
      d2.pushBack(in.byte() % 8 == 0 ? KvGeVector2d(in.value(), in.value()) : KvGeVector2d(0, 0));
      if (with3d) {
        KvGeCurve3d* embedded = nullptr;
        kvgeFuzzAttempt([&] { embedded = curve->makeEmbedded3dCurve(); });
        curves3d.emplace_back(embedded);
        c3.pushBack(embedded);
      }
      c2.pushBack(curve.get());
      region.ownedCurves2d.push_back(std::unique_ptr<KvGeEntity2d>(curve.release()));
    }
    region.curves2d.pushBack(c2);
    region.ranges2d.pushBack(r2);
    region.reversed2d.pushBack(v2);
    region.displacements2d.pushBack(d2);
    region.loopReversed.pushBack(in.byte() & 1);
    if (with3d) region.curves3d.pushBack(c3);
  }
  KvGeRegionIndicator indicator;
  indicator.setRegion(&region);
  static constexpr double kTolerances[] = {0.0, 1e-10, 1e-6, 1e-3};
  const uint8_t t2 = in.byte(), t3 = in.byte();
  indicator.setTolerance2d(t2 < 224 ? kTolerances[t2 % 4] : in.value());
  indicator.setTolerance({1e-10, t3 < 224 ? (with3d ? kTolerances[t3 % 4] : 0.0) : in.value()});
  for (int32_t k = 0; k < 4; ++k) {
    const KvGePoint2d p = point2d(in);
    const bool nonOriented = in.byte() & 1;
    kvgeFuzzAttempt([&] {
      const int32_t r = indicator.classifyPoint(p, nonOriented);
      if (r < 0 || r > 2) std::abort();
    });
  }
  return 0;
}

}  // namespace kvgeregionindicatorfuzz
