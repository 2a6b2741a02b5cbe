#include "AcisEdgeRange.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "AcisCurveGeometry.h"
#include "AcisSubtype.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"

namespace ACIS {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kRangeTolerance = 1e-6;

// Fields of the curve records, after the option integer.
constexpr size_t kStraightRoot = 1, kStraightDirection = 2, kStraightRange = 3;
constexpr size_t kEllipseCentre = 1, kEllipseNormal = 2, kEllipseMajor = 3, kEllipseRatio = 4,
                 kEllipseRange = 5;
constexpr size_t kIntcurveReversal = 1, kIntcurveSubtype = 2, kIntcurveRange = 3;

double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The curve parameter of a point; false where there is none (a zero direction or axis).
bool paramOf(const TableRecord& curve, bool ellipse, const double p[3], double& t) {
  if (!ellipse) {
    const double* root = curve.field(kStraightRoot).numbers;
    const double* d = curve.field(kStraightDirection).numbers;
    const double length2 = dot(d, d);
    if (!(length2 > 0) || !std::isfinite(length2)) return false;
    const double v[3] = {p[0] - root[0], p[1] - root[1], p[2] - root[2]};
    t = dot(v, d) / length2;
    return std::isfinite(t);
  }
  const double* c = curve.field(kEllipseCentre).numbers;
  const double* n = curve.field(kEllipseNormal).numbers;
  const double* major = curve.field(kEllipseMajor).numbers;
  const double ratio = curve.field(kEllipseRatio).numbers[0];
  // The minor axis direction: normal x major.
  const double minor[3] = {n[1] * major[2] - n[2] * major[1], n[2] * major[0] - n[0] * major[2],
                           n[0] * major[1] - n[1] * major[0]};
  const double majorLength = std::sqrt(dot(major, major));
  const double minorLength = std::sqrt(dot(minor, minor));
  if (!(majorLength > 1e-10) || !(minorLength > 1e-10) || !(ratio > 0)) return false;
  const double v[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
  const double x = dot(v, major) / majorLength;
  const double y = dot(v, minor) / minorLength;
  t = std::atan2(y / ratio, x);
  if (t < 0) t += kTwoPi;
  return std::isfinite(t);
}

const double* positionOf(const TableRecord& edge, size_t vertexField) {
  auto* vertex = dynamic_cast<TableRecord*>(edge.link(vertexField));
  if (!vertex || !vertex->isA(RecordClass::Vertex)) return nullptr;
  auto* point = dynamic_cast<TableRecord*>(vertex->link(field::kVertexPoint));
  if (!point || point->recordClass() != RecordClass::Point) return nullptr;
  return point->field(0).numbers;
}

// Whole periods to add so that value reaches at least target (0 when it does).
double periodsUpTo(double value, double target, double period) {
  return value < target ? std::ceil((target - value) / period) : 0.0;
}

// Shifts the range by whole periods of a periodic curve: the end past the start, then both into
// the bounds. One shift for each rule, so that no range takes a loop of steps; a period that is
// not finite or is no longer than 1e-10 shifts nothing.
void shiftIntoPeriod(double& start, double& end, double lower, double upper, double period) {
  if (!std::isfinite(period) || !(period > 1e-10)) return;
  if (end < start) end += periodsUpTo(end, start, period) * period;
  const double up = periodsUpTo(std::min(start, end), lower + kRangeTolerance, period) * period;
  start += up;
  end += up;
  const double down =
      periodsUpTo(-std::max(start, end), -(upper + kRangeTolerance), period) * period;
  start -= down;
  end -= down;
}

// The range of an edge on an intersection curve, from the curve's approximating B-spline: the
// parameters of the points of that curve nearest to the vertices. False when the curve holds no
// approximation in full (its subtype is kept as tokens, or has none).
bool intcurveRange(const TableRecord& edge, const TableRecord& curve, double& start, double& end) {
  const FieldValue& held = curve.field(kIntcurveSubtype);
  const SUBTYPE_OBJECT* subtype = held.extra ? held.extra->subtype : nullptr;
  const BS3_Curve* bspline = subtype ? subtype->approximation() : nullptr;
  // The curve's own parameters: negated along a reversed curve.
  const std::unique_ptr<KvGeNurbCurve3d> nurbs =
      bspline ? nurbsOfBspline(*bspline, curve.field(kIntcurveReversal).logical) : nullptr;
  if (!nurbs) return false;
  KvGeParamInterval domain;
  nurbs->getInterval(domain);
  const bool reversed = edge.field(6).logical;
  start = 0;
  end = 1;
  auto paramAt = [&](size_t vertexField, double& t) {
    const double* p = positionOf(edge, vertexField);
    if (!p) return;
    const double at = nurbs->parameterOf(KvGePoint3d(p[0], p[1], p[2]));
    if (std::isfinite(at)) t = at;
  };
  paramAt(field::kEdgeStart, start);
  paramAt(field::kEdgeEnd, end);
  if (reversed) {
    start = -start;
    end = -end;
  }
  double period = 0;
  const bool periodic = nurbs->isPeriodic(period) && std::isfinite(period) && period > 1e-10;
  const Interval& range = curve.field(kIntcurveRange).interval;
  const bool bounded = range.boundedBelow && range.boundedAbove;
  if (start == end) {
    if (periodic) {
      end = start + period;
    } else if (bounded) {
      start = range.lower;
      end = range.upper;
    } else {
      start = domain.lowerBound;
      end = domain.upperBound;
    }
  }
  if (!periodic) return true;
  double lower = bounded ? range.lower : domain.lowerBound;
  double upper = bounded ? range.upper : domain.upperBound;
  if (reversed) {
    const double l = lower;
    lower = -upper;
    upper = -l;
  }
  shiftIntoPeriod(start, end, lower, upper, period);
  return true;
}

}  // namespace

// A made edge whose vertex was set marks its range with the start field's first pending flag.
bool edgeRangeValid(const TableRecord& edge) {
  return edge.holdsField(field::kEdgeRangeStart) && edge.holdsField(field::kEdgeRangeEnd) &&
         !edge.field(field::kEdgeRangeStart).pending[0];
}

void invalidateEdgeRange(TableRecord& edge) {
  edge.field(field::kEdgeRangeStart).pending[0] = true;
}

bool settleEdgeRange(TableRecord& edge) {
  if (edgeRangeValid(edge)) return true;
  double start = 0, end = 0;
  if (!computeEdgeRange(edge, start, end)) return false;
  edge.field(field::kEdgeRangeStart).numbers[0] = start;
  edge.field(field::kEdgeRangeEnd).numbers[0] = end;
  edge.field(field::kEdgeRangeStart).pending[0] = false;
  return true;
}

bool storedOrComputedEdgeRange(TableRecord& edge, double& start, double& end) {
  if (edge.field(field::kEdgeRangeStart).pending[0]) settleEdgeRange(edge);
  if (edgeRangeValid(edge) || edge.field(field::kEdgeRangeStart).pending[0]) {
    start = edge.field(field::kEdgeRangeStart).numbers[0];
    end = edge.field(field::kEdgeRangeEnd).numbers[0];
    return true;
  }
  return computeEdgeRange(edge, start, end);
}

bool computeEdgeRange(const TableRecord& edge, double& start, double& end) {
  auto* curve = dynamic_cast<TableRecord*>(edge.link(field::kEdgeCurve));
  if (!curve) {
    start = end = 0;
    return true;
  }
  const char* kind = curve->schema().typeName;
  if (std::strcmp(kind, "intcurve-curve") == 0) return intcurveRange(edge, *curve, start, end);
  const bool ellipse = std::strcmp(kind, "ellipse-curve") == 0;
  if (!ellipse && std::strcmp(kind, "straight-curve") != 0) return false;
  const bool reversed = edge.field(6).logical;
  start = 0;
  end = 1;
  if (const double* p = positionOf(edge, field::kEdgeStart)) {
    double t;
    if (paramOf(*curve, ellipse, p, t)) start = t;
  }
  if (const double* p = positionOf(edge, field::kEdgeEnd)) {
    double t;
    if (paramOf(*curve, ellipse, p, t)) end = t;
  }
  if (reversed) {
    start = -start;
    end = -end;
  }
  const Interval& range = curve->field(ellipse ? kEllipseRange : kStraightRange).interval;
  const bool bounded = range.boundedBelow && range.boundedAbove;
  if (start == end) {
    if (ellipse) {
      end = start + kTwoPi;
    } else {
      const double infinity = std::numeric_limits<double>::infinity();
      start = range.boundedBelow ? range.lower : -infinity;
      end = range.boundedAbove ? range.upper : infinity;
      return true;
    }
  }
  if (!ellipse) return true;
  double lower = bounded ? range.lower : 0.0;
  double upper = bounded ? range.upper : kTwoPi;
  if (reversed) {
    const double l = lower;
    lower = -upper;
    upper = -l;
  }
  shiftIntoPeriod(start, end, lower, upper, kTwoPi);
  return true;
}

}  // namespace ACIS
