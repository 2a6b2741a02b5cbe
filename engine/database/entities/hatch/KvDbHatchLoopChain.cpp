// A hatch loop ordered into one closed chain, as a solid fill needs it.

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "KvDbHatch.h"
#include "KvDbHatchEdgeGeometry.h"
#include "KvError.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeParamInterval.h"

namespace {

KvError invalidInput() { return KvError(eInvalidInput); }

std::pair<KvGePoint2d, KvGePoint2d> endsOf(const KvDbHatchEdge& e) { return kvdbHatchEdgeEnds(e); }

template <typename T>
KvArray<T> reversed(const KvArray<T>& values) {
  KvArray<T> out;
  out.reserve(values.length());
  for (int32_t i = values.length() - 1; i >= 0; --i) out.pushBack(values[i]);
  return out;
}

// The same edge walked from its end to its start.
void reverseEdge(KvDbHatchEdge& e) {
  switch (e.kind) {
    case KvDbHatchEdge::kLine:
      std::swap(e.start, e.end);
      break;
    case KvDbHatchEdge::kCircArc:
    case KvDbHatchEdge::kEllipArc: {
      // Turning the sense mirrors the angles: the point at a becomes the point at -a.
      const double start = e.startAngle;
      e.startAngle = -e.endAngle;
      e.endAngle = -start;
      e.counterClockwise = !e.counterClockwise;
      break;
    }
    case KvDbHatchEdge::kSpline: {
      if (!e.knots.isEmpty()) {
        const double sum = e.knots.first() + e.knots.last();
        KvArray<double> knots;
        knots.reserve(e.knots.length());
        for (int32_t i = e.knots.length() - 1; i >= 0; --i) knots.pushBack(sum - e.knots[i]);
        e.knots = knots;
      }
      e.controlPoints = reversed(e.controlPoints);
      e.weights = reversed(e.weights);
      e.fitPoints = reversed(e.fitPoints);
      const KvGeVector2d start = e.startTangent;
      e.startTangent = -e.endTangent;
      e.endTangent = -start;
      break;
    }
  }
}

struct Extents {
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  void add(const KvGePoint2d& p) {
    minX = std::fmin(minX, p.x);
    minY = std::fmin(minY, p.y);
    maxX = std::fmax(maxX, p.x);
    maxY = std::fmax(maxY, p.y);
  }
  // Ends meet within 1e-6, relative to the loop's size once that exceeds 1.
  double tolerance() const {
    const double size = (maxX - minX) + (maxY - minY);
    return std::isfinite(size) && size > 1.0 ? 1e-6 * size : 1e-6;
  }
};

}  // namespace

KvDbHatchEdge kvdbHatchReversedEdge(const KvDbHatchEdge& edge) {
  KvDbHatchEdge copy = edge;
  reverseEdge(copy);
  return copy;
}

// A circular arc counts its angles clockwise when it runs clockwise; an elliptic arc's minor
// axis turns the same way as the arc.
KvGePoint2d kvdbHatchArcPoint(const KvDbHatchEdge& e, double angle) {
  const double sense = e.counterClockwise ? 1.0 : -1.0;
  if (e.kind == KvDbHatchEdge::kCircArc)
    return e.center + KvGeVector2d(std::cos(angle), sense * std::sin(angle)) * e.radius;
  const KvGeVector2d minor = KvGeVector2d(-e.majorAxis.y, e.majorAxis.x) * (e.ratio * sense);
  return e.center + e.majorAxis * std::cos(angle) + minor * std::sin(angle);
}

std::optional<KvGeNurbCurve2d> kvdbHatchSplineCurve(const KvDbHatchEdge& e) {
  if (e.kind != KvDbHatchEdge::kSpline || e.controlPoints.isEmpty()) return std::nullopt;
  try {
    const KvGeKnotSequence knots(e.knots, 1e-9);
    KvGeNurbCurve2d curve =
        e.rational && e.weights.length() == e.controlPoints.length()
            ? KvGeNurbCurve2d(e.degree, knots, e.controlPoints, e.weights, e.periodic)
            : KvGeNurbCurve2d(e.degree, knots, e.controlPoints, e.periodic);
    KvGePoint2d first;
    KvGePoint2d last;
    curve.pointAtStart(first);
    curve.pointAtEnd(last);
    if (std::isfinite(first.x) && std::isfinite(first.y) && std::isfinite(last.x) &&
        std::isfinite(last.y))
      return curve;
  } catch (const KvError&) {
  }
  return std::nullopt;
}

std::pair<KvGePoint2d, KvGePoint2d> kvdbHatchEdgeEnds(const KvDbHatchEdge& e) {
  switch (e.kind) {
    case KvDbHatchEdge::kLine:
      return {e.start, e.end};
    case KvDbHatchEdge::kCircArc:
    case KvDbHatchEdge::kEllipArc:
      return {kvdbHatchArcPoint(e, e.startAngle), kvdbHatchArcPoint(e, e.endAngle)};
    case KvDbHatchEdge::kSpline:
      break;
  }
  if (const std::optional<KvGeNurbCurve2d> curve = kvdbHatchSplineCurve(e)) {
    KvGePoint2d first;
    KvGePoint2d last;
    curve->pointAtStart(first);
    curve->pointAtEnd(last);
    return {first, last};
  }
  if (!e.fitPoints.isEmpty()) return {e.fitPoints.first(), e.fitPoints.last()};
  throw KvError(eInvalidInput);
}

void KvDbHatchLoop::chainEdges() {
  Extents extents;
  if (isPolyline()) {
    if (vertices.isEmpty()) throw invalidInput();
    for (const KvGePoint2d& v : vertices) extents.add(v);
    // A closed chain goes back to its first vertex by itself; an open one must end there.
    if (!closed && !vertices.first().isWithinDistance(vertices.last(), extents.tolerance()))
      throw invalidInput();
    return;
  }
  if (edges.empty()) throw invalidInput();
  std::vector<std::pair<KvGePoint2d, KvGePoint2d>> ends;
  ends.reserve(edges.size());
  for (const KvDbHatchEdge& e : edges) {
    ends.push_back(endsOf(e));
    extents.add(ends.back().first);
    extents.add(ends.back().second);
  }
  const double tol = extents.tolerance();
  // Work on a copy, so that a loop that does not close stays as it was.
  std::vector<KvDbHatchEdge> chain = edges;
  KvGePoint2d current = ends[0].second;
  for (size_t k = 1; k < chain.size(); ++k) {
    size_t found = chain.size();
    bool reverse = false;
    for (size_t j = k; j < chain.size() && found == chain.size(); ++j) {
      if (ends[j].first.isWithinDistance(current, tol)) {
        found = j;
      } else if (ends[j].second.isWithinDistance(current, tol)) {
        found = j;
        reverse = true;
      }
    }
    if (found == chain.size()) throw invalidInput();
    if (reverse) {
      reverseEdge(chain[found]);
      std::swap(ends[found].first, ends[found].second);
    }
    std::swap(chain[k], chain[found]);
    std::swap(ends[k], ends[found]);
    current = ends[k].second;
  }
  if (!current.isWithinDistance(ends[0].first, tol)) throw invalidInput();
  edges = std::move(chain);
}

KvDbHatchBulgeArc kvdbHatchBulgeArc(const KvGePoint2d& a, const KvGePoint2d& b, double bulge) {
  KvDbHatchBulgeArc arc;
  arc.sweep = 4.0 * std::atan(bulge);
  const double chord = a.distanceTo(b);
  arc.radius = chord / (2.0 * std::fabs(std::sin(arc.sweep / 2.0)));
  // The centre lies off the chord's middle, to the left for a counter-clockwise turn.
  const KvGeVector2d along = (b - a) * (1.0 / chord);
  const KvGeVector2d left(-along.y, along.x);
  const double off = (chord / 2.0) / std::tan(arc.sweep / 2.0);
  arc.center = KvGePoint2d((a.x + b.x) / 2.0, (a.y + b.y) / 2.0) + left * off;
  arc.start = std::atan2(a.y - arc.center.y, a.x - arc.center.x);
  return arc;
}

double kvdbHatchArcSweep(const KvDbHatchEdge& e) {
  constexpr double kTwoPi = 2.0 * 3.14159265358979323846;
  double sweep = e.endAngle - e.startAngle;
  if (!std::isfinite(sweep)) return 0.0;
  if (sweep < 0.0 || sweep > kTwoPi) {
    sweep = std::fmod(sweep, kTwoPi);
    if (sweep <= 0.0) sweep += kTwoPi;
  }
  return sweep;
}

int32_t kvdbHatchArcSampleCount(double sweep, double radius, double deviation) {
  // 64 a full turn: the fixed sampling, and the most a coarse deviation gives.
  constexpr double kPointsPerRadian = 10.185916357881302;
  double perRadian = kPointsPerRadian;
  if (deviation > 1e-10 && std::isfinite(deviation) && radius > deviation)
    perRadian = std::max(perRadian, 1.0 / (2.0 * std::acos(1.0 - deviation / radius)));
  const double n = std::fabs(sweep) * perRadian;
  return std::max<int32_t>(2, int32_t(std::isfinite(n) ? std::min(n, 1e5) : 2.0));
}

std::vector<KvGePoint2d> kvdbHatchEdgePoints(const KvDbHatchEdge& e, double deviation) {
  // Samples per control point of a spline edge, and the fewest.
  constexpr int32_t kSplineSamplesPerControlPoint = 8;
  constexpr int32_t kFewestSplineSamples = 16;
  std::vector<KvGePoint2d> points;
  switch (e.kind) {
    case KvDbHatchEdge::kLine:
      points = {e.start, e.end};
      break;
    case KvDbHatchEdge::kCircArc:
    case KvDbHatchEdge::kEllipArc: {
      const double sweep = kvdbHatchArcSweep(e);
      const double radius = e.kind == KvDbHatchEdge::kCircArc ? e.radius : e.majorAxis.length();
      const int32_t n = kvdbHatchArcSampleCount(sweep, radius, deviation);
      for (int32_t i = 0; i < n; ++i)
        points.push_back(kvdbHatchArcPoint(e, e.startAngle + sweep * double(i) / double(n - 1)));
      break;
    }
    case KvDbHatchEdge::kSpline:
      if (const std::optional<KvGeNurbCurve2d> curve = kvdbHatchSplineCurve(e)) {
        KvArray<KvGePoint2d> samples;
        // A known deviation samples the spline until its chords stay within it; at none (or when
        // the adaptive sampling gives no chord) a fixed count per control point stands in.
        if (deviation > 1e-10 && std::isfinite(deviation)) {
          KvGeParamInterval interval;
          curve->getInterval(interval);
          curve->samplePointsBetween(interval.lowerBound, interval.upperBound, deviation, samples);
          if (samples.length() > 1) {
            points.assign(samples.begin(), samples.end());
            break;
          }
          samples.clear();
        }
        curve->sampleUniform(std::max(kFewestSplineSamples, kSplineSamplesPerControlPoint *
                                                                int32_t(e.controlPoints.length())),
                             samples);
        points.assign(samples.begin(), samples.end());
      } else {
        points.assign(e.fitPoints.begin(), e.fitPoints.end());
      }
      break;
  }
  return points;
}

std::vector<KvGePoint2d> kvdbHatchChainPoints(const KvDbHatchLoop& loop, double deviation) {
  std::vector<KvGePoint2d> points;
  const int32_t n = loop.vertices.length();
  for (int32_t j = 0; j < n; ++j) {
    const KvGePoint2d& a = loop.vertices[j];
    points.push_back(a);
    const double b = j < loop.bulges.length() ? loop.bulges[j] : 0.0;
    if (std::fabs(b) <= 1e-10 || n < 2 || !std::isfinite(b)) continue;
    const KvGePoint2d& next = loop.vertices[(j + 1) % n];
    if (a.distanceTo(next) <= 1e-10) continue;
    const KvDbHatchBulgeArc arc = kvdbHatchBulgeArc(a, next, b);
    const int32_t count = kvdbHatchArcSampleCount(arc.sweep, arc.radius, deviation);
    for (int32_t k = 1; k + 1 < count; ++k) {
      const double angle = arc.start + arc.sweep * double(k) / double(count - 1);
      points.push_back(arc.center + KvGeVector2d(std::cos(angle), std::sin(angle)) * arc.radius);
    }
  }
  return points;
}
