#include "AcisEdgeRange.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "AcisCurve.h"
#include "KvGePoint3d.h"

namespace ACIS {

namespace {

constexpr double kRangeTolerance = 1e-6;

// The range field of each curve kind's record, after the option integer.
constexpr size_t kRangeField[4] = {3, 5, 5, 3};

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
  start = end = 0;
  if (!curve) return true;
  const int32_t kind = Curve::curveKind(*curve);
  if (kind < 0) return false;
  bool periodic = false;
  double period = 0;
  try {
    periodic = Curve::isPeriodic(*curve);
    period = Curve::period(*curve);
  } catch (const ABException&) {
    // An intersection curve whose approximation is not held in full gives no range here.
    return false;
  }
  const bool reversed = edge.field(6).logical;
  start = 0;
  end = 1;
  auto paramAt = [&](size_t vertexField, double& t) {
    const double* p = positionOf(edge, vertexField);
    if (!p) return;
    try {
      t = Curve::paramOf(*curve, KvGePoint3d(p[0], p[1], p[2]));
    } catch (const ABException&) {
    }
  };
  paramAt(field::kEdgeStart, start);
  paramAt(field::kEdgeEnd, end);
  if (reversed) {
    start = -start;
    end = -end;
  }
  const Interval& range = curve->field(kRangeField[kind]).interval;
  const bool bounded = range.boundedBelow && range.boundedAbove;
  if (start == end) {
    if (periodic) {
      end = start + period;
    } else if (kind == 3 && bounded) {
      // An intersection curve bounded to part of its approximation spans that part.
      start = range.lower;
      end = range.upper;
    } else {
      start = Curve::startParam(*curve);
      end = Curve::endParam(*curve);
      return true;
    }
  }
  if (!periodic) return true;
  double lower = bounded ? range.lower : Curve::startParam(*curve);
  double upper = bounded ? range.upper : Curve::endParam(*curve);
  if (reversed) {
    const double l = lower;
    lower = -upper;
    upper = -l;
  }
  shiftIntoPeriod(start, end, lower, upper, period);
  return true;
}

}  // namespace ACIS
