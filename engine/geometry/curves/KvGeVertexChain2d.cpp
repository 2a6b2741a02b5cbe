#include "KvGeVertexChain2d.h"

#include <algorithm>
#include <cmath>

#include "KvError.h"
#include "KvGeCircArc2dImpl.h"
#include "KvGeTolerance.h"
#include "KvGeVector2d.h"

namespace {

constexpr double kZeroBulge = 1e-10;

double bulgeAt(const KvArray<double>& bulges, int32_t i) {
  return i >= 0 && i < bulges.length() ? bulges[i] : 0.0;
}

// Arc length of a bulge arc: sweep times radius.
double arcLength(const KvGeCircArc2dImpl& arc) {
  return (arc.endParam() - arc.startParam()) * arc.radius();
}

bool isClockwise(const KvGeCircArc2dImpl& arc) {
  return arc.majorAxis().crossProduct(arc.minorAxis()) < 0.0;
}

}  // namespace

bool kvgeIsBulgedSegment2d(const KvArray<KvGePoint2d>& vertices, const KvArray<double>& bulges,
                           int32_t from, int32_t to, int32_t bulgeIndex) {
  // Every routine here asks this one, also the area and the lengths: a bulge between coincident
  // vertices has no arc to build (its radius is 0), so such a segment counts as a straight one of
  // no length instead of raising eInvalidInput from a loop read from a drawing.
  const double b = bulgeAt(bulges, bulgeIndex);
  if (!(std::fabs(b) > kZeroBulge)) return false;
  return !vertices[from].isEqualTo(vertices[to], kvgeDefaultTolerance);
}

double kvgeBulgeArcLength(const KvGePoint2d& a, const KvGePoint2d& b, double bulge) {
  // sweep = 4 atan|b|; the chord c = 2 r sin(sweep / 2).
  const double sweep = 4.0 * std::atan(std::fabs(bulge));
  return sweep * a.distanceTo(b) / (2.0 * std::sin(sweep / 2.0));
}

double kvgeBulgeSegmentArea(const KvGeCircArc2dImpl& arc) {
  const double sweep = arc.endParam() - arc.startParam();
  const double r = arc.radius();
  const double area = 0.5 * r * r * (sweep - std::sin(sweep));
  return isClockwise(arc) ? -area : area;
}

double kvgePolygonArea2d(const KvArray<KvGePoint2d>& vertices, const KvArray<double>& bulges) {
  const int32_t n = vertices.length();
  if (n < 2) return 0.0;
  double area = 0.0;
  const KvGePoint2d& origin = vertices[0];
  // Each edge adds its triangle with the first vertex and, for an arc, the cap beyond its chord.
  for (int32_t i = 0; i < n; ++i) {
    const int32_t next = i + 1 < n ? i + 1 : 0;
    if (next == i) continue;
    if (kvgeIsBulgedSegment2d(vertices, bulges, i, next, i)) {
      // The cap between the arc and its chord, r^2 (sweep - sin sweep) / 2, signed by the sense.
      const double sweep = 4.0 * std::atan(std::fabs(bulges[i]));
      const double r = vertices[i].distanceTo(vertices[next]) / (2.0 * std::sin(sweep / 2.0));
      const double cap = 0.5 * r * r * (sweep - std::sin(sweep));
      area += bulges[i] > 0.0 ? cap : -cap;
    }
    if (i == 0) continue;
    const KvGePoint2d& p = vertices[i];
    const KvGePoint2d& q = vertices[next];
    area += ((q.y - origin.y) * (p.x - origin.x) - (q.x - origin.x) * (p.y - origin.y)) / 2.0;
  }
  return area;
}

void kvgeCumulativeLengths2d(const KvArray<KvGePoint2d>& vertices, const KvArray<double>& bulges,
                             KvArray<double>& lengths) {
  lengths.clear();
  const int32_t n = vertices.length();
  if (n == 0) return;
  lengths.reserve(n - 1);
  double sum = 0.0;
  for (int32_t i = 0; i + 1 < n; ++i) {
    if (kvgeIsBulgedSegment2d(vertices, bulges, i, i + 1, i)) {
      sum += kvgeBulgeArcLength(vertices[i], vertices[i + 1], bulges[i]);
    } else {
      sum += vertices[i].distanceTo(vertices[i + 1]);
    }
    lengths.pushBack(sum);
  }
}

KvGePoint2d kvgePointInSegment2d(const KvArray<double>& bulges, const KvArray<double>& lengths,
                                 int32_t k, double t, bool reverse, double& bulge,
                                 const KvArray<KvGePoint2d>& vertices) {
  const int32_t n = vertices.length();
  if (n == 0) throw KvError(eInvalidIndex);
  if (k + 1 >= n) {
    bulge = 0.0;
    return vertices[n - 1];
  }
  const double d0 = k > 0 ? lengths[k - 1] : 0.0;
  const double span = lengths[k] - d0;
  const double u = t - d0;
  const double f = bulgeAt(bulges, k);
  // A straight or empty segment hands on no bulge: the piece starting or ending there is no arc.
  bulge = 0.0;
  if (std::fabs(span) <= 1e-10) return vertices[k];
  if (kvgeIsBulgedSegment2d(vertices, bulges, k, k + 1, k)) {
    KvGeCircArc2dImpl arc;
    arc.set(vertices[k], vertices[k + 1], f, false);
    const double sweep = arc.endParam() - arc.startParam();
    const double h = sweep * u / span;
    const double partial = reverse ? sweep - h : h;
    bulge = std::tan(partial / 4.0);
    if (isClockwise(arc)) bulge = -bulge;
    return arc.evalPoint(arc.startParam() + h);
  }
  return vertices[k] + (vertices[k + 1] - vertices[k]) * (u / span);
}

bool kvgeExtractSubChain2d(const KvArray<KvGePoint2d>& vertices, const KvArray<double>& bulges,
                           double from, double to, KvArray<KvGePoint2d>& verticesOut,
                           KvArray<double>& bulgesOut) {
  if (!(from >= 0.0) || !(from <= to) || vertices.length() < 2) return false;
  KvArray<double> lengths;
  kvgeCumulativeLengths2d(vertices, bulges, lengths);
  const double total = lengths.last();
  if (total - 1e-10 <= from) return false;
  if (total + 1e-10 < to) to = total;
  const int32_t segments = lengths.length();
  const auto firstReaching = [&](double at) {
    int32_t i = 0;
    while (i + 1 < segments && lengths[i] < at)
      ++i;
    return i;
  };
  const int32_t i = firstReaching(from);
  const int32_t e = firstReaching(to);
  double startBulge = 0.0, endBulge = 0.0;
  const KvGePoint2d start = kvgePointInSegment2d(bulges, lengths, i, from, true, startBulge, vertices);
  const KvGePoint2d end = kvgePointInSegment2d(bulges, lengths, e, to, false, endBulge, vertices);
  KvArray<KvGePoint2d> points;
  if (i == e) {
    points.pushBack(start);
    points.pushBack(end);
    verticesOut = points;
    if (kvgeIsBulgedSegment2d(vertices, bulges, i, i + 1, i)) {
      // The piece of the arc between the two lengths keeps its centre: its sweep is the
      // fraction of the arc's.
      KvGeCircArc2dImpl arc;
      arc.set(vertices[i], vertices[i + 1], bulges[i], false);
      const double sweep = arc.endParam() - arc.startParam();
      const double phi = (to - from) / arcLength(arc) * sweep;
      double b = std::tan(phi / 4.0);
      if (isClockwise(arc)) b = -b;
      KvArray<double> pieceBulges;
      pieceBulges.pushBack(b);
      pieceBulges.pushBack(0.0);
      bulgesOut = pieceBulges;
    }
    return true;
  }
  points.reserve(e - i + 2);
  points.pushBack(start);
  for (int32_t j = i + 1; j <= e; ++j)
    points.pushBack(vertices[j]);
  points.pushBack(end);
  verticesOut = points;
  bool anyArc = std::fabs(startBulge) > kZeroBulge || std::fabs(endBulge) > kZeroBulge;
  for (int32_t j = i; j <= e && !anyArc; ++j)
    anyArc = std::fabs(bulgeAt(bulges, j)) > kZeroBulge;
  if (!anyArc) return true;
  KvArray<double> pieceBulges;
  pieceBulges.resize(e - i + 2, 0.0);
  pieceBulges.writableAt(0) = startBulge;
  for (int32_t j = i + 1; j < e; ++j)
    pieceBulges.writableAt(j - i) = bulgeAt(bulges, j);
  pieceBulges.writableAt(e - i) = endBulge;
  bulgesOut = pieceBulges;
  return true;
}

void kvgeSampleVertexChain2d(const KvArray<KvGePoint2d>& vertices, const KvArray<double>& bulges,
                             bool closed, double from, double to, double approxEps,
                             KvArray<KvGePoint2d>& points, KvArray<double>* params) {
  const int32_t n = vertices.length();
  if (n == 0) return;
  // The working vertices: a closed chain gets its closing segment explicitly.
  KvArray<KvGePoint2d> work = vertices;
  if (closed && (!vertices[n - 1].isEqualTo(vertices[0], kvgeDefaultTolerance) ||
                 vertices.length() < bulges.length()))
    work.pushBack(vertices[0]);
  const int32_t count = work.length();
  if (count < 2) return;
  const bool whole = to == from;
  if (!whole && !(to > from)) return;
  // A range reaching past either end is sampled where it lies on the chain, not refused: ranges
  // that callers compute (a composite's part of a member) overshoot an end by a rounding.
  KvGeCircArc2dImpl arc;
  KvArray<KvGePoint2d> segmentPoints;
  KvArray<double> segmentParams;
  double start = 0.0;
  const int32_t firstOut = points.length();
  for (int32_t i = 0; i + 1 < count; ++i) {
    const bool isArc = kvgeIsBulgedSegment2d(work, bulges, i, i + 1, i);
    double length = 0.0;
    if (isArc) {
      arc.set(work[i], work[i + 1], bulges[i], false);
      length = arcLength(arc);
    } else {
      length = work[i].distanceTo(work[i + 1]);
    }
    const double end = start + length;
    if (!whole && end < from) {
      start = end;
      continue;
    }
    // The part of this segment inside [from, to] in chain parameters; the final segment keeps
    // its end point, every other leaves it to the next.
    const bool final = i + 2 == count || (!whole && end >= to);
    const double lo = whole ? start : std::max(start, from);
    const double hi = whole ? end : std::min(end, to);
    if (isArc) {
      const double radius = arc.radius();
      arc.samplePointsBetween(arc.startParam() + (lo - start) / radius,
                              arc.startParam() + (hi - start) / radius, approxEps, segmentPoints,
                              &segmentParams);
      const int32_t keep = final ? segmentPoints.length() : segmentPoints.length() - 1;
      for (int32_t j = 0; j < keep; ++j) {
        points.pushBack(segmentPoints[j]);
        if (params) params->pushBack(start + (segmentParams[j] - arc.startParam()) * radius);
      }
    } else {
      const auto at = [&](double t) {
        return length > 0.0 ? work[i] + (work[i + 1] - work[i]) * ((t - start) / length) : work[i];
      };
      points.pushBack(at(lo));
      if (params) params->pushBack(lo);
      if (final) {
        points.pushBack(at(hi));
        if (params) params->pushBack(hi);
      }
    }
    if (!whole && end >= to) break;
    start = end;
  }
  if (whole && closed && points.length() > firstOut) {
    const KvGePoint2d first = points[firstOut];
    points.lastWritable() = first;
  }
}
