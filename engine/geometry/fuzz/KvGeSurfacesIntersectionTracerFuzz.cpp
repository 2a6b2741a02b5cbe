// libFuzzer target for the intersection tracer of two surfaces: the bytes become two surfaces
// (NURBS with their degrees, knots, nets and weights, or a sphere), parameter boxes, a tolerance,
// and seeds with kinds, radii and owners, some on both surfaces and some anywhere (NaN, infinities
// and huge values among them), now and then with directions of their own. Setting up may answer
// with a KvError; a run must end without a crash, and every curve it reports holds finite points
// inside the boxes and converts to B-spline data of the right size.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "KvError.h"
#include "KvGeAngle.h"
#include "KvGeEntityKind.h"
#include "KvGeFuzzInput.h"
#include "KvGeKnotSequence.h"
#include "KvGeLightNurbCurve.h"
#include "KvGeNurbSurface.h"
#include "KvGePeriodicParams.h"
#include "KvGeSphere.h"
#include "KvGeSurfacesIntersectionTracer.h"
#include "KvGeUvBox.h"

namespace kvgesurfacesintersectiontracerfuzz {

using namespace KvGeZeroCurveTracerNamespace;

constexpr size_t kPaddedSize = 1024;
int owners[8];

// Mostly clamped uniform knots, so that most surfaces are whole and the tracer is reached; now
// and then the knots of the bytes.
KvArray<double> knots(KvGeFuzzInput& in, int32_t degree, int32_t count) {
  if (in.byte() % 4 == 0) return kvgeFuzzKnots(in, kvgeFuzzKnotCount(in, degree, count));
  KvArray<double> values;
  for (int32_t i = 0; i < count + degree + 1; ++i)
    values.append(std::clamp(double(i - degree), 0.0, double(count - degree)));
  return values;
}

// Mostly a NURBS surface; with a partner, now and then the partner's net tilted and shifted, so
// that the two cross near each other's points and most seeds lie on curves.
std::unique_ptr<KvGeSurface> makeSurface(KvGeFuzzInput& in, const KvGeNurbSurface* partner,
                                         bool& tilted) {
  tilted = false;
  if (partner && in.byte() % 2 == 0) {
    tilted = true;
    int32_t degreeU = 0, degreeV = 0, propsU = 0, propsV = 0, numU = 0, numV = 0;
    KvArray<KvGePoint3d> points;
    KvArray<double> weights;
    KvGeKnotSequence knotsU, knotsV;
    partner->getDefinition(degreeU, degreeV, propsU, propsV, numU, numV, points, weights, knotsU,
                           knotsV);
    const KvGeVector3d tilt = in.vector() * (1.0 / 16.0);
    for (int32_t i = 0; i < points.length(); ++i) {
      const KvGePoint3d p = points[i];
      points.writableAt(i) = KvGePoint3d(p.x, p.y, p.z + tilt.x * p.x + tilt.y * p.y + tilt.z);
    }
    auto surface = std::make_unique<KvGeNurbSurface>();
    surface->set(degreeU, degreeV, 0, 0, numU, numV, points, weights, knotsU, knotsV);
    return surface;
  }
  if (in.byte() % 4 == 0) {
    const double radius = in.value();
    const KvGePoint3d centre = in.point();
    return std::make_unique<KvGeSphere>(radius, centre, KvGeVector3d(0, 0, 1),
                                        KvGeVector3d(1, 0, 0), -1.5707963267948966,
                                        1.5707963267948966, -3.141592653589793, 3.141592653589793);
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
    // A height field over the grid of indices: a gentle sheet, hostile heights now and then.
    for (int32_t i = 0; i < numU; ++i)
      for (int32_t j = 0; j < numV; ++j)
        points.append(KvGePoint3d(i, j, in.value() / 8.0));
  }
  auto surface = std::make_unique<KvGeNurbSurface>();
  surface->set(degreeU, degreeV, 0, 0, numU, numV, points, weights, knotsU, knotsV);
  return surface;
}

// Mostly none (the envelope), else a box from the bytes.
bool makeBox(KvGeFuzzInput& in, KvGeUvBox& box) {
  if (in.byte() % 4 != 0) return false;
  const double u = in.value(), v = in.value();
  box.u.set(u, u + std::fabs(in.value()));
  box.v.set(v, v + std::fabs(in.value()));
  return true;
}

// A tilted partner has the same parameters and differs in z by tilt . (x, y, 1) (exactly so
// for non-rational nets): along a line of constant v its sign change is a point of both.
bool crossingOnLine(const KvGeSurface& a, const KvGeSurface& b, const KvGeUvBox& box, double v,
                    KvGePoint2d& uv) {
  if (!box.isBounded()) return false;
  auto g = [&](double u) {
    const KvGePoint2d at(u, v);
    return b.evalPoint(at).z - a.evalPoint(at).z;
  };
  const int32_t n = 16;
  for (int32_t i = 0; i < n; ++i) {
    double lo = box.u.lowerBound + (box.u.upperBound - box.u.lowerBound) * i / n;
    double hi = box.u.lowerBound + (box.u.upperBound - box.u.lowerBound) * (i + 1) / n;
    const double glo = g(lo);
    if (!std::isfinite(glo) || (glo < 0) == (g(hi) < 0)) continue;
    for (int32_t k = 0; k < 50; ++k) {
      const double m = (lo + hi) / 2;
      ((g(m) < 0) == (glo < 0) ? lo : hi) = m;
    }
    uv = KvGePoint2d(lo, v);
    return true;
  }
  return false;
}

// Keeps the curves whose end failed, which the tracer drops by default: most curves of random
// operands end without a seed, and their output is checked too.
class KeepingTracer : public SurfacesIntersectionTracer {
 public:
  void keepFailedCurves() { setDiscardFailedCurves(false); }
};

void run(KvGeFuzzInput& in, const KvGeSurface& a, const KvGeSurface& b, bool tilted) {
  KeepingTracer tracer;
  if (in.byte() & 1) tracer.keepFailedCurves();
  static constexpr double kTolerances[] = {1e-8, 1e-6, 1e-4, 1e-2};
  const uint8_t t = in.byte();
  tracer.setTolerance(t < 224 ? kTolerances[t % 4] : in.value());
  KvGeUvBox boxes[2];
  const bool boxed[2] = {makeBox(in, boxes[0]), makeBox(in, boxes[1])};
  tracer.setSurface(0, &a, boxed[0] ? &boxes[0] : nullptr, nullptr);
  tracer.setSurface(1, &b, boxed[1] ? &boxes[1] : nullptr, nullptr);
  tracer.prepare();
  KvGeUvBox envelopes[2];
  a.getEnvelope(envelopes[0]);
  b.getEnvelope(envelopes[1]);
  const KvGeUvBox& box0 = boxed[0] ? boxes[0] : envelopes[0];
  const KvGeUvBox& box1 = boxed[1] ? boxes[1] : envelopes[1];
  const int32_t seeds = 1 + in.byte() % 4;
  for (int32_t i = 0; i < seeds; ++i) {
    KvGePoint2d uv1, uv2;
    KvGePoint3d point;
    if (in.byte() & 1) {
      // On the first surface where the bytes say, projected onto the second and refined.
      auto inside = [&](const KvGeParamInterval& r) {
        const double f = in.byte() / 255.0;
        return r.isBounded() ? r.lowerBound + f * (r.upperBound - r.lowerBound) : in.value();
      };
      uv1 = KvGePoint2d(inside(box0.u), inside(box0.v));
      kvgeFuzzAttempt([&] {
        point = a.evalPoint(uv1);
        if (tilted && crossingOnLine(a, b, envelopes[0], uv1.y, uv1)) {
          uv2 = uv1;
          point = a.evalPoint(uv1);
        } else {
          uv2 = b.paramOf(point);
        }
        SurfacesIntersectionTracer::refinePoint(a, b, uv1, uv2, point, 1e-9);
      });
    } else {
      uv1 = KvGePoint2d(in.value(), in.value());
      uv2 = KvGePoint2d(in.value(), in.value());
      point = in.point();
    }
    const int32_t kind = in.byte() % 4;
    const double radius = (in.byte() & 3) ? 0.0 : in.value();
    int32_t index = -1;
    kvgeFuzzAttempt(
        [&] { index = tracer.addSeed(kind, uv1, uv2, point, radius, &owners[in.byte() % 8]); });
    if (index < 0 || (in.byte() & 7) != 0) continue;
    const KvGeVector2d d1(in.value(), in.value()), d2(in.value(), in.value());
    const KvGeVector3d d = in.vector();
    const bool isExplicit = in.byte() & 1;
    kvgeFuzzAttempt([&] { tracer.addSeedDirection(index, isExplicit, d1, d2, d); });
    if (in.byte() & 1) tracer.markFixedDirections(index);
  }
  tracer.run();
  const KvGeUvBox* limits[2] = {&box0, &box1};
  // A curve keeps its coordinates continuous across a seam, so a periodic parameter may lie
  // whole periods off the box: its representative within the box is what must be inside.
  const KvGeSurface* sides[2] = {&a, &b};
  double periods[2][2] = {};
  for (int32_t s = 0; s < 2; ++s)
    for (int32_t d = 0; d < 2; ++d)
      if (!kvgeIsSurfacePeriodic(d == 0, sides[s], std::max(tracer.tolerance(), 1e-10),
                                 &periods[s][d]))
        periods[s][d] = 0.0;
  for (int32_t i = 0; i < tracer.curveCount(); ++i) {
    const TraceCurve& c = tracer.curveAt(i);
    if (c.pointCount < 2) std::abort();
    for (int32_t k = 0; k < c.pointCount; ++k) {
      const double* x = c.points[k]->coordinates;
      for (int32_t j = 0; j < 7; ++j)
        if (!std::isfinite(x[j])) std::abort();
      for (int32_t s = 0; s < 2; ++s) {
        const KvGeUvBox& box = *limits[s];
        const double u = x[3 + 2 * s], v = x[4 + 2 * s];
        // The tracer takes a side beyond 1e100 (or not a number) for an unbounded one.
        auto outside = [](const KvGeParamInterval& r, double value, double period) {
          if (period > 0.0 && r.isBounded() && std::fabs(r.lowerBound) < 1e100 &&
              std::fabs(r.upperBound) < 1e100)
            value = kvgeShiftIntoPeriod(r.lowerBound, r.upperBound, value, period);
          const bool below =
              r.boundedBelow && std::fabs(r.lowerBound) < 1e100 && value < r.lowerBound;
          const bool above =
              r.boundedAbove && std::fabs(r.upperBound) < 1e100 && value > r.upperBound;
          return below || above;
        };
        if (outside(box.u, u, periods[s][0]) || outside(box.v, v, periods[s][1])) std::abort();
      }
    }
    KvGeLightNurbCurve spatial, uv1, uv2;
    if (!tracer.getCurve(i, &spatial, &uv1, &uv2)) std::abort();
    if (spatial.numKnots != 2 * c.pointCount + 4 || uv2.numControlPoints != 2 * c.pointCount)
      std::abort();
  }
}

}  // namespace kvgesurfacesintersectiontracerfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvgesurfacesintersectiontracerfuzz;
  // Two surfaces take a few hundred bytes: a short input goes on with bytes drawn from a
  // generator seeded by the input, so that every input builds whole operands.
  std::vector<uint8_t> bytes(data, data + size);
  uint64_t seed = 1469598103934665603ull;
  for (size_t i = 0; i < size; ++i)
    seed = (seed ^ data[i]) * 1099511628211ull;
  std::mt19937_64 generator(seed);
  while (bytes.size() < kPaddedSize)
    bytes.push_back(uint8_t(generator()));
  KvGeFuzzInput in(bytes.data(), bytes.size());
  std::unique_ptr<KvGeSurface> a, b;
  bool tilted = false;
  try {
    bool unused = false;
    a = makeSurface(in, nullptr, unused);
    b = makeSurface(
        in, a->kind() == kNurbSurface ? static_cast<KvGeNurbSurface*>(a.get()) : nullptr, tilted);
    KvGeUvBox check;
    a->getEnvelope(check);
    b->getEnvelope(check);
  } catch (const KvError&) {
    return 0;
  }
  try {
    run(in, *a, *b, tilted);
  } catch (const KvError&) {
    // A refused tolerance, surface or seed.
  }
  return 0;
}
