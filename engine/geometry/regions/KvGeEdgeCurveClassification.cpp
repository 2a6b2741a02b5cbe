#include "KvGeEdgeCurveClassification.h"

#include <algorithm>
#include <cmath>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurve3dFromParamCurve.h"
#include "KvGeCurveOnSurface.h"
#include "KvGeEdgeCurve.h"
#include "KvGeEntityKind.h"
#include "KvGeMatrix2d.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeParamInterval.h"
#include "KvGeParamOf.h"
#include "KvGePeriodicParams.h"
#include "KvGeSurface.h"

namespace {

using Type = KvGeEdgeCurveType;
using Flags = KvGeEdgeCurveFlags;

// Deviations of curves that cannot be compared.
constexpr double kFar = 1e100;

double sampleParam(double lower, double upper, int32_t k) {
  return lower + (upper - lower) * (k / 13.0);
}

KvGeParamOfOptions refineOptions() {
  KvGeParamOfOptions o;
  o.flags = kParamOfRefine;
  return o;
}

double uvParam(const KvGeEdgeFaceLink& link, double t) {
  if (!link.reversed) return t;
  return link.upper - t > t - link.lower ? link.upper - (t - link.lower)
                                         : (link.upper - t) + link.lower;
}

bool complete(const KvGeEdgeFaceLink& link) { return link.surface && link.uvCurve; }

// Every measurement samples a domain: it must be a bounded pair of numbers, in order.
void checkDomain(double lower, double upper) {
  if (!(std::fabs(lower) < 1e99 && std::fabs(upper) < 1e99 && lower <= upper))
    throw KvError(eInvalidInput, "EdgeCurve: bad domain");
}

// Planes and the quadrics and tori: their curves are compared exactly. A revolved surface would
// answer its own elementary test, which the revolved surface does not have yet; it is taken as
// not elementary, which only sends it through the general sampling.
bool isElementary(const KvGeSurface* s) {
  if (!s) return false;
  switch (s->kind()) {
    case kPlane: case kBoundedPlane: case kSphere: case kCylinder: case kTorus: case kCone:
    case kEllipCone: case kEllipCylinder:
      return true;
    default:
      return false;
  }
}

// Rebuild of a link's UV curve with base, and where that fails with rebuild.
bool rebuildUv(const KvGeEdgeCurveData& r, KvGeEdgeFaceLink& link,
               const KvGeEdgeCurveTolerances& tol, KvGeCurve2dOwner* ownerUv) {
  return kvgeEdgeBuildUvCurve(r, link, tol.base, ownerUv, false) ||
         kvgeEdgeBuildUvCurve(r, link, tol.rebuild, ownerUv, false);
}

// A link measured, and rebuilt by projection when beyond rebuild (measured again without limit
// when that worked).
double measureOrRebuild(const KvGeEdgeCurveData& r, KvGeEdgeFaceLink& link,
                        const KvGeEdgeCurveTolerances& tol, KvGeCurve2dOwner* ownerUv) {
  double d = kvgeEdgeLinkDeviation(r, link, tol.base, tol.rebuild);
  if (d > tol.rebuild && kvgeEdgeBuildUvCurve(r, link, tol.base, ownerUv, false))
    d = kvgeEdgeLinkDeviation(r, link, tol.base, kFar);
  return d;
}

void decideExactOrTolerant(KvGeEdgeCurveData& r, double v) {
  if (v <= 1e-11) {
    r.type = Type::kExact;
    r.tolerance = 0.0;
  } else {
    r.type = Type::kTolerant;
    r.tolerance = v;
  }
}

// The sign of (N0 x N1) . T at a position; 0 where the surfaces are tangent or a
// parametrisation or the curve degenerates there.
int32_t crossingSign(const KvGeSurfaceFrame& a, const KvGeSurfaceFrame& b,
                     const KvGeVector3d& tangent) {
  const KvGeVector3d cross = a.normal.cross(b.normal);
  if (cross.length() <= 0.01 || tangent.length() <= 0.001) return 0;
  for (const KvGeSurfaceFrame* f : {&a, &b}) {
    const double lu = f->su.length(), lv = f->sv.length();
    if (lu <= 0.001 || lv <= 0.001 || f->su.cross(f->sv).length() <= 0.01 * lu * lv) return 0;
  }
  return cross.dotProduct(tangent) < 0.0 ? -1 : 1;
}

}  // namespace

double kvgeEdgeCurveToSurfacesDeviation(const KvGeEdgeCurveData& r, int32_t sideMask,
                                        double paramTolerance, double limit, double* perSide) {
  if (!r.curve3d) throw KvError(eInvalidInput, "EdgeCurve: no curve set");
  checkDomain(r.lower, r.upper);
  bool taking[2];
  double max2[2] = {0.0, 0.0};
  for (int32_t k = 0; k < 2; ++k) taking[k] = (sideMask & (1 << k)) && r.links[k].surface;
  const double stop2 = (limit / 1.5) * (limit / 1.5);
  const KvGeTolerance tol{1e-10, paramTolerance};
  const KvGeParamOfOptions options = refineOptions();
  for (int32_t i = 0; i < 14 && (taking[0] || taking[1]); ++i) {
    const KvGePoint3d p = r.curve3d->evalPoint(sampleParam(r.lower, r.upper, kvgeEdgeSampleOrder[i]));
    for (int32_t k = 0; k < 2; ++k) {
      if (!taking[k]) continue;
      const KvGeSurface& s = *r.links[k].surface;
      const KvGePoint3d q = s.evalPoint(kvgeSurfaceParamOf(s, p, tol, &options));
      const double d2 = (q - p).lengthSqrd();
      max2[k] = std::max(max2[k], d2);
      if (d2 > stop2) taking[k] = false;
    }
  }
  double result = 0.0;
  for (int32_t k = 0; k < 2; ++k) {
    const double v = 1.5 * std::sqrt(max2[k]);
    if (perSide) perSide[k] = v;
    result = std::max(result, v);
  }
  return result;
}

double kvgeEdgeLinkDeviation(const KvGeEdgeCurveData& r, const KvGeEdgeFaceLink& link,
                             double paramTolerance, double limit) {
  if (!r.curve3d) throw KvError(eInvalidInput, "EdgeCurve: no curve set");
  if (!complete(link)) return kFar;
  checkDomain(link.lower, link.upper);
  const KvGeTolerance tol{1e-10, paramTolerance};
  const KvGeParamOfOptions options = refineOptions();
  const double limit2 = limit * limit;
  double max2 = 0.0;
  for (const int32_t k : kvgeEdgeSampleOrder) {
    const KvGePoint2d uv = link.uvCurve->evalPoint(sampleParam(link.lower, link.upper, k));
    const KvGePoint3d s = link.surface->evalPoint(uv);
    const KvGePoint3d c = r.curve3d->evalPoint(kvgeCurveParamOf(*r.curve3d, s, tol, &options));
    const double d2 = (c - s).lengthSqrd();
    if (d2 > max2) {
      max2 = d2;
      if (max2 > limit2) break;
    }
  }
  return 1.5 * std::sqrt(max2);
}

bool kvgeEdgeBuildCurve3d(KvGeEdgeCurveData& r, int32_t side, double tolerance,
                          KvGeCurve3dOwner* owner3d, bool strict) {
  if (!owner3d) throw KvError(eInvalidInput, "EdgeCurve: lacks owner for 3d curves");
  if (side != 0 && side != 1) throw KvError(eInvalidIndex);
  const KvGeEdgeFaceLink& link = r.links[side];
  if (!complete(link)) return false;
  const KvGeRange range{link.lower, link.upper};
  std::unique_ptr<KvGeCurve3d> built;
  double rangeOut[2];
  // Where no plane or iso-line carries the UV curve, its image is interpolated within the
  // tolerance. Never the generic composed curve: its evaluation is the surface's, which the
  // record already has, so every later measurement against it would be void.
  const KvGeInterpolatingParamCurveApproximation approximation(tolerance);
  const int32_t stages = kvgeSkipExact | (strict ? kvgeSkipIso : 0);
  if (!kvgeCurve3dFromParamCurve(*link.surface, *link.uvCurve, &range, &approximation, built,
                                 rangeOut, stages) ||
      !built)
    return false;
  if (link.reversed) {
    built->reverseParam();
    KvGeParamInterval interval;
    built->getInterval(interval);
    rangeOut[0] = interval.boundedBelow ? interval.lowerBound : -1e100;
    rangeOut[1] = interval.boundedAbove ? interval.upperBound : 1e100;
  }
  r.setCurve3d(built.get(), rangeOut[0], rangeOut[1]);
  owner3d->push_back(std::move(built));
  return true;
}

bool kvgeEdgeBuildUvCurve(const KvGeEdgeCurveData& r, KvGeEdgeFaceLink& link, double tolerance,
                          KvGeCurve2dOwner* ownerUv, bool strict) {
  if (!ownerUv) throw KvError(eInvalidInput, "EdgeCurve: lacks owner for UV curves");
  if (!r.curve3d || !link.surface) return false;
  const double bounds[2] = {r.lower, r.upper};
  std::unique_ptr<KvGeCurve2d> projected;
  KvGeParamInterval interval;
  if (!kvgeProjectCurveOnSurface(*r.curve3d, kvgeIntervalFromBounds(bounds), *link.surface,
                                 projected, interval, KvGeTolerance{1e-10, tolerance},
                                 strict ? kNoGeneric : kSameParametrization) ||
      !projected)
    return false;
  // The new curve goes into the period of the one it replaces, so that the loops stay joined.
  if (link.uvCurve) {
    double periods[2] = {0.0, 0.0};
    for (int32_t d = 0; d < 2; ++d)
      if (!kvgeIsSurfacePeriodic(d == 0, link.surface, tolerance, &periods[d])) periods[d] = 0.0;
    if (periods[0] > 0.0 || periods[1] > 0.0) {
      const KvGePoint2d old = link.uvCurve->evalPoint(link.reversed ? link.upper : link.lower);
      const double start = interval.boundedBelow ? interval.lowerBound : r.lower;
      const KvGePoint2d now = projected->evalPoint(start);
      KvGeVector2d shift;
      if (periods[0] > 0.0) shift.x = kvgeWrapPeriodic(now.x, old.x, periods[0]) - now.x;
      if (periods[1] > 0.0) shift.y = kvgeWrapPeriodic(now.y, old.y, periods[1]) - now.y;
      if (shift.x != 0.0 || shift.y != 0.0)
        projected->transformBy(KvGeMatrix2d::translationMatrix(shift));
    }
  }
  link.uvCurve = projected.get();
  link.lower = interval.boundedBelow ? interval.lowerBound : -1e100;
  link.upper = interval.boundedAbove ? interval.upperBound : 1e100;
  link.reversed = false;
  ownerUv->push_back(std::move(projected));
  return true;
}

void kvgeClassifyEdgeCurve(KvGeEdgeCurveData& r, const KvGeEdgeCurveTolerances& given,
                           KvGeCurve3dOwner* owner3d, KvGeCurve2dOwner* ownerUv,
                           KvGeEdgeFaceLink* nonManifoldLinks, int32_t nonManifoldCount) {
  // 1. Everything but the modeller's own facts is decided anew.
  r.flags &= Flags::kClosed | Flags::kNonManifold;
  r.tolerance = -1.0;
  r.type = Type::kUnknown;
  const KvGeEdgeCurveTolerances tol = kvgeEdgeCurveTolerancesWithDefaults(given);
  if (!(tol.base > 0.0) || !std::isfinite(tol.base) || !std::isfinite(tol.accept) ||
      !std::isfinite(tol.rebuild) || tol.base > 1e300)
    throw KvError(eInvalidInput);
  KvGeEdgeFaceLink* links = r.links;
  if (r.curve3d) checkDomain(r.lower, r.upper);
  for (const KvGeEdgeFaceLink& l : r.links)
    if (l.uvCurve) checkDomain(l.lower, l.upper);

  // 2. A non-manifold edge: its own face links, measured against the 3D curve.
  if (r.flags & Flags::kNonManifold) {
    if (!nonManifoldLinks || nonManifoldCount < 3)
      throw KvError(eInvalidInput, "EdgeCurve: non-manifold edge misses facelinks");
    if (!r.curve3d) throw KvError(eInvalidInput, "EdgeCurve: non-manifold edge must have 3D-curve");
    double largest = 0.0;
    for (int32_t i = 0; i < nonManifoldCount; ++i)
      largest = std::max(largest, measureOrRebuild(r, nonManifoldLinks[i], tol, ownerUv));
    decideExactOrTolerant(r, largest);
    return;
  }

  // 3. No face: the 3D curve is the edge.
  const bool has[2] = {links[0].surface != nullptr, links[1].surface != nullptr};
  if (!has[0] && !has[1]) {
    if (!r.curve3d) throw KvError(eInvalidInput, "EdgeCurve: no curve set");
    decideExactOrTolerant(r, 0.0);
    return;
  }

  // 4. The side to work with when only one has a face.
  int32_t remembered = has[0] && !has[1] ? 0 : (has[1] && !has[0] ? 1 : -1);

  // 5. A missing 3D curve is built from the side most likely to give an exact one.
  if (!r.curve3d) {
    int32_t side = remembered;
    if (side < 0) {
      if (!links[0].uvCurve) {
        side = 1;
      } else if (!links[1].uvCurve) {
        side = 0;
      } else {
        int32_t score[2] = {0, 0};
        for (int32_t k = 0; k < 2; ++k) {
          const int32_t kind = links[k].surface->kind();
          if (kind == kPlane || kind == kBoundedPlane) score[k] += 1000;
          if (links[k].uvCurve->isOfKind(kLine2d) || links[k].uvCurve->isOfKind(kLineSeg2d))
            score[k] += 100;
          if (kind == kCylinder || kind == kCone) score[k] += 20;
          if (kind == kSphere || kind == kTorus) score[k] += 10;
        }
        side = score[1] > score[0] ? 1 : 0;
      }
    }
    if (!kvgeEdgeBuildCurve3d(r, side, tol.base, owner3d, false))
      throw KvError(eGeneralModelingFailure, "EdgeCurve: cannot build 3D approximation");
    remembered = side;
  }

  // 6. Elementary surfaces: the curves are compared directly, and where they agree within accept
  //    the edge is exact or tolerant without further sampling.
  const bool elementary[2] = {isElementary(links[0].surface), isElementary(links[1].surface)};
  if (elementary[0] || elementary[1]) {
    double toSurface[2] = {0.0, 0.0};
    kvgeEdgeCurveToSurfacesDeviation(r, (elementary[0] ? 1 : 0) | (elementary[1] ? 2 : 0),
                                     tol.base, tol.accept, toSurface);
    double largest = 0.0;
    for (int32_t k = 0; k < 2; ++k) {
      if (!has[k]) continue;
      double v = kFar;
      if (elementary[k] && toSurface[k] <= tol.accept) {
        v = links[k].uvCurve ? kvgeEdgeLinkDeviation(r, links[k], tol.base, tol.accept) : kFar;
        if ((!links[k].uvCurve || v > tol.accept) &&
            kvgeEdgeBuildUvCurve(r, links[k], tol.base, ownerUv, true))
          v = kvgeEdgeLinkDeviation(r, links[k], tol.base, tol.accept);
      }
      largest = std::max(largest, v);
    }
    if (largest <= tol.accept) {
      decideExactOrTolerant(r, largest);
      return;
    }
  }

  // 7. Missing UV curves: shared with the other side on the same surface, else projected.
  bool builtIn7[2] = {false, false};
  for (int32_t k = 0; k < 2; ++k) {
    if (!has[k] || links[k].uvCurve) continue;
    if (k == 1 && links[1].surface == links[0].surface && links[0].uvCurve) {
      links[1] = links[0];
    } else if (!rebuildUv(r, links[k], tol, ownerUv)) {
      throw KvError(eGeneralModelingFailure, "Cannot project 3D-curve");
    }
    builtIn7[k] = true;
  }
  const bool sameLink = links[0].surface == links[1].surface && links[0].uvCurve == links[1].uvCurve;

  // 8. Domains: a side whose domain is the 3D curve's within a few ulps shares one common domain;
  //    a side parametrised differently cannot be compared parameter by parameter.
  const double eps =
      100.0 * 0x1p-52 * std::max({1.0, std::fabs(r.lower), std::fabs(r.upper)});
  double dev2[2] = {kFar * kFar, kFar * kFar};
  bool takeCommon[2] = {false, false};
  for (int32_t k = 0; k < 2; ++k) {
    if (!complete(links[k])) continue;
    const double d = std::max(std::fabs(links[k].lower - r.lower), std::fabs(links[k].upper - r.upper));
    if (d > eps && !builtIn7[k]) continue;
    dev2[k] = 0.0;
    if (d > 0.0) {
      r.lower = std::max(r.lower, links[k].lower);
      r.upper = std::min(r.upper, links[k].upper);
      takeCommon[k] = true;
    }
  }
  for (int32_t k = 0; k < 2; ++k) {
    if (takeCommon[k] || (builtIn7[k] && complete(links[k]))) {
      links[k].lower = r.lower;
      links[k].upper = r.upper;
    }
  }
  double agree2 = kFar * kFar;
  if (complete(links[0]) && complete(links[1])) {
    if (std::fabs(links[0].lower - links[1].lower) <= eps &&
        std::fabs(links[0].upper - links[1].upper) <= eps) {
      agree2 = 0.0;
      links[1].lower = links[0].lower;
      links[1].upper = links[0].upper;
    }
  }

  // 9. Sampling at the inner positions of the common parameter.
  const double limit2 = (tol.rebuild / 1.5) * (tol.rebuild / 1.5);
  for (int32_t i = 0; i < 12; ++i) {
    if (std::min({dev2[0], dev2[1], agree2}) > limit2) break;
    const double t = sampleParam(r.lower, r.upper, kvgeEdgeSampleOrder[i]);
    const KvGePoint3d p = r.curve3d->evalPoint(t);
    KvGePoint3d s[2];
    bool evaluated[2] = {false, false};
    for (int32_t k = 0; k < 2; ++k) {
      if (!complete(links[k]) || (dev2[k] > limit2 && agree2 > limit2)) continue;
      s[k] = links[k].surface->evalPoint(links[k].uvCurve->evalPoint(uvParam(links[k], t)));
      evaluated[k] = true;
      dev2[k] = std::max(dev2[k], (s[k] - p).lengthSqrd());
    }
    if (evaluated[0] && evaluated[1]) agree2 = std::max(agree2, (s[0] - s[1]).lengthSqrd());
  }
  const auto value = [](double squared) {
    return squared >= kFar * kFar ? kFar : 1.5 * std::sqrt(squared);
  };
  double v[2];
  for (int32_t k = 0; k < 2; ++k) v[k] = has[k] ? value(dev2[k]) : 0.0;
  const double agreement = value(agree2);

  // 9.1 Both sides on the 3D curve.
  if (std::max(v[0], v[1]) <= tol.accept) {
    decideExactOrTolerant(r, std::max(v[0], v[1]));
    return;
  }
  // 9.2 The sides agree with each other but not with the 3D curve: a new 3D curve from them.
  if (agreement <= tol.accept) {
    const int32_t side = remembered < 0 ? 0 : remembered;
    KvGeCurve3d* const oldCurve = r.curve3d;
    const double oldLower = r.lower, oldUpper = r.upper;
    if (kvgeEdgeBuildCurve3d(r, side, tol.base, owner3d, false)) {
      const double other = kvgeEdgeLinkDeviation(r, links[1 - side], tol.base, tol.accept);
      const double own = kvgeEdgeLinkDeviation(r, links[side], tol.base, tol.accept);
      const double larger = has[1 - side] ? std::max(other, own) : own;
      if (larger <= tol.accept) {
        decideExactOrTolerant(r, larger);
        return;
      }
      r.setCurve3d(oldCurve, oldLower, oldUpper);
    }
  }
  // 9.3 One surface (or both sides one link).
  if (sameLink || !has[0] || !has[1]) {
    const int32_t side = remembered < 0 ? 0 : remembered;
    if (tol.preferTolerant) {
      double d = kvgeEdgeLinkDeviation(r, links[side], tol.base, tol.rebuild);
      if (d > tol.rebuild) {
        if (!rebuildUv(r, links[side], tol, ownerUv))
          throw KvError(eGeneralModelingFailure, "Cannot project 3D-curve");
        d = kvgeEdgeLinkDeviation(r, links[side], tol.base, kFar);
      }
      decideExactOrTolerant(r, d);
      return;
    }
    r.type = Type::kOnSurface;
    if (side == 1) r.flags |= Flags::kOnSecondSurface;
    if (v[side] > tol.rebuild) {
      if (!kvgeEdgeBuildCurve3d(r, side, tol.base, owner3d, true))
        throw KvError(eGeneralModelingFailure, "EdgeCurve: cannot build 3D approximation");
      r.tolerance = tol.base;
    } else {
      r.tolerance = v[side];
    }
    return;
  }

  // 11. Two different surfaces: where do they cross, and in which sense.
  int32_t sign[3] = {0, 0, 0};
  for (int32_t pos = 0; pos < 3; ++pos) {
    const double s = 0.5 * pos;
    KvGePoint2d uv[2];
    for (int32_t k = 0; k < 2; ++k) {
      const KvGeEdgeFaceLink& l = links[k];
      const double u = l.reversed ? l.upper - s * (l.upper - l.lower) : l.lower + s * (l.upper - l.lower);
      uv[k] = l.uvCurve->evalPoint(u);
    }
    if (pos == 1 && agreement > tol.rebuild) {
      // The sides are parametrised differently: side 1's middle is found from side 0's.
      const KvGeParamOfOptions options = refineOptions();
      const KvGePoint3d mid0 = links[0].surface->evalPoint(uv[0]);
      const KvGePoint2d onSurface1 = kvgeSurfaceParamOf(*links[1].surface, mid0,
                                                        KvGeTolerance{1e-10, tol.base}, &options);
      const double w = links[1].upper - links[1].lower;
      const KvGeParamInterval inner(links[1].lower + 0.1 * w, links[1].upper - 0.1 * w, 1e-12);
      KvGeParamOfOptions restricted;
      restricted.range = &inner;
      uv[1] = links[1].uvCurve->evalPoint(kvgeCurve2dParamOf(
          *links[1].uvCurve, onSurface1, KvGeTolerance{0.001, 0.001}, &restricted));
    }
    const KvGeSurfaceFrame a = kvgeSurfaceFrameAt(*links[0].surface, uv[0]);
    const KvGeSurfaceFrame b = kvgeSurfaceFrameAt(*links[1].surface, uv[1]);
    double t = pos == 0 ? r.lower : r.upper;
    if (pos == 1) {
      const KvGeParamOfOptions options = refineOptions();
      t = kvgeCurveParamOf(*r.curve3d, a.p + 0.5 * (b.p - a.p), KvGeTolerance{1e-10, tol.base},
                           &options);
    }
    KvGeVector3d d[1];
    r.curve3d->evaluate(t, 1, d);
    sign[pos] = crossingSign(a, b, d[0]);
  }
  if (sign[0] == 0) r.flags |= Flags::kSingularityAtStart;
  if (sign[2] == 0) r.flags |= Flags::kSingularityAtEnd;
  if (sign[1] == 0 || (sign[0] != 0 && sign[0] != sign[1]) || (sign[2] != 0 && sign[2] != sign[1])) {
    // Tangent or turning surfaces: never an intersection.
    decideExactOrTolerant(r, std::max(measureOrRebuild(r, links[0], tol, ownerUv),
                                      measureOrRebuild(r, links[1], tol, ownerUv)));
    return;
  }

  // 12. A second, finer look before settling for an intersection.
  double fine[2] = {v[0], v[1]};
  for (int32_t k = 0; k < 2; ++k) {
    if (fine[k] <= tol.accept) continue;
    fine[k] = kvgeEdgeLinkDeviation(r, links[k], 0.5 * tol.accept, tol.accept);
    if (fine[k] > tol.accept) break;
  }
  if (std::max(fine[0], fine[1]) <= tol.accept) {
    decideExactOrTolerant(r, std::max(fine[0], fine[1]));
    return;
  }

  // 13. The intersection trial: exact points against all stored curves.
  for (int32_t k = 0; k < 2; ++k)
    if (v[k] > tol.rebuild) kvgeEdgeBuildUvCurve(r, links[k], tol.base, ownerUv, false);
  r.type = Type::kIntersection;
  double largest2 = 0.0;
  bool allExact = true;
  for (int32_t k = 0; k <= 13 && allExact; ++k) {
    if ((k == 0 && (r.flags & Flags::kSingularityAtStart)) ||
        (k == 13 && (r.flags & Flags::kSingularityAtEnd)))
      continue;
    const double t = sampleParam(r.lower, r.upper, k);
    KvGeVector3d x[1];
    allExact = r.evaluate(t, 0, x);
    if (!allExact) break;
    const KvGePoint3d point = KvGePoint3d::kOrigin + x[0];
    largest2 = std::max(largest2, (r.curve3d->evalPoint(t) - point).lengthSqrd());
    for (const KvGeEdgeFaceLink& l : {links[0], links[1]})
      largest2 = std::max(largest2,
                          (l.surface->evalPoint(l.uvCurve->evalPoint(uvParam(l, t))) - point)
                              .lengthSqrd());
  }
  if (allExact) {
    r.tolerance = 1.5 * std::sqrt(largest2);
    if (sign[1] < 0) r.flags |= Flags::kIntersectReverse;
    return;
  }
  r.type = Type::kTolerant;
  r.tolerance = std::max(measureOrRebuild(r, links[0], tol, ownerUv),
                         measureOrRebuild(r, links[1], tol, ownerUv));
}
