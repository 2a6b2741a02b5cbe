// libFuzzer target for the NURBS surface's definition: the bytes become degrees, counts, knots,
// control points and weights in both directions (with NaN, infinities, huge and zero values among
// them), handed to set. Whatever set accepts is then evaluated, projected, refined by knot
// insertion and degree elevation, cut into iso-curves, boxed, searched within boxes that may
// cross a seam; a second surface is fitted through a grid of read points, tangents and twists
// with read parameters. Everything must end in a result or a KvError, never in a crash,
// a hang or a read beyond the arrays.
#include <cmath>
#include <cstdint>
#include <limits>

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeExtents3d.h"
#include "KvGeNurbSurface.h"

namespace kvgenurbsurfacefuzz {

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  double value() {
    const uint8_t kind = byte();
    switch (kind < 8 ? kind : 8) {
      case 0:
        return std::numeric_limits<double>::quiet_NaN();
      case 1:
        return std::numeric_limits<double>::infinity();
      case 2:
        return -1e300;
      case 3:
        return 1e300;
      case 4:
        return 0.0;
      case 5:
        return 1e-300;
      case 6:
        return -1.0;
      case 7:
        return 1e21;
      default:
        return (int(byte()) - 128) / 8.0 + byte() / 4096.0;
    }
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// A knot sequence near the consistent length for the degree and count, mostly non-decreasing.
KvGeKnotSequence readKnots(ByteReader& in, int32_t degree, int32_t count) {
  int32_t length = count + degree + 1;
  const uint8_t shape = in.byte();
  if (shape % 4 == 1) length = count;
  if (shape % 4 == 2) length = length + int32_t(shape / 4 % 5) - 2;
  KvArray<double> values;
  double knot = 0.0;
  for (int32_t i = 0; i < length && i < 64; ++i) {
    const uint8_t step = in.byte();
    knot += step % 7 == 0 ? in.value() : double(step % 3);
    values.append(knot);
  }
  return KvGeKnotSequence(values, 1e-9);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  const int32_t degreeU = int32_t(in.byte() % 7) - 1;  // -1 to 5
  const int32_t degreeV = int32_t(in.byte() % 7) - 1;
  const int32_t numU = int32_t(in.byte() % 9);
  const int32_t numV = int32_t(in.byte() % 9);
  const uint8_t shape = in.byte();
  const KvGeKnotSequence knotsU = readKnots(in, degreeU, numU);
  const KvGeKnotSequence knotsV = readKnots(in, degreeV, numV);
  // The net may be short or long by one.
  const int32_t pointCount = numU * numV + int32_t(shape % 3) - 1;
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  for (int32_t i = 0; i < pointCount; ++i) {
    points.append(KvGePoint3d(in.value(), in.value(), in.value()));
    if (shape & 4) weights.append(in.byte() % 9 == 0 ? in.value() : 0.25 + in.byte() / 64.0);
  }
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
    (void)surface.project(KvGePoint3d(in.value(), in.value(), in.value()), foot,
                          KvGeTolerance{1e-3, 1e-3});
    (void)surface.paramOf(KvGePoint3d(in.value(), in.value(), in.value()));
    const KvGeParamInterval range(in.value(), in.value());
    delete surface.makeIsoCurve(in.byte() & 1, in.value(), range);
    KvGeExtents3d box;
    surface.calcExtents(box, KvGeUvBox{range, KvGeParamInterval(in.value(), in.value())});
    const KvGeSurface& base = surface;
    (void)base.paramOf(KvGePoint3d(in.value(), in.value(), in.value()),
                       KvGeUvBox{KvGeParamInterval(in.value(), in.value()), range});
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
    grid.append(KvGePoint3d(in.value(), in.value(), in.value()));
    tu.append(KvGeVector3d(in.value(), 0.0, 1.0));
    tv.append(KvGeVector3d(0.0, in.value(), 1.0));
    twist.append(KvGeVector3d(0.0, 0.0, in.value()));
  }
  try {
    KvGeNurbSurface fitted;
    fitted.setFitData(grid, tu, tv, twist, KvGeKnotSequence(us, 1e-9), KvGeKnotSequence(vs, 1e-9));
    (void)fitted.evalPoint(KvGePoint2d(in.value(), in.value()));
    KvGePoint3d foot;
    (void)fitted.project(KvGePoint3d(in.value(), in.value(), in.value()), foot,
                         KvGeTolerance{1e-3, 1e-3});
  } catch (const KvError&) {
  }
  return 0;
}

}  // namespace kvgenurbsurfacefuzz
