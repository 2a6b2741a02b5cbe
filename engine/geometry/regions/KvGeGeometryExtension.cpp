#include "KvGeGeometryExtension.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve2dImpl.h"
#include "KvGeCurve3d.h"
#include "KvGeEdgeCurve.h"
#include "KvGeEntityKind.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbExtrusion.h"
#include "KvGeNurbSurface.h"
#include "KvGeRevolvedSurface.h"
#include "KvGeRevolvedSurfaceImpl.h"
#include "KvGeSurface.h"
#include "KvGeSurfaceImpl.h"

namespace {

// Copies through the implementation: the public copy() gives a plain entity, not a curve or a
// surface of the right class.
struct Peek3d : KvGeEntity3d {
  static KvGeEntity3dImpl* of(const KvGeEntity3d& e) { return implOf(e); }
};
struct Peek2d : KvGeEntity2d {
  static KvGeEntity2dImpl* of(const KvGeEntity2d& e) { return implOf(e); }
};
std::unique_ptr<KvGeCurve2d> copyOf(const KvGeCurve2d& c) {
  return std::unique_ptr<KvGeCurve2d>(
      kvgeWrapImpl(static_cast<KvGeCurve2dImpl*>(Peek2d::of(c)->copy())));
}
std::unique_ptr<KvGeSurface> copyOf(const KvGeSurface& s) {
  return std::unique_ptr<KvGeSurface>(
      kvgeWrapSurfaceImpl(static_cast<KvGeSurfaceImpl*>(Peek3d::of(s)->copy())));
}

KvGeRange rangeOf(const KvGeParamInterval& interval) {
  return KvGeRange{interval.boundedBelow ? interval.lowerBound : -1e100,
                   interval.boundedAbove ? interval.upperBound : 1e100};
}
KvGeParamInterval intervalOf(const KvGeRange& range) {
  const double bounds[2] = {range.lowerBound, range.upperBound};
  return kvgeIntervalFromBounds(bounds);
}
bool same(const KvGeRange& a, const KvGeRange& b) {
  return a.lowerBound == b.lowerBound && a.upperBound == b.upperBound;
}
void checkTarget(const KvGeRange& target) {
  if (std::isnan(target.lowerBound) || std::isnan(target.upperBound) ||
      target.lowerBound > target.upperBound)
    throw KvError(eInvalidInput);
}
bool unbounded(const KvGeRange& r) { return r.lowerBound < -1e99 || r.upperBound > 1e99; }

// The NURBS definition extended to the range as the Taylor polynomials of its end spans; null
// when the range is not finite or the extension falls short of it. Not a cut of the light curve
// to the wider range: at a clamped end that only relabels the end knots, stretching the last
// span over the new range, so the old end point would answer at the new end parameter.
KvGeNurbCurve3d* extendedDefinition(int32_t degree, const KvGeKnotSequence& knots,
                                    const KvArray<KvGePoint3d>& points,
                                    const KvArray<double>& weights, const KvGeRange& range) {
  if (unbounded(range)) return nullptr;
  std::unique_ptr<KvGeNurbCurve3d> extended(
      kvgeExtendedNurbCurve(degree, knots, points, weights, intervalOf(range)));
  if (!extended) return nullptr;
  KvGeParamInterval got;
  extended->getInterval(got);
  if (!got.isBounded() || got.lowerBound > range.lowerBound + got.tolerance ||
      got.upperBound < range.upperBound - got.tolerance)
    return nullptr;
  return extended.release();
}

// One line of control points extended to the range; false when the extension falls short.
bool extendLine(int32_t degree, const KvGeKnotSequence& knots, const KvArray<KvGePoint3d>& line,
                const KvGeRange& range, int32_t& newDegree, KvGeKnotSequence& newKnots,
                KvArray<KvGePoint3d>& newLine) {
  std::unique_ptr<KvGeNurbCurve3d> extended(
      extendedDefinition(degree, knots, line, KvArray<double>(), range));
  if (!extended) return false;
  bool rational = false, periodic = false;
  KvArray<double> w;
  extended->getDefinition(newDegree, rational, periodic, newKnots, newLine, w);
  return true;
}

// One direction of a control net extended line by line: the extension of a B-spline is linear
// in its control points, so every line gets the same new knots. A rational net goes on in
// homogeneous form, its weighted points and its weights each as a polynomial line, which is
// what keeps a conic a conic; weights that fall to zero or below on the way refuse it.
bool extendNet(int32_t& degree, KvGeKnotSequence& knots, KvArray<KvGePoint3d>& net,
               KvArray<double>& weights, int32_t& count, int32_t otherCount, bool alongFirst,
               const KvGeRange& range) {
  const bool rational = weights.length() > 0;
  if (rational && weights.length() != net.length()) return false;
  int32_t newCount = -1, newDegree = degree;
  KvGeKnotSequence newKnots;
  std::vector<KvArray<KvGePoint3d>> lines(otherCount);
  std::vector<KvArray<double>> lineWeights(rational ? otherCount : 0);
  const auto at = [&](int32_t i, int32_t l) { return alongFirst ? i * otherCount + l : l * count + i; };
  for (int32_t l = 0; l < otherCount; ++l) {
    KvArray<KvGePoint3d> line, weightLine;
    for (int32_t i = 0; i < count; ++i) {
      const int32_t k = at(i, l);
      if (!rational) {
        line.pushBack(net[k]);
        continue;
      }
      const double w = weights[k];
      line.pushBack(KvGePoint3d(net[k].x * w, net[k].y * w, net[k].z * w));
      weightLine.pushBack(KvGePoint3d(w, 0.0, 0.0));
    }
    int32_t d = 0;
    KvGeKnotSequence k;
    if (!extendLine(degree, knots, line, range, d, k, lines[l])) return false;
    if (rational) {
      int32_t dw = 0;
      KvGeKnotSequence kw;
      KvArray<KvGePoint3d> extendedWeights;
      if (!extendLine(degree, knots, weightLine, range, dw, kw, extendedWeights) || dw != d ||
          extendedWeights.length() != lines[l].length())
        return false;
      for (int32_t i = 0; i < lines[l].length(); ++i) {
        const double w = extendedWeights[i].x;
        if (!(w > 0.0) || !std::isfinite(w)) return false;
        const KvGePoint3d& h = lines[l][i];
        lines[l].writableAt(i) = KvGePoint3d(h.x / w, h.y / w, h.z / w);
        lineWeights[l].pushBack(w);
      }
    }
    if (newCount < 0) {
      newCount = lines[l].length();
      newDegree = d;
      newKnots = k;
    } else if (newCount != lines[l].length() || d != newDegree || k.length() != newKnots.length()) {
      return false;
    }
  }
  // The net is stored row by row with v running fastest.
  KvArray<KvGePoint3d> result;
  KvArray<double> resultWeights;
  const auto take = [&](int32_t l, int32_t i) {
    result.pushBack(lines[l][i]);
    if (rational) resultWeights.pushBack(lineWeights[l][i]);
  };
  if (alongFirst) {
    for (int32_t i = 0; i < newCount; ++i)
      for (int32_t l = 0; l < otherCount; ++l) take(l, i);
  } else {
    for (int32_t l = 0; l < otherCount; ++l)
      for (int32_t i = 0; i < newCount; ++i) take(l, i);
  }
  net = result;
  weights = resultWeights;
  count = newCount;
  degree = newDegree;
  knots = newKnots;
  return true;
}

}  // namespace

KvGeRange kvgeUniteIntervals(double margin, const KvGeRange& current, const KvGeRange& target) {
  KvGeRange r{std::min(current.lowerBound, target.lowerBound),
              std::max(current.upperBound, target.upperBound)};
  if (r.lowerBound < current.lowerBound)
    r.lowerBound = std::min(current.lowerBound - 2.0 * margin, target.lowerBound);
  if (r.upperBound > current.upperBound)
    r.upperBound = std::max(current.upperBound + 2.0 * margin, target.upperBound);
  return r;
}

int32_t kvgeExtendCurve3d(const KvGeCurve3d& curve, const KvGeRange& target,
                          std::unique_ptr<KvGeCurve3d>& out) {
  out.reset();
  checkTarget(target);
  KvGeParamInterval own;
  curve.getInterval(own);
  const KvGeRange current = rangeOf(own);
  KvGeRange united = kvgeUniteIntervals(0.0, current, target);
  if (same(united, current)) return kExtensionNeeded;
  if (curve.isOfKind(kNurbCurve3d)) {
    const auto& nurbs = static_cast<const KvGeNurbCurve3d&>(curve);
    int32_t degree = 0;
    bool rational = false, periodic = false;
    KvGeKnotSequence knots;
    KvArray<KvGePoint3d> points;
    KvArray<double> weights;
    nurbs.getDefinition(degree, rational, periodic, knots, points, weights);
    united = kvgeUniteIntervals(knots.tolerance(), current, target);
    out.reset(extendedDefinition(degree, knots, points, weights, united));
    return out ? kExtensionMade : kExtensionFailed;
  }
  std::unique_ptr<KvGeCurve3d> copy = curve.copyCurve();
  if (!copy || !copy->setInterval(intervalOf(united))) return kExtensionFailed;
  out = std::move(copy);
  return kExtensionMade;
}

int32_t kvgeExtendCurve2d(const KvGeCurve2d& curve, const KvGeRange& target,
                          std::unique_ptr<KvGeCurve2d>& out) {
  out.reset();
  checkTarget(target);
  KvGeParamInterval own;
  curve.getInterval(own);
  const KvGeRange current = rangeOf(own);
  KvGeRange united = kvgeUniteIntervals(0.0, current, target);
  if (same(united, current)) return kExtensionNeeded;
  if (curve.isOfKind(kNurbCurve2d)) {
    // The plane's curve goes through the one extension of NURBS curves at z = 0.
    const auto& nurbs = static_cast<const KvGeNurbCurve2d&>(curve);
    int32_t degree = 0;
    bool rational = false, periodic = false;
    KvGeKnotSequence knots;
    KvArray<KvGePoint2d> points2d;
    KvArray<double> weights;
    nurbs.getDefinition(degree, rational, periodic, knots, points2d, weights);
    KvArray<KvGePoint3d> points;
    for (int32_t i = 0; i < points2d.length(); ++i)
      points.pushBack(KvGePoint3d(points2d[i].x, points2d[i].y, 0.0));
    united = kvgeUniteIntervals(knots.tolerance(), current, target);
    std::unique_ptr<KvGeNurbCurve3d> extended(
        extendedDefinition(degree, knots, points, weights, united));
    if (!extended) return kExtensionFailed;
    KvGeKnotSequence newKnots;
    KvArray<KvGePoint3d> newPoints;
    KvArray<double> newWeights;
    extended->getDefinition(degree, rational, periodic, newKnots, newPoints, newWeights);
    KvArray<KvGePoint2d> flat;
    for (int32_t i = 0; i < newPoints.length(); ++i)
      flat.pushBack(KvGePoint2d(newPoints[i].x, newPoints[i].y));
    out = std::make_unique<KvGeNurbCurve2d>(degree, newKnots, flat, newWeights, false);
    return kExtensionMade;
  }
  std::unique_ptr<KvGeCurve2d> copy = copyOf(curve);
  if (!copy || !copy->setInterval(intervalOf(united))) return kExtensionFailed;
  out = std::move(copy);
  return kExtensionMade;
}

int32_t kvgeExtendSurface(const KvGeSurface& surface, const KvGeRange& targetU,
                          const KvGeRange& targetV, std::unique_ptr<KvGeSurface>& out) {
  out.reset();
  checkTarget(targetU);
  checkTarget(targetV);
  KvGeParamInterval envelopeU, envelopeV;
  surface.getEnvelope(envelopeU, envelopeV);
  const KvGeRange currentU = rangeOf(envelopeU), currentV = rangeOf(envelopeV);
  KvGeRange unitedU = kvgeUniteIntervals(0.0, currentU, targetU);
  KvGeRange unitedV = kvgeUniteIntervals(0.0, currentV, targetV);
  if (same(unitedU, currentU) && same(unitedV, currentV)) return kExtensionNeeded;

  if (surface.isOfKind(kNurbSurface)) {
    const auto& nurbs = static_cast<const KvGeNurbSurface&>(surface);
    int32_t degreeU = 0, degreeV = 0, propsU = 0, propsV = 0, numU = 0, numV = 0;
    KvArray<KvGePoint3d> net;
    KvArray<double> weights;
    KvGeKnotSequence knotsU, knotsV;
    nurbs.getDefinition(degreeU, degreeV, propsU, propsV, numU, numV, net, weights, knotsU,
                        knotsV);
    if (numU <= 0 || numV <= 0) return kExtensionFailed;
    unitedU = kvgeUniteIntervals(knotsU.tolerance(), currentU, targetU);
    unitedV = kvgeUniteIntervals(knotsV.tolerance(), currentV, targetV);
    if (!same(unitedU, currentU) &&
        !extendNet(degreeU, knotsU, net, weights, numU, numV, true, unitedU))
      return kExtensionFailed;
    if (!same(unitedV, currentV) &&
        !extendNet(degreeV, knotsV, net, weights, numV, numU, false, unitedV))
      return kExtensionFailed;
    // The extended directions are open.
    const auto open = [](int32_t props) { return (props & ~0x6) | 0x1; };
    auto result = std::make_unique<KvGeNurbSurface>(degreeU, degreeV, open(propsU), open(propsV),
                                                    numU, numV, net, weights, knotsU, knotsV);
    if (surface.isNormalFlipped() != result->isNormalFlipped()) result->flipNormal();
    out = std::move(result);
    return kExtensionMade;
  }

  if (surface.isOfKind(KvGeRevolvedSurfaceImpl::kKind)) {
    const auto& revolved = static_cast<const KvGeRevolvedSurface&>(surface);
    const KvGeCurve3d* profile = revolved.profile();
    if (!profile) return kExtensionFailed;
    // u runs along the profile, v round the axis.
    std::unique_ptr<KvGeCurve3d> extendedProfile;
    const int32_t made = kvgeExtendCurve3d(*profile, unitedU, extendedProfile);
    if (made == kExtensionFailed) return kExtensionFailed;
    auto result = std::make_unique<KvGeRevolvedSurface>(
        extendedProfile ? *extendedProfile : *profile, revolved.base(), revolved.axis(),
        revolved.ref());
    result->setAngles(unitedV.lowerBound, unitedV.upperBound);
    if (surface.isNormalFlipped() != result->isNormalFlipped()) result->flipNormal();
    out = std::move(result);
    return kExtensionMade;
  }

  std::unique_ptr<KvGeSurface> copy = copyOf(surface);
  if (!copy || !copy->setEnvelope(intervalOf(unitedU), intervalOf(unitedV)))
    return kExtensionFailed;
  out = std::move(copy);
  return kExtensionMade;
}
