#include "KvGePieceGraph.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "KvError.h"
#include "KvGeBracketThreshold.h"
#include "KvGeCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvGeParamBoxRoutines.h"
#include "KvGePlane.h"
#include "KvGeSurface.h"
#include "KvGeSurfacePoleFinder.h"
#include "KvGeTolerance.h"

namespace {

constexpr double kPieceTwoPi = 6.283185307179586;

void removeAll(KvArray<KvGePieceGraphEdge*>& list, const KvGePieceGraphEdge* edge) {
  for (int32_t i = list.length() - 1; i >= 0; --i)
    if (list[i] == edge) list.removeAt(i);
}

bool contains(const KvArray<KvGePieceGraphEdge*>& list, const KvGePieceGraphEdge* edge) {
  for (int32_t i = 0; i < list.length(); ++i)
    if (list[i] == edge) return true;
  return false;
}

// Where an edge leaves a vertex: the end of its range there and the way into the range.
struct KvGePieceDeparture {
  const KvGePieceGraphVertex* vertex;
  int32_t position;
  double sigma;
  double p0;
  KvGeTolerance tolerance;
  double threshold;

  const KvGePieceGraphEdge& edge() const { return *vertex->edges[position]; }

  double distanceToOthers(const KvGePoint3d& point) const {
    double best = 1e100;
    const KvGeTolerance closer{tolerance.equalVector, tolerance.equalPoint * 0.1};
    for (int32_t i = 0; i < vertex->edges.length(); ++i) {
      if (i == position) continue;
      const KvGePieceGraphEdge& other = *vertex->edges[i];
      if (&other == &edge() || !other.curve) continue;
      const KvGeParamInterval range(other.lower, other.upper);
      const double t = other.curve->paramOf(point, range, closer);
      const double clamped = std::clamp(t, other.lower, other.upper);
      best = std::min(best, point.distanceTo(other.curve->evalPoint(clamped)));
    }
    return best;
  }

  bool isClear(double x) const {
    if (x <= 0.0) return false;
    const double p = p0 + sigma * x;
    const KvGePieceGraphEdge& e = edge();
    if (p < e.lower || p > e.upper) return true;
    const KvGePoint3d at = e.curve->evalPoint(p);
    if (at.distanceTo(vertex->point) <= tolerance.equalPoint) return false;
    return distanceToOthers(at) >= threshold;
  }
};

}  // namespace

bool KvGePieceGraphEdge::hasRange(const KvGeRange& range, double tol) const {
  return std::fabs(range.lowerBound - lower) <= tol && std::fabs(range.upperBound - upper) <= tol;
}

void KvGePieceGraphEdge::detach() {
  if (start) removeAll(start->edges, this);
  if (end) removeAll(end->edges, this);
}

KvGePieceGraphEdge::Split KvGePieceGraphEdge::splitAt(double x, int32_t firstIndex,
                                                      int32_t secondIndex,
                                                      KvGePieceGraphVertex* newVertex) {
  if (!newVertex || !(x > lower && x < upper))
    throw KvError(eInvalidInput, "KvGePieceGraphEdge: split outside the piece");
  Split out;
  const KvGeRange atStart = reversed ? KvGeRange{x, upper} : KvGeRange{lower, x};
  const KvGeRange atEnd = reversed ? KvGeRange{lower, x} : KvGeRange{x, upper};
  out.first = std::make_unique<KvGePieceGraphEdge>(firstIndex, tag, owner, curve, atStart, reversed,
                                                   secondFlag);
  out.second =
      std::make_unique<KvGePieceGraphEdge>(secondIndex, tag, owner, curve, atEnd, reversed, false);
  KvGePieceGraphEdge* first = out.first.get();
  KvGePieceGraphEdge* second = out.second.get();
  first->seam = second->seam = seam;
  first->start = start;
  first->end = newVertex;
  second->start = newVertex;
  second->end = end;
  first->previous = previous;
  first->next = second;
  second->previous = first;
  second->next = next;
  if (start) removeAll(start->edges, this);
  if (end) removeAll(end->edges, this);
  removeAll(newVertex->edges, this);
  if (!contains(newVertex->edges, first)) newVertex->edges.pushBack(first);
  if (!contains(newVertex->edges, second)) newVertex->edges.pushBack(second);
  if (start) start->edges.pushBack(first);
  if (end) end->edges.pushBack(second);
  return out;
}

double kvgeSignedAngleAbout(const KvGeVector3d& a, const KvGeVector3d& b, const KvGeVector3d& ref) {
  const KvGeVector3d c = a.cross(b);
  const double angle = std::atan2(c.length(), a.dotProduct(b));
  return c.dotProduct(ref) < 0.0 ? kPieceTwoPi - angle : angle;
}

KvGeVector3d kvgeSurfaceNormalAt(const KvGeSurface& surface, const KvGeTolerance& tolerance,
                                 bool reverse, const KvGePoint3d& point, const KvGePoint2d* uv) {
  const int32_t kind = surface.kind();
  KvGeVector3d normal;
  if (kind == kPlane || kind == kBoundedPlane) {
    normal = static_cast<const KvGePlanarEnt&>(surface).unitNormal();
  } else {
    const KvGePoint2d at = uv ? *uv : surface.parameterOf(point, tolerance);
    if (kind == kSphere || kind == kCylinder || kind == kCone || kind == kEllipCone ||
        kind == kEllipCylinder) {
      KvArray<KvGeVector3d> derivatives;
      surface.evalPoint(at, 1, derivatives, normal);
    } else {
      // The pole finder gives the limit normal where a parameter line collapses, turned also by
      // the pole's side of the range: the summed crossings alone point inward at one of the two
      // poles of a sphere.
      KvGeSurfacePoles poles;
      KvGeSurfacePoleFinder finder;
      finder.attach(&surface, &poles);
      int32_t mask = 0;
      normal = finder.normalAt(at, tolerance.equalPoint, &mask);
    }
  }
  return reverse ? -normal : normal;
}

std::vector<KvGeVector3d> kvgeDepartureDirections(const KvGeTolerance& tolerance,
                                                  const KvGePieceGraphVertex& vertex,
                                                  const KvGeVector3d& n) {
  const double eps = tolerance.equalPoint > 0.0 ? tolerance.equalPoint : 1e-10;
  const int32_t count = vertex.edges.length();
  std::vector<KvGeVector3d> directions(size_t(std::max(count, 0)));
  for (int32_t k = 0; k < count; ++k) {
    const KvGePieceGraphEdge& e = *vertex.edges[k];
    if (!e.curve) continue;
    const bool atLower = (!e.reversed) == (e.start == &vertex);
    KvGePieceDeparture departure{&vertex,   k,  atLower ? 1.0 : -1.0, atLower ? e.lower : e.upper,
                                 tolerance, eps};
    const KvGeRange range{e.lower, e.upper};
    const double length = kvgeApproxArcLength(*e.curve, range, 5);
    const double s = (e.upper - e.lower) / std::max(length, eps);
    double x = e.upper - e.lower;
    const double estimate = eps * std::max(s, 1e-10);
    if (std::isfinite(estimate) && estimate > 0.0) {
      auto clear = [&](double t) { return departure.isClear(t); };
      double low = 0.0, high = 0.0;
      // Enough doublings to climb from the tolerance to any range, and bisections to pin the
      // switch within double precision.
      kvgeBracketThreshold(estimate, clear, 60, low, high, 1100);
      x = high;
    }
    const double p = std::clamp(departure.p0 + departure.sigma * x, e.lower, e.upper);
    const KvGeVector3d d = e.curve->evalPoint(p) - vertex.point;
    directions[size_t(k)] = d - n * d.dotProduct(n);
  }
  return directions;
}

void kvgeOrderEdgesAtVertex(const KvGeTolerance& tolerance, KvGePieceGraphVertex& vertex,
                            const KvGeSurface& surface, std::vector<double>* anglesOut,
                            std::vector<KvGeVector3d>* directionsOut, bool reverseNormal) {
  KvGeVector3d n = kvgeSurfaceNormalAt(surface, tolerance, reverseNormal, vertex.point);
  const double nl = n.length();
  if (nl > kvgeDefaultTolerance.equalVector) n = n * (1.0 / nl);
  const int32_t count = vertex.edges.length();
  const std::vector<KvGeVector3d> directions = kvgeDepartureDirections(tolerance, vertex, n);
  std::vector<std::pair<double, int32_t>> order;
  for (int32_t k = 0; k < count; ++k) {
    const double angle =
        k == 0 ? 0.0 : kPieceTwoPi - kvgeSignedAngleAbout(directions[0], directions[size_t(k)], n);
    // A direction along the first one's (pieces that never part) takes the first one's angle 0
    // rather than a full turn, so that every angle lies in [0, 2 pi).
    order.emplace_back(k == 0 ? 0.0 : (angle >= kPieceTwoPi ? 0.0 : angle), k);
  }
  std::stable_sort(order.begin(), order.end());
  KvArray<KvGePieceGraphEdge*> sorted;
  if (anglesOut) anglesOut->clear();
  if (directionsOut) directionsOut->clear();
  for (const auto& [angle, k] : order) {
    sorted.pushBack(vertex.edges[k]);
    if (anglesOut) anglesOut->push_back(angle);
    if (directionsOut) directionsOut->push_back(directions[size_t(k)]);
  }
  vertex.edges = sorted;
}

void kvgeTraceGraphLoops(const KvGeTolerance& tolerance,
                         const std::vector<KvGePieceGraphVertex*>& vertices,
                         const KvGeSurface& surface, std::vector<KvGePieceGraphLoop>& loopsOut,
                         bool reverseNormal) {
  std::vector<std::vector<double>> angles(vertices.size());
  std::vector<std::vector<int32_t>> uses(vertices.size());
  for (size_t i = 0; i < vertices.size(); ++i) {
    kvgeOrderEdgesAtVertex(tolerance, *vertices[i], surface, &angles[i], nullptr, reverseNormal);
    uses[i].assign(size_t(vertices[i]->edges.length()), 0);
  }
  // Every step looks up the vertex it arrives at: by a map, so that a walk stays linear in the
  // number of pieces.
  std::unordered_map<const KvGePieceGraphVertex*, int32_t> slots;
  for (size_t i = 0; i < vertices.size(); ++i) slots.emplace(vertices[i], int32_t(i));
  auto slotOf = [&](const KvGePieceGraphVertex* v) -> int32_t {
    const auto found = slots.find(v);
    return found == slots.end() ? -1 : found->second;
  };
  auto limitOf = [](const KvGePieceGraphEdge* e) { return e->seam ? 2 : 1; };
  // Every step counts one use of a (vertex, position), so the uses bound all walks together.
  int64_t budget = 0;
  for (const auto& u : uses)
    budget += 2 * int64_t(u.size());
  for (size_t vi = 0; vi < vertices.size(); ++vi) {
    for (int32_t pos = 0; pos < vertices[vi]->edges.length(); ++pos) {
      while (uses[vi][size_t(pos)] < limitOf(vertices[vi]->edges[pos]) && budget-- > 0) {
        KvGePieceGraphLoop loop;
        int32_t at = int32_t(vi), position = pos;
        for (;;) {
          KvGePieceGraphVertex* v = vertices[size_t(at)];
          KvGePieceGraphEdge* e = v->edges[position];
          ++uses[size_t(at)][size_t(position)];
          KvGePieceGraphLoopElement element;
          element.edge = e;
          // Leaving from the start vertex runs with the piece (a closed piece starts at its start).
          element.backwards = e->start != v;
          loop.push_back(element);
          KvGePieceGraphVertex* other = element.backwards ? e->start : e->end;
          const int32_t next = slotOf(other);
          if (next < 0 || budget-- <= 0) break;
          const KvArray<KvGePieceGraphEdge*>& list = other->edges;
          // The arriving edge's place in the other vertex's list (a closed piece: its far end).
          int32_t arrival = -1;
          for (int32_t i = 0; i < list.length(); ++i)
            if (list[i] == e && (other != v || i != position)) {
              arrival = i;
              break;
            }
          if (arrival < 0) arrival = position;
          const std::vector<double>& a = angles[size_t(next)];
          const auto first = std::lower_bound(a.begin(), a.end(), a[size_t(arrival)]);
          const int32_t out = (int32_t(first - a.begin()) + 1) % list.length();
          KvGePieceGraphEdge* leaving = list[out];
          const int32_t used = uses[size_t(next)][size_t(out)];
          if (!leaving->seam && used > 0) break;
          if (leaving->seam) {
            int32_t occurrences = 0;
            for (const auto& el : loop)
              occurrences += el.edge == leaving ? 1 : 0;
            if (used > 1 || occurrences >= 2) break;
          }
          at = next;
          position = out;
        }
        loopsOut.push_back(std::move(loop));
      }
    }
  }
}
