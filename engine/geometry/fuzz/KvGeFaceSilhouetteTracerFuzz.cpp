// libFuzzer target for the face silhouette tracer and the silhouette builder: the bytes become a
// surface (a NURBS net with its degrees, knots and weights, or a sphere, cylinder, cone, torus or
// plane), a parameter box or none, a box loop as the face region or none, a tolerance and a view
// direction (NaN, infinities and huge values among them). Setting up may answer with a KvError; a
// run must end without a crash, and every curve it reports holds finite points inside the face box
// and converts to B-spline data of the right size.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "KvError.h"
#include "KvGeCone.h"
#include "KvGeCylinder.h"
#include "KvGeFaceSilhouetteTracer.h"
#include "KvGeFuzzInput.h"
#include "KvGeKnotSequence.h"
#include "KvGeLightNurbCurve.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbSurface.h"
#include "KvGePeriodicParams.h"
#include "KvGePlane.h"
#include "KvGeRegion.h"
#include "KvGeSilhouetteBuilder.h"
#include "KvGeSphere.h"
#include "KvGeTorus.h"
#include "KvGeUvBox.h"

namespace kvgefacesilhouettetracerfuzz {

using namespace KvGeZeroCurveTracerNamespace;

constexpr size_t kPaddedSize = 512;
constexpr double kPi = 3.141592653589793;

KvArray<double> knots(KvGeFuzzInput& in, int32_t degree, int32_t count) {
  if (in.byte() % 4 == 0) return kvgeFuzzKnots(in, kvgeFuzzKnotCount(in, degree, count));
  KvArray<double> values;
  for (int32_t i = 0; i < count + degree + 1; ++i)
    values.append(std::clamp(double(i - degree), 0.0, double(count - degree)));
  return values;
}

std::unique_ptr<KvGeSurface> makeSurface(KvGeFuzzInput& in) {
  const KvGeVector3d axis = in.vector();
  const KvGeVector3d ref = in.vector();
  switch (in.byte() % 8) {
    case 0:
      return std::make_unique<KvGeSphere>(in.value(), in.point(), axis, ref, -kPi / 2, kPi / 2,
                                          -kPi, kPi);
    case 1:
      return std::make_unique<KvGeCylinder>(in.value(), in.point(), axis, ref,
                                            KvGeParamInterval(0.0, 1.0 + std::fabs(in.value())),
                                            -kPi, kPi);
    case 2: {
      const double angle = in.value();
      return std::make_unique<KvGeCone>(std::cos(angle), std::sin(angle), in.point(), in.value(),
                                        axis, ref, KvGeParamInterval(0.0, 1.0), -kPi, kPi);
    }
    case 3: {
      const double major = in.value(), minor = in.value();
      const double shift = in.value();
      return std::make_unique<KvGeTorus>(major, minor, in.point(), axis, ref, -kPi + shift,
                                         kPi + shift, -kPi, kPi);
    }
    case 4:
      return std::make_unique<KvGePlane>(in.point(), axis);
    default:
      break;
  }
  const int32_t degreeU = 1 + in.byte() % 3, degreeV = 1 + in.byte() % 3;
  const int32_t numU = degreeU + 1 + in.byte() % 4, numV = degreeV + 1 + in.byte() % 4;
  const KvGeKnotSequence knotsU(knots(in, degreeU, numU), 1e-9);
  const KvGeKnotSequence knotsV(knots(in, degreeV, numV), 1e-9);
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  if (in.byte() % 2 == 0) {
    kvgeFuzzControlPoints(in, numU * numV, in.byte() & 1, points, weights);
  } else {
    // A height field over the grid of indices: a gentle sheet with folds now and then.
    for (int32_t i = 0; i < numU; ++i)
      for (int32_t j = 0; j < numV; ++j)
        points.append(KvGePoint3d(i, j, in.value() / 4.0));
  }
  auto surface = std::make_unique<KvGeNurbSurface>();
  surface->set(degreeU, degreeV, 0, 0, numU, numV, points, weights, knotsU, knotsV);
  return surface;
}

void addBoxLoop(KvGeRegion& region, const KvGeUvBox& box) {
  const double u0 = box.u.lowerBound, u1 = box.u.upperBound;
  const double v0 = box.v.lowerBound, v1 = box.v.upperBound;
  const KvGePoint2d c[4] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
  KvArray<const KvGeCurve2d*> loop;
  for (int32_t i = 0; i < 4; ++i) {
    auto seg = std::make_unique<KvGeLineSeg2d>(c[i], c[(i + 1) % 4]);
    loop.pushBack(seg.get());
    region.ownedCurves2d.push_back(std::move(seg));
  }
  region.curves2d.pushBack(loop);
  region.loopReversed.pushBack(false);
}

void run(KvGeFuzzInput& in, const KvGeSurface& surface) {
  FaceSilhouetteTracer tracer;
  static constexpr double kTolerances[] = {1e-10, 1e-8, 1e-6, 1e-3};
  const uint8_t t = in.byte();
  const double tolerance = t < 224 ? kTolerances[t % 4] : in.value();
  tracer.setTolerance(tolerance);
  tracer.setViewDirection(in.byte() < 240 ? in.vector() : KvGeVector3d(in.value(), 0, 0));
  KvGeUvBox envelope;
  surface.getEnvelope(envelope);
  KvGeUvBox box = envelope;
  bool boxed = false;
  if (in.byte() % 2 == 0) {
    const double u = in.value(), v = in.value();
    box.u.set(u, u + std::fabs(in.value()));
    box.v.set(v, v + std::fabs(in.value()));
    boxed = true;
  }
  KvGeRegion region;
  region.surface = &surface;
  const bool withRegion = box.isBounded() && (in.byte() & 1);
  if (withRegion) addBoxLoop(region, box);
  tracer.setFace(&surface, boxed ? &box : nullptr, withRegion ? &region : nullptr);
  tracer.prepare();
  tracer.run();
  double periods[2] = {0.0, 0.0};
  for (int32_t k = 0; k < 2; ++k)
    if (!kvgeIsSurfacePeriodic(k == 0, &surface, tolerance, &periods[k])) periods[k] = 0.0;
  for (int32_t i = 0; i < tracer.curveCount(); ++i) {
    const TraceCurve& c = tracer.curveAt(i);
    if (c.pointCount < 2) std::abort();
    for (int32_t k = 0; k < c.pointCount; ++k) {
      const double* x = c.points[k]->coordinates;
      for (int32_t j = 0; j < FaceSilhouetteTracer::kCoordinates; ++j)
        if (!std::isfinite(x[j])) std::abort();
      // The tracer takes a side beyond 1e100 (or not a number) for an unbounded one; a snapped
      // end may sit on its edge a tolerance outside. A loop round a closed direction runs on
      // past the seam and closes one period on, so there a value stands for the same point
      // shifted by whole periods, and one of those must be inside.
      auto outside = [](const KvGeParamInterval& r, double value, double period) {
        const double slack = 1e-6 * std::max(1.0, std::fabs(value));
        const auto beyond = [&](double v) {
          const bool below =
              r.boundedBelow && std::fabs(r.lowerBound) < 1e100 && v < r.lowerBound - slack;
          const bool above =
              r.boundedAbove && std::fabs(r.upperBound) < 1e100 && v > r.upperBound + slack;
          return below || above;
        };
        if (!beyond(value)) return false;
        if (!(period > 0.0) || !r.boundedBelow || std::fabs(r.lowerBound) >= 1e100) return true;
        const double shifted = value + std::ceil((r.lowerBound - slack - value) / period) * period;
        return beyond(shifted);
      };
      if (boxed && (outside(box.u, x[3], periods[0]) || outside(box.v, x[4], periods[1])))
        std::abort();
    }
    KvGeLightNurbCurve spatial, uv;
    if (!tracer.getCurve(i, &spatial, &uv)) std::abort();
    if (spatial.numKnots != 2 * c.pointCount + 4 || uv.numControlPoints != 2 * c.pointCount)
      std::abort();
  }
}

// The builder over the same face: it never throws out of run without validation, and every
// piece it keeps has both curves with sane ranges.
void runBuilder(KvGeFuzzInput& in, const KvGeSurface& surface) {
  KvGeSilhouetteBuilder builder;
  kvgeFuzzAttempt([&] { builder.setDirection(in.vector()); });
  kvgeFuzzAttempt([&] {
    const double t = in.value();
    builder.setTolerance(KvGeTolerance{std::fabs(t), std::fabs(t)});
  });
  KvGeUvBox box;
  surface.getEnvelope(box);
  if (in.byte() % 2 == 0) {
    const double u = in.value(), v = in.value();
    box.u.set(u, u + std::fabs(in.value()));
    box.v.set(v, v + std::fabs(in.value()));
  }
  KvGeRegion region;
  region.surface = &surface;
  const bool withRegion = box.isBounded() && (in.byte() & 1);
  if (withRegion) addBoxLoop(region, box);
  builder.setExclude(in.byte() & 1).setGenericCase(in.byte() & 1);
  builder.setSurface(&surface, box, withRegion ? &region : nullptr);
  const bool ok = builder.run();
  for (const KvGeSilhouettePiece& piece : builder.silhouettes()) {
    if (!piece.curve3d || !piece.curve2d) std::abort();
    if (ok && !(piece.range3d.lowerBound <= piece.range3d.upperBound)) std::abort();
  }
}

}  // namespace kvgefacesilhouettetracerfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvgefacesilhouettetracerfuzz;
  // A short input goes on with bytes drawn from a generator seeded by the input, so that every
  // input builds a whole surface.
  std::vector<uint8_t> bytes(data, data + size);
  uint64_t seed = 1469598103934665603ull;
  for (size_t i = 0; i < size; ++i)
    seed = (seed ^ data[i]) * 1099511628211ull;
  std::mt19937_64 generator(seed);
  while (bytes.size() < kPaddedSize)
    bytes.push_back(uint8_t(generator()));
  KvGeFuzzInput in(bytes.data(), bytes.size());
  std::unique_ptr<KvGeSurface> surface;
  try {
    surface = makeSurface(in);
    KvGeUvBox check;
    surface->getEnvelope(check);
  } catch (const KvError&) {
    return 0;
  }
  try {
    run(in, *surface);
  } catch (const KvError&) {
    // A refused tolerance, direction or surface.
  }
  try {
    runBuilder(in, *surface);
  } catch (const KvError&) {
    // A refused direction, tolerance or surface.
  }
  return 0;
}
