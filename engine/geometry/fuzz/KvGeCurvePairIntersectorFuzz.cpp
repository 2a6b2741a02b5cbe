// libFuzzer target for the curve pair intersector and the tools of its subdivision engine: the
// bytes become two curves (lines, rays, segments, circular and elliptical arcs, polylines and
// NURBS curves with their degrees, knots, points and weights, NaN, infinities, huge and zero
// values among them; the second may be a segment through a point of the first or the first's
// NURBS form), their ranges, a tolerance and the intersector's flags. run must answer
// without letting an exception out, a crash or a hang; a decided run's parameters are numbers.
// The same pair, cut into pieces, goes through the hull, cone and coincidence tests and the
// curve pair Newton iterations, which may answer with a KvError but must end.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "KvError.h"
#include "KvGeAllocator.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurvePairIntersector.h"
#include "KvGeCurvePairNewton.h"
#include "KvGeCurvePiece.h"
#include "KvGeDirectionCone.h"
#include "KvGeEllipArc3d.h"
#include "KvGeFuzzGeometry.h"
#include "KvGeFuzzInput.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGePieceHullTests.h"
#include "KvGePolyline3d.h"

namespace kvgecurvepairintersectorfuzz {

constexpr size_t kPaddedSize = 768;

// The second curve may be made from the first (other), so that pairs that meet come about: a
// segment through one of its points, or its NURBS form lying on it.
std::unique_ptr<KvGeCurve3d> makeCurve(KvGeFuzzInput& in, const KvGeCurve3d* other) {
  const uint8_t kind = in.byte() % (other ? 9 : 7);
  switch (kind) {
    case 7: {
      const KvGePoint3d on = other->evalPoint(in.value());
      const KvGeVector3d d = in.vector();
      return std::make_unique<KvGeLineSeg3d>(on - d, on + d);
    }
    case 8:
      return std::make_unique<KvGeNurbCurve3d>(*other);
    case 0: {
      const KvGePoint3d p = in.point();
      return std::make_unique<KvGeLine3d>(p, in.vector());
    }
    case 1: {
      const KvGePoint3d p = in.point();
      return std::make_unique<KvGeRay3d>(p, in.vector());
    }
    case 2: {
      const KvGePoint3d p = in.point();
      return std::make_unique<KvGeLineSeg3d>(p, in.point());
    }
    case 3: {
      const KvGePoint3d c = in.point();
      const KvGeVector3d n = in.vector(), r = in.vector();
      const double radius = in.value(), start = in.value();
      return std::make_unique<KvGeCircArc3d>(c, n, r, radius, start, start + in.value());
    }
    case 4: {
      const KvGePoint3d c = in.point();
      const KvGeVector3d major = in.vector(), minor = in.vector();
      const double a = in.value(), b = in.value(), start = in.value();
      return std::make_unique<KvGeEllipArc3d>(c, major, minor, a, b, start, start + in.value());
    }
    case 5: {
      const int32_t count = 1 + in.byte() % 12;
      KvGePoint3d points[12];
      for (int32_t i = 0; i < count; ++i) points[i] = in.point();
      return std::make_unique<KvGePolyline3d>(count, points);
    }
    default:
      return kvgeFuzzNurbCurve3d(in, 4, 10);
  }
}

void intersect(KvGeFuzzInput& in, const KvGeCurve3d* curves[2], const KvGeRange ranges[2]) {
  KvGeCurvePairIntersector intersector;
  for (int32_t i = 0; i < 2; ++i) {
    const bool asGiven = in.byte() & 1;
    kvgeFuzzAttempt([&] { intersector.setCurve(i, curves[i], ranges[i], asGiven); });
  }
  // Mostly a usable tolerance of a drawing's scale, else any value (zero and negative included).
  static constexpr double kTolerances[] = {1e-10, 1e-8, 1e-6, 1e-3};
  const uint8_t tolerance = in.byte();
  const double tol = tolerance < 224 ? kTolerances[tolerance % 4] : in.value();
  intersector.setTolerance(KvGeTolerance{tol, tol});
  const uint16_t low = in.byte();
  const uint16_t flags = uint16_t(low | in.byte() << 8);
  intersector.setUnboundedMode(flags & 1);
  intersector.setSkipEndPointsFromResult(flags & 2);
  intersector.setDetectSelfIntersections(flags & 4);
  intersector.setGenericAlgorithm(!(flags & 8));
  intersector.setAnalyticCases(!(flags & 16));
  intersector.setExtendedAlgorithm(flags & 32);
  intersector.setStopAtFirstIntersection(flags & 64);
  intersector.setRecognizeInput(flags & 128);
  intersector.setWidthOptions(flags & 256, flags & 512);
  bool decided = false;
  try {
    decided = intersector.run();
  } catch (...) {
    // run answers false for what it cannot decide; an exception out of it is a fault.
    std::abort();
  }
  if (!decided) return;
  for (const KvGeCurvesIntersection& result : intersector.results())
    if (std::isnan(result.param0) || std::isnan(result.param1)) std::abort();
}

void subdivisionTools(KvGeFuzzInput& in, const KvGeCurve3d* curves[2], const KvGeRange ranges[2]) {
  KvGeStackAllocator arena;
  const KvGeTolerance tol{1e-10, std::fabs(in.value())};
  kvgeFuzzAttempt([&] {
    const KvGeCurvePiece a(*curves[0], ranges[0], &arena, in.byte() & 1);
    const KvGeCurvePiece b(*curves[1], ranges[1], &arena, in.byte() & 1);
    (void)kvgeCurveHullsSeparated(a, b, *curves[0], *curves[1], tol, arena);
    KvGeDirectionCone cone;
    (void)a.getTangentCone(*curves[0], cone, arena, tol.equalPoint);
    const int32_t samples = 1 + in.byte() % 8;
    (void)kvgeCurvePiecesCoincide(a, *curves[0], b, *curves[1], tol, 1e-9, samples,
                                  in.byte() & 1);
  });
  kvgeFuzzAttempt([&] {
    KvGeCurvePairNewton newton;
    newton.setCurve(0, curves[0], ranges[0], in.byte() & 1);
    newton.setCurve(1, curves[1], ranges[1], in.byte() & 1);
    newton.weight = in.value();
    double t = in.value(), s = in.value();
    const int32_t maxFree = in.byte() % 32, maxNear = in.byte() % 32;
    if (in.byte() & 1)
      (void)newton.solveTangent(t, s, std::fabs(tol.equalPoint), maxFree, maxNear);
    else
      (void)newton.solvePoint(t, s, std::fabs(tol.equalPoint), maxFree, maxNear);
  });
}

}  // namespace kvgecurvepairintersectorfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvgecurvepairintersectorfuzz;
  // Two whole curves take a few hundred bytes, more than the short inputs of the test build's
  // driver hold: a short input goes on with bytes drawn from a generator seeded by the input, so
  // that every input still builds whole curves. Long inputs control every byte themselves.
  std::vector<uint8_t> bytes(data, data + size);
  uint64_t seed = 1469598103934665603ull;
  for (size_t i = 0; i < size; ++i) seed = (seed ^ data[i]) * 1099511628211ull;
  std::mt19937_64 generator(seed);
  while (bytes.size() < kPaddedSize) bytes.push_back(uint8_t(generator()));
  KvGeFuzzInput in(bytes.data(), bytes.size());
  std::unique_ptr<KvGeCurve3d> owned[2];
  try {
    owned[0] = makeCurve(in, nullptr);
    owned[1] = makeCurve(in, owned[0].get());
    KvGeParamInterval check;
    owned[0]->getInterval(check);
    owned[1]->getInterval(check);
  } catch (const KvError&) {
    return 0;
  }
  const KvGeCurve3d* curves[2] = {owned[0].get(), owned[1].get()};
  KvGeRange ranges[2];
  for (int32_t i = 0; i < 2; ++i) {
    try {
      ranges[i] = kvgeFuzzRangeOf(in, *curves[i]);
    } catch (const KvError&) {
      return 0;
    }
  }
  intersect(in, curves, ranges);
  subdivisionTools(in, curves, ranges);
  return 0;
}
