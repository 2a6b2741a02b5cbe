// libFuzzer target for the surface/surface intersector: the bytes become two surfaces (planes,
// bounded planes, spheres, cylinders, cones, tori and elliptical cylinders, often placed on a
// common axis or at a touching distance so that the special positions of the closed forms come
// about, a torus often with the pipe lying against it along a tube circle; NaN, infinities,
// huge and zero values among their numbers), their u/v boxes, a tolerance and the
// intersector's flags. run must answer without letting an exception out, a crash or a
// hang; a decided run's point results carry numbers and its curve results carry uv curves.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "KvError.h"
#include "KvGeCone.h"
#include "KvGeCurve3d.h"
#include "KvGeCylinder.h"
#include "KvGeEllipCylinder.h"
#include "KvGeEntityKind.h"
#include "KvGeFuzzInput.h"
#include "KvGePlane.h"
#include "KvGeSphere.h"
#include "KvGeSurface.h"
#include "KvGeSurfacesIntersector.h"
#include "KvGeTorus.h"

namespace kvgesurfacesintersectorfuzz {

constexpr size_t kPaddedSize = 512;
constexpr double kPi = std::numbers::pi;

// A point of the other surface's frame now and then, so that axes coincide and centres touch.
KvGePoint3d placePoint(KvGeFuzzInput& in, const KvGePoint3d* near) {
  if (near && in.byte() % 3 == 0) return *near;
  return in.point();
}

KvGeVector3d placeAxis(KvGeFuzzInput& in, const KvGeVector3d* near) {
  switch (in.byte() % 5) {
    case 0:
      if (near) return *near;
      [[fallthrough]];
    case 1:
      return KvGeVector3d(0, 0, 1);
    case 2:
      return KvGeVector3d(1, 0, 0);
    default:
      return in.vector();
  }
}

KvGeParamInterval interval(KvGeFuzzInput& in) {
  const double a = in.value(), b = in.value();
  return KvGeParamInterval(std::fmin(a, b), std::fmax(a, b));
}

std::unique_ptr<KvGeSurface> makeSurface(KvGeFuzzInput& in, const KvGePoint3d* nearPoint,
                                         const KvGeVector3d* nearAxis) {
  const KvGePoint3d p = placePoint(in, nearPoint);
  const KvGeVector3d axis = placeAxis(in, nearAxis);
  const KvGeVector3d ref = in.byte() % 2 ? axis.anyPerpendicular() : in.vector();
  const double r = in.byte() % 2 ? double(in.byte() % 8) / 2.0 : in.value();
  switch (in.byte() % 7) {
    case 0:
      return std::make_unique<KvGePlane>(p, axis);
    case 1:
      return std::make_unique<KvGePlane>(p, ref, axis.cross(ref));
    case 2:
      return std::make_unique<KvGeSphere>(r, p, axis, ref, -kPi / 2, kPi / 2, -kPi, kPi);
    case 3:
      return std::make_unique<KvGeCylinder>(r, p, axis, ref, interval(in), -kPi, kPi);
    case 4: {
      const double angle = in.value();
      return std::make_unique<KvGeCone>(std::cos(angle), std::sin(angle), p, r, axis, ref,
                                        interval(in), -kPi, kPi);
    }
    case 5:
      return std::make_unique<KvGeTorus>(r, in.value(), p, axis);
    default:
      return std::make_unique<KvGeEllipCylinder>(r, in.value(), p, axis, ref, interval(in), -kPi,
                                                 kPi);
  }
}

// The pipe that lies against a torus along a tube circle: a cylinder of the tube radius whose
// axis touches the core circle, now and then moved off it by a hair.
std::unique_ptr<KvGeSurface> touchingPipe(KvGeFuzzInput& in, const KvGeTorus& torus) {
  const double angle = in.value();
  const KvGeVector3d axis = torus.axisOfSymmetry();
  const KvGeVector3d ref = torus.refAxis();
  const KvGeVector3d outward = ref * std::cos(angle) + axis.cross(ref) * std::sin(angle);
  const double off = in.byte() % 3 == 0 ? in.value() * 1e-6 : 0.0;
  const KvGePoint3d touch = torus.center() + outward * (torus.majorRadius() + off);
  return std::make_unique<KvGeCylinder>(std::fabs(torus.minorRadius()) + off, touch,
                                        axis.cross(outward), outward, interval(in), -kPi, kPi);
}

KvGeRange range(KvGeFuzzInput& in) {
  switch (in.byte() % 4) {
    case 0:
      return {-1e100, 1e100};
    case 1:
      return {in.value(), 1e100};
    default: {
      const double a = in.value(), b = in.value();
      return {std::fmin(a, b), std::fmax(a, b)};
    }
  }
}

void run(KvGeFuzzInput& in, const KvGeSurface& a, const KvGeSurface& b) {
  KvGeSurfacesIntersector ssi;
  const KvGeSurface* surfaces[2] = {&a, &b};
  for (int32_t i = 0; i < 2; ++i) {
    const KvGeRange u = range(in), v = range(in);
    kvgeFuzzAttempt([&] { ssi.setSurface(i, surfaces[i], u, v); });
  }
  const uint8_t flags = in.byte();
  KvGeTolerance tol;
  if (flags & 1) tol = {std::fabs(in.value()), std::fabs(in.value())};
  ssi.setTolerance(tol);
  ssi.setGenericAlgorithm(flags & 2);
  ssi.setUnboundedMode(flags & 4);
  ssi.setUseGeometryCopies(flags & 8);
  ssi.setSkipEndPointsFromResult(flags & 16);
  KvGeVertexList none(nullptr, KvArray<int32_t>());
  if (flags & 32) {
    ssi.setVertexList(&none);
    ssi.setZeroCurveLength(std::fabs(in.value()));
  }
  if (!ssi.run()) return;
  for (const KvGeSurfacesIntersection& r : ssi.results()) {
    if (r.isPoint() && !(std::isfinite(r.uv0.x) && std::isfinite(r.uv0.y) &&
                         std::isfinite(r.uv1.x) && std::isfinite(r.uv1.y)))
      std::abort();
    if (r.isCurve() && (!r.uvCurve0 || !r.uvCurve1)) std::abort();
  }
  // Half the runs hand one curve over, as callers keeping results do.
  if ((flags & 64) && !ssi.results().isEmpty() && ssi.results()[0].isCurve()) {
    const KvGeSurfacesIntersection r = ssi.results()[0];
    ssi.releaseCurve3d(r.curve);
    delete r.curve;
  }
}

}  // namespace kvgesurfacesintersectorfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvgesurfacesintersectorfuzz;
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
  std::unique_ptr<KvGeSurface> first, second;
  try {
    first = makeSurface(in, nullptr, nullptr);
    KvGeParamInterval u, v;
    first->getEnvelope(u, v);
    const KvGePoint3d anchor = first->evalPoint(KvGePoint2d(0.0, 0.0));
    const KvGeVector3d axis(0, 0, 1);
    if (first->kind() == kTorus && in.byte() % 2 == 0)
      second = touchingPipe(in, static_cast<const KvGeTorus&>(*first));
    else
      second = makeSurface(in, &anchor, &axis);
  } catch (const KvError&) {
    return 0;
  }
  try {
    run(in, *first, *second);
  } catch (const KvError&) {
    // The operands' own queries refused them before the run; the run itself never throws.
  }
  return 0;
}
