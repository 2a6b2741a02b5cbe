// libFuzzer target for regions as a face's loops deliver them: loops of segments, arcs and NURBS
// curves with any coordinates (not numbers and overflowing magnitudes included), displaced and
// reversed at random. Point classification, the inner point, the boxes and the area must answer
// or raise a KvError, never crash or run without end; an inner point found must classify as
// inside.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numbers>

#include "KvArray.h"
#include "KvGeCircArc2d.h"
#include "KvGeFuzzInput.h"
#include "KvGeInnerPointGenerator.h"
#include "KvGeKnotSequence.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbCurve2d.h"
#include "KvGePlane.h"
#include "KvGeRegion.h"
#include "KvGeRegionIndicator.h"

namespace kvgeregionmeasuresfuzz {

KvGePoint2d point2d(KvGeFuzzInput& in) {
  const double x = in.value();
  return KvGePoint2d(x, in.value());
}

std::unique_ptr<KvGeCurve2d> curve(KvGeFuzzInput& in) {
  const uint8_t kind = in.byte() % 3;
  const KvGePoint2d a = point2d(in), b = point2d(in);
  if (kind == 0) return std::make_unique<KvGeLineSeg2d>(a, b);
  if (kind == 1) return std::make_unique<KvGeCircArc2d>(a, b, in.value());
  const KvGePoint2d m = point2d(in);
  const double knots[] = {0, 0, 0, 1, 1, 1};
  KvArray<KvGePoint2d> points{a, m, b};
  return std::make_unique<KvGeNurbCurve2d>(2, KvGeKnotSequence(knots, 6, 1e-9), points);
}

void build(KvGeFuzzInput& in, KvGeRegion& region) {
  const int32_t loops = 1 + in.byte() % 3;
  for (int32_t i = 0; i < loops; ++i) {
    KvArray<const KvGeCurve2d*> curves;
    KvArray<bool> reversed;
    KvArray<KvGeVector2d> displacements;
    const int32_t edges = 1 + in.byte() % 6;
    for (int32_t e = 0; e < edges; ++e) {
      std::unique_ptr<KvGeCurve2d> c;
      kvgeFuzzAttempt([&] { c = curve(in); });
      curves.pushBack(c.get());
      if (c) region.ownedCurves2d.push_back(std::unique_ptr<KvGeEntity2d>(c.release()));
      const uint8_t flags = in.byte();
      reversed.pushBack((flags & 1) != 0);
      displacements.pushBack((flags & 6) == 6 ? KvGeVector2d(in.value(), in.value())
                                              : KvGeVector2d(0, 0));
    }
    region.curves2d.pushBack(curves);
    region.reversed2d.pushBack(reversed);
    region.displacements2d.pushBack(displacements);
    region.loopReversed.pushBack((in.byte() & 1) != 0);
  }
}

bool refuseSome(const KvGePoint2d& p, void*) { return std::fmod(std::fabs(p.x), 1.0) < 0.5; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KvGeFuzzInput in(data, size);
  KvGeRegion region;
  if (in.byte() & 1) region.surface = &KvGePlane::worldXYPlane;
  kvgeFuzzAttempt([&] { build(in, region); });
  const uint8_t mode = in.byte();
  const KvGeTolerance tol{in.byte() % 4 == 0 ? in.value() : 1e-10, 1e-10};

  KvGeRegionIndicator indicator;
  indicator.setRegion(&region);
  indicator.setTolerance2d(mode & 1 ? tol.equalVector : 1e-9);
  for (int i = 0; i < 4; ++i) {
    const KvGePoint2d p = point2d(in);
    kvgeFuzzAttempt([&] { indicator.classifyPoint(p, (mode & 2) != 0); });
  }

  KvGeInnerPointGenerator generator;
  generator.setRegion(&region).setTolerances(tol, KvGeTolerance{1e-10, 1e-10});
  generator.setUseAbsoluteWinding((mode & 4) == 0);
  KvGePoint2d inner = point2d(in);
  bool found = false;
  double winding = 0.0;
  kvgeFuzzAttempt([&] {
    found = generator.generateInnerPoint(inner, (mode & 8) ? refuseSome : nullptr, nullptr,
                                         (mode & 16) != 0, &winding, (mode & 32) != 0);
  });
  // An answer is inside for the generator's own classifier settings, unless it is the
  // unclassified centre of a box thinner than the size tolerance (winding 0.5).
  if (found && winding != 0.5) {
    KvGeRegionIndicator check;
    check.setRegion(&region);
    check.setTolerance2d(1e-10);
    int32_t r = 0;
    kvgeFuzzAttempt([&] { r = check.classifyPoint(inner, (mode & 4) == 0); });
    if (r != KvGeRegionIndicator::kInside) std::abort();
  }

  kvgeFuzzAttempt([&] { region.measureLoops(false, 1e-9); });
  KvGeExtents2d extents;
  kvgeFuzzAttempt([&] { region.getParamExtents(extents); });
  return 0;
}

}  // namespace kvgeregionmeasuresfuzz
