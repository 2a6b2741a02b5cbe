// libFuzzer target for point inversion: the bytes become a NURBS curve and a NURBS surface
// (degrees, knots that may go back or repeat, weights with zeros, NaN and huge values among the
// numbers) and target points, start parameters and tolerances of the same kinds. The Newton
// loops, the light curve's parametrisation solver and the parameter queries with their options
// must end in a result or a KvError, never in a crash or a hang; a result lies in its interval.
#include <cmath>
#include <cstdint>
#include <memory>

#include "KvError.h"
#include "KvGeFuzzInput.h"
#include "KvGeKnotSequence.h"
#include "KvGeLightNurbCurve.h"
#include "KvGeLightNurbSurface.h"
#include "KvGeNewtonIteration.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamOf.h"
#include "KvGeParametrizeNurbs.h"

namespace kvgeinversionfuzz {

void checkInside(double u, double lower, double upper) {
  // Newton never leaves a non-periodic interval it was given.
  if (std::isfinite(u) && lower <= upper && (u < lower || u > upper)) __builtin_trap();
}

}  // namespace kvgeinversionfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvgeinversionfuzz;
  KvGeFuzzInput in(data, size);
  const int32_t degree = 1 + int32_t(in.byte() % 5);
  const int32_t count = degree + 1 + in.byte() % 8;
  const uint8_t shape = in.byte();
  const KvArray<double> knots = kvgeFuzzKnots(in, count + degree + 1 + ((shape & 4) ? 1 : 0));
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  kvgeFuzzControlPoints(in, count, shape & 2, points, weights);
  const KvGePoint3d target = in.point();
  const double start = in.value(), tol = in.value();
  const int32_t steps = int32_t(in.byte() % 40) - 4;

  KvGeLightNurbCurve curve;
  curve.setView(knots.data(), knots.length(), points.data(), count,
                weights.isEmpty() ? nullptr : weights.data(), weights.length());
  if (curve.isWellFormed()) {
    const double lower = curve.startParam(), upper = curve.endParam();
    KvGeLightCurvePointProblem problem;
    problem.set(curve, target, lower, upper, (shape & 8) != 0);
    kvgeFuzzAttempt([&] {
      double u = 0.0;
      kvgeNewtonLightCurve(problem, start, u, tol, steps);
      if (!(shape & 8)) checkInside(u, lower, upper);
    });
    kvgeFuzzAttempt([&] {
      KvGeParametrizeNurbsCurve solver;
      solver.set(curve, target, tol, lower, upper, (shape & 8) != 0);
      solver.setStartParam(start);
      solver.solve();
      if (solver.numVisits > 10001) __builtin_trap();
    });
    kvgeFuzzAttempt([&] {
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
  const KvArray<double> knotsU = kvgeFuzzKnots(in, numU + degreeU + 1);
  const KvArray<double> knotsV = kvgeFuzzKnots(in, numV + degreeV + 1);
  KvArray<KvGePoint3d> net;
  KvArray<double> netWeights;
  kvgeFuzzControlPoints(in, numU * numV, shape & 32, net, netWeights);
  KvGeLightNurbSurface surface;
  surface.init(knotsU.data(), knotsU.length(), knotsV.data(), knotsV.length(), net.data(), numU,
               numV, netWeights.isEmpty() ? nullptr : netWeights.data());
  const KvGePoint2d startUv(in.value(), in.value());
  if (surface.isValid()) {
    const double lu = knotsU[degreeU], hu = knotsU[numU];
    const double lv = knotsV[degreeV], hv = knotsV[numV];
    KvGeLightSurfacePointProblem problem;
    problem.set(surface, target, lu, hu, lv, hv, (shape & 64) != 0, (shape & 128) != 0);
    kvgeFuzzAttempt([&] {
      KvGePoint2d uv;
      kvgeNewtonLightSurface(problem, startUv, uv, tol, steps);
      if (!(shape & 64)) checkInside(uv.x, lu, hu);
      if (!(shape & 128)) checkInside(uv.y, lv, hv);
    });
    kvgeFuzzAttempt([&] {
      const KvGeNurbSurface nurb(degreeU, degreeV, 0, 0, numU, numV, net, netWeights,
                                 KvGeKnotSequence(knotsU, 1e-9), KvGeKnotSequence(knotsV, 1e-9));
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
