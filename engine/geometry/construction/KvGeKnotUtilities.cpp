#include "KvGeKnotUtilities.h"

#include <algorithm>
#include <cmath>

#include "KvError.h"
#include "KvGeAllocator.h"
#include "KvGeBsplineKernels.h"
#include "KvGeLightNurbCurve.h"

const double* kvgeUpperBound(const double* first, const double* last, double value) {
  // value < element, so that a NaN value passes every element and the search ends at last.
  while (first < last) {
    const double* mid = first + (last - first) / 2;
    if (value < *mid)
      last = mid;
    else
      first = mid + 1;
  }
  return first;
}

void kvgeKnotSpanAndMultiplicity(double x, int32_t p, const double* knots, int32_t count,
                                 int32_t& span, int32_t& multiplicity, double tol) {
  const double key = x + tol;
  span = kvgeFindSpan(x, p, knots, count, tol, false);
  multiplicity = 0;
  // Knots too few for the degree leave no span inside the vector: no multiplicity is counted.
  if (span + 1 < count && key < knots[span + 1]) {
    for (int32_t i = span; i >= 0 && std::fabs(knots[i] - x) <= tol; --i) ++multiplicity;
  } else {
    for (int32_t i = span + 1; i < count && std::fabs(knots[i] - x) <= tol; ++i) ++multiplicity;
  }
}

bool kvgeKnotRangeSpans(double x0, double x1, int32_t p, const double* knots, int32_t count,
                        double tol, int32_t& startIndex, int32_t& startMultiplicity,
                        int32_t& endIndex, int32_t& endMultiplicity) {
  int32_t s0 = 0, m0 = 0, s1 = 0, m1 = 0;
  kvgeKnotSpanAndMultiplicity(x0, p, knots, count, s0, m0, tol);
  kvgeKnotSpanAndMultiplicity(x1, p, knots, count, s1, m1, tol);
  int32_t start = s0 + 1;
  if (std::fabs(x0 - knots[p]) <= tol && m0 >= p) m0 = p;
  int32_t end = s1 + 1;
  if (std::fabs(x1 - knots[count - p - 1]) <= tol) {
    m1 = std::min(m1, p);
    end += m1;
  }
  startIndex = start;
  startMultiplicity = m0;
  endIndex = end;
  endMultiplicity = m1;
  return true;
}

namespace {

// The knot nearest to x: the last one not above it or the first one above it.
double nearestKnot(double x, const double* knots, int32_t count) {
  const int32_t above = int32_t(kvgeUpperBound(knots, knots + count, x) - knots);
  if (above == 0) return knots[0];
  if (above == count) return knots[count - 1];
  return x - knots[above - 1] <= knots[above] - x ? knots[above - 1] : knots[above];
}

}  // namespace

bool kvgeKnotRangeCut(double lo, double hi, int32_t p, const double* knots, int32_t n, double tol,
                      KvGeKnotRangeCut& cut) {
  cut = KvGeKnotRangeCut();
  const int32_t ord = p + 1, numKnots = n + ord;
  const double start = knots[p], end = knots[n];
  // A domain that is no wider than tol (or whose ends are no numbers) holds no part either.
  if (!(hi - lo > tol) || !(end - start > tol) ||
      !(std::min(hi, end) - std::max(lo, start) > tol))
    return false;
  cut.overlaps = true;
  // Ends beyond the domain are taken to it: knot insertion there would extrapolate the end
  // spans into a stretch that is no part of the spline.
  cut.lo = lo = std::max(lo, start);
  cut.hi = hi = std::min(hi, end);
  if (std::fabs(lo - start) <= tol && std::fabs(hi - end) <= tol &&
      kvgeIsClampedKnots(knots, numKnots, p, tol)) {
    cut.whole = true;
    cut.count = n;
    cut.highInsertions = 0;
    return true;
  }
  int32_t startIndex = 0, m0 = 0, endIndex = 0, m1 = 0;
  kvgeKnotRangeSpans(lo, hi, p, knots, numKnots, tol, startIndex, m0, endIndex, m1);
  // An end within tol of a knot is cut at that knot, which is what its multiplicity counted:
  // labelling the knot with the end's own value instead would keep the knot's control points
  // under a shifted parameter, so that the part evaluates up to tol away along the curve from
  // the spline it was cut from. The part's domain then reaches up to tol past the asked range.
  if (m0 > 0) cut.lo = nearestKnot(lo, knots, numKnots);
  if (m1 > 0) cut.hi = nearestKnot(hi, knots, numKnots);
  // An inner break at lo: the part starts at the break's right point. One at hi (multiplicity
  // p + 1) keeps the points before it and needs no insertion.
  m0 = std::min(m0, p);
  m1 = std::min(m1, ord);
  const int32_t s0 = startIndex - 1, k0 = s0 - p;
  // The span of hi, counted in the knots after lo's insertion (lo p + 1 times, then the source
  // knots from s0 + 1), in which its insertion is the standard one.
  const int32_t s1 = endIndex - 1 - k0, k1 = s1 - p, r1 = p - m1;
  const int32_t count = s1 + 1 - m1;
  if (k0 < 0 || k1 < 0 || count < ord || count + k0 > n || s1 + k0 + r1 >= numKnots) return false;
  cut.first = k0;
  cut.lowInsertions = p - m0;
  cut.highFirst = k1;
  cut.highInsertions = r1;
  cut.count = count;
  return true;
}

void kvgeKnotRangeCutKnots(const KvGeKnotRangeCut& cut, int32_t p, const double* knots,
                           double* out) {
  const int32_t ord = p + 1;
  std::fill_n(out, ord, cut.lo);
  std::copy(knots + ord + cut.first, knots + cut.count + cut.first, out + ord);
  std::fill_n(out + cut.count, ord, cut.hi);
}

void kvgeKnotRangeCutHighWindow(const KvGeKnotRangeCut& cut, int32_t p, const double* knots,
                                double* window) {
  for (int32_t j = 0; j <= p + cut.highInsertions; ++j)
    window[j] = cut.highFirst + j <= p ? cut.lo : knots[cut.highFirst + j + cut.first];
}

double kvgeSnapToKnot(const double* knots, int32_t count, double x, double fraction) {
  if (count < 2) return x;
  // The last knot not above x among U[1 .. count - 2], U[0] when there is none.
  const int32_t i = int32_t(kvgeUpperBound(knots + 1, knots + count - 1, x) - knots) - 1;
  const double c = (knots[count - 1] - knots[0]) * fraction;
  if (std::fabs(knots[i] - x) <= c) return knots[i];
  if (std::fabs(knots[i + 1] - x) <= c) return knots[i + 1];
  return x;
}

void kvgeMergeSortedKnots(const double* first, const double* firstEnd, const double* second,
                          const double* secondEnd, KvArray<double>& out) {
  out.reserve(out.length() + int32_t(firstEnd - first) + int32_t(secondEnd - second));
  while (first < firstEnd && second < secondEnd) {
    if (*second < *first)
      out.append(*second++);
    else
      out.append(*first++);
  }
  while (first < firstEnd) out.append(*first++);
  while (second < secondEnd) out.append(*second++);
}

namespace {

// The two ends of the stretch that index names, or the index error.
void stretchOf(const KvArray<double>& knots, int32_t index, double& lower, double& upper) {
  const int32_t len = knots.length();
  if (index < 0 || index >= len || len - 1 - index < 0) throw KvError_InvalidIndex();
  lower = knots[index];
  upper = knots[len - 1 - index];
}

}  // namespace

void kvgeMapKnotsToInterval(KvArray<double>& knots, int32_t index, double a, double b) {
  double lower = 0.0, upper = 0.0;
  stretchOf(knots, index, lower, upper);
  if (!(upper - lower != 0.0) || !std::isfinite(upper - lower) || !std::isfinite(a) ||
      !std::isfinite(b))
    throw KvError(eInvalidInput);
  // A backward map is the forward map onto [b, a] followed by the reversal: the reversed
  // vector's values are the backward map's, in ascending order.
  const bool backwards = a > b;
  const double from = backwards ? b : a, to = backwards ? a : b;
  const double scale = (to - from) / (upper - lower);
  for (double* t = knots.beginWritable(); t != knots.endWritable(); ++t)
    *t = (*t - lower) * scale + from;
  if (backwards) kvgeReverseKnots(knots, index);
}

void kvgeNormalizeKnots(KvArray<double>& knots, int32_t index) {
  kvgeMapKnotsToInterval(knots, index, 0.0, 1.0);
}

void kvgeReverseKnots(KvArray<double>& knots, int32_t index) {
  double lower = 0.0, upper = 0.0;
  stretchOf(knots, index, lower, upper);
  const double s = lower + upper;
  double* first = knots.beginWritable();
  double* last = knots.endWritable();
  std::reverse(first, last);
  for (double* t = first; t != last; ++t) *t = s - *t;
}

bool kvgeIsClampedKnotsAtEnd(const double* knots, int32_t count, int32_t p, double tol) {
  if (p < 0 || count < p + 1) return false;
  for (int32_t i = 0; i < p; ++i)
    if (!(std::fabs(knots[count - 1 - i] - knots[count - 2 - i]) <= tol)) return false;
  return true;
}

bool kvgeIsClampedKnots(const double* knots, int32_t count, int32_t p, double tol) {
  if (p < 0 || count < p + 1) return false;
  for (int32_t i = 0; i < p; ++i)
    if (!(std::fabs(knots[i] - knots[i + 1]) <= tol)) return false;
  return kvgeIsClampedKnotsAtEnd(knots, count, p, tol);
}

void kvgeCollectSpanOverlaps(int32_t p, const double* knots, int32_t count, double lo, double hi,
                             KvArray<KvGeSpanOverlap>& out, double tol) {
  if (count <= 2 * p + 1) return;
  for (int32_t k = 0; k <= count - 2 * p - 2; ++k) {
    const double h = knots[p + k], l = knots[p + k + 1];
    if (l - h <= tol) continue;
    const double from = std::max(h, lo), to = std::min(l, hi);
    if (to - from >= tol) out.append(KvGeSpanOverlap{from, to, k});
  }
}

int32_t kvgeClosestControlPointIndex(const KvGePoint3d* points, int32_t count,
                                     const KvGePoint3d& point) {
  int32_t best = -1;
  double bound = 1e300;
  for (int32_t i = 0; i < count; ++i) {
    const double dx = points[i].x - point.x, dy = points[i].y - point.y,
                 dz = points[i].z - point.z;
    const double d = dx * dx + dy * dy + dz * dz;
    if (d < bound) {
      bound = d;
      best = i;
    }
  }
  return best;
}

double kvgeControlPointParameter(int32_t order, int32_t index, const double* knots,
                                 int32_t numKnots) {
  const double c = (knots[order / 2 + index] + knots[(order + 1) / 2 + index]) / 2.0;
  const double lo = knots[order - 1], hi = knots[numKnots - order];
  const double d = 0.01 * (hi - lo);
  return std::min(std::max(c, lo + d), hi - d);
}

double kvgeCurveParameterGuess(const KvGePoint3d* points, int32_t numPoints, const double* knots,
                               int32_t numKnots, const KvGePoint3d& point) {
  const int32_t i = kvgeClosestControlPointIndex(points, numPoints, point);
  if (i < 0) throw KvError(eInvalidInput, "Failed to find closest control point");
  // Fewer knots than points plus one leave no order to take the parameter from.
  if (numKnots - numPoints < 1) throw KvError(eInvalidInput);
  return kvgeControlPointParameter(numKnots - numPoints, i, knots, numKnots);
}

void kvgeSurfaceParameterGuess(KvGePoint2d& uv, const KvGePoint3d* net, int32_t numU,
                               int32_t numV, const double* knotsU, int32_t numKnotsU,
                               const double* knotsV, int32_t numKnotsV, const KvGePoint3d& point) {
  const int32_t r = numU > 0 && numV > 0 ? kvgeClosestControlPointIndex(net, numU * numV, point)
                                         : -1;
  if (r < 0) throw KvError(eInvalidInput, "Failed to find closest control point");
  if (numKnotsU - numU < 1 || numKnotsV - numV < 1) throw KvError(eInvalidInput);
  uv.x = kvgeControlPointParameter(numKnotsU - numU, r / numV, knotsU, numKnotsU);
  uv.y = kvgeControlPointParameter(numKnotsV - numV, r % numV, knotsV, numKnotsV);
}

double kvgePolylineLength(const KvGePoint3d* points, int32_t n, int32_t stride) {
  double length = 0.0;
  for (int32_t k = 1; k < n; ++k)
    length += points[size_t(k) * size_t(stride)].distanceTo(points[size_t(k - 1) * size_t(stride)]);
  return length;
}

double kvgeControlPolygonLength(const KvGePoint3d* points, int32_t n) {
  return kvgePolylineLength(points, n, 1);
}

double kvgeNetMaxLineLength(bool inRows, const KvGePoint3d* points, int32_t rows,
                            int32_t columns) {
  double longest = 0.0;
  if (inRows) {
    for (int32_t r = 0; r < rows; ++r)
      longest = std::max(longest, kvgePolylineLength(points + size_t(r) * size_t(columns),
                                                     columns, 1));
  } else {
    for (int32_t c = 0; c < columns; ++c)
      longest = std::max(longest, kvgePolylineLength(points + c, rows, columns));
  }
  return longest;
}

namespace {

// Deeper than any curve needs: each level halves the spans, and a single span's polygon nears
// its chord quadratically. Data that never settles (NaN points) stops here.
constexpr int32_t kMaxLengthDepth = 64;

double lightCurveLength(int32_t p, const KvGeLightNurbCurve& curve, double relTol,
                        double paramTol, int32_t depth) {
  const int32_t n = curve.numControlPoints;
  const KvGePoint3d* q = curve.controlPoints;
  const double L = kvgeControlPolygonLength(q, n);
  if (p == 1 || n < 1) return L;
  const double c = q[n - 1].distanceTo(q[0]);
  const double* U = curve.knots;
  const double E = std::fabs(L + c) > 1e-15 && std::fabs(U[n] - U[p]) > 2.0 * paramTol
                       ? (L - c) / (L + c)
                       : 0.0;
  if (E < relTol) return c;
  if (c <= 1e-15 && L <= 1.0000000000000002e-14) return (L + c) / 2.0;
  if (L - c <= 1e-15) return (L + c) / 2.0;
  if (!std::isfinite(L) || depth >= kMaxLengthDepth) return (L + c) / 2.0;
  // Split at the middle interior knot (the first one when there are two spans), the middle of
  // the domain for a single span: halving keeps the work n log n on a long curve.
  const int32_t spans = n - p;
  const double t = spans > 1 ? U[p + spans / 2] : (U[p] + U[n]) / 2.0;
  KvGeLightNurbCurve before, after;
  before.allocator = &kvgeTheMallocAllocator;
  after.allocator = &kvgeTheMallocAllocator;
  try {
    curve.split(t, before, after, paramTol);
  } catch (const KvError&) {
    return (L + c) / 2.0;
  }
  if (!before.isWellFormed() || !after.isWellFormed()) return (L + c) / 2.0;
  return lightCurveLength(p, before, relTol, paramTol, depth + 1) +
         lightCurveLength(p, after, relTol, paramTol, depth + 1);
}

}  // namespace

double kvgeLightCurveLength(int32_t p, const KvGeLightNurbCurve& curve, double relTol,
                            double paramTol) {
  return lightCurveLength(p, curve, relTol, paramTol, 0);
}
