#include "KvGeCompositeCurveNurbs.h"

#include <cmath>
#include <memory>

#include "KvError.h"
#include "KvGeCompositeCurve2d.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeExactCurveNurbs.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbsByInterpolation.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"

namespace {

void setLower(KvGeParamInterval& range, double value) {
  range.lowerBound = value;
  range.boundedBelow = true;
}

void setUpper(KvGeParamInterval& range, double value) {
  range.upperBound = value;
  range.boundedAbove = true;
}

KvGeParamInterval ownInterval(const KvGeCurve3d& curve) {
  KvGeParamInterval range;
  curve.getInterval(range);
  range.tolerance = 1e-12;
  return range;
}

KvGeParamInterval ownInterval(const KvGeCurve2d& curve) {
  KvGeParamInterval range;
  curve.getInterval(range);
  range.tolerance = 1e-12;
  return range;
}

// A new curve of the same definition with its knots moved to start at 0, not periodic; null for
// null.
KvGeNurbCurve2d* startingAtZero(const KvGeNurbCurve2d* curve) {
  if (curve == nullptr) return nullptr;
  int32_t degree = 0;
  bool rational = false, periodic = false;
  KvGeKnotSequence knots;
  KvArray<KvGePoint2d> points;
  KvArray<double> weights;
  curve->getDefinition(degree, rational, periodic, knots, points, weights);
  KvArray<double> shifted = knots.asArray();
  const double start = shifted.isEmpty() ? 0.0 : shifted[0];
  for (int32_t k = 0; k < shifted.length(); ++k) shifted.writableAt(k) -= start;
  return new KvGeNurbCurve2d(degree, KvGeKnotSequence(shifted, knots.tolerance()), points,
                             rational ? weights : KvArray<double>(), false);
}

// A range ending on a joint maps its end onto the start of the next segment (or its start onto
// the end of the previous one): moved onto the segment the range covers, so that the range of
// exactly one segment is that segment. False when no segment is left.
template <class List>
bool withinSegments(const List& list, double tol, int32_t& first, double& localLower,
                    int32_t& last, double& localUpper) {
  if (first < 0 || last < first || size_t(last) >= list.size()) return false;
  if (last > first && list[size_t(last)]) {
    const KvGeParamInterval own = ownInterval(*list[size_t(last)]);
    if (own.boundedBelow && localUpper <= own.lowerBound + tol && list[size_t(last - 1)]) {
      --last;
      localUpper = ownInterval(*list[size_t(last)]).upperBound;
    }
  }
  if (last > first && list[size_t(first)]) {
    const KvGeParamInterval own = ownInterval(*list[size_t(first)]);
    if (own.boundedAbove && localLower >= own.upperBound - tol && list[size_t(first + 1)]) {
      ++first;
      localLower = ownInterval(*list[size_t(first)]).lowerBound;
    }
  }
  return true;
}

}  // namespace

KvGeNurbCurve3d* kvgeCompositeCurveToNurbs(const KvGeCompositeCurve3d& composite,
                                           const KvGeParamInterval& requested,
                                           const KvGeParamInterval& clipped,
                                           const KvGeTolerance& tol, bool sameParametrization) {
  if (!clipped.isBounded() || !requested.isBounded() ||
      std::fabs(clipped.lowerBound - requested.lowerBound) > clipped.tolerance ||
      std::fabs(clipped.upperBound - requested.upperBound) > clipped.tolerance)
    throw KvError(eNotImplementedYet);
  const KvGeCurve3dList& list = composite.curveList();
  if (list.empty()) return nullptr;
  int32_t first = 0, last = 0;
  double localLower = composite.globalToLocalParam(clipped.lowerBound, first);
  double localUpper = composite.globalToLocalParam(clipped.upperBound, last);
  if (!withinSegments(list, clipped.tolerance, first, localLower, last, localUpper))
    return nullptr;
  std::unique_ptr<KvGeNurbCurve3d> result;
  for (int32_t i = first; i <= last; ++i) {
    const std::shared_ptr<KvGeCurve3d> segment = list[size_t(i)];
    if (!segment) return nullptr;
    KvGeParamInterval local = ownInterval(*segment);
    if (i == first) setLower(local, localLower);
    if (i == last) setUpper(local, localUpper);
    std::unique_ptr<KvGeNurbCurve3d> piece;
    if (!sameParametrization) {
      piece.reset(kvgeCurveRangeToNurbs(segment.get(), local, tol, false));
    } else {
      KvGeParamInterval global(composite.localToGlobalParam(local.lowerBound, i),
                               composite.localToGlobalParam(local.upperBound, i));
      global.tolerance = 1e-12;
      if (i == first && global.upperBound - global.lowerBound < 1e-12 &&
          composite.evalPoint(global.lowerBound)
              .isEqualTo(composite.evalPoint(global.upperBound), tol))
        continue;
      piece.reset(kvgeCurveToNurbsByInterpolation(&composite, global, tol));
      if (piece && result) piece->setControlPointAt(0, result->endPoint());
    }
    // A piece without a NURBS form leaves the composite without one.
    if (!piece) return nullptr;
    if (!result) {
      result = std::move(piece);
      continue;
    }
    result->joinWith(piece.get(), tol);
  }
  return result.release();
}

KvGeNurbCurve2d* kvgeCompositeCurve2dToNurbs(const KvGeCompositeCurve2d& composite,
                                             const KvGeParamInterval& clipped,
                                             const KvGeTolerance& tol, bool sameParametrization) {
  if (sameParametrization) return kvgeCurve2dToNurbsByLength(&composite, tol);
  const KvGeCurve2dList& list = composite.curveList();
  if (list.empty() || !clipped.isBounded()) return nullptr;
  int32_t first = 0, last = 0;
  double localLower = composite.globalToLocalParam(clipped.lowerBound, first);
  double localUpper = composite.globalToLocalParam(clipped.upperBound, last);
  if (!withinSegments(list, clipped.tolerance, first, localLower, last, localUpper))
    return nullptr;
  std::unique_ptr<KvGeNurbCurve2d> result;
  for (int32_t i = first; i <= last; ++i) {
    const std::shared_ptr<KvGeCurve2d> segment = list[size_t(i)];
    if (!segment) return nullptr;
    std::unique_ptr<KvGeNurbCurve2d> piece;
    if (i == first || i == last) {
      KvGeParamInterval local = ownInterval(*segment);
      if (i == first) setLower(local, localLower);
      if (i == last) setUpper(local, localUpper);
      piece.reset(kvgeCurve2dRangeToNurbs(segment.get(), local, tol, false));
    } else {
      piece.reset(kvgeCurve2dToNurbs(segment.get(), tol, false));
    }
    if (!piece) return nullptr;
    if (!result) {
      result = std::move(piece);
      continue;
    }
    result->joinWith(piece.get());
  }
  return result.release();
}

KvGeNurbCurve2d* kvgeCurve2dToNurbsByLength(const KvGeCurve2d* curve, const KvGeTolerance& tol) {
  if (curve == nullptr) return nullptr;
  if (curve->kind() == kNurbCurve2d &&
      static_cast<const KvGeNurbCurve2d*>(curve)->degree() == 1) {
    const auto* nurbs = static_cast<const KvGeNurbCurve2d*>(curve);
    int32_t degree = 0;
    bool rational = false, periodic = false;
    KvGeKnotSequence knots;
    KvArray<KvGePoint2d> points;
    KvArray<double> weights;
    nurbs->getDefinition(degree, rational, periodic, knots, points, weights);
    const int32_t n = points.length();
    if (n < 2) return nullptr;
    KvArray<double> lengths{0.0, 0.0};
    for (int32_t k = 1; k < n; ++k)
      lengths.pushBack(lengths[lengths.length() - 1] + points[k - 1].distanceTo(points[k]));
    lengths.pushBack(lengths[lengths.length() - 1]);
    return new KvGeNurbCurve2d(1, KvGeKnotSequence(lengths, 1e-9), points,
                               rational ? weights : KvArray<double>(), false);
  }
  if (curve->kind() == kLineSeg2d) {
    const KvGeParamInterval own = ownInterval(*curve);
    KvGePoint2d start, end;
    if (!own.isBounded()) return nullptr;
    start = curve->evalPoint(own.lowerBound);
    end = curve->evalPoint(own.upperBound);
    KvGeNurbCurve2d* out = nullptr;
    kvgeLineSegment2dToNurbs(start, end, out, 0.0, start.distanceTo(end));
    return out;
  }
  if (curve->kind() == kCompositeCrv2d) {
    const auto& composite = static_cast<const KvGeCompositeCurve2d&>(*curve);
    const KvGeCurve2dList& list = composite.curveList();
    if (list.empty()) return nullptr;
    std::unique_ptr<KvGeNurbCurve2d> result;
    for (const std::shared_ptr<KvGeCurve2d>& segment : list) {
      std::unique_ptr<KvGeNurbCurve2d> piece(kvgeCurve2dToNurbsByLength(segment.get(), tol));
      if (!piece) return nullptr;
      if (!result) {
        result = std::move(piece);
        continue;
      }
      result->joinWith(piece.get());
    }
    return startingAtZero(result.get());
  }
  // Any other curve as the one piece of a composite, whose parameter starts at 0: the curve over
  // its own interval, moved there.
  std::unique_ptr<KvGeNurbCurve2d> sampled(
      kvgeCurve2dToNurbsByInterpolation(curve, ownInterval(*curve), tol));
  return startingAtZero(sampled.get());
}

bool kvgeCurveChainToNurbs(const KvGeCurve3d* const* curves, int32_t count, KvGeNurbCurve3d*& out,
                           const KvGeTolerance& tol, bool* closedMet) {
  if (closedMet) *closedMet = false;
  out = nullptr;
  std::unique_ptr<KvGeNurbCurve3d> result;
  for (int32_t i = 0; i < count; ++i) {
    if (curves == nullptr || curves[i] == nullptr) return false;
    std::unique_ptr<KvGeNurbCurve3d> piece(
        kvgeCurveRangeToNurbs(curves[i], ownInterval(*curves[i]), tol, false));
    // A piece without a NURBS form leaves the chain without one.
    if (!piece) return false;
    if (!result) {
      result = std::move(piece);
      continue;
    }
    if (result->isClosed(kvgeDefaultTolerance) || piece->isClosed(kvgeDefaultTolerance)) {
      if (closedMet) *closedMet = true;
      return false;
    }
    result->joinWith(piece.get(), tol);
  }
  out = result.release();
  return true;
}
