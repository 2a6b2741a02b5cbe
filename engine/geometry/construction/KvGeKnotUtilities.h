#ifndef KV_GE_KNOT_UTILITIES_H
#define KV_GE_KNOT_UTILITIES_H

#include <cstdint>

#include "KvArray.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"

class KvGeLightNurbCurve;

// Small routines on knot vectors and control polygons. Knots are ascending with count m + 1; for
// degree p the domain is [U[p], U[count - p - 1]] and a span is an s with U[s] <= x < U[s + 1].

// The first element of the ascending range [first, last) greater than value, or last (also for
// a NaN value). Bisection: log2(last - first) steps.
const double* kvgeUpperBound(const double* first, const double* last, double value);

// The span of x + tol (at a knot the one to its right) and the multiplicity of x: the knots
// within tol of x, counted down from the span, or, at or beyond the last interior knot, up from
// the span's end to the end of the vector.
void kvgeKnotSpanAndMultiplicity(double x, int32_t p, const double* knots, int32_t count,
                                 int32_t& span, int32_t& multiplicity, double tol);
// The knot indices just past the spans of x0 and x1 with their multiplicities; at the domain's
// ends the multiplicity counts at most p, and the end index moves past the end knots it counts.
bool kvgeKnotRangeSpans(double x0, double x1, int32_t p, const double* knots, int32_t count,
                        double tol, int32_t& startIndex, int32_t& startMultiplicity,
                        int32_t& endIndex, int32_t& endMultiplicity);
// The part of a B-spline of degree p over [lo, hi] as knot insertion cuts it out: lo and hi
// (taken into the domain) each raised to multiplicity p, the points between them kept. The
// light curve cuts one polygon this way and the light surface every line of its net at once.
struct KvGeKnotRangeCut {
  double lo = 0.0;
  double hi = 0.0;
  // The interval passed the length and overlap tests, whatever came after.
  bool overlaps = false;
  // The domain itself on knots clamped at both ends: the spline as it stands is the part.
  bool whole = false;
  int32_t first = 0;           // source index of the first point lo's insertion reads
  int32_t lowInsertions = 0;   // times lo is inserted
  int32_t highFirst = 0;       // index in the part of the first point hi's insertion changes
  int32_t highInsertions = 0;  // times hi is inserted; none when not positive
  int32_t count = 0;           // control points of the part
};
// The cut of the n points and n + p + 1 knots over [lo, hi]. False when hi - lo, the domain or
// the overlap of the two is not wider than tol, or when the knots leave the part no place
// (overlaps tells the two apart).
bool kvgeKnotRangeCut(double lo, double hi, int32_t p, const double* knots, int32_t n, double tol,
                      KvGeKnotRangeCut& cut);
// The count + p + 1 knots of the part: p + 1 copies of lo, the source knots between, p + 1 copies
// of hi.
void kvgeKnotRangeCutKnots(const KvGeKnotRangeCut& cut, int32_t p, const double* knots,
                           double* out);
// The p + highInsertions + 1 knots hi's insertion blends over, as they stand once lo is in.
void kvgeKnotRangeCutHighWindow(const KvGeKnotRangeCut& cut, int32_t p, const double* knots,
                                double* window);

// x moved onto the knot below it or the one above it when within fraction of the whole knot
// range; x itself otherwise.
double kvgeSnapToKnot(const double* knots, int32_t count, double x, double fraction);
// The merge of two ascending ranges appended to out; at equal values the first range's comes
// first.
void kvgeMergeSortedKnots(const double* first, const double* firstEnd, const double* second,
                          const double* secondEnd, KvArray<double>& out);

// Every knot mapped by the affine map that takes [U[index], U[len - 1 - index]] onto [a, b].
// With a > b the map runs backwards; the result is its image put in ascending order, over
// [b, a]. KvError_InvalidIndex when index or len - 1 - index lies outside the array, eInvalidInput
// when that stretch has no length or a bound is not finite.
void kvgeMapKnotsToInterval(KvArray<double>& knots, int32_t index, double a, double b);
// kvgeMapKnotsToInterval onto [0, 1].
void kvgeNormalizeKnots(KvArray<double>& knots, int32_t index);
// The knots of the reversed parametrisation: the order reversed and every value t replaced by
// s - t, s = U[index] + U[len - 1 - index]. Same index errors.
void kvgeReverseKnots(KvArray<double>& knots, int32_t index);

// Whether the first p + 1 knots follow each other within tol, and the last p + 1 too
// (kvgeIsClampedKnotsAtEnd). A drift of knots each within tol of the last still counts. False
// for fewer than p + 1 knots.
bool kvgeIsClampedKnots(const double* knots, int32_t count, int32_t p, double tol);
bool kvgeIsClampedKnotsAtEnd(const double* knots, int32_t count, int32_t p, double tol);

// The part of one non-empty span of the domain inside a range; span counts from the domain's
// first span.
struct KvGeSpanOverlap {
  double from;
  double to;
  int32_t span;
};
// Appends the overlap of [lo, hi] with each span longer than tol, when at least tol long.
void kvgeCollectSpanOverlaps(int32_t p, const double* knots, int32_t count, double lo, double hi,
                             KvArray<KvGeSpanOverlap>& out, double tol);

// The control point nearest to point (the first of equal ones); -1 when none has a finite
// distance below 1e300, so an empty array and NaN or enormous points give -1.
int32_t kvgeClosestControlPointIndex(const KvGePoint3d* points, int32_t count,
                                     const KvGePoint3d& point);
// The parameter where control point i of an order-k curve (knot count M) has most influence,
// kept 1 % of the domain inside its ends. The order is at least 1 and i below M - k.
double kvgeControlPointParameter(int32_t order, int32_t index, const double* knots,
                                 int32_t numKnots);
// A starting parameter for the projection of point on a curve or a surface: that of its closest
// control point. No such point raises KvError eInvalidInput "Failed to find closest control
// point"; knots too few for an order (not more than the points) raise eInvalidInput.
double kvgeCurveParameterGuess(const KvGePoint3d* points, int32_t numPoints, const double* knots,
                               int32_t numKnots, const KvGePoint3d& point);
void kvgeSurfaceParameterGuess(KvGePoint2d& uv, const KvGePoint3d* net, int32_t numU,
                               int32_t numV, const double* knotsU, int32_t numKnotsU,
                               const double* knotsV, int32_t numKnotsV, const KvGePoint3d& point);

// The length of the polyline through points[0], points[stride], ... (n points); 0 for n <= 1.
double kvgePolylineLength(const KvGePoint3d* points, int32_t n, int32_t stride);
double kvgeControlPolygonLength(const KvGePoint3d* points, int32_t n);
// The longest row (inRows: columns consecutive points each) or column (stride columns) of a
// rows x columns net; 0 when there is none.
double kvgeNetMaxLineLength(bool inRows, const KvGePoint3d* points, int32_t rows,
                            int32_t columns);
// The length of a light curve of degree p from its control polygons: a polygon close enough to
// its chord (relative excess below relTol) gives the chord, else the curve is split and its
// halves measured. Weights are not looked at.
double kvgeLightCurveLength(int32_t p, const KvGeLightNurbCurve& curve, double relTol,
                            double paramTol);

#endif  // KV_GE_KNOT_UTILITIES_H
