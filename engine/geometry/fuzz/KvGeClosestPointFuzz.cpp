// libFuzzer target for the best-first closest-point searches and the pieces they run on: the
// bytes become a NURBS curve and a NURBS surface (degrees, knots, control points, weights, with
// NaN, infinities, huge and zero values among them) and targets, ranges and tolerances. Whatever
// the definitions accept is searched (plain and strict rules, own and read ranges), cut into
// pieces and split. Everything must end in a result or a KvError, never in a crash, a hang or a
// runaway allocation; a finished search's point lies on its geometry.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>

#include "KvError.h"
#include "KvGeAllocator.h"
#include "KvGeClosestPointSearch.h"
#include "KvGeCurvePiece.h"
#include "KvGeGenericClosestPoint.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeSurfacePiece.h"

namespace kvgeclosestpointfuzz {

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
        return -1e250;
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

KvArray<double> readKnots(ByteReader& in, int32_t length) {
  KvArray<double> values;
  double knot = 0.0;
  for (int32_t i = 0; i < length && i < 40; ++i) {
    const uint8_t step = in.byte();
    knot += step % 11 == 0 ? in.value() : double(step % 3);
    values.append(knot);
  }
  return values;
}

KvGePoint3d readPoint(ByteReader& in) { return KvGePoint3d(in.value(), in.value(), in.value()); }

// A search's answer, when it has one, lies on the geometry at its parameter.
void checkOnCurve(const KvGeCurve3d& curve, const KvGeCurveClosestPointSearch& search) {
  if (!(search.bestDistance() < 1e299)) return;
  const KvGePoint3d p = curve.evalPoint(search.bestParam());
  const double scale = 1.0 + std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z);
  if (p.distanceTo(search.bestPoint()) > 1e-6 * scale) std::abort();
}

void fuzzCurve(ByteReader& in) {
  const int32_t degree = 1 + in.byte() % 5;
  const int32_t count = degree + 1 + in.byte() % 12;
  const KvArray<double> knots = readKnots(in, count + degree + 1 + int32_t(in.byte() % 3) - 1);
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  const bool rational = in.byte() & 1;
  for (int32_t i = 0; i < count; ++i) {
    points.append(readPoint(in));
    if (rational) weights.append(in.byte() % 7 == 0 ? in.value() : 0.25 + in.byte() / 64.0);
  }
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
    const KvGePoint3d target = readPoint(in);
    attempt([&] {
      KvGeCurveClosestPointSearch search;
      if (k == 2)
        search.setCurve(*curve, in.value(), in.value(), in.byte() & 1);
      else
        search.setCurve(*curve, in.byte() & 1);
      search.setTarget(target, &data, k == 1 ? kvgeClosestPointBound : kvgeClosestPointBoundPlain);
      search.solve();
      checkOnCurve(*curve, search);
    });
    attempt([&] {
      double param = 0.0;
      (void)kvgeCurveClosestPoint(*curve, target, nullptr, k & 1,
                                  KvGeTolerance{1e-10, in.value()}, param);
    });
  }
  KvGeStackAllocator arena;
  attempt([&] {
    const KvGeCurvePiece piece(*curve, KvGeRange{in.value(), in.value()}, &arena, in.byte() & 1);
    KvGeCurvePiece lower, upper;
    (void)piece.split(in.value(), lower, upper, &arena, 1e-12);
    (void)piece.snapToKnot(in.value());
    (void)piece.length(*curve);
    (void)lower.boundingBox(*curve);
  });
}

void fuzzSurface(ByteReader& in) {
  const int32_t du = 1 + in.byte() % 3, dv = 1 + in.byte() % 3;
  const int32_t nu = du + 1 + in.byte() % 4, nv = dv + 1 + in.byte() % 4;
  const KvArray<double> ku = readKnots(in, nu + du + 1), kv = readKnots(in, nv + dv + 1);
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  const bool rational = in.byte() & 1;
  for (int32_t i = 0; i < nu * nv; ++i) {
    points.append(readPoint(in));
    if (rational) weights.append(in.byte() % 7 == 0 ? in.value() : 0.25 + in.byte() / 64.0);
  }
  KvGeNurbSurface surface;
  try {
    surface.set(du, dv, 0, 0, nu, nv, points, weights, KvGeKnotSequence(ku, 1e-9),
                KvGeKnotSequence(kv, 1e-9));
  } catch (const KvError&) {
    return;
  }
  const KvGeClosestPointBoundData data{std::fabs(in.value())};
  for (int k = 0; k < 2; ++k) {
    const KvGePoint3d target = readPoint(in);
    attempt([&] {
      KvGeSurfaceClosestPointSearch search;
      search.setSurface(surface, in.byte() & 1, in.byte() & 1);
      search.setTarget(target, &data, k ? kvgeClosestPointBound : kvgeClosestPointBoundPlain);
      search.tryStart(KvGePoint2d(in.value(), in.value()));
      search.solve();
    });
  }
  KvGeStackAllocator arena;
  attempt([&] {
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
  kvgeclosestpointfuzz::ByteReader in(data, size);
  kvgeclosestpointfuzz::fuzzCurve(in);
  kvgeclosestpointfuzz::fuzzSurface(in);
  return 0;
}
