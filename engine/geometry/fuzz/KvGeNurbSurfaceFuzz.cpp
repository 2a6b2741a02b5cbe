// libFuzzer target for the NURBS surface's definition: the bytes become degrees, counts, knots,
// control points and weights in both directions (with NaN, infinities, huge and zero values among
// them), handed to set. Whatever set accepts is then evaluated, projected, refined by knot
// insertion and degree elevation, cut into iso-curves, boxed, searched within boxes that may
// cross a seam; a second surface is fitted through a grid of read points, tangents and twists
// with read parameters. Everything must end in a result or a KvError, never in a crash,
// a hang or a read beyond the arrays.
#include <cstdint>

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeExtents3d.h"
#include "KvGeFuzzInput.h"
#include "KvGeNurbSurface.h"

namespace kvgenurbsurfacefuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KvGeFuzzInput in(data, size);
  const int32_t degreeU = int32_t(in.byte() % 7) - 1;  // -1 to 5
  const int32_t degreeV = int32_t(in.byte() % 7) - 1;
  const int32_t numU = int32_t(in.byte() % 9);
  const int32_t numV = int32_t(in.byte() % 9);
  const uint8_t shape = in.byte();
  const KvGeKnotSequence knotsU(kvgeFuzzKnots(in, kvgeFuzzKnotCount(in, degreeU, numU)), 1e-9);
  const KvGeKnotSequence knotsV(kvgeFuzzKnots(in, kvgeFuzzKnotCount(in, degreeV, numV)), 1e-9);
  // The net may be short or long by one.
  const int32_t pointCount = numU * numV + int32_t(shape % 3) - 1;
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  kvgeFuzzControlPoints(in, pointCount, shape & 4, points, weights);
  KvGeNurbSurface surface;
  try {
    surface.set(degreeU, degreeV, 0, 0, numU, numV, points, weights, knotsU, knotsV);
  } catch (const KvError&) {
    return 0;
  }
  try {
    KvGeParamInterval u, v;
    surface.getEnvelope(u, v);
    const KvGePoint2d probes[] = {KvGePoint2d(u.lowerBound, v.lowerBound),
                                  KvGePoint2d(u.upperBound, v.upperBound),
                                  KvGePoint2d(0.5 * (u.lowerBound + u.upperBound), in.value()),
                                  KvGePoint2d(in.value(), in.value())};
    for (const KvGePoint2d& uv : probes) {
      KvArray<KvGeVector3d> derivatives;
      KvGeVector3d normal;
      (void)surface.evalPoint(uv, 2, derivatives, normal);
    }
    KvGePoint3d foot;
    (void)surface.project(in.point(), foot, KvGeTolerance{1e-3, 1e-3});
    (void)surface.paramOf(in.point());
    const KvGeParamInterval range(in.value(), in.value());
    delete surface.makeIsoCurve(in.byte() & 1, in.value(), range);
    KvGeExtents3d box;
    surface.calcExtents(box, KvGeUvBox{range, KvGeParamInterval(in.value(), in.value())});
    const KvGeSurface& base = surface;
    (void)base.paramOf(in.point(), KvGeUvBox{KvGeParamInterval(in.value(), in.value()), range});
    surface.insertKnot(in.byte() & 1, in.value(), int32_t(in.byte() % 5) - 1);
    surface.elevateDegree(in.byte() & 1, int32_t(in.byte() % 3));
    (void)surface.evalPoint(KvGePoint2d(in.value(), in.value()));
  } catch (const KvError&) {
  }
  // Fitting: grids of up to 5 x 5 parameters, the data grids sometimes one short.
  const int32_t nu = int32_t(in.byte() % 6), nv = int32_t(in.byte() % 6);
  KvArray<double> us, vs;
  double u = 0.0, v = 0.0;
  for (int32_t i = 0; i < nu; ++i)
    us.append(u += in.byte() % 5 == 0 ? in.value() : 0.5);
  for (int32_t j = 0; j < nv; ++j)
    vs.append(v += in.byte() % 5 == 0 ? in.value() : 0.5);
  const int32_t cells = nu * nv - int32_t(in.byte() % 2);
  KvArray<KvGePoint3d> grid;
  KvArray<KvGeVector3d> tu, tv, twist;
  for (int32_t c = 0; c < cells; ++c) {
    grid.append(in.point());
    tu.append(KvGeVector3d(in.value(), 0.0, 1.0));
    tv.append(KvGeVector3d(0.0, in.value(), 1.0));
    twist.append(KvGeVector3d(0.0, 0.0, in.value()));
  }
  try {
    KvGeNurbSurface fitted;
    fitted.setFitData(grid, tu, tv, twist, KvGeKnotSequence(us, 1e-9), KvGeKnotSequence(vs, 1e-9));
    (void)fitted.evalPoint(KvGePoint2d(in.value(), in.value()));
    KvGePoint3d foot;
    (void)fitted.project(in.point(), foot, KvGeTolerance{1e-3, 1e-3});
  } catch (const KvError&) {
  }
  return 0;
}

}  // namespace kvgenurbsurfacefuzz
