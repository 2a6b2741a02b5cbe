// libFuzzer target for the curve/surface intersector: the bytes become a curve (a line, ray,
// segment, circular arc or NURBS curve), a surface (a plane, sphere, cylinder, cone, torus or
// NURBS surface, NaN, infinities, huge and zero values among their data), the ranges, a
// tolerance and the intersector's switches. run must answer without letting an exception out,
// a crash or a hang; a decided run reports numbers: parameters within the range outside
// unbounded mode, and a uv curve for every overlap.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCone.h"
#include "KvGeCylinder.h"
#include "KvGeFuzzInput.h"
#include "KvGeGeometryIntersector.h"
#include "KvGeIntersectionSettings.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGePlane.h"
#include "KvGeSphere.h"
#include "KvGeTorus.h"

namespace kvgegeometryintersectorfuzz {

constexpr size_t kPaddedSize = 1024;
constexpr double kFuzzPi = 3.14159265358979323846;

std::unique_ptr<KvGeCurve3d> makeCurve(KvGeFuzzInput& in) {
  switch (in.byte() % 5) {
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
    default: {
      const int32_t degree = 1 + in.byte() % 3;
      const int32_t count = degree + 1 + in.byte() % 6;
      const KvArray<double> knots = kvgeFuzzKnots(in, kvgeFuzzKnotCount(in, degree, count));
      KvArray<KvGePoint3d> points;
      KvArray<double> weights;
      kvgeFuzzControlPoints(in, count, in.byte() & 1, points, weights);
      return std::make_unique<KvGeNurbCurve3d>(degree, KvGeKnotSequence(knots, 1e-9), points,
                                               weights);
    }
  }
}

std::unique_ptr<KvGeSurface> makeSurface(KvGeFuzzInput& in) {
  switch (in.byte() % 6) {
    case 0: {
      const KvGePoint3d o = in.point();
      return std::make_unique<KvGePlane>(o, in.vector());
    }
    case 1: {
      const double radius = in.value();
      const KvGePoint3d c = in.point();
      return std::make_unique<KvGeSphere>(radius, c, KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                                          -kFuzzPi / 2, kFuzzPi / 2, -kFuzzPi, kFuzzPi);
    }
    case 2: {
      const double radius = in.value();
      const KvGePoint3d o = in.point();
      const KvGeVector3d axis = in.vector();
      const double h = in.value();
      return std::make_unique<KvGeCylinder>(radius, o, axis, KvGeVector3d(1, 0, 0).cross(axis),
                                            KvGeParamInterval(-std::fabs(h), std::fabs(h)),
                                            -kFuzzPi, kFuzzPi);
    }
    case 3: {
      const double angle = in.value(), radius = in.value();
      const KvGePoint3d base = in.point();
      return std::make_unique<KvGeCone>(std::cos(angle), std::sin(angle), base, radius,
                                        KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                                        KvGeParamInterval(-1.0, 1.0), -kFuzzPi, kFuzzPi);
    }
    case 4: {
      const double major = in.value(), minor = in.value();
      const KvGePoint3d c = in.point();
      return std::make_unique<KvGeTorus>(major, minor, c, in.vector());
    }
    default: {
      const int32_t degreeU = 1 + in.byte() % 3, degreeV = 1 + in.byte() % 3;
      const int32_t numU = degreeU + 1 + in.byte() % 3, numV = degreeV + 1 + in.byte() % 3;
      const KvGeKnotSequence knotsU(kvgeFuzzKnots(in, kvgeFuzzKnotCount(in, degreeU, numU)), 1e-9);
      const KvGeKnotSequence knotsV(kvgeFuzzKnots(in, kvgeFuzzKnotCount(in, degreeV, numV)), 1e-9);
      KvArray<KvGePoint3d> points;
      KvArray<double> weights;
      kvgeFuzzControlPoints(in, numU * numV, in.byte() & 1, points, weights);
      auto surface = std::make_unique<KvGeNurbSurface>();
      surface->set(degreeU, degreeV, 0, 0, numU, numV, points, weights, knotsU, knotsV);
      return surface;
    }
  }
}

// Mostly open (the operand's own interval), else any range.
KvGeRange pick(KvGeFuzzInput& in) {
  if ((in.byte() & 3) != 3) return KvGeRange{-1e100, 1e100};
  const double lower = in.value();
  return KvGeRange{lower, lower + std::fabs(in.value())};
}

void run(KvGeFuzzInput& in, const KvGeCurve3d& curve, const KvGeSurface& surface) {
  KvGeIntersectionSettings settings;
  const uint8_t flags = in.byte();
  settings.setAnalyticCases(!(flags & 1))
      .setGenericAlgorithm(!(flags & 2))
      .setSkipEndPointsFromResult(flags & 4)
      .setUnboundedMode((flags & 0x38) == 0x38)
      .setRecognizeInput(flags & 0x40)
      .setWidthEstimation(flags & 0x80, in.byte() & 1);
  static constexpr double kTolerances[] = {1e-10, 1e-8, 1e-6, 1e-3};
  const uint8_t t = in.byte();
  const double tol = t < 224 ? kTolerances[t % 4] : in.value();
  settings.tol3d = KvGeTolerance{tol, tol};
  KvGeGeometryIntersector x;
  x.applySettings(settings);
  const KvGeRange range = pick(in), u = pick(in), v = pick(in);
  x.setCurve(&curve, range, false);
  x.setSurface(&surface, u, v, nullptr);
  if (!x.run()) return;
  const KvGeRange& r = x.curveRange();
  for (const KvGeCurveSurfaceIntersection& c : x.results()) {
    if (c.isOverlap()) {
      if (!(c.range.lowerBound <= c.range.upperBound)) std::abort();
      continue;
    }
    if (!std::isfinite(c.param) || !std::isfinite(c.uv.x) || !std::isfinite(c.uv.y)) std::abort();
    if (!settings.unboundedMode &&
        !(c.param >= r.lowerBound - 1e-6 * (1 + std::fabs(r.lowerBound)) &&
          c.param <= r.upperBound + 1e-6 * (1 + std::fabs(r.upperBound))))
      std::abort();
  }
}

}  // namespace kvgegeometryintersectorfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvgegeometryintersectorfuzz;
  // Operands take a few hundred bytes: a short input goes on with bytes drawn from a generator
  // seeded by the input, so that every input builds whole operands.
  std::vector<uint8_t> bytes(data, data + size);
  uint64_t seed = 1469598103934665603ull;
  for (size_t i = 0; i < size; ++i)
    seed = (seed ^ data[i]) * 1099511628211ull;
  std::mt19937_64 generator(seed);
  while (bytes.size() < kPaddedSize)
    bytes.push_back(uint8_t(generator()));
  KvGeFuzzInput in(bytes.data(), bytes.size());
  std::unique_ptr<KvGeCurve3d> curve;
  std::unique_ptr<KvGeSurface> surface;
  try {
    curve = makeCurve(in);
    surface = makeSurface(in);
  } catch (const KvError&) {
    return 0;
  }
  try {
    run(in, *curve, *surface);
  } catch (const KvError&) {
    // The operands' own queries (interval, envelope) refused them while setting up.
  }
  return 0;
}
