#include "wrEdgeChecks.h"

#include <cmath>
#include <memory>
#include <numbers>

#include "KvBrEntity.h"
#include "KvBrTraverser.h"
#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeSurface.h"
#include "wrParamDomain.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kKnotTolerance = 1e-10;
constexpr double kShiftTolerance = 1e-7;
constexpr double kEnvelopeMargin = 1e-8;

bool vertexPosition(bool start, const KvBrEdge& edge, KvGePoint3d& position) {
  KvBrVertex vertex;
  if (!(start ? edge.getStartVertex(vertex) : edge.getEndVertex(vertex))) return false;
  position = vertex.position();
  return true;
}

KvGeParamInterval intervalOf(const KvGeCurve3d& curve) {
  KvGeParamInterval interval;
  curve.getInterval(interval);
  return interval;
}

// Lifts end above start by the period, then keeps both within the knots or the interval: the
// closing of a periodic curve's parameters once the edge's ends are known. The bound tested last
// holds: the start's (lower) for NURBS knots, the end's (upper) for an external curve's interval.
void closeOverPeriod(double& start, double& end, double period, double lower, double upper,
                     double tolerance, bool startBoundLast) {
  if (std::fabs(period) <= kKnotTolerance) return;
  end += wrPeriodsAbove(end, start, period) * period;
  auto down = [&] {
    const double periods = wrPeriodsDownTo(end, upper + tolerance, period);
    start -= periods * period;
    end -= periods * period;
  };
  auto up = [&] {
    const double periods = wrPeriodsUpTo(start, lower - tolerance, period);
    start += periods * period;
    end += periods * period;
  };
  if (startBoundLast) {
    down();
    up();
  } else {
    up();
    down();
  }
}

// One attempt of the direction test with the parameter curve as it stands.
bool pcurveRunsWithEdge(const KvGeCurve3d& curve, const KvGeNurbCurve2d& pcurve,
                        const KvGeSurface& surface, double t0, double t1, double period,
                        bool periodic, const KvGePoint3d& q0, const KvGePoint3d& q1) {
  const double inset = 0.2 * (t1 - t0);
  double ra = t0 + inset, rb = t1 - inset;
  const double shift = periodic ? period : 0.0;
  shiftPairIntoInterval(pcurve, shift, ra, rb, inset);
  shiftPairIntoInterval(pcurve, shift, t0, t1, 0.0);
  KvGeParamInterval range;
  pcurve.getInterval(range);
  if (!(ra > range.lowerBound + inset - kShiftTolerance &&
        range.upperBound - inset + kShiftTolerance > rb))
    return false;
  const KvGePoint2d onA = pcurve.evalPoint(ra), onB = pcurve.evalPoint(rb);
  if (!uvInsideEnvelope(surface, onA) || !uvInsideEnvelope(surface, onB) ||
      !uvInsideEnvelope(surface, pcurve.evalPoint(t0)) ||
      !uvInsideEnvelope(surface, pcurve.evalPoint(t1)))
    return false;
  (void)curve;
  const KvGePoint3d sa = surface.evalPoint(onA), sb = surface.evalPoint(onB);
  double tolerance = 0.5;
  const double apart = q0.distanceTo(q1) / 10.0;
  if (apart < tolerance && std::fabs(apart) > kKnotTolerance) tolerance = apart;
  return q0.distanceTo(sa) < q0.distanceTo(sb) && q1.distanceTo(sa) > q1.distanceTo(sb) &&
         q0.distanceTo(sa) <= tolerance && q1.distanceTo(sb) <= tolerance;
}

}  // namespace

bool edgeEndPoints(const KvBrEdge& edge, KvGePoint3d* start, KvGePoint3d* end) {
  try {
    KvGePoint3d first, second;
    if (!vertexPosition(true, edge, first) || !vertexPosition(false, edge, second)) return false;
    if (start) *start = first;
    if (end) *end = second;
    return true;
  } catch (const KvBrException&) {
    return false;
  }
}

bool edgeParamRange(const KvBrEdge& edge, const KvGeCurve3d& curve, double& start, double& end) {
  const bool sameSense = edge.isSameSenseAsCurve();
  const KvGeParamInterval interval = intervalOf(curve);
  KvGePoint3d atStart, atEnd;
  const bool hasStart = vertexPosition(sameSense, edge, atStart);
  const bool hasEnd = vertexPosition(!sameSense, edge, atEnd);
  if (!hasStart && !hasEnd) {
    start = interval.lowerBound;
    end = interval.upperBound;
    return true;
  }
  const KvGeTolerance tolerance{1e-8, 1e-8};
  start = curve.parameterOf(hasStart ? atStart : atEnd, tolerance);
  end = curve.parameterOf(hasEnd ? atEnd : atStart, tolerance);
  if (end <= start && interval.isBounded() &&
      std::fabs(start - interval.lowerBound) <= kKnotTolerance &&
      interval.lowerBound < interval.upperBound) {
    start = interval.lowerBound;
    end = interval.upperBound;
    return true;
  }
  switch (edge.curveKind()) {
    case kCircArc3d:
    case kEllipArc3d: {
      end += wrPeriodsAbove(end, start, kTwoPi) * kTwoPi;
      const double up = wrPeriodsUpTo(start, 0.0, kTwoPi);
      start += up * kTwoPi;
      end += up * kTwoPi;
      // Lowered until the start is below a whole turn: the end may then lie beyond 2 pi, as an
      // arc across the seam from 350 to 10 degrees runs from 6.109 to 6.458.
      const double down = wrPeriodsBelow(start, kTwoPi, kTwoPi);
      start -= down * kTwoPi;
      end -= down * kTwoPi;
      break;
    }
    case kNurbCurve3d: {
      if (start < end) break;
      const std::unique_ptr<KvGeCurve3d> copy(edge.createCurve());
      const auto* nurbs = copy && copy->kind() == kNurbCurve3d
                              ? static_cast<const KvGeNurbCurve3d*>(copy.get())
                              : nullptr;
      if (!nurbs || nurbs->numKnots() < 2) break;
      const double first = nurbs->knotAt(0), last = nurbs->knotAt(nurbs->numKnots() - 1);
      closeOverPeriod(start, end, last - first, first, last, kKnotTolerance, true);
      break;
    }
    case kExternalCurve3d:
    case kSurfaceCurve2dTo3d: {
      if (start < end) break;
      const std::unique_ptr<KvGeCurve3d> copy(edge.createCurve());
      if (!copy) break;
      const KvGeParamInterval own = intervalOf(*copy);
      if (!own.isBounded()) break;
      closeOverPeriod(start, end, own.upperBound - own.lowerBound, own.lowerBound, own.upperBound,
                      0.0, false);
      break;
    }
    default:
      break;
  }
  return true;
}

bool curvePeriod(const KvGeCurve3d& curve, double* period) {
  const KvGeTolerance loose{1e-4, 1e-4};
  switch (curve.kind()) {
    case kEllipArc3d:
    case kCircArc3d:
      if (period) *period = kTwoPi;
      return true;
    case kNurbCurve3d: {
      const auto& nurbs = static_cast<const KvGeNurbCurve3d&>(curve);
      const int32_t points = nurbs.numControlPoints();
      const int32_t knots = nurbs.numKnots();
      if (period && knots >= 2) *period = nurbs.knotAt(knots - 1) - nurbs.knotAt(0);
      if (points < 1) return false;
      return nurbs.controlPointAt(0).isEqualTo(nurbs.controlPointAt(points - 1), loose);
    }
    default: {
      if (!curve.isClosed(loose)) return false;
      if (period) {
        const KvGeParamInterval interval = intervalOf(curve);
        *period = interval.isBounded() ? interval.upperBound - interval.lowerBound : -1.0;
      }
      return true;
    }
  }
}

void shiftPairIntoInterval(const KvGeCurve2d& curve, double period, double& a, double& b,
                           double margin) {
  if (std::fabs(period) <= kShiftTolerance) return;
  KvGeParamInterval interval;
  curve.getInterval(interval);
  const double lower = interval.lowerBound + margin;
  const double upper = interval.upperBound - margin;
  auto move = [&](double periods) {
    a += periods * period;
    b += periods * period;
  };
  move(wrPeriodsUpTo(a, lower - kShiftTolerance, period));
  move(wrPeriodsUpTo(b, lower - kShiftTolerance, period));
  move(-wrPeriodsDownTo(a, upper + kShiftTolerance, period));
  move(-wrPeriodsDownTo(b, upper + kShiftTolerance, period));
}

double pairShift(const KvGeCurve2d& curve, double period, double a, double b) {
  double moved = a;
  shiftPairIntoInterval(curve, period, moved, b, 0.0);
  return a - moved;
}

bool uvInsideEnvelope(const KvGeSurface& surface, const KvGePoint2d& uv) {
  KvGeParamInterval u, v;
  surface.getEnvelope(u, v);
  auto within = [](const KvGeParamInterval& range, double value) {
    if (range.boundedBelow && value < range.lowerBound - kEnvelopeMargin) return false;
    if (range.boundedAbove && value > range.upperBound + kEnvelopeMargin) return false;
    return true;
  };
  if (!surface.isClosedInU() && !within(u, uv.x)) return false;
  if (surface.isClosedInV()) return true;
  return within(v, uv.y);
}

void reverseNurbsCurve2d(KvGeNurbCurve2d& curve) {
  if (curve.hasFitData()) throw KvError(eGeneralModelingFailure);
  if (curve.numControlPoints() == 0) return;
  KvGeParamInterval before;
  curve.getInterval(before);
  kvgeReverseNurbCurve2d(curve);
  const int32_t knots = curve.numKnots();
  if (knots < 2) return;
  KvGeParamInterval after;
  curve.getInterval(after);
  if (std::fabs(after.lowerBound - curve.knotAt(0)) > kKnotTolerance ||
      std::fabs(after.upperBound - curve.knotAt(knots - 1)) > kKnotTolerance)
    curve.setInterval(KvGeParamInterval(-before.upperBound, -before.lowerBound));
}

bool pcurveMatchesEdge(const KvBrEdge& edge, const KvGeCurve3d& curve, KvGeNurbCurve2d& pcurve,
                       const KvGeSurface& surface) {
  KvGePoint3d p0, p1;
  if (edgeEndPoints(edge, &p0, &p1)) {
    if (!edge.isSameSenseAsCurve()) std::swap(p0, p1);
  } else {
    KvGeParamInterval interval = intervalOf(curve);
    p0 = p1 = curve.evalPoint(interval.lowerBound);
  }
  const bool closedEdge = p0.isEqualTo(p1);
  double period = 0.0;
  const bool periodic = curvePeriod(curve, &period);
  const KvGeTolerance tolerance{1e-10, 0.001};
  double t0 = curve.parameterOf(p0, tolerance);
  double t1 = 0.0;
  if (closedEdge) {
    t1 = t0 + period;
  } else {
    t1 = curve.parameterOf(p1, tolerance);
    if (periodic) t0 -= wrPeriodsAbove(-t0, -t1, period) * period;
  }
  const double inset = 0.2 * (t1 - t0);
  double sa = t0 + inset, sb = t1 - inset;
  if (periodic) {
    const KvGeParamInterval interval = intervalOf(curve);
    if (interval.boundedBelow) {
      sa += wrPeriodsUpTo(sa, interval.lowerBound, period) * period;
      sb += wrPeriodsUpTo(sb, interval.lowerBound, period) * period;
    }
    if (interval.boundedAbove) {
      sa -= wrPeriodsDownTo(sa, interval.upperBound, period) * period;
      sb -= wrPeriodsDownTo(sb, interval.upperBound, period) * period;
    }
  }
  const KvGePoint3d q0 = curve.evalPoint(sa), q1 = curve.evalPoint(sb);
  if (pcurveRunsWithEdge(curve, pcurve, surface, t0, t1, period, periodic, q0, q1)) return true;
  reverseNurbsCurve2d(pcurve);
  return pcurveRunsWithEdge(curve, pcurve, surface, t0, t1, period, periodic, q0, q1);
}

bool checkCoedgePcurve(const KvBrLoopEdgeTraverser& coedge, const KvBrEdge& edge,
                       const KvGeCurve3d* curve, const KvGeSurface& surface,
                       KvGeNurbCurve2d& scratch, KvBrErrorStatus* status) {
  std::unique_ptr<KvGeCurve3d> copy;
  if (!curve) {
    copy.reset(edge.createCurve());
    curve = copy.get();
  }
  if (coedge.currentParamCurveAsNurb(scratch) != kBrOk) return false;
  bool matches = false;
  try {
    matches = curve && pcurveMatchesEdge(edge, *curve, scratch, surface);
  } catch (const KvError&) {
    matches = false;
  }
  if (status) *status = matches ? kBrOk : kBrNotApplicable;
  return matches;
}

bool allCoedgePcurvesMatch(const KvBrFace& face, const KvGeSurface& surface,
                           KvGeNurbCurve2d& scratch) {
  KvBrFaceLoopTraverser loops;
  if (loops.startOnFace(face) != kBrOk) return true;
  for (; !loops.isDone(); loops.advance()) {
    KvBrLoopEdgeTraverser coedges;
    if (coedges.startOnLoop(loops.currentLoop()) != kBrOk) continue;
    for (; !coedges.isDone(); coedges.advance())
      if (!checkCoedgePcurve(coedges, coedges.currentEdge(), nullptr, surface, scratch, nullptr))
        return false;
  }
  return true;
}
