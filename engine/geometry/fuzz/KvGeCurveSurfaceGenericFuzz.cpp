// libFuzzer target for the subdivision engine of curves against surfaces: the bytes become a
// curve (a segment, a circular arc or a NURBS curve with its degree, knots, points and weights;
// NaN, infinities, huge and zero values among them), a NURBS surface (degrees, counts, knots,
// net), a curve range and a uv box, sometimes a region (a polygon of the parameter plane, its
// vertices mostly inside the box), a tolerance and known points, some of them on the curve and
// linked. run may answer with a KvError, but must end without a crash, and a run that ends
// normally reports only numbers: parameters inside the range, uv inside the box.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurve2d.h"
#include "KvGeCurveSurfaceGenericIntersector.h"
#include "KvGeFuzzGeometry.h"
#include "KvGeFuzzInput.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeRegion.h"

namespace kvgecurvesurfacegenericfuzz {

constexpr size_t kPaddedSize = 1024;

std::unique_ptr<KvGeCurve3d> makeCurve(KvGeFuzzInput& in) {
  switch (in.byte() % 4) {
    case 0: {
      const KvGePoint3d p = in.point();
      return std::make_unique<KvGeLineSeg3d>(p, in.point());
    }
    case 1: {
      const KvGePoint3d c = in.point();
      const KvGeVector3d n = in.vector(), r = in.vector();
      const double radius = in.value(), start = in.value();
      return std::make_unique<KvGeCircArc3d>(c, n, r, radius, start, start + in.value());
    }
    default:
      return kvgeFuzzNurbCurve3d(in, 4, 8);
  }
}

std::unique_ptr<KvGeNurbSurface> makeSurface(KvGeFuzzInput& in) { return kvgeFuzzNurbSurface(in, 4); }

// Mostly the own interval, else any bounded one.
KvGeRange pick(KvGeFuzzInput& in, const KvGeParamInterval& own) {
  if ((in.byte() & 3) != 3 && own.boundedBelow && own.boundedAbove)
    return KvGeRange{own.lowerBound, own.upperBound};
  const double lower = in.value();
  return KvGeRange{lower, lower + std::fabs(in.value())};
}

// One loop of 3 to 8 segments, its vertices mostly spread over the box, now and then anywhere.
void makeRegion(KvGeFuzzInput& in, const KvGeSurface& surface, const KvGeRange& u,
                const KvGeRange& v, KvGeRegion& region) {
  const int32_t n = 3 + in.byte() % 6;
  std::vector<KvGePoint2d> points;
  for (int32_t i = 0; i < n; ++i) {
    if (in.byte() < 240) {
      const double a = in.byte() / 255.0, b = in.byte() / 255.0;
      points.emplace_back(u.lowerBound + a * (u.upperBound - u.lowerBound),
                          v.lowerBound + b * (v.upperBound - v.lowerBound));
    } else {
      const double x = in.value();
      points.emplace_back(x, in.value());
    }
  }
  KvArray<const KvGeCurve2d*> loop;
  for (int32_t i = 0; i < n; ++i) {
    auto edge = std::make_unique<KvGeLineSeg2d>(points[size_t(i)], points[size_t((i + 1) % n)]);
    loop.pushBack(edge.get());
    region.ownedCurves2d.push_back(std::move(edge));
  }
  region.curves2d.pushBack(loop);
  region.loopReversed.pushBack(bool(in.byte() & 1));
  region.surface = &surface;
}

void run(KvGeFuzzInput& in, const KvGeCurve3d& curve, const KvGeNurbSurface& surface) {
  KvGeParamInterval own, u, v;
  curve.getInterval(own);
  surface.getEnvelope(u, v);
  const KvGeRange range = pick(in, own);
  const KvGeRange uRange = pick(in, u), vRange = pick(in, v);
  static constexpr double kTolerances[] = {1e-10, 1e-8, 1e-6, 1e-3};
  const uint8_t t = in.byte();
  const double tol = t < 224 ? kTolerances[t % 4] : in.value();
  KvGeCurveSurfaceGenericIntersector engine;
  engine.setTolerance(KvGeTolerance{tol, tol}, in.byte() < 240 ? 1e-9 : in.value());
  engine.setCurve(&curve, range);
  KvGeRegion region;
  const bool withRegion = (in.byte() & 3) == 0;
  if (withRegion) kvgeFuzzAttempt([&] { makeRegion(in, surface, uRange, vRange, region); });
  engine.setSurface(&surface, KvGeParamInterval(uRange.lowerBound, uRange.upperBound),
                    KvGeParamInterval(vRange.lowerBound, vRange.upperBound),
                    withRegion ? &region : nullptr);
  const int32_t known = in.byte() % 4;
  for (int32_t i = 0; i < known; ++i) {
    // A known point on the curve where the bytes say, its uv where the surface says.
    const double param =
        (in.byte() & 1)
            ? in.value()
            : range.lowerBound + (range.upperBound - range.lowerBound) * (in.byte() / 255.0);
    KvGePoint3d point;
    KvGePoint2d uv(in.value(), in.value());
    kvgeFuzzAttempt([&] {
      point = curve.evalPoint(param);
      uv = surface.paramOf(point);
    });
    engine.addKnownPointWithTolerance(param, uv, point, (in.byte() & 7) ? 0.0 : in.value(), i + 1);
    if (i > 0 && (in.byte() & 1)) engine.linkKnownPoints(i, i + 1);
  }
  try {
    engine.run();
  } catch (const KvError&) {
    return;
  }
  for (int32_t i = 0; i < engine.pointResultCount(); ++i) {
    KvGeCurveSurfaceIntersection r;
    engine.getPointResult(i, r);
    if (!(r.param >= range.lowerBound && r.param <= range.upperBound)) std::abort();
    if (!(r.uv.x >= uRange.lowerBound && r.uv.x <= uRange.upperBound &&
          r.uv.y >= vRange.lowerBound && r.uv.y <= vRange.upperBound))
      std::abort();
  }
  for (int32_t i = 0; i < engine.overlapResultCount(); ++i) {
    KvGeCurveSurfaceIntersection r;
    int32_t a = 0, b = 0;
    engine.takeOverlapResult(i, r, a, b, true);
    if (!r.uvCurve) std::abort();
    delete r.uvCurve;
  }
}

}  // namespace kvgecurvesurfacegenericfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvgecurvesurfacegenericfuzz;
  // A curve and a surface take several hundred bytes: a short input goes on with bytes drawn
  // from a generator seeded by the input, so that every input builds whole operands.
  std::vector<uint8_t> bytes(data, data + size);
  uint64_t seed = 1469598103934665603ull;
  for (size_t i = 0; i < size; ++i)
    seed = (seed ^ data[i]) * 1099511628211ull;
  std::mt19937_64 generator(seed);
  while (bytes.size() < kPaddedSize)
    bytes.push_back(uint8_t(generator()));
  KvGeFuzzInput in(bytes.data(), bytes.size());
  std::unique_ptr<KvGeCurve3d> curve;
  std::unique_ptr<KvGeNurbSurface> surface;
  try {
    curve = makeCurve(in);
    KvGeParamInterval check;
    curve->getInterval(check);
    surface = makeSurface(in);
  } catch (const KvError&) {
    return 0;
  }
  try {
    run(in, *curve, *surface);
  } catch (const KvError&) {
    // The operands' own queries (interval, envelope) refused them.
  }
  return 0;
}
