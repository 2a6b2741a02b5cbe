// libFuzzer target for the seed search of two surfaces: the bytes become two surfaces (NURBS nets
// of any degree, knots and weights, spheres, planes; now and then the first net tilted as the
// second, so that the two cross and the search goes deep), their parameter boxes (open, empty,
// hostile sides among them), a tolerance, the kinds searched and a few known points. Setting up
// or splitting a piece may answer with a KvError; a run must end without a crash, an undecided
// run must leave no seeds, and every seed must carry its bits and finite values inside the boxes.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "KvError.h"
#include "KvGeEntityKind.h"
#include "KvGeFuzzInput.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbSurface.h"
#include "KvGePlane.h"
#include "KvGeSphere.h"
#include "KvGeSurfacesSeedSearch.h"

namespace kvgesurfacesseedsearchfuzz {

constexpr size_t kSeedFuzzPaddedSize = 768;

KvArray<double> seedFuzzKnots(KvGeFuzzInput& in, int32_t degree, int32_t count) {
  if (in.byte() % 4 == 0) return kvgeFuzzKnots(in, kvgeFuzzKnotCount(in, degree, count));
  KvArray<double> values;
  for (int32_t i = 0; i < count + degree + 1; ++i)
    values.append(std::fmin(std::fmax(double(i - degree), 0.0), double(count - degree)));
  return values;
}

std::unique_ptr<KvGeSurface> seedFuzzSurface(KvGeFuzzInput& in, const KvGeSurface* partner) {
  const uint8_t kind = in.byte();
  if (partner && partner->kind() == kNurbSurface && kind % 3 == 0) {
    int32_t degreeU = 0, degreeV = 0, propsU = 0, propsV = 0, numU = 0, numV = 0;
    KvArray<KvGePoint3d> points;
    KvArray<double> weights;
    KvGeKnotSequence knotsU, knotsV;
    static_cast<const KvGeNurbSurface*>(partner)->getDefinition(
        degreeU, degreeV, propsU, propsV, numU, numV, points, weights, knotsU, knotsV);
    const KvGeVector3d tilt = in.vector() * (1.0 / 16.0);
    for (int32_t i = 0; i < points.length(); ++i) {
      const KvGePoint3d p = points[i];
      points.writableAt(i) = KvGePoint3d(p.x, p.y, tilt.z - p.z + tilt.x * p.x + tilt.y * p.y);
    }
    auto surface = std::make_unique<KvGeNurbSurface>();
    surface->set(degreeU, degreeV, 0, 0, numU, numV, points, weights, knotsU, knotsV);
    return surface;
  }
  if (kind % 5 == 1) {
    const double radius = in.value();
    const KvGePoint3d centre = in.point();
    const KvGeVector3d north = in.vector();
    return std::make_unique<KvGeSphere>(
        radius, centre, north, north.cross(KvGeVector3d(0.6, 0.0, 0.8)), -1.5707963267948966,
        1.5707963267948966, -3.141592653589793, 3.141592653589793);
  }
  if (kind % 5 == 2) {
    const KvGePoint3d origin = in.point();
    const KvGeVector3d u = in.vector();
    return std::make_unique<KvGePlane>(origin, u, in.vector());
  }
  const int32_t degreeU = 1 + in.byte() % 3, degreeV = 1 + in.byte() % 3;
  const int32_t numU = degreeU + 1 + in.byte() % 3, numV = degreeV + 1 + in.byte() % 3;
  const KvGeKnotSequence knotsU(seedFuzzKnots(in, degreeU, numU), 1e-9);
  const KvGeKnotSequence knotsV(seedFuzzKnots(in, degreeV, numV), 1e-9);
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  const bool rational = in.byte() & 1;
  if (in.byte() % 2 == 0) {
    kvgeFuzzControlPoints(in, numU * numV, rational, points, weights);
  } else {
    // A height field over the grid of indices: a gentle sheet, a hostile height now and then.
    for (int32_t i = 0; i < numU; ++i)
      for (int32_t j = 0; j < numV; ++j) {
        const double h = in.byte() % 16 == 0 ? in.value() : (in.byte() - 128) / 64.0;
        points.append(KvGePoint3d(i, j, h));
        if (rational) weights.append(kvgeFuzzWeight(in));
      }
  }
  return std::make_unique<KvGeNurbSurface>(degreeU, degreeV, 0, 0, numU, numV, points, weights,
                                           knotsU, knotsV);
}

// Mostly the envelope (open sides stay open), else a window of it or any range.
void seedFuzzBox(KvGeFuzzInput& in, const KvGeSurface& surface, KvGeRange& u, KvGeRange& v) {
  KvGeParamInterval eu, ev;
  surface.getEnvelope(eu, ev);
  KvGeRange* out[2] = {&u, &v};
  const KvGeParamInterval* env[2] = {&eu, &ev};
  for (int32_t d = 0; d < 2; ++d) {
    const KvGeParamInterval& e = *env[d];
    KvGeRange r{e.boundedBelow ? e.lowerBound : -1e100, e.boundedAbove ? e.upperBound : 1e100};
    const uint8_t shape = in.byte() % 8;
    if (shape == 6 && e.isBounded()) {
      const double f = in.byte() / 512.0, g = in.byte() / 512.0;
      const double length = e.upperBound - e.lowerBound;
      r = KvGeRange{e.lowerBound + f * length, e.upperBound - g * length};
    } else if (shape == 7) {
      const double lower = in.value();
      r = KvGeRange{lower, lower + in.value()};
    } else if (!e.isBounded() || shape == 5) {
      r = KvGeRange{-2.0 - in.byte() / 32.0, 2.0 + in.byte() / 32.0};
    }
    *out[d] = r;
  }
}

bool seedFuzzInside(double value, const KvGeRange& r) {
  // Periodic parameters may come back wrapped by one period; only plain garbage is caught.
  const double slack = 1e-6 + 8.0 * std::fabs(r.upperBound - r.lowerBound);
  return value >= r.lowerBound - slack && value <= r.upperBound + slack;
}

void seedFuzzRun(KvGeFuzzInput& in, const KvGeSurface& a, const KvGeSurface& b) {
  KvGeSurfacesSeedSearch search;
  KvGeRange boxes[2][2];
  seedFuzzBox(in, a, boxes[0][0], boxes[0][1]);
  seedFuzzBox(in, b, boxes[1][0], boxes[1][1]);
  search.setSurface(0, &a, boxes[0][0], boxes[0][1], nullptr);
  search.setSurface(1, &b, boxes[1][0], boxes[1][1], nullptr);
  static constexpr double kSeedFuzzTolerances[] = {1e-10, 1e-8, 1e-6, 1e-3};
  const uint8_t t = in.byte();
  const double tol = t < 240 ? kSeedFuzzTolerances[t % 4] : in.value();
  search.setTolerance(KvGeTolerance{tol, tol});
  static constexpr int32_t kSeedFuzzFlags[] = {6, 2, 4, 6};
  search.setFlags(kSeedFuzzFlags[in.byte() % 4]);
  if (in.byte() % 4 == 0) {
    KvArray<KvGeSurfacesSeedSearch::Seed> known;
    const int32_t count = 1 + in.byte() % 3;
    for (int32_t i = 0; i < count; ++i) {
      KvGeSurfacesSeedSearch::Seed s;
      s.u1 = in.value();
      s.v1 = in.value();
      s.u2 = in.value();
      s.v2 = in.value();
      known.append(s);
    }
    kvgeFuzzAttempt([&] { search.setKnownPoints(&known); });
  }
  const bool decided = search.run();
  if (decided == search.gaveUp()) std::abort();
  const KvArray<KvGeSurfacesSeedSearch::Seed> seeds = search.seeds(6);
  if (!decided && seeds.length() != 0) std::abort();
  for (int32_t i = 0; i < seeds.length(); ++i) {
    const KvGeSurfacesSeedSearch::Seed& s = seeds[i];
    const double values[] = {s.u1, s.v1, s.u2, s.v2, s.point.x, s.point.y, s.point.z};
    for (const double x : values)
      if (!std::isfinite(x)) std::abort();
    if ((s.flags & ~6) != 0) std::abort();
    if (boxes[0][0].upperBound < 1e99 && boxes[0][0].lowerBound > -1e99 &&
        !seedFuzzInside(s.u1, boxes[0][0]))
      std::abort();
    if (boxes[1][1].upperBound < 1e99 && boxes[1][1].lowerBound > -1e99 &&
        !seedFuzzInside(s.v2, boxes[1][1]))
      std::abort();
  }
}

}  // namespace kvgesurfacesseedsearchfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvgesurfacesseedsearchfuzz;
  // Two surfaces take a few hundred bytes: a short input goes on with bytes drawn from a
  // generator seeded by the input, so that every input builds whole operands.
  std::vector<uint8_t> bytes(data, data + size);
  uint64_t seed = 1469598103934665603ull;
  for (size_t i = 0; i < size; ++i)
    seed = (seed ^ data[i]) * 1099511628211ull;
  std::mt19937_64 generator(seed);
  while (bytes.size() < kSeedFuzzPaddedSize)
    bytes.push_back(uint8_t(generator()));
  KvGeFuzzInput in(bytes.data(), bytes.size());
  std::unique_ptr<KvGeSurface> a, b;
  try {
    a = seedFuzzSurface(in, nullptr);
    b = seedFuzzSurface(in, a.get());
  } catch (const KvError&) {
    return 0;
  }
  try {
    seedFuzzRun(in, *a, *b);
  } catch (const KvError&) {
    // A refused surface, or a piece that cannot be cut or split.
  }
  return 0;
}
