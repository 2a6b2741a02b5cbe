// libFuzzer target for the face overlap test: the bytes become two faces on one surface (a plane,
// a NURBS sheet or a sphere), their boxes (hostile sides among them) and, now and then, polygon
// regions with holes whose corners come from a coarse grid (so that corners coincide, edges run
// along each other and touch points are common) or from the bytes. A run must end without a
// crash; a KvError from the classifier or the intersectors is an answer; a refused run must not
// report an overlap.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "KvError.h"
#include "KvGeFaceOverlapTest.h"
#include "KvGeFuzzInput.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbSurface.h"
#include "KvGePlane.h"
#include "KvGeRegion.h"
#include "KvGeSphere.h"

namespace kvgefaceoverlapfuzz {

constexpr size_t kOverlapFuzzPaddedSize = 512;

std::unique_ptr<KvGeSurface> overlapFuzzSurface(KvGeFuzzInput& in) {
  switch (in.byte() % 4) {
    case 1: {
      KvArray<KvGePoint3d> net;
      for (int32_t i = 0; i < 4; ++i)
        net.append(KvGePoint3d((i / 2) * 4.0, (i % 2) * 4.0, 0));
      const double k[] = {0, 0, 4, 4};
      return std::make_unique<KvGeNurbSurface>(1, 1, 0, 0, 2, 2, net, KvArray<double>(),
                                               KvGeKnotSequence(4, k, 1e-9),
                                               KvGeKnotSequence(4, k, 1e-9));
    }
    case 2:
      return std::make_unique<KvGeSphere>();
    case 3: {
      const KvGePoint3d origin = in.point();
      const KvGeVector3d u = in.vector();
      return std::make_unique<KvGePlane>(origin, u, in.vector());
    }
    default:
      return std::make_unique<KvGePlane>(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0),
                                         KvGeVector3d(0, 1, 0));
  }
}

double overlapFuzzCoordinate(KvGeFuzzInput& in) {
  const uint8_t b = in.byte();
  return b % 16 == 0 ? in.value() : (b % 9) * 0.5;
}

// Loops of 3 to 6 corners on the surface (3d edges through the surface's points, 2d edges in its
// parameters).
std::unique_ptr<KvGeRegion> overlapFuzzRegion(KvGeFuzzInput& in, const KvGeSurface& surface) {
  auto region = std::make_unique<KvGeRegion>();
  region->surface = &surface;
  const int32_t loops = 1 + in.byte() % 2;
  for (int32_t l = 0; l < loops; ++l) {
    const int32_t n = 3 + in.byte() % 4;
    std::vector<KvGePoint2d> ring;
    for (int32_t i = 0; i < n; ++i) {
      const double x = overlapFuzzCoordinate(in);
      ring.emplace_back(x, overlapFuzzCoordinate(in));
    }
    KvArray<const KvGeCurve2d*> curves2d;
    KvArray<const KvGeCurve3d*> curves3d;
    for (int32_t i = 0; i < n; ++i) {
      const KvGePoint2d& a = ring[size_t(i)];
      const KvGePoint2d& b = ring[size_t((i + 1) % n)];
      auto c2 = std::make_unique<KvGeLineSeg2d>(a, b);
      auto c3 = std::make_unique<KvGeLineSeg3d>(surface.evalPoint(a), surface.evalPoint(b));
      curves2d.pushBack(c2.get());
      curves3d.pushBack(c3.get());
      region->ownedCurves2d.push_back(std::move(c2));
      region->ownedCurves3d.push_back(std::move(c3));
    }
    region->curves2d.pushBack(curves2d);
    region->curves3d.pushBack(curves3d);
  }
  return region;
}

KvGeRange overlapFuzzRange(KvGeFuzzInput& in) {
  const uint8_t shape = in.byte() % 8;
  if (shape == 7) {
    const double lower = in.value();
    return KvGeRange{lower, lower + in.value()};
  }
  const double lower = (in.byte() % 8) * 0.5;
  return KvGeRange{lower, lower + 0.5 + (in.byte() % 6) * 0.5};
}

}  // namespace kvgefaceoverlapfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvgefaceoverlapfuzz;
  std::vector<uint8_t> bytes(data, data + size);
  uint64_t seed = 1469598103934665603ull;
  for (size_t i = 0; i < size; ++i)
    seed = (seed ^ data[i]) * 1099511628211ull;
  std::mt19937_64 generator(seed);
  while (bytes.size() < kOverlapFuzzPaddedSize)
    bytes.push_back(uint8_t(generator()));
  KvGeFuzzInput in(bytes.data(), bytes.size());
  try {
    const std::unique_ptr<KvGeSurface> surface = overlapFuzzSurface(in);
    std::unique_ptr<KvGeRegion> regions[2];
    KvGeFaceOverlapTest test;
    static constexpr double kOverlapFuzzTolerances[] = {1e-10, 1e-8, 1e-6, 1e-3};
    const uint8_t t = in.byte();
    const double tol = t < 240 ? kOverlapFuzzTolerances[t % 4] : in.value();
    test.setTolerance(KvGeTolerance{tol, tol});
    for (int32_t i = 0; i < 2; ++i) {
      const KvGeRange u = overlapFuzzRange(in), v = overlapFuzzRange(in);
      if (in.byte() % 2) regions[i] = overlapFuzzRegion(in, *surface);
      test.setSide(i, surface.get(), u, v, regions[i].get());
    }
    const bool decided = test.run();
    if (!decided && test.overlaps()) std::abort();
  } catch (const KvError&) {
    // A refused surface, or a classifier or intersector that could not decide.
  }
  return 0;
}
