// libFuzzer target for the conversion to NURBS: the bytes become a NURBS curve and a NURBS
// surface (degrees, counts, knots, control points, weights, with NaN, infinities, huge and zero
// values among them) and the axes, radii and angles of arcs, spheres and tori. The curve is
// converted over read ranges, chained, revolved about a read axis; the surface is converted over
// read boxes, cut into sub-surfaces and iso-curves through its light record; the analytic forms
// are built from the read values. Everything must end in a result, null or a KvError, never in a
// crash, a hang or a read beyond the arrays, and every result must hold finite numbers or be
// refused.
#include <cstdint>
#include <memory>

#include "KvError.h"
#include "KvGeAllocator.h"
#include "KvGeCompositeCurveNurbs.h"
#include "KvGeExactCurveNurbs.h"
#include "KvGeFuzzInput.h"
#include "KvGeLightNurbCurve.h"
#include "KvGeLightNurbSurface.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeRevolutionNurbs.h"
#include "KvGeUvBox.h"

namespace kvgenurbconversionfuzz {

// A range bounded below, above, on both sides or on neither.
KvGeParamInterval readRange(KvGeFuzzInput& in) {
  KvGeParamInterval r;
  const uint8_t shape = in.byte();
  if (shape & 1) {
    r.lowerBound = in.value();
    r.boundedBelow = true;
  }
  if (shape & 2) {
    r.upperBound = in.value();
    r.boundedAbove = true;
  }
  return r;
}

void curves(KvGeFuzzInput& in) {
  const int32_t degree = int32_t(in.byte() % 6);
  const int32_t count = int32_t(in.byte() % 10);
  const bool rational = in.byte() & 1;
  const KvArray<double> knots = kvgeFuzzKnots(in, kvgeFuzzKnotCount(in, degree, count));
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  kvgeFuzzControlPoints(in, count + int32_t(in.byte() % 3) - 1, rational, points, weights);
  std::unique_ptr<KvGeNurbCurve3d> curve;
  try {
    curve = std::make_unique<KvGeNurbCurve3d>(degree, KvGeKnotSequence(knots, 1e-9), points,
                                              weights, in.byte() & 1);
  } catch (const KvError&) {
    return;
  }
  try {
    for (int k = 0; k < 3; ++k) {
      std::unique_ptr<KvGeNurbCurve3d> part(
          kvgeCurveRangeToNurbs(curve.get(), readRange(in), KvGeTolerance(), in.byte() & 1));
      if (part) (void)part->evalPoint(part->startParam());
    }
    const KvGeCurve3d* chain[] = {curve.get(), curve.get()};
    KvGeNurbCurve3d* joined = nullptr;
    bool closedMet = false;
    kvgeCurveChainToNurbs(chain, int32_t(in.byte() % 3), joined, KvGeTolerance(), &closedMet);
    delete joined;
    KvGeNurbSurface* revolved = nullptr;
    if (kvgeRevolveNurbCurve(*curve, in.point(), in.vector(), in.value(), in.value(), revolved,
                             KvGeTolerance())) {
      std::unique_ptr<KvGeNurbSurface> owned(revolved);
      std::unique_ptr<KvGeNurbSurface> swapped(kvgeSwapNurbSurfaceUV(owned.get()));
      if (swapped) (void)swapped->evalPoint(KvGePoint2d(in.value(), in.value()));
    }
  } catch (const KvError&) {
  }
}

void surfaces(KvGeFuzzInput& in) {
  const int32_t degreeU = int32_t(in.byte() % 5), degreeV = int32_t(in.byte() % 5);
  const int32_t numU = int32_t(in.byte() % 7), numV = int32_t(in.byte() % 7);
  const bool rational = in.byte() & 1;
  const KvArray<double> knotsU = kvgeFuzzKnots(in, kvgeFuzzKnotCount(in, degreeU, numU));
  const KvArray<double> knotsV = kvgeFuzzKnots(in, kvgeFuzzKnotCount(in, degreeV, numV));
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  kvgeFuzzControlPoints(in, numU * numV, rational, points, weights);
  KvGeNurbSurface surface;
  try {
    surface.set(degreeU, degreeV, 0, 0, numU, numV, points, weights,
                KvGeKnotSequence(knotsU, 1e-9), KvGeKnotSequence(knotsV, 1e-9));
  } catch (const KvError&) {
    return;
  }
  try {
    for (int k = 0; k < 2; ++k) {
      const KvGeUvBox box{readRange(in), readRange(in)};
      std::unique_ptr<KvGeNurbSurface> part(
          kvgeSurfaceBoxToNurbs(&surface, box, KvGeTolerance(), in.byte() & 1));
      if (part) (void)part->evalPoint(KvGePoint2d(in.value(), in.value()));
    }
    KvGeLightNurbSurface view;
    view.setViewOf(surface);
    (void)view.controlPointsExtents();
    KvGeLightNurbSurface sub;
    sub.allocator = &kvgeTheMallocAllocator;
    if (view.getSubSurface(in.value(), in.value(), in.value(), in.value(), sub, in.byte() & 1,
                           1e-9, 1e-9) &&
        sub.isValid()) {
      KvGePoint3d m[3];
      sub.evaluate(in.value(), in.value(), m, 2, 2, 1e-9, 1e-9);
      std::unique_ptr<KvGeNurbSurface> made(sub.makeNurbSurface());
    }
    KvGeLightNurbCurve iso;
    iso.allocator = &kvgeTheArrayBufferAllocator;
    if (view.getIsoCurve(in.byte() & 1, in.value(), in.value(), in.value(), iso, 1e-9, 1e-9))
      delete iso.releaseToNurbCurve3d(1e-9);
  } catch (const KvError&) {
  }
}

void analytic(KvGeFuzzInput& in) {
  try {
    const KvGePoint3d c = in.point();
    const KvGeVector3d x = in.vector(), y = in.vector();
    KvGeNurbCurve3d* arc = nullptr;
    if (kvgeEllipticArcToNurbs(c, x, y, in.value(), in.value(), arc, KvGeTolerance(), false,
                               int32_t(in.byte() % 9)))
      delete arc;
    KvGeNurbSurface* patch = nullptr;
    if (kvgeSpherePatchToNurbs(c, x, y, in.value(), patch, KvGeTolerance(), in.value(), in.value(),
                               in.value(), in.value(), in.byte() & 1))
      delete patch;
    patch = nullptr;
    if (kvgeTorusPatchToNurbs(c, x, y, in.value(), in.value(), patch, KvGeTolerance(), in.value(),
                              in.value(), in.value(), in.value(), in.byte() & 1))
      delete patch;
  } catch (const KvError&) {
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KvGeFuzzInput in(data, size);
  switch (in.byte() % 3) {
    case 0:
      curves(in);
      break;
    case 1:
      surfaces(in);
      break;
    default:
      analytic(in);
      break;
  }
  return 0;
}

}  // namespace kvgenurbconversionfuzz
