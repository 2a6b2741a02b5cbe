#include "KvGeNurbConversion.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "KvGeArcToNurbs.h"
#include "KvGeCompositeCurve2d.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeNurbCollocation.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbCurve3dImpl.h"
#include "KvGeNurbSurface.h"
#include "KvGeReplayOperators.h"
#include "KvGeSurface.h"

namespace {

// The spans per piece tried in turn; beyond the last the tolerance is out of reach and the
// conversion gives no curve rather than a coarse one.
constexpr int32_t kMaxSpans = 16384;

// What the conversion needs of one dimension: the curve and NURBS classes, a point of the curve
// as three doubles (z = 0 in the plane) and a NURBS curve from three doubles per control point.
struct Space3d {
  using Curve = KvGeCurve3d;
  using Nurbs = KvGeNurbCurve3d;
  using Composite = KvGeCompositeCurve3d;
  static constexpr int32_t kNurbsKind = kNurbCurve3d;
  static constexpr int32_t kCompositeKind = kCompositeCrv3d;
  static void point(const Curve& curve, double t, double* out) {
    const KvGePoint3d p = curve.evalPoint(t);
    out[0] = p.x;
    out[1] = p.y;
    out[2] = p.z;
  }
  static Nurbs* make(int32_t degree, const KvGeKnotSequence& knots,
                     const std::vector<double>& values) {
    KvArray<KvGePoint3d> points;
    for (size_t i = 0; i + 2 < values.size(); i += 3)
      points.append(KvGePoint3d(values[i], values[i + 1], values[i + 2]));
    return new Nurbs(degree, knots, points, KvArray<double>());
  }
};

struct Space2d {
  using Curve = KvGeCurve2d;
  using Nurbs = KvGeNurbCurve2d;
  using Composite = KvGeCompositeCurve2d;
  static constexpr int32_t kNurbsKind = kNurbCurve2d;
  static constexpr int32_t kCompositeKind = kCompositeCrv2d;
  static void point(const Curve& curve, double t, double* out) {
    const KvGePoint2d p = curve.evalPoint(t);
    out[0] = p.x;
    out[1] = p.y;
    out[2] = 0.0;
  }
  static Nurbs* make(int32_t degree, const KvGeKnotSequence& knots,
                     const std::vector<double>& values) {
    KvArray<KvGePoint2d> points;
    for (size_t i = 0; i + 2 < values.size(); i += 3)
      points.append(KvGePoint2d(values[i], values[i + 1]));
    return new Nurbs(degree, knots, points, KvArray<double>());
  }
};

// The knots of a spline of the degree over [breaks.front(), breaks.back()] with spans equal
// spans between consecutive breaks, which get multiplicity degree (the curve may turn a corner
// there).
std::vector<double> piecewiseKnots(int32_t degree, int32_t spans,
                                   const std::vector<double>& breaks) {
  std::vector<double> u(size_t(degree), breaks.front());
  for (size_t piece = 0; piece + 1 < breaks.size(); ++piece) {
    const std::vector<double> part =
        kvgeUniformClampedKnots(degree, spans, breaks[piece], breaks[piece + 1]);
    // The piece's own clamped knots without the repeated ends.
    u.insert(u.end(), part.begin() + degree, part.end() - degree - 1);
    if (piece + 2 < breaks.size()) u.insert(u.end(), size_t(degree - 1), breaks[piece + 1]);
  }
  u.insert(u.end(), size_t(degree) + 1, breaks.back());
  return u;
}

// The piece boundaries of a composite curve strictly inside (a, b).
template <class Space>
void compositeBreaks(const typename Space::Curve& curve, double a, double b,
                     std::vector<double>& breaks) {
  if (!curve.isOfKind(Space::kCompositeKind)) return;
  const auto& composite = static_cast<const typename Space::Composite&>(curve);
  const auto& pieces = composite.curveList();
  for (size_t i = 1; i < pieces.size(); ++i) {
    if (!pieces[i]) continue;
    KvGeParamInterval local;
    pieces[i]->getInterval(local);
    if (!local.boundedBelow) continue;
    const double t = composite.localToGlobalParam(local.lowerBound, int32_t(i));
    if (t > a && t < b) breaks.push_back(t);
  }
  std::sort(breaks.begin() + 1, breaks.end());
}

// Any curve: a NURBS curve is copied (and cut to the range); any other is interpolated at the
// Greville points of ever finer splines until the deviation is within tol.equalPoint, first
// straight (exact for straight curves), then cubic. The curve's own parameters are kept.
template <class Space>
typename Space::Nurbs* toNurbs(const typename Space::Curve& curve, const KvGeParamInterval& range,
                               const KvGeTolerance& tol, bool sameParametrization) {
  using Nurbs = typename Space::Nurbs;
  if (!range.boundedBelow || !range.boundedAbove || !(range.lowerBound < range.upperBound))
    return nullptr;
  const double a = range.lowerBound;
  const double b = range.upperBound;
  if (curve.isOfKind(Space::kNurbsKind)) {
    auto copy = std::make_unique<Nurbs>();
    *copy = curve;
    if (a > copy->startParam() || b < copy->endParam()) copy->hardTrimByParams(a, b);
    return copy.release();
  }
  // Arcs have an exact rational form, whose parameter runs slightly off the angle between its
  // knots: taken when the caller does not need the curve's own parameters.
  if (!sameParametrization)
    if (Nurbs* exact = kvgeArcToNurbsCurve(curve, a, b)) return exact;
  std::vector<double> breaks{a};
  compositeBreaks<Space>(curve, a, b, breaks);
  breaks.push_back(b);
  const std::function<void(double, double*)> f = [&](double t, double* out) {
    Space::point(curve, t, out);
  };
  // Far from the origin the points themselves carry rounding of about 1e-16 of their size, so a
  // tolerance below a small multiple of that could never be met.
  double size = 0.0;
  for (double t : breaks) {
    double p[3];
    f(t, p);
    size = std::max({size, std::fabs(p[0]), std::fabs(p[1]), std::fabs(p[2])});
  }
  const double allowed = std::max(tol.equalPoint, size * 1e-13);
  const int32_t perPieceLimit = std::max<int32_t>(1, kMaxSpans / int32_t(breaks.size() - 1));
  for (int32_t degree : {1, 3}) {
    for (int32_t spans = 1; spans <= (degree == 1 ? 1 : perPieceLimit); spans *= 2) {
      const std::vector<double> knots = piecewiseKnots(degree, spans, breaks);
      std::vector<double> values;
      if (!kvgeCollocate(degree, knots, 3, f, values)) return nullptr;
      if (kvgeSplineDeviation(degree, knots, values, f) <= allowed) {
        KvArray<double> stored;
        for (double k : knots)
          stored.append(k);
        return Space::make(degree, KvGeKnotSequence(stored, 1e-9), values);
      }
    }
  }
  return nullptr;
}

template <class Space, class Result, class MakeOperator, class SetResult>
Result* convertRecorded(const typename Space::Curve& curve, const KvGeParamInterval& range,
                        const KvGeTolerance& tol, bool sameParametrization,
                        MakeOperator&& makeOperator, SetResult&& setResult) {
  KvGeReplayScope<KvGeReplayConvertToNurbs> scope("Converttonurbs", nullptr, makeOperator);
  Result* result = toNurbs<Space>(curve, range, tol, sameParametrization);
  if (KvGeReplayConvertToNurbs* op = scope.op()) setResult(*op, result);
  scope.end();
  return result;
}

KvGeParamInterval wholeInterval(const KvGeCurve3d& curve) {
  KvGeParamInterval range;
  curve.getInterval(range);
  range.tolerance = 1e-12;
  return range;
}

KvGeParamInterval wholeInterval(const KvGeCurve2d& curve) {
  KvGeParamInterval range;
  curve.getInterval(range);
  range.tolerance = 1e-12;
  return range;
}

// The recorded tolerance pairs the point tolerance with itself.
KvGeTolerance recordedTolerance(const KvGeTolerance& tol) {
  return KvGeTolerance{tol.equalPoint, tol.equalPoint};
}

KvGeNurbCurve3d* convert3d(const KvGeCurve3d& curve, const KvGeParamInterval& range,
                           const KvGeParamInterval* givenRange, const KvGeTolerance& tol,
                           bool sameParametrization) {
  return convertRecorded<Space3d, KvGeNurbCurve3d>(
      curve, range, tol, sameParametrization,
      [&] {
        return KvGeReplayConvertToNurbs::forCurve3d(curve, givenRange, recordedTolerance(tol),
                                                    sameParametrization);
      },
      [](KvGeReplayConvertToNurbs& op, KvGeNurbCurve3d* result) {
        op.result3d.reset(result, false);
      });
}

KvGeNurbCurve2d* convert2d(const KvGeCurve2d& curve, const KvGeParamInterval& range,
                           const KvGeParamInterval* givenRange, const KvGeTolerance& tol,
                           bool sameParametrization) {
  return convertRecorded<Space2d, KvGeNurbCurve2d>(
      curve, range, tol, sameParametrization,
      [&] {
        return KvGeReplayConvertToNurbs::forCurve2d(curve, givenRange, recordedTolerance(tol),
                                                    sameParametrization);
      },
      [](KvGeReplayConvertToNurbs& op, KvGeNurbCurve2d* result) {
        op.result2d.reset(result, false);
      });
}

}  // namespace

KvGeNurbCurve3d* kvgeCurve3dToNurbsCurve(const KvGeCurve3d& curve, const KvGeParamInterval& range,
                                         const KvGeTolerance& tol, bool sameParametrization) {
  return toNurbs<Space3d>(curve, range, tol, sameParametrization);
}

KvGeNurbCurve2d* kvgeCurve2dToNurbsCurve(const KvGeCurve2d& curve, const KvGeParamInterval& range,
                                         const KvGeTolerance& tol, bool sameParametrization) {
  return toNurbs<Space2d>(curve, range, tol, sameParametrization);
}

KvGeNurbCurve3d* kvgeConvertCurve3dToNurbs(const KvGeCurve3d& curve, const KvGeTolerance& tol,
                                           bool sameParametrization) {
  return convert3d(curve, wholeInterval(curve), nullptr, tol, sameParametrization);
}

KvGeNurbCurve3d* kvgeConvertCurve3dRangeToNurbs(const KvGeCurve3d& curve,
                                                const KvGeParamInterval& range,
                                                const KvGeTolerance& tol,
                                                bool sameParametrization) {
  return convert3d(curve, range, &range, tol, sameParametrization);
}

KvGeNurbCurve2d* kvgeConvertCurve2dToNurbs(const KvGeCurve2d& curve, const KvGeTolerance& tol,
                                           bool sameParametrization) {
  return convert2d(curve, wholeInterval(curve), nullptr, tol, sameParametrization);
}

KvGeNurbCurve2d* kvgeConvertCurve2dRangeToNurbs(const KvGeCurve2d& curve,
                                                const KvGeParamInterval& range,
                                                const KvGeTolerance& tol,
                                                bool sameParametrization) {
  return convert2d(curve, range, &range, tol, sameParametrization);
}

// --- surfaces
// -------------------------------------------------------------------------------------

namespace {

bool sameInterval(const KvGeParamInterval& a, const KvGeParamInterval& b) {
  return a.boundedBelow && a.boundedAbove && b.boundedBelow && b.boundedAbove &&
         a.lowerBound == b.lowerBound && a.upperBound == b.upperBound;
}

KvArray<double> storedKnots(const std::vector<double>& knots) {
  KvArray<double> stored;
  for (double k : knots)
    stored.append(k);
  return stored;
}

// The tensor-product spline over the knots that takes the surface's points at the Greville grid:
// curves in u through each grid column first, then curves in v through their control points.
// Null when a system is singular.
std::unique_ptr<KvGeNurbSurface> interpolateSurface(const KvGeSurface& surface, int32_t degreeU,
                                                    const std::vector<double>& ku, int32_t degreeV,
                                                    const std::vector<double>& kv) {
  const int32_t nu = int32_t(ku.size()) - degreeU - 1;
  const int32_t nv = int32_t(kv.size()) - degreeV - 1;
  const std::vector<double> gu = kvgeGrevilleAbscissae(ku, degreeU, nu);
  const std::vector<double> gv = kvgeGrevilleAbscissae(kv, degreeV, nv);
  // The collocation asks for its Greville points in order, so a running index finds them.
  std::vector<double> columns(size_t(nu) * size_t(nv) * 3, 0.0);  // [j][i] after the u pass
  for (int32_t j = 0; j < nv; ++j) {
    int32_t next = 0;
    std::vector<double> values;
    const bool solved = kvgeCollocate(
        degreeU, ku, 3,
        [&](double, double* out) {
          const KvGePoint3d p = surface.evalPoint(KvGePoint2d(gu[size_t(next++)], gv[size_t(j)]));
          out[0] = p.x;
          out[1] = p.y;
          out[2] = p.z;
        },
        values);
    if (!solved) return nullptr;
    std::copy(values.begin(), values.end(), columns.begin() + size_t(j) * size_t(nu) * 3);
  }
  KvArray<KvGePoint3d> points;
  points.resize(nu * nv);
  for (int32_t i = 0; i < nu; ++i) {
    int32_t next = 0;
    std::vector<double> values;
    const bool solved = kvgeCollocate(
        degreeV, kv, 3,
        [&](double, double* out) {
          const double* c = &columns[(size_t(next++) * size_t(nu) + size_t(i)) * 3];
          out[0] = c[0];
          out[1] = c[1];
          out[2] = c[2];
        },
        values);
    if (!solved) return nullptr;
    for (int32_t j = 0; j < nv; ++j)
      points.writableAt(i * nv + j) =
          KvGePoint3d(values[size_t(j) * 3], values[size_t(j) * 3 + 1], values[size_t(j) * 3 + 2]);
  }
  return std::make_unique<KvGeNurbSurface>(
      degreeU, degreeV, KvGe::kOpen, KvGe::kOpen, nu, nv, points, KvArray<double>(),
      KvGeKnotSequence(storedKnots(ku), 1e-9), KvGeKnotSequence(storedKnots(kv), 1e-9));
}

// The knots of one direction of a spline restricted to [a, b]: the inner knots that fall inside
// with their multiplicities, clamped ends. The restriction of the spline lies in that space.
std::vector<double> restrictedKnots(const KvGeKnotSequence& knots, int32_t degree, double a,
                                    double b) {
  std::vector<double> u(size_t(degree) + 1, a);
  for (double k : knots.asArray())
    if (k > a && k < b) u.push_back(k);
  u.insert(u.end(), size_t(degree) + 1, b);
  return u;
}

double surfaceDeviation(const KvGeSurface& surface, const KvGeNurbSurface& nurbs,
                        const KvGeUvBox& box, int32_t spans) {
  double worst = 0.0;
  const double du = (box.u.upperBound - box.u.lowerBound) / spans;
  const double dv = (box.v.upperBound - box.v.lowerBound) / spans;
  for (int32_t i = 0; i < spans; ++i)
    for (int32_t j = 0; j < spans; ++j)
      for (double s : {0.27, 0.73})
        for (double t : {0.31, 0.69}) {
          const KvGePoint2d uv(box.u.lowerBound + du * (i + s), box.v.lowerBound + dv * (j + t));
          worst = std::max(worst, surface.evalPoint(uv).distanceTo(nurbs.evalPoint(uv)));
        }
  return worst;
}

KvGeNurbSurface* surfaceToNurbs(const KvGeSurface& surface, const KvGeUvBox& box,
                                const KvGeTolerance& tol) {
  for (const KvGeParamInterval* range : {&box.u, &box.v})
    if (!range->boundedBelow || !range->boundedAbove || !(range->lowerBound < range->upperBound))
      return nullptr;
  if (surface.isOfKind(kNurbSurface)) {
    KvGeUvBox envelope;
    surface.getEnvelope(envelope);
    if (sameInterval(envelope.u, box.u) && sameInterval(envelope.v, box.v)) {
      auto copy = std::make_unique<KvGeNurbSurface>();
      *copy = surface;
      return copy.release();
    }
    // Inside its envelope a polynomial one keeps its degrees and inner knots exactly.
    const auto& nurbs = static_cast<const KvGeNurbSurface&>(surface);
    KvArray<double> weights;
    nurbs.getWeights(weights);
    const bool inside =
        box.u.lowerBound >= envelope.u.lowerBound && box.u.upperBound <= envelope.u.upperBound &&
        box.v.lowerBound >= envelope.v.lowerBound && box.v.upperBound <= envelope.v.upperBound;
    if (weights.isEmpty() && inside) {
      KvGeKnotSequence knotsU, knotsV;
      nurbs.getKnotsInU(knotsU);
      nurbs.getKnotsInV(knotsV);
      return interpolateSurface(
                 surface, nurbs.degreeInU(),
                 restrictedKnots(knotsU, nurbs.degreeInU(), box.u.lowerBound, box.u.upperBound),
                 nurbs.degreeInV(),
                 restrictedKnots(knotsV, nurbs.degreeInV(), box.v.lowerBound, box.v.upperBound))
          .release();
    }
  }
  // Sample counts grow with the square of the spans, so the surface search stops earlier than
  // the curve search.
  constexpr int32_t kMaxSurfaceSpans = 32;
  for (int32_t degree : {1, 3}) {
    for (int32_t spans = 1; spans <= (degree == 1 ? 1 : kMaxSurfaceSpans); spans *= 2) {
      const double a = box.u.lowerBound, b = box.u.upperBound;
      const double c = box.v.lowerBound, d = box.v.upperBound;
      std::unique_ptr<KvGeNurbSurface> result =
          interpolateSurface(surface, degree, kvgeUniformClampedKnots(degree, spans, a, b), degree,
                             kvgeUniformClampedKnots(degree, spans, c, d));
      if (!result) return nullptr;
      if (surfaceDeviation(surface, *result, box, spans) <= tol.equalPoint) return result.release();
    }
  }
  return nullptr;
}

KvGeNurbSurface* convertSurfaceRecorded(const KvGeSurface& surface, const KvGeUvBox& box,
                                        const KvGeUvBox* givenBox, const KvGeTolerance& tol,
                                        bool sameParametrization) {
  KvGeReplayScope<KvGeReplayConvertToNurbs> scope("Converttonurbs", nullptr, [&] {
    return KvGeReplayConvertToNurbs::forSurface(surface, givenBox ? &givenBox->u : nullptr,
                                                givenBox ? &givenBox->v : nullptr,
                                                recordedTolerance(tol), sameParametrization);
  });
  KvGeNurbSurface* result = surfaceToNurbs(surface, box, tol);
  if (KvGeReplayConvertToNurbs* op = scope.op()) op->result3d.reset(result, false);
  scope.end();
  return result;
}

}  // namespace

KvGeNurbSurface* kvgeSurfaceToNurbsSurface(const KvGeSurface& surface, const KvGeUvBox& box,
                                           const KvGeTolerance& tol,
                                           bool /*sameParametrization: always kept*/) {
  return surfaceToNurbs(surface, box, tol);
}

KvGeNurbSurface* kvgeConvertSurfaceToNurbs(const KvGeSurface& surface, const KvGeTolerance& tol,
                                           bool sameParametrization) {
  KvGeUvBox box;
  surface.getEnvelope(box);
  box.u.tolerance = 1e-12;
  box.v.tolerance = 1e-12;
  return convertSurfaceRecorded(surface, box, nullptr, tol, sameParametrization);
}

KvGeNurbSurface* kvgeConvertSurfaceBoxToNurbs(const KvGeSurface& surface, const KvGeUvBox& box,
                                              const KvGeTolerance& tol, bool sameParametrization) {
  return convertSurfaceRecorded(surface, box, &box, tol, sameParametrization);
}
