#include "KvGeNurbConversion.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "KvGeCompositeCurveNurbs.h"
#include "KvGeExactCurveNurbs.h"
#include "KvGeCompositeCurve2d.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeNurbCollocation.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbCurve3dImpl.h"
#include "KvGeNurbSurface.h"
#include "KvGeRevolutionNurbs.h"
#include "KvGeRuledImpl.h"
#include "KvGeReplayOperators.h"
#include "KvGeRevolvedSurfaceImpl.h"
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
  static constexpr int32_t kCompositeKind = kCompositeCrv3d;
  static Nurbs* convert(const Curve* curve, const KvGeParamInterval& range,
                        const KvGeTolerance& tol, bool sameParametrization) {
    return kvgeCurveRangeToNurbs(curve, range, tol, sameParametrization);
  }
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
  static constexpr int32_t kCompositeKind = kCompositeCrv2d;
  static Nurbs* convert(const Curve* curve, const KvGeParamInterval& range,
                        const KvGeTolerance& tol, bool sameParametrization) {
    return kvgeCurve2dRangeToNurbs(curve, range, tol, sameParametrization);
  }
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

// The curve interpolated at the Greville points of ever finer splines until the deviation is
// within tol.equalPoint, first straight (exact for straight curves), then cubic. The curve's own
// parameters are kept.
template <class Space>
typename Space::Nurbs* collocate(const typename Space::Curve& curve,
                                 const KvGeParamInterval& range, const KvGeTolerance& tol) {
  if (!range.boundedBelow || !range.boundedAbove || !(range.lowerBound < range.upperBound))
    return nullptr;
  const double a = range.lowerBound;
  const double b = range.upperBound;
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
  Result* result = Space::convert(&curve, range, tol, sameParametrization);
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

KvGeNurbCurve3d* kvgeCurveToNurbsByCollocation(const KvGeCurve3d* curve,
                                               const KvGeParamInterval& range,
                                               const KvGeTolerance& tol) {
  return curve ? collocate<Space3d>(*curve, range, tol) : nullptr;
}

KvGeNurbCurve2d* kvgeCurve2dToNurbsByCollocation(const KvGeCurve2d* curve,
                                                 const KvGeParamInterval& range,
                                                 const KvGeTolerance& tol) {
  return curve ? collocate<Space2d>(*curve, range, tol) : nullptr;
}

namespace {

// The curve's own interval clipped with the request, a bound beyond 1e99 counting as none;
// false when they are disjoint or a bound is no number.
template <class Curve>
bool clippedInterval(const Curve& curve, const KvGeParamInterval& range, KvGeParamInterval& out) {
  KvGeParamInterval request = range;
  for (const bool lower : {true, false}) {
    const bool bounded = lower ? request.boundedBelow : request.boundedAbove;
    const double bound = lower ? request.lowerBound : request.upperBound;
    if (!bounded) continue;
    if (std::isnan(bound)) return false;
    if (std::fabs(bound) > KvGeParamInterval::kUnboundedParam)
      (lower ? request.boundedBelow : request.boundedAbove) = false;
  }
  KvGeParamInterval own;
  curve.getInterval(own);
  out.tolerance = 1e-12;
  if (!own.clipTo(request, out)) return false;
  return !(out.isBounded() && out.upperBound < out.lowerBound);
}

}  // namespace

KvGeNurbCurve3d* kvgeCurveRangeToNurbs(const KvGeCurve3d* curve, const KvGeParamInterval& range,
                                       const KvGeTolerance& tol, bool sameParametrization) {
  if (curve == nullptr) return nullptr;
  KvGeParamInterval clipped;
  if (!clippedInterval(*curve, range, clipped)) return nullptr;
  const int32_t kind = curve->kind();
  switch (kind) {
    case kNurbCurve3d: {
      // A NURBS curve's interval is its knots' domain: a narrower one is a trimmed copy.
      auto copy = std::make_unique<KvGeNurbCurve3d>();
      *copy = *curve;
      if (clipped.isBounded() &&
          (clipped.lowerBound > copy->startParam() || clipped.upperBound < copy->endParam()))
        copy->hardTrimByParams(clipped.lowerBound, clipped.upperBound);
      return copy.release();
    }
    case kCompositeCrv3d:
      return kvgeCompositeCurveToNurbs(static_cast<const KvGeCompositeCurve3d&>(*curve), range,
                                       clipped, tol, sameParametrization);
    case kLineSeg3d:
    case kPolyline3d:
      if (clipped.isBounded())
        return kvgeExactCurveToNurbs(*curve, clipped.lowerBound, clipped.upperBound, tol);
      break;
    case kCircArc3d:
    case kEllipArc3d:
      if (!sameParametrization && clipped.isBounded())
        return kvgeExactCurveToNurbs(*curve, clipped.lowerBound, clipped.upperBound, tol);
      break;
    default:
      break;
  }
  // Until the Hermite interpolation entry lands, today's collocation samples the curve.
  return kvgeCurveToNurbsByCollocation(curve, clipped, tol);
}

KvGeNurbCurve3d* kvgeCurveToNurbs(const KvGeCurve3d* curve, const KvGeTolerance& tol,
                                  bool sameParametrization) {
  if (curve == nullptr) return nullptr;
  KvGeParamInterval own;
  curve->getInterval(own);
  own.tolerance = 1e-12;
  return kvgeCurveRangeToNurbs(curve, own, tol, sameParametrization);
}

KvGeNurbCurve2d* kvgeCurve2dRangeToNurbs(const KvGeCurve2d* curve, const KvGeParamInterval& range,
                                         const KvGeTolerance& tol, bool sameParametrization) {
  if (curve == nullptr) return nullptr;
  KvGeParamInterval clipped;
  if (!clippedInterval(*curve, range, clipped)) return nullptr;
  switch (curve->kind()) {
    case kNurbCurve2d: {
      auto copy = std::make_unique<KvGeNurbCurve2d>();
      *copy = *curve;
      if (clipped.isBounded() &&
          (clipped.lowerBound > copy->startParam() || clipped.upperBound < copy->endParam()))
        copy->hardTrimByParams(clipped.lowerBound, clipped.upperBound);
      return copy.release();
    }
    case kCompositeCrv2d:
      return kvgeCompositeCurve2dToNurbs(static_cast<const KvGeCompositeCurve2d&>(*curve),
                                         clipped, tol, sameParametrization);
    case kLineSeg2d:
      if (clipped.isBounded())
        return kvgeExactCurve2dToNurbs(*curve, clipped.lowerBound, clipped.upperBound, tol);
      break;
    case kCircArc2d:
    case kEllipArc2d:
      if (!sameParametrization && clipped.isBounded())
        return kvgeExactCurve2dToNurbs(*curve, clipped.lowerBound, clipped.upperBound, tol);
      break;
    default:
      break;
  }
  // Until the Hermite interpolation entry lands, today's collocation samples the curve.
  return kvgeCurve2dToNurbsByCollocation(curve, clipped, tol);
}

KvGeNurbCurve2d* kvgeCurve2dToNurbs(const KvGeCurve2d* curve, const KvGeTolerance& tol,
                                    bool sameParametrization) {
  if (curve == nullptr) return nullptr;
  KvGeParamInterval own;
  curve->getInterval(own);
  own.tolerance = 1e-12;
  return kvgeCurve2dRangeToNurbs(curve, own, tol, sameParametrization);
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

// The sides range leaves open taken from own where it has them.
void completeFrom(KvGeParamInterval& range, const KvGeParamInterval& own) {
  if (!range.boundedBelow && own.boundedBelow) {
    range.lowerBound = own.lowerBound;
    range.boundedBelow = true;
  }
  if (!range.boundedAbove && own.boundedAbove) {
    range.upperBound = own.upperBound;
    range.boundedAbove = true;
  }
}

KvGeNurbSurface* surfaceToNurbs(const KvGeSurface& surface, const KvGeUvBox& requested,
                                const KvGeTolerance& tol) {
  // Sides the box leaves open take the surface's own.
  KvGeUvBox envelope, box = requested;
  surface.getEnvelope(envelope);
  completeFrom(box.u, envelope.u);
  completeFrom(box.v, envelope.v);
  for (const KvGeParamInterval* range : {&box.u, &box.v})
    if (!range->boundedBelow || !range->boundedAbove || !(range->lowerBound < range->upperBound))
      return nullptr;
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
  KvGeNurbSurface* result = kvgeSurfaceBoxToNurbs(&surface, box, tol, sameParametrization);
  if (KvGeReplayConvertToNurbs* op = scope.op()) op->result3d.reset(result, false);
  scope.end();
  return result;
}

}  // namespace

KvGeNurbSurface* kvgeSurfaceToNurbsByCollocation(const KvGeSurface* surface, const KvGeUvBox& box,
                                                 const KvGeTolerance& tol) {
  return surface ? surfaceToNurbs(*surface, box, tol) : nullptr;
}

namespace {

// The part of the envelope in the box; false when it is empty or no longer than its tolerance in
// a direction.
bool overlapOf(const KvGeUvBox& envelope, const KvGeUvBox& box, KvGeUvBox& overlap) {
  return envelope.u.overlapWith(box.u, overlap.u) && envelope.v.overlapWith(box.v, overlap.v) &&
         overlap.u.upperBound - overlap.u.lowerBound > overlap.u.tolerance &&
         overlap.v.upperBound - overlap.v.lowerBound > overlap.v.tolerance;
}

// The NURBS surface with its envelope's overlap with the box; null when they are disjoint.
KvGeNurbSurface* nurbSurfaceOverBox(const KvGeSurface& surface, const KvGeUvBox& box) {
  KvGeUvBox envelope, overlap;
  surface.getEnvelope(envelope);
  overlap.u.tolerance = overlap.v.tolerance = 1e-12;
  if (!overlapOf(envelope, box, overlap)) return nullptr;
  auto copy = std::make_unique<KvGeNurbSurface>();
  *copy = surface;
  copy->setEnvelope(overlap.u, overlap.v);
  return copy.release();
}

// The ruled surface's own NURBS form over the part of its envelope in the box.
KvGeNurbSurface* ruledOverBox(const KvGeSurface& surface, const KvGeUvBox& box,
                              const KvGeTolerance& tol) {
  const auto* ruled = surface.implOfKind<KvGeRuledImpl>(KvGeRuledImpl::kKind);
  if (ruled == nullptr) return nullptr;
  KvGeUvBox envelope, overlap;
  surface.getEnvelope(envelope);
  overlap.u.tolerance = overlap.v.tolerance = 1e-12;
  if (!overlapOf(envelope, box, overlap)) return nullptr;
  return ruled->buildNurbs(tol.equalPoint, overlap).release();
}

}  // namespace

KvGeNurbSurface* kvgeSurfaceBoxToNurbs(const KvGeSurface* surface, const KvGeUvBox& box,
                                       const KvGeTolerance& tol, bool sameParametrization) {
  if (surface == nullptr) return nullptr;
  std::unique_ptr<KvGeNurbSurface> built;
  switch (surface->kind()) {
    case kNurbSurface:
      return nurbSurfaceOverBox(*surface, box);
    case kBoundedPlane:
      built.reset(kvgeBoundedPlaneToNurbs(*surface, box));
      break;
    case kPlane:
      built.reset(kvgePlaneToNurbs(*surface, box));
      break;
    case kSphere:
      built.reset(kvgeSphereToNurbs(*surface, box, tol, sameParametrization));
      break;
    case kTorus:
      built.reset(kvgeTorusToNurbs(*surface, box, tol, sameParametrization));
      break;
    case kSpunSurface:
      built.reset(kvgeSpunSurfaceToNurbs(*surface, box, tol, sameParametrization));
      break;
    case KvGeRevolvedSurfaceImpl::kKind:
      built.reset(kvgeRevolvedSurfaceToNurbs(*surface, box, tol, sameParametrization));
      break;
    case KvGeRuledImpl::kKind:
      built.reset(ruledOverBox(*surface, box, tol));
      break;
    // Cylinders and cones wait for the ruled builder between their end ellipses; until it lands
    // they are interpolated like any other kind.
    default:
      break;
  }
  if (built) return built.release();
  // Until the Hermite surface driver lands, today's collocation samples the surface.
  return kvgeSurfaceToNurbsByCollocation(surface, box, tol);
}

KvGeNurbSurface* kvgeSurfaceToNurbs(const KvGeSurface* surface, const KvGeTolerance& tol,
                                    bool sameParametrization) {
  if (surface == nullptr) return nullptr;
  KvGeUvBox box;
  surface->getEnvelope(box);
  box.u.tolerance = 1e-12;
  box.v.tolerance = 1e-12;
  return kvgeSurfaceBoxToNurbs(surface, box, tol, sameParametrization);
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
