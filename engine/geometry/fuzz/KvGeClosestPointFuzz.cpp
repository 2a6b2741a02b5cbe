// libFuzzer target for the best-first closest-point searches and the pieces they run on: the
// bytes become a NURBS curve and a NURBS surface (degrees, knots, control points, weights, with
// NaN, infinities, huge and zero values among them) and targets, ranges and tolerances. Whatever
// the definitions accept is searched (plain and strict rules, own and read ranges), cut into
// pieces and split; the curve spun about an axis and the surface offset, which have no enclosing
// net, go through the surface defaults. Everything must end in a result or a KvError, never in a crash, a hang or a
// runaway allocation; a finished search's point lies on its geometry.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "KvError.h"
#include "KvGeAllocator.h"
#include "KvGeClosestPointSearch.h"
#include "KvGeCurvePiece.h"
#include "KvGeFuzzInput.h"
#include "KvGeGenericClosestPoint.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeOffsetSurface.h"
#include "KvGeRevolvedSurface.h"
#include "KvGeSurfacePiece.h"

namespace kvgeclosestpointfuzz {

// A search's answer, when it has one, lies on the geometry at its parameter, within what the
// curve's own coordinates can resolve: a point near a small end of a curve that reaches 1e21 is
// evaluated from those large control points, to some 1e5 at best. Nor can a parameter resolve
// more than one step in its last place: weights far apart (1e21 beside 4) crowd nearly the whole
// curve into the step next to one end, where a piece cut down to that step still finds points
// that no parameter reaches. There the point must lie in the hull of the control points, which
// holds every point of a curve whose weights are all positive.
void checkOnCurve(const KvGeNurbCurve3d& curve, const KvGeCurveClosestPointSearch& search) {
  if (!(search.bestDistance() < 1e299)) return;
  const double t = search.bestParam();
  const KvGePoint3d p = curve.evalPoint(t);
  double scale = 1.0 + std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z);
  for (int32_t i = 0; i < curve.numControlPoints(); ++i) {
    const KvGePoint3d c = curve.controlPointAt(i);
    const double size = std::fabs(c.x) + std::fabs(c.y) + std::fabs(c.z);
    if (std::isfinite(size)) scale = std::max(scale, 1.0 + size);
  }
  const double allowance = 1e-6 * scale;
  const KvGePoint3d best = search.bestPoint();
  if (p.distanceTo(best) <= allowance) return;
  KvGeParamInterval own;
  curve.getInterval(own);
  double step = 0.0;
  for (const double next : {std::nextafter(t, -HUGE_VAL), std::nextafter(t, HUGE_VAL)})
    if (next >= own.lowerBound && next <= own.upperBound)
      step = std::max(step, curve.evalPoint(next).distanceTo(p));
  if (!(step > allowance)) std::abort();
  KvGePoint3d low(HUGE_VAL, HUGE_VAL, HUGE_VAL), high(-HUGE_VAL, -HUGE_VAL, -HUGE_VAL);
  for (int32_t i = 0; i < curve.numControlPoints(); ++i) {
    if (curve.isRational() && !(curve.weightAt(i) > 0.0)) return;
    const KvGePoint3d c = curve.controlPointAt(i);
    low = KvGePoint3d(std::min(low.x, c.x), std::min(low.y, c.y), std::min(low.z, c.z));
    high = KvGePoint3d(std::max(high.x, c.x), std::max(high.y, c.y), std::max(high.z, c.z));
  }
  if (best.x < low.x - allowance || best.y < low.y - allowance || best.z < low.z - allowance ||
      best.x > high.x + allowance || best.y > high.y + allowance || best.z > high.z + allowance)
    std::abort();
}

void fuzzCurve(KvGeFuzzInput& in) {
  const int32_t degree = 1 + in.byte() % 5;
  const int32_t count = degree + 1 + in.byte() % 12;
  const KvArray<double> knots = kvgeFuzzKnots(in, count + degree + 1 + int32_t(in.byte() % 3) - 1);
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  kvgeFuzzControlPoints(in, count, in.byte() & 1, points, weights);
  std::unique_ptr<KvGeNurbCurve3d> curve;
  try {
    curve = std::make_unique<KvGeNurbCurve3d>(degree, KvGeKnotSequence(knots, 1e-9), points,
                                              weights);
    KvGeParamInterval own;
    curve->getInterval(own);
  } catch (const KvError&) {
    return;
  }
  const KvGeClosestPointBoundData data{std::fabs(in.value())};
  for (int k = 0; k < 3; ++k) {
    const KvGePoint3d target = in.point();
    kvgeFuzzAttempt([&] {
      KvGeCurveClosestPointSearch search;
      if (k == 2)
        search.setCurve(*curve, in.value(), in.value(), in.byte() & 1);
      else
        search.setCurve(*curve, in.byte() & 1);
      search.setTarget(target, &data, k == 1 ? kvgeClosestPointBound : kvgeClosestPointBoundPlain);
      search.solve();
      checkOnCurve(*curve, search);
    });
    kvgeFuzzAttempt([&] {
      double param = 0.0;
      (void)kvgeCurveClosestPoint(*curve, target, nullptr, k & 1,
                                  KvGeTolerance{1e-10, in.value()}, param);
    });
  }
  kvgeFuzzAttempt([&] {
    const KvGePoint3d base = in.point();
    const KvGeSpunSurf spun(*curve, base, in.point() - KvGePoint3d::kOrigin);
    const KvGePoint3d target = in.point();
    (void)spun.closestPointTo(target, KvGeTolerance{1e-10, in.value()});
    (void)spun.paramOf(target);
  });
  KvGeStackAllocator arena;
  kvgeFuzzAttempt([&] {
    const KvGeCurvePiece piece(*curve, KvGeRange{in.value(), in.value()}, &arena, in.byte() & 1);
    KvGeCurvePiece lower, upper;
    (void)piece.split(in.value(), lower, upper, &arena, 1e-12);
    (void)piece.snapToKnot(in.value());
    (void)piece.length(*curve);
    (void)lower.boundingBox(*curve);
  });
}

void fuzzSurface(KvGeFuzzInput& in) {
  const int32_t du = 1 + in.byte() % 3, dv = 1 + in.byte() % 3;
  const int32_t nu = du + 1 + in.byte() % 4, nv = dv + 1 + in.byte() % 4;
  const KvArray<double> ku = kvgeFuzzKnots(in, nu + du + 1), kv = kvgeFuzzKnots(in, nv + dv + 1);
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  kvgeFuzzControlPoints(in, nu * nv, in.byte() & 1, points, weights);
  KvGeNurbSurface surface;
  try {
    surface.set(du, dv, 0, 0, nu, nv, points, weights, KvGeKnotSequence(ku, 1e-9),
                KvGeKnotSequence(kv, 1e-9));
  } catch (const KvError&) {
    return;
  }
  const KvGeClosestPointBoundData data{std::fabs(in.value())};
  for (int k = 0; k < 2; ++k) {
    const KvGePoint3d target = in.point();
    kvgeFuzzAttempt([&] {
      KvGeSurfaceClosestPointSearch search;
      search.setSurface(surface, in.byte() & 1, in.byte() & 1);
      search.setTarget(target, &data, k ? kvgeClosestPointBound : kvgeClosestPointBoundPlain);
      search.tryStart(KvGePoint2d(in.value(), in.value()));
      search.solve();
    });
  }
  kvgeFuzzAttempt([&] {
    const KvGeOffsetSurface offset(&surface, in.value(), false);
    const KvGePoint3d target = in.point();
    (void)offset.closestPointTo(target, KvGeTolerance{1e-10, in.value()});
  });
  KvGeStackAllocator arena;
  kvgeFuzzAttempt([&] {
    const KvGeSurfacePiece piece(surface, KvGeRange{in.value(), in.value()},
                                 KvGeRange{in.value(), in.value()}, &arena, in.byte() & 1);
    KvGeSurfacePiece lower, upper;
    (void)piece.split(in.byte() & 1, in.value(), lower, upper, &arena, 1e-12);
    (void)piece.netLength(0, surface);
    (void)upper.boundingBox(surface);
  });
}

}  // namespace kvgeclosestpointfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KvGeFuzzInput in(data, size);
  kvgeclosestpointfuzz::fuzzCurve(in);
  kvgeclosestpointfuzz::fuzzSurface(in);
  return 0;
}
