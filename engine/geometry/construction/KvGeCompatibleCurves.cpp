#include "KvGeCompatibleCurves.h"

#include <algorithm>
#include <cmath>

#include "KvArray.h"
#include "KvGeAllocator.h"
#include "KvGeCurve3d.h"
#include "KvGeDegreeElevation.h"
#include "KvGeKnotRefinement.h"
#include "KvGeKnotSequence.h"
#include "KvGeKnotUtilities.h"
#include "KvGeLightNurbCurve.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbsByInterpolation.h"
#include "KvGeNurbsTrimming.h"
#include "KvGePoint3d.h"

namespace {

// A range bound that differs from 0 or 1 by more than this asks for a part of the curves.
constexpr double kRangeEndTolerance = 1e-14;
constexpr double kWeightRatioTolerance = 1e-10;

using Output = std::vector<std::unique_ptr<KvGeNurbCurve3d>>;

// A run of knots within the tolerance of its first value.
struct KnotGroup {
  double value;
  int32_t multiplicity;
};

std::vector<KnotGroup> knotGroups(const KvArray<double>& knots, double tol) {
  std::vector<KnotGroup> groups;
  for (int32_t k = 0; k < knots.length(); ++k) {
    if (!groups.empty() && knots[k] - groups.back().value <= tol)
      ++groups.back().multiplicity;
    else
      groups.push_back({knots[k], 1});
  }
  return groups;
}

// Every value of either list, with the larger multiplicity where both hold it; the first list's
// value stands for a match.
std::vector<KnotGroup> unionOf(const std::vector<KnotGroup>& a, const std::vector<KnotGroup>& b,
                               double tol) {
  std::vector<KnotGroup> out;
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (j == b.size() || (i < a.size() && a[i].value < b[j].value - tol)) {
      out.push_back(a[i++]);
    } else if (i == a.size() || b[j].value < a[i].value - tol) {
      out.push_back(b[j++]);
    } else {
      out.push_back({a[i].value, std::max(a[i].multiplicity, b[j].multiplicity)});
      ++i;
      ++j;
    }
  }
  return out;
}

bool proportionalToFirst(const KvArray<double>& first, const KvArray<double>& other) {
  if (first.length() != other.length() || first.isEmpty()) return false;
  if (first[0] == 0.0) return false;
  const double g0 = other[0] / first[0];
  for (int32_t j = 1; j < first.length(); ++j) {
    if (first[j] == 0.0) return false;
    const double g = other[j] / first[j];
    if (!(std::fabs(g - g0) <= kWeightRatioTolerance * std::max(std::fabs(g), std::fabs(g0))))
      return false;
  }
  return true;
}

// Rational forms that can share one set of rows: one degree and weights proportional to the
// first curve's.
bool rationalFormsMatch(const Output& converted) {
  const KvGeNurbCurve3d* first = nullptr;
  KvArray<double> firstWeights;
  for (const auto& curve : converted) {
    if (!curve) continue;
    KvGeKnotSequence knots;
    KvArray<KvGePoint3d> points;
    KvArray<double> weights;
    int32_t degree = 0;
    bool rational = false, periodic = false;
    curve->getDefinition(degree, rational, periodic, knots, points, weights);
    if (!first) {
      first = curve.get();
      firstWeights = weights;
      continue;
    }
    if (degree != first->degree() || !proportionalToFirst(firstWeights, weights)) return false;
  }
  return true;
}

// The curve over the fractions [r0, r1] of its range, through the light curve's extraction. Null
// when the range misses the curve.
std::unique_ptr<KvGeNurbCurve3d> restricted(const KvGeNurbCurve3d& curve, double r0, double r1) {
  const double s = curve.startParam(), e = curve.endParam();
  double lo = s + (e - s) * r0, hi = s + (e - s) * r1;
  if (lo > hi) std::swap(lo, hi);
  const double tol = curve.knots().tolerance();
  KvGeLightNurbCurve view;
  view.setViewOf(curve);
  KvGeLightNurbCurve part;
  part.allocator = &kvgeTheArrayBufferAllocator;
  const auto outside = [s, e](double t) { return t < s || t > e; };
  if (outside(lo) && outside(hi)) {
    KvGeLightNurbCurve first;
    first.allocator = &kvgeTheArrayBufferAllocator;
    const bool ok = lo < s ? view.getSubCurve(lo, e, first, false, tol)
                           : view.getSubCurve(s, hi, first, false, tol);
    if (!ok || !first.getSubCurve(lo, hi, part, false, tol)) return nullptr;
  } else if (!view.getSubCurve(lo, hi, part, false, tol)) {
    return nullptr;
  }
  return std::unique_ptr<KvGeNurbCurve3d>(part.releaseToNurbCurve3d(tol));
}

}  // namespace

bool kvgeUnifyCurveData(std::vector<KvGeCurveData>& set) {
  if (set.empty()) return true;
  int32_t p = 0;
  for (const KvGeCurveData& w : set)
    p = std::max(p, w.degree);
  for (KvGeCurveData& w : set) {
    if (!kvgeClampCurveData(w.degree, w.knots, w.points, w.weights)) return false;
    if (w.degree < p &&
        !kvgeElevateCurveDegree(w.degree, w.knots.values(), w.points, w.weights, p - w.degree))
      return false;
    if (w.degree != p) return false;
  }
  const double tol = set.front().knots.tolerance();
  const auto domainStart = [p](const KvGeCurveData& w) { return w.knots[p]; };
  const auto domainEnd = [](const KvGeCurveData& w) { return w.knots[w.points.length()]; };
  bool sameDomain = true;
  for (const KvGeCurveData& w : set)
    if (std::fabs(domainStart(w) - domainStart(set.front())) > tol ||
        std::fabs(domainEnd(w) - domainEnd(set.front())) > tol)
      sameDomain = false;
  if (!sameDomain)
    for (KvGeCurveData& w : set)
      kvgeNormalizeKnots(w.knots.values(), p);
  std::vector<KnotGroup> all = knotGroups(set.front().knots.asArray(), tol);
  for (size_t i = 1; i < set.size(); ++i)
    all = unionOf(all, knotGroups(set[i].knots.asArray(), tol), tol);
  for (KvGeCurveData& w : set) {
    const std::vector<KnotGroup> own = knotGroups(w.knots.asArray(), tol);
    KvArray<double> values;
    KvArray<int32_t> missing;
    size_t k = 0;
    for (const KnotGroup& g : all) {
      while (k < own.size() && own[k].value < g.value - tol)
        ++k;
      const int32_t have =
          k < own.size() && std::fabs(own[k].value - g.value) <= tol ? own[k].multiplicity : 0;
      if (have < g.multiplicity) {
        values.append(g.value);
        missing.append(g.multiplicity - have);
      }
    }
    if (!kvgeRefineCurveKnots(p, w.knots.values(), w.points, w.weights, values, missing, tol))
      return false;
  }
  // The refinement skips what the degree forbids (a break beyond multiplicity p); such a set
  // has no common knot vector.
  KvArray<double> common;
  for (const KnotGroup& g : all)
    for (int32_t m = 0; m < g.multiplicity; ++m)
      common.append(g.value);
  for (KvGeCurveData& w : set) {
    if (w.knots.length() != common.length() || w.points.length() != set.front().points.length())
      return false;
    w.knots = KvGeKnotSequence(common, tol);
  }
  return true;
}

void kvgeMakeCurvesCompatible(const std::vector<const KvGeCurve3d*>& curves, Output& out,
                              const KvGeTolerance& tol, bool sameParametrization,
                              const KvGeParamInterval* range) {
  out.clear();
  out.resize(curves.size());
  const size_t count = curves.size();
  if (count >= 3 && std::find(curves.begin(), curves.end(), nullptr) != curves.end()) return;
  double r0 = 0.0, r1 = 1.0;
  if (range) {
    r0 = range->boundedBelow ? range->lowerBound : -1e100;
    r1 = range->boundedAbove ? range->upperBound : 1e100;
  }
  if (std::fabs(r0) > kRangeEndTolerance || std::fabs(r1 - 1.0) > kRangeEndTolerance)
    sameParametrization = true;
  Output converted(count);
  size_t given = 0, rational = 0;
  bool conversionFailed = false;
  for (size_t i = 0; i < count; ++i) {
    if (!curves[i]) continue;
    ++given;
    converted[i].reset(kvgeConvertCurve3dToNurbs(*curves[i], tol, sameParametrization));
    if (!converted[i])
      conversionFailed = true;
    else if (converted[i]->isRational())
      ++rational;
  }
  const bool mixed = rational != 0 && rational != given;
  if (conversionFailed || mixed || given < 2 ||
      (rational == given && !rationalFormsMatch(converted))) {
    for (size_t i = 0; i < count; ++i) {
      if (!curves[i]) continue;
      KvGeParamInterval own;
      curves[i]->getInterval(own);
      converted[i].reset(kvgeCurveToNurbsByInterpolation(curves[i], own, tol));
      if (!converted[i]) return;
    }
  }
  if (count == 2 && range)
    for (auto& curve : converted) {
      if (!curve) continue;
      curve = restricted(*curve, r0, r1);
      if (!curve) return;
    }
  if (given < 2) {
    out = std::move(converted);
    return;
  }
  std::vector<KvGeCurveData> set;
  std::vector<size_t> slot;
  for (size_t i = 0; i < count; ++i) {
    if (!converted[i]) continue;
    KvGeCurveData w;
    bool isRational = false, periodic = false;
    converted[i]->getDefinition(w.degree, isRational, periodic, w.knots, w.points, w.weights);
    set.push_back(std::move(w));
    slot.push_back(i);
  }
  if (!kvgeUnifyCurveData(set)) return;
  for (size_t k = 0; k < set.size(); ++k) {
    KvGeNurbCurve3d& curve = *converted[slot[k]];
    curve.set(set[k].degree, set[k].points, set[k].knots, set[k].weights, false);
  }
  out = std::move(converted);
}
