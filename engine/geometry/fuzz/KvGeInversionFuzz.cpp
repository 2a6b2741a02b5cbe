// libFuzzer target for point inversion: the bytes become a NURBS curve and a NURBS surface
// (degrees, knots that may go back or repeat, weights with zeros, NaN and huge values among the
// numbers) and target points, start parameters and tolerances of the same kinds. The Newton
// loops, the light curve's parametrisation solver and the parameter queries with their options
// must end in a result or a KvError, never in a crash or a hang; a result lies in its interval.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "KvError.h"
#include "KvGeKnotSequence.h"
#include "KvGeLightNurbCurve.h"
#include "KvGeLightNurbSurface.h"
#include "KvGeNewtonIteration.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamOf.h"
#include "KvGeParametrizeNurbs.h"

namespace kvgeinversionfuzz {

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  double value() {
    switch (const uint8_t kind = byte(); kind < 8 ? kind : 8) {
      case 0:
        return std::numeric_limits<double>::quiet_NaN();
      case 1:
        return std::numeric_limits<double>::infinity();
      case 2:
        return 1e300;
      case 3:
        return -1e300;
      case 4:
        return 0.0;
      case 5:
        return 1e-300;
      case 6:
        return 1e-12;
      default:
        return (int(byte()) - 128) / 8.0 + byte() / 4096.0;
    }
  }
  KvGePoint3d point() { return KvGePoint3d(value(), value(), value()); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

template <class Call>
void attempt(Call call) {
  try {
    call();
  } catch (const KvError&) {
  }
}

std::vector<double> knotsOf(ByteReader& in, int32_t count) {
  std::vector<double> knots(static_cast<size_t>(std::max(count, 0)));
  double knot = 0.0;
  for (double& k : knots) {
    const uint8_t step = in.byte();
    if (step < 200) knot += step % 4 == 0 ? 0.0 : step / 64.0;
    else if (step < 250) knot = in.value();
    else knot -= 0.5;
    k = knot;
  }
  return knots;
}

void checkInside(double u, double lower, double upper) {
  // Newton never leaves a non-periodic interval it was given.
  if (std::isfinite(u) && lower <= upper && (u < lower || u > upper)) __builtin_trap();
}

}  // namespace kvgeinversionfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvgeinversionfuzz;
  ByteReader in(data, size);
  const int32_t degree = 1 + int32_t(in.byte() % 5);
  const int32_t count = degree + 1 + in.byte() % 8;
  const uint8_t shape = in.byte();
  std::vector<double> knots = knotsOf(in, count + degree + 1 + ((shape & 4) ? 1 : 0));
  std::vector<KvGePoint3d> points(static_cast<size_t>(count));
  for (KvGePoint3d& p : points) p = in.point();
  std::vector<double> weights;
  if (shape & 2)
    for (int32_t i = 0; i < count; ++i) weights.push_back(in.value());
  const KvGePoint3d target = in.point();
  const double start = in.value(), tol = in.value();
  const int32_t steps = int32_t(in.byte() % 40) - 4;

  KvGeLightNurbCurve curve;
  curve.setView(knots.data(), int32_t(knots.size()), points.data(), count,
                weights.empty() ? nullptr : weights.data(), int32_t(weights.size()));
  if (curve.isWellFormed()) {
    const double lower = curve.startParam(), upper = curve.endParam();
    KvGeLightCurvePointProblem problem;
    problem.set(curve, target, lower, upper, (shape & 8) != 0);
    attempt([&] {
      double u = 0.0;
      kvgeNewtonLightCurve(problem, start, u, tol, steps);
      if (!(shape & 8)) checkInside(u, lower, upper);
    });
    attempt([&] {
      KvGeParametrizeNurbsCurve solver;
      solver.set(curve, target, tol, lower, upper, (shape & 8) != 0);
      solver.setStartParam(start);
      solver.solve();
      if (solver.numVisits > 10001) __builtin_trap();
    });
    attempt([&] {
      std::unique_ptr<KvGeNurbCurve3d> nurb(curve.makeNurbCurve3d(1e-9));
      KvGeCurvePointProblem generic;
      generic.set(*nurb, target, lower, upper, false);
      double u = 0.0;
      kvgeNewtonCurve(generic, start, u, tol, steps);
      checkInside(u, lower, upper);
      const KvGeParamOfOptions options{uint32_t(in.byte() & 3) | (shape & 16 ? 0x20000u : 0u),
                                       nullptr};
      kvgeCurveParamOf(*nurb, target, KvGeTolerance{1e-10, 1e-10}, &options);
    });
  }

  // A surface of the same kind of data: up to 5 x 5 points.
  const int32_t degreeU = 1 + in.byte() % 3, degreeV = 1 + in.byte() % 3;
  const int32_t numU = degreeU + 1 + in.byte() % 3, numV = degreeV + 1 + in.byte() % 3;
  std::vector<double> knotsU = knotsOf(in, numU + degreeU + 1);
  std::vector<double> knotsV = knotsOf(in, numV + degreeV + 1);
  std::vector<KvGePoint3d> net(static_cast<size_t>(numU * numV));
  for (KvGePoint3d& p : net) p = in.point();
  std::vector<double> netWeights;
  if (shape & 32)
    for (int32_t i = 0; i < numU * numV; ++i) netWeights.push_back(in.value());
  KvGeLightNurbSurface surface;
  surface.init(knotsU.data(), int32_t(knotsU.size()), knotsV.data(), int32_t(knotsV.size()),
               net.data(), numU, numV, netWeights.empty() ? nullptr : netWeights.data());
  const KvGePoint2d startUv(in.value(), in.value());
  if (surface.isValid()) {
    const double lu = knotsU[size_t(degreeU)], hu = knotsU[size_t(numU)];
    const double lv = knotsV[size_t(degreeV)], hv = knotsV[size_t(numV)];
    KvGeLightSurfacePointProblem problem;
    problem.set(surface, target, lu, hu, lv, hv, (shape & 64) != 0, (shape & 128) != 0);
    attempt([&] {
      KvGePoint2d uv;
      kvgeNewtonLightSurface(problem, startUv, uv, tol, steps);
      if (!(shape & 64)) checkInside(uv.x, lu, hu);
      if (!(shape & 128)) checkInside(uv.y, lv, hv);
    });
    attempt([&] {
      KvArray<double> ku, kv, w;
      KvArray<KvGePoint3d> cp;
      for (double k : knotsU) ku.append(k);
      for (double k : knotsV) kv.append(k);
      for (const KvGePoint3d& p : net) cp.append(p);
      for (double x : netWeights) w.append(x);
      const KvGeNurbSurface nurb(degreeU, degreeV, 0, 0, numU, numV, cp, w,
                                 KvGeKnotSequence(ku, 1e-9), KvGeKnotSequence(kv, 1e-9));
      KvGeSurfacePointProblem generic;
      generic.set(nurb, target, lu, hu, lv, hv, false, false);
      KvGePoint2d uv;
      kvgeNewtonSurface(generic, startUv, uv, tol, steps);
      const KvGeParamOfOptions options{uint32_t(in.byte() & 3), nullptr};
      kvgeSurfaceParamOf(nurb, target, KvGeTolerance{1e-10, 1e-10}, &options);
    });
  }
  return 0;
}
