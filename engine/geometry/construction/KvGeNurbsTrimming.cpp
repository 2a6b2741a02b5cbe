#include "KvGeNurbsTrimming.h"

#include <algorithm>
#include <cmath>

#include "KvGeKnotRefinement.h"
#include "KvGeKnotUtilities.h"
#include "KvGeTolerance.h"
#include "KvRaise.h"

namespace {

// Weights closer than this count as one where a break is looked for.
constexpr double kWeightTolerance = 1e-10;

// The index of the last knot not above x among knots[p + 1 .. length - p - 2], counted from p.
int32_t lastKnotNotAbove(int32_t p, const KvArray<double>& knots, double x) {
  const int32_t from = p + 1, to = knots.length() - p - 1;
  if (from >= to) return p;
  return p +
         int32_t(kvgeUpperBound(knots.data() + from, knots.data() + to, x) - (knots.data() + from));
}

// Where the part over [t0, t1] lies in refined knots: its first point is first - p, its last
// point last, and its inner knots are knots[first + 1 .. last].
struct Cut {
  int32_t first = 0;
  int32_t last = 0;
};

// False when the range keeps no span.
bool findCut(int32_t p, const KvArray<double>& knots, double t0, double t1, double tol, Cut& cut) {
  cut.first = lastKnotNotAbove(p, knots, t0 + tol);
  int32_t h = lastKnotNotAbove(p, knots, t1 + tol);
  while (h >= 0 && knots.checkedAt(h) >= t1 - tol)
    --h;
  cut.last = h;
  return h >= cut.first;
}

KvArray<double> cutKnots(int32_t p, const KvArray<double>& knots, const Cut& cut, double t0,
                         double t1) {
  KvArray<double> result;
  result.reserve(2 * (p + 1) + cut.last - cut.first);
  for (int32_t i = 0; i <= p; ++i)
    result.append(t0);
  for (int32_t i = cut.first + 1; i <= cut.last; ++i)
    result.append(knots.checkedAt(i));
  for (int32_t i = 0; i <= p; ++i)
    result.append(t1);
  return result;
}

// The refinement request {a, b}, each to the degree.
void endsRequest(int32_t p, double a, double b, KvArray<double>& values,
                 KvArray<int32_t>& multiplicities) {
  values.clear();
  values.append(a);
  values.append(b);
  multiplicities.clear();
  multiplicities.append(p);
  multiplicities.append(p);
}

bool alreadyClamped(const KvArray<double>& knots, double start, double end, double t0, double t1,
                    double tol) {
  return std::fabs(t0 - start) <= tol && std::fabs(t1 - end) <= tol && start == knots.first() &&
         end == knots.last();
}

// The data being cleaned: worked on as copies, stored only when every step went through, so that
// a callback that throws (or data too short to clean) leaves the caller's arrays as they were.
struct CurveWork {
  int32_t p;
  KvGeKnotSequence knots;
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;

  // Whether removing count knots with as many points leaves a curve of the degree.
  bool canRemove(int32_t count) const {
    return points.length() - count >= p + 1 &&
           int64_t(knots.length()) - count >= 2 * int64_t(p) + 2;
  }
};

// Too little would be left of the data: it is refused whole.
void reportTooShort() { kvgeErrorHandler(eInvalidInput); }

bool normalizeEnds(CurveWork& w) {
  const int32_t p = w.p;
  const double tol = w.knots.tolerance();
  KvArray<double>& u = w.knots.values();
  const bool rational = !w.weights.isEmpty();
  int32_t span = 0, m = 0;
  kvgeKnotSpanAndMultiplicity(u.checkedAt(p), p, u.data(), u.length(), span, m, tol);
  // Knots before a full start group carry only points that shape nothing inside the domain.
  if (m < span + 1 && m >= p + 1) m = span + 1;
  if (m > p + 1) {
    const int32_t surplus = m - p - 1;
    if (!w.canRemove(surplus)) return false;
    const double v = u.checkedAt(p);
    u.eraseRange(0, surplus);
    w.points.eraseRange(0, surplus);
    if (rational) w.weights.eraseRange(0, surplus);
    for (int32_t i = 0; i <= p; ++i)
      u.writableAt(i) = v;
  }
  const int32_t length = u.length();
  const int32_t e = length - 1 - p;
  m = w.knots.multiplicityAt(e);
  int32_t r = e;
  while (r + 1 < length && std::fabs(u[r + 1] - u.checkedAt(e)) <= tol)
    ++r;
  if (r < length - 1 && m >= p + 1) m += length - 1 - r;
  if (m > p + 1) {
    const int32_t surplus = m - p - 1;
    if (!w.canRemove(surplus)) return false;
    const double v = u.checkedAt(e);
    u.eraseRange(length - surplus, length);
    const int32_t n = w.points.length();
    w.points.eraseRange(n - surplus, n);
    if (rational) w.weights.eraseRange(n - surplus, n);
    for (int32_t i = 0; i <= p; ++i)
      u.writableAt(u.length() - 1 - i) = v;
  }
  return true;
}

bool reduceInterior(CurveWork& w, bool reportDiscontinuity) {
  const int32_t p = w.p;
  KvArray<double>& u = w.knots.values();
  const bool rational = !w.weights.isEmpty();
  for (int32_t i = p + 1; i < w.points.length();) {
    const int32_t c = w.knots.multiplicityAt(i);
    if (c <= p) {
      i += std::max(c, 1);
      continue;
    }
    for (int32_t k = c; k > p; --k) {
      if (!w.canRemove(1)) return false;
      u.removeAt(i);
      if (k > p + 1) {
        // Beyond the order the point at the group's start has an empty basis function: it
        // shapes nothing and goes without a word.
        w.points.removeAt(i);
        if (rational) w.weights.removeAt(i);
        continue;
      }
      // The curve ends at point i - 1 and starts again at point i; one of them goes.
      if (reportDiscontinuity && !w.points.checkedAt(i - 1).isEqualTo(w.points.checkedAt(i)))
        kvgeErrorHandler(eDiscontinuousCurve);
      w.points.removeAt(i - 1);
      if (rational) {
        if (reportDiscontinuity &&
            std::fabs(w.weights.checkedAt(i - 1) - w.weights.checkedAt(i)) > kWeightTolerance)
          kvgeErrorHandler(eDiscontinuousCurve);
        w.weights.removeAt(i - 1);
      }
    }
    i += std::max(p, 1);
  }
  return true;
}

void checkCurveData(int32_t p, const KvGeKnotSequence& knots,
                    const KvArray<KvGePoint3d>& controlPoints, const KvArray<double>& weights) {
  if (p < 0 || int64_t(knots.length()) != int64_t(controlPoints.length()) + p + 1 ||
      (!weights.isEmpty() && weights.length() != controlPoints.length()))
    kvrxThrowInvalidIndex();
}

void store(const CurveWork& w, KvGeKnotSequence& knots, KvArray<KvGePoint3d>& controlPoints,
           KvArray<double>& weights) {
  knots = w.knots;
  controlPoints = w.points;
  weights = w.weights;
}

}  // namespace

bool kvgeTrimCurveData(int32_t p, KvGeKnotSequence& knots, KvArray<KvGePoint3d>& controlPoints,
                       KvArray<double>& weights, double t0, double t1) {
  checkCurveData(p, knots, controlPoints, weights);
  const double tol = knots.tolerance();
  const KvArray<double>& u = knots.asArray();
  const double start = u.checkedAt(p);
  const double end = u.checkedAt(controlPoints.length());
  if (alreadyClamped(u, start, end, t0, t1, tol)) return true;
  if (!(t0 <= t1) || t0 < start - tol || t1 > end + tol) return false;
  // A bound just outside the domain is taken at the domain's end: the refinement would skip it,
  // and the points beyond the end's knots would then no longer describe the curve.
  t0 = std::max(t0, start);
  t1 = std::min(t1, end);
  KvArray<double> refined = u;
  KvArray<KvGePoint3d> points = controlPoints;
  KvArray<double> refinedWeights = weights;
  KvArray<double> values;
  KvArray<int32_t> multiplicities;
  endsRequest(p, t0, t1, values, multiplicities);
  if (!kvgeRefineCurveKnots(p, refined, points, refinedWeights, values, multiplicities, tol))
    return false;
  Cut cut;
  if (!findCut(p, refined, t0, t1, tol, cut)) return false;
  KvArray<KvGePoint3d> keptPoints;
  KvArray<double> keptWeights;
  keptPoints.reserve(cut.last - cut.first + p + 1);
  for (int32_t i = cut.first - p; i <= cut.last; ++i) {
    keptPoints.append(points.checkedAt(i));
    if (!refinedWeights.isEmpty()) keptWeights.append(refinedWeights.checkedAt(i));
  }
  knots = KvGeKnotSequence(cutKnots(p, refined, cut, t0, t1), tol);
  controlPoints = keptPoints;
  weights = keptWeights;
  return true;
}

bool kvgeClampCurveData(int32_t p, KvGeKnotSequence& knots, KvArray<KvGePoint3d>& controlPoints,
                        KvArray<double>& weights) {
  const KvArray<double>& u = knots.asArray();
  return kvgeTrimCurveData(p, knots, controlPoints, weights, u.checkedAt(p),
                           u.checkedAt(controlPoints.length()));
}

bool kvgeTrimSurfaceData(int32_t pu, int32_t pv, int32_t& numU, int32_t& numV,
                         KvGeKnotSequence& knotsU, KvGeKnotSequence& knotsV,
                         KvArray<KvGePoint3d>& controlPoints, KvArray<double>& weights,
                         double uFrom, double uTo, double vFrom, double vTo) {
  if (pu < 0 || pv < 0 || numU < 0 || numV < 0 || int64_t(numU) * numV != controlPoints.length() ||
      int64_t(knotsU.length()) != int64_t(numU) + pu + 1 ||
      int64_t(knotsV.length()) != int64_t(numV) + pv + 1 ||
      (!weights.isEmpty() && weights.length() != controlPoints.length()))
    kvrxThrowInvalidIndex();
  const double tolU = knotsU.tolerance(), tolV = knotsV.tolerance();
  const double u0 = knotsU.asArray().checkedAt(pu), u1 = knotsU.asArray().checkedAt(numU);
  const double v0 = knotsV.asArray().checkedAt(pv), v1 = knotsV.asArray().checkedAt(numV);
  if (alreadyClamped(knotsU.asArray(), u0, u1, uFrom, uTo, tolU) &&
      alreadyClamped(knotsV.asArray(), v0, v1, vFrom, vTo, tolV))
    return true;
  if (!(uFrom <= uTo) || uFrom < u0 - tolU || uTo > u1 + tolU) return false;
  if (!(vFrom <= vTo) || vFrom < v0 - tolV || vTo > v1 + tolV) return false;
  uFrom = std::max(uFrom, u0);
  uTo = std::min(uTo, u1);
  vFrom = std::max(vFrom, v0);
  vTo = std::min(vTo, v1);
  KvArray<double> ku = knotsU.asArray(), kv = knotsV.asArray();
  KvArray<KvGePoint3d> net = controlPoints;
  KvArray<double> netWeights = weights;
  int32_t nu = numU, nv = numV;
  KvArray<double> values;
  KvArray<int32_t> multiplicities;
  endsRequest(pu, uFrom, uTo, values, multiplicities);
  if (!kvgeRefineSurfaceKnots(pu, pv, ku, kv, net, netWeights, values, multiplicities, nu, nv, true,
                              tolU))
    return false;
  endsRequest(pv, vFrom, vTo, values, multiplicities);
  if (!kvgeRefineSurfaceKnots(pu, pv, ku, kv, net, netWeights, values, multiplicities, nu, nv,
                              false, tolV))
    return false;
  Cut cutU, cutV;
  if (!findCut(pu, ku, uFrom, uTo, tolU, cutU) || !findCut(pv, kv, vFrom, vTo, tolV, cutV))
    return false;
  KvArray<KvGePoint3d> keptPoints;
  KvArray<double> keptWeights;
  for (int32_t i = cutU.first - pu; i <= cutU.last; ++i)
    for (int32_t j = cutV.first - pv; j <= cutV.last; ++j) {
      const int64_t index = int64_t(i) * nv + j;
      if (index < 0 || index >= net.length()) kvrxThrowInvalidIndex();
      keptPoints.append(net[int32_t(index)]);
      if (!netWeights.isEmpty()) keptWeights.append(netWeights[int32_t(index)]);
    }
  knotsU = KvGeKnotSequence(cutKnots(pu, ku, cutU, uFrom, uTo), tolU);
  knotsV = KvGeKnotSequence(cutKnots(pv, kv, cutV, vFrom, vTo), tolV);
  numU = pu + (cutU.last - cutU.first) + 1;
  numV = pv + (cutV.last - cutV.first) + 1;
  controlPoints = keptPoints;
  weights = keptWeights;
  return true;
}

void kvgeNormalizeCurveKnotEnds(int32_t p, KvGeKnotSequence& knots,
                                KvArray<KvGePoint3d>& controlPoints, KvArray<double>& weights,
                                bool reportDiscontinuity) {
  checkCurveData(p, knots, controlPoints, weights);
  CurveWork w{p, knots, controlPoints, weights};
  if (!normalizeEnds(w) || !reduceInterior(w, reportDiscontinuity)) return reportTooShort();
  store(w, knots, controlPoints, weights);
}

void kvgeReduceInteriorMultiplicity(int32_t p, KvGeKnotSequence& knots,
                                    KvArray<KvGePoint3d>& controlPoints, KvArray<double>& weights,
                                    bool reportDiscontinuity) {
  checkCurveData(p, knots, controlPoints, weights);
  CurveWork w{p, knots, controlPoints, weights};
  if (!reduceInterior(w, reportDiscontinuity)) return reportTooShort();
  store(w, knots, controlPoints, weights);
}

namespace {

// One direction of a surface net: count points along it on each of lines lines.
struct NetDirection {
  int32_t degree;
  KvArray<double>* knots;
  int32_t* count;
  int32_t* lines;
  bool isU;
};

// The net without the points of index k along the direction for k outside [from, to].
void keepAlong(const NetDirection& d, int32_t from, int32_t to, KvArray<KvGePoint3d>& points,
               KvArray<double>& weights, int32_t numU, int32_t numV) {
  KvArray<KvGePoint3d> keptPoints;
  KvArray<double> keptWeights;
  for (int32_t i = 0; i < numU; ++i)
    for (int32_t j = 0; j < numV; ++j) {
      const int32_t along = d.isU ? i : j;
      if (along < from || along > to) continue;
      keptPoints.append(points.checkedAt(i * numV + j));
      if (!weights.isEmpty()) keptWeights.append(weights.checkedAt(i * numV + j));
    }
  points = keptPoints;
  weights = keptWeights;
}

}  // namespace

void kvgeNormalizeSurfaceKnotEnds(int32_t pu, int32_t pv, int32_t& numU, int32_t& numV,
                                  KvGeKnotSequence& knotsU, KvGeKnotSequence& knotsV,
                                  KvArray<KvGePoint3d>& controlPoints, KvArray<double>& weights) {
  if (pu < 0 || pv < 0 || numU < 0 || numV < 0 || int64_t(numU) * numV != controlPoints.length() ||
      int64_t(knotsU.length()) != int64_t(numU) + pu + 1 ||
      int64_t(knotsV.length()) != int64_t(numV) + pv + 1 ||
      (!weights.isEmpty() && weights.length() != controlPoints.length()))
    kvrxThrowInvalidIndex();
  KvArray<double> ku = knotsU.asArray(), kv = knotsV.asArray();
  KvArray<KvGePoint3d> net = controlPoints;
  KvArray<double> netWeights = weights;
  int32_t nu = numU, nv = numV;
  const NetDirection directions[2] = {{pu, &ku, &nu, &nv, true}, {pv, &kv, &nv, &nu, false}};
  const double tolerances[2] = {knotsU.tolerance(), knotsV.tolerance()};
  auto canRemove = [&](const NetDirection& d, int32_t count) {
    return *d.count - count >= d.degree + 1 &&
           int64_t(d.knots->length()) - count >= 2 * int64_t(d.degree) + 2;
  };
  for (int32_t k = 0; k < 2; ++k) {
    const NetDirection& d = directions[k];
    KvArray<double>& u = *d.knots;
    int32_t span = 0, m = 0;
    kvgeKnotSpanAndMultiplicity(u.checkedAt(d.degree), d.degree, u.data(), u.length(), span, m,
                                tolerances[k]);
    if (m <= d.degree + 1) continue;
    const int32_t surplus = m - d.degree - 1;
    if (!canRemove(d, surplus)) return reportTooShort();
    u.eraseRange(0, surplus);
    keepAlong(d, surplus, *d.count - 1, net, netWeights, nu, nv);
    *d.count -= surplus;
  }
  for (int32_t k = 0; k < 2; ++k) {
    const NetDirection& d = directions[k];
    KvArray<double>& u = *d.knots;
    const double tol = tolerances[k];
    // The first group above the degree that reaches the domain's end; a break inside the domain
    // (degree + 1 knots) is part of the surface and stays.
    for (int32_t first = d.degree + 1; first < u.length();) {
      int32_t next = first + 1;
      while (next < u.length() && u[next] - u[first] <= tol)
        ++next;
      if (next - first > d.degree && next - 1 >= *d.count) {
        const int32_t length = first + d.degree + 1;
        const int32_t removed = u.length() - length;
        if (removed > 0) {
          if (!canRemove(d, removed)) return reportTooShort();
          u.eraseRange(length, u.length());
          keepAlong(d, 0, *d.count - removed - 1, net, netWeights, nu, nv);
          *d.count -= removed;
        }
        break;
      }
      first = next;
    }
  }
  knotsU = KvGeKnotSequence(ku, knotsU.tolerance());
  knotsV = KvGeKnotSequence(kv, knotsV.tolerance());
  numU = nu;
  numV = nv;
  controlPoints = net;
  weights = netWeights;
}
