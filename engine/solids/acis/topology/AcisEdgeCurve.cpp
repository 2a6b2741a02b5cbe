#include "AcisEdgeCurve.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <unordered_set>

#include "AcisCurve.h"
#include "AcisCurveGeometry.h"
#include "AcisEdgeRange.h"
#include "AcisSubtype.h"
#include "AcisVertexEdges.h"
#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEntityKind.h"
#include "KvGeLine3d.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"

namespace ACIS {

namespace {

// Fields of the curve records, after the option integer.
constexpr size_t kStraightRoot = 1, kStraightDirection = 2;
constexpr size_t kEllipseCentre = 1, kEllipseNormal = 2, kEllipseMajor = 3, kEllipseRatio = 4;
constexpr size_t kIntcurveReversal = 1, kIntcurveSubtype = 2;

KvGePoint3d pointOf(const double v[3]) { return KvGePoint3d(v[0], v[1], v[2]); }
KvGeVector3d vectorOf(const double v[3]) { return KvGeVector3d(v[0], v[1], v[2]); }

bool named(const TableRecord& record, const char* typeName) {
  return std::strcmp(record.schema().typeName, typeName) == 0;
}

// The curve record of the edge; null without one, code 13 for a record that is no curve.
TableRecord* curveOf(TableRecord& edge) {
  ENTITY* curve = linkOf(&edge, field::kEdgeCurve);
  if (!curve) return nullptr;
  if (!curve->isA(RecordClass::Curve)) throw ABException(13, "edge curve of another kind");
  return dynamic_cast<TableRecord*>(curve);
}

const BS3_Curve* approximationOf(const TableRecord& intcurve) {
  const FieldValue& v = intcurve.field(kIntcurveSubtype);
  return v.extra && v.extra->subtype ? v.extra->subtype->approximation() : nullptr;
}

// The edge's range as stored, computed from the vertices when the record holds none.
void rangeOf(TableRecord& edge, double& start, double& end) {
  if (!storedOrComputedEdgeRange(edge, start, end)) start = 0, end = 1;
}

// The curve record's library curve over [lower, upper], or its whole curve; null for a curve not
// made here.
std::unique_ptr<KvGeCurve3d> curveOver(const TableRecord& curve, bool whole, double lower,
                                       double upper) {
  if (named(curve, "straight-curve")) {
    // The direction is the parameter speed: root + t * direction.
    auto line = std::make_unique<KvGeLineSeg3d>(pointOf(curve.field(kStraightRoot).numbers),
                                                vectorOf(curve.field(kStraightDirection).numbers));
    // A segment over the range rather than the unbounded line: an edge needs only its part, and
    // an unbounded line is no curve its callers can draw or bound.
    if (whole) return nullptr;
    line->setInterval(KvGeParamInterval(lower, upper, 1e-12));
    return line;
  }
  if (named(curve, "ellipse-curve")) {
    EllipseAxes axes;
    if (!ellipseAxes(curve.field(kEllipseNormal).numbers, curve.field(kEllipseMajor).numbers,
                     curve.field(kEllipseRatio).numbers[0], axes))
      return nullptr;
    const double start = whole ? 0.0 : lower;
    const double end = whole ? 2 * std::numbers::pi : upper;
    const KvGePoint3d centre = pointOf(curve.field(kEllipseCentre).numbers);
    if (std::fabs(axes.majorRadius - axes.minorRadius) <= 1e-10)
      return std::make_unique<KvGeCircArc3d>(centre, axes.normal, axes.major, axes.majorRadius,
                                             start, end);
    return std::make_unique<KvGeEllipArc3d>(centre, axes.major, axes.minor, axes.majorRadius,
                                            axes.minorRadius, start, end);
  }
  if (named(curve, "intcurve-curve")) {
    const BS3_Curve* approximation = approximationOf(curve);
    std::unique_ptr<KvGeNurbCurve3d> nurbs =
        approximation ? nurbsOfBspline(*approximation, curve.field(kIntcurveReversal).logical)
                      : nullptr;
    if (!nurbs || whole) return nurbs;
    KvGeParamInterval domain;
    nurbs->getInterval(domain);
    lower = std::max(lower, domain.lowerBound);
    upper = std::min(upper, domain.upperBound);
    if (!(lower < upper)) return nullptr;
    if (lower > domain.lowerBound || upper < domain.upperBound) nurbs->hardTrimByParams(lower, upper);
    return nurbs;
  }
  return nullptr;
}

}  // namespace

KvGePoint3d vertexPosition(ENTITY* vertex) {
  auto* v = dynamic_cast<TableRecord*>(vertex);
  auto* point = v ? dynamic_cast<TableRecord*>(linkOf(v, field::kVertexPoint)) : nullptr;
  if (!point || point->recordClass() != RecordClass::Point)
    throw ABException(2, "vertex without point");
  return pointOf(point->field(0).numbers);
}

int32_t edgeCurveKind(TableRecord& edge) {
  const TableRecord* curve = curveOf(edge);
  if (!curve) return kExternalCurve3d;
  switch (Curve::curveKind(*curve)) {
    case 0: return kLineSeg3d;
    case 1: return kEllipArc3d;
    case 2: return kCircArc3d;
    case 3:
      if (approximationOf(*curve)) return kNurbCurve3d;
      break;
  }
  return kExternalCurve3d;
}

bool edgeIsDegenerate(TableRecord& edge) {
  return linkOf(&edge, field::kEdgeStart) == linkOf(&edge, field::kEdgeEnd) &&
         !linkOf(&edge, field::kEdgeCurve);
}

int32_t edgeCoedgeCount(TableRecord& edge) {
  std::unordered_set<ENTITY*> met;
  for (ENTITY* c = linkOf(&edge, field::kEdgeCoedge); c && met.insert(c).second;
       c = linkOf(c, field::kCoedgePartner)) {
  }
  return int32_t(met.size());
}

double edgeStartParameter(TableRecord& edge) {
  double start = 0, end = 0;
  rangeOf(edge, start, end);
  return edge.field(field::kEdgeSense).logical ? -end : start;
}

double edgeEndParameter(TableRecord& edge) {
  double start = 0, end = 0;
  rangeOf(edge, start, end);
  return edge.field(field::kEdgeSense).logical ? -start : end;
}

bool edgeVertexPositions(TableRecord& edge, int32_t mode, std::vector<KvGePoint3d>& out) {
  ENTITY* startVertex = linkOf(&edge, field::kEdgeStart);
  ENTITY* endVertex = linkOf(&edge, field::kEdgeEnd);
  if (!startVertex || !endVertex) return false;
  const bool reversed = edge.field(field::kEdgeSense).logical;
  const KvGePoint3d start = vertexPosition(startVertex), end = vertexPosition(endVertex);
  out.clear();
  switch (mode) {
    case 0: out = {start}; return true;
    case 1: out = {end}; return true;
    case 2: out = {reversed ? end : start}; return true;
    case 3: out = {reversed ? start : end}; return true;
    case 6: out = {start, end}; return true;
    case 7: out = reversed ? std::vector<KvGePoint3d>{end, start} : std::vector<KvGePoint3d>{start, end}; return true;
    default: return false;
  }
}

std::unique_ptr<KvGeCurve3d> makeEdgeGeCurve(TableRecord& edge, int32_t mode) {
  const TableRecord* curve = curveOf(edge);
  if (!curve || (mode != 0 && mode != 1)) return nullptr;
  std::vector<KvGePoint3d> ends;
  const bool closed = edgeVertexPositions(edge, 6, ends) && ends[0].isEqualTo(ends[1]);
  // A closed edge is its whole curve, in curve direction whatever the mode.
  if (closed) return curveOver(*curve, true, 0, 0);
  std::unique_ptr<KvGeCurve3d> result =
      curveOver(*curve, false, edgeStartParameter(edge), edgeEndParameter(edge));
  if (result && mode == 1 && edge.field(field::kEdgeSense).logical) reverseGeCurve(*result);
  return result;
}

bool fillEdgeGeCurve(TableRecord& edge, KvGeNurbCurve3d& target, int32_t mode) {
  const std::unique_ptr<KvGeCurve3d> curve = makeEdgeGeCurve(edge, mode);
  if (!curve) return false;
  if (curve->kind() == kNurbCurve3d) {
    target = static_cast<const KvGeNurbCurve3d&>(*curve);
    return true;
  }
  KvGeParamInterval range;
  curve->getInterval(range);
  // Lines and arcs have exact NURBS forms; the parameters must stay the edge's.
  std::unique_ptr<KvGeNurbCurve3d> nurbs(
      kvgeCurveRangeToNurbs(&*curve, range, KvGeTolerance{1e-10, 1e-10}, true));
  if (!nurbs) return false;
  target = *nurbs;
  return true;
}

std::unique_ptr<KvGeCurve3d> makeCoedgeGeCurve(TableRecord& coedge) {
  auto* edge = dynamic_cast<TableRecord*>(linkOf(&coedge, field::kCoedgeEdge));
  std::unique_ptr<KvGeCurve3d> result = edge ? makeEdgeGeCurve(*edge, 1) : nullptr;
  if (result && coedge.field(field::kCoedgeSense).logical) reverseGeCurve(*result);
  return result;
}

void reverseNurbCurve(KvGeNurbCurve3d& curve) {
  if (curve.hasFitData() && !curve.purgeFitData())
    kvThrowError(eGeneralModelingFailure);
  int32_t degree = 0;
  bool rational = false, periodic = false;
  KvGeKnotSequence knots;
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  curve.getDefinition(degree, rational, periodic, knots, points, weights);
  KvGeParamInterval before;
  curve.getInterval(before);
  if (points.length() > 0) {
    KvArray<KvGePoint3d> reversedPoints;
    KvArray<double> reversedWeights, reversedKnots;
    for (int32_t i = points.length(); i-- > 0;)
      reversedPoints.append(points[i]);
    for (int32_t i = weights.length(); i-- > 0;)
      reversedWeights.append(weights[i]);
    for (int32_t i = knots.length(); i-- > 0;)
      reversedKnots.append(-knots[i]);
    curve.set(degree, reversedPoints, KvGeKnotSequence(reversedKnots, 1e-9), reversedWeights,
              periodic);
  }
  // A curve trimmed inside its knots keeps its trimmed part, negated.
  KvGeParamInterval after;
  curve.getInterval(after);
  if (before.isBounded() && (std::fabs(after.lowerBound + before.upperBound) > 1e-10 ||
                             std::fabs(after.upperBound + before.lowerBound) > 1e-10))
    curve.hardTrimByParams(-before.upperBound, -before.lowerBound);
}

void reverseGeCurve(KvGeCurve3d& curve) {
  switch (curve.kind()) {
    case kLineSeg3d: {
      auto& line = static_cast<KvGeLineSeg3d&>(curve);
      KvGeParamInterval range;
      line.getInterval(range);
      const KvGePoint3d origin = line.evalPoint(0.0);
      line.set(origin, origin - line.evalPoint(1.0));
      line.setInterval(KvGeParamInterval(-range.upperBound, -range.lowerBound, 1e-12));
      return;
    }
    case kCircArc3d: {
      auto& arc = static_cast<KvGeCircArc3d&>(curve);
      arc.set(arc.center(), -arc.normal(), arc.refVec(), arc.radius(), -arc.endAng(),
              -arc.startAng());
      return;
    }
    case kEllipArc3d: {
      auto& arc = static_cast<KvGeEllipArc3d&>(curve);
      arc.set(arc.center(), arc.majorAxis(), -arc.minorAxis(), arc.majorRadius(),
              arc.minorRadius(), -arc.endAng(), -arc.startAng());
      return;
    }
    case kNurbCurve3d:
      reverseNurbCurve(static_cast<KvGeNurbCurve3d&>(curve));
      return;
    case kCompositeCrv3d: {
      auto& composite = static_cast<KvGeCompositeCurve3d&>(curve);
      KvGeCurve3dList components;
      composite.getCurveList(components);
      std::reverse(components.begin(), components.end());
      for (const std::shared_ptr<KvGeCurve3d>& component : components)
        if (component) reverseGeCurve(*component);
      composite.setCurveList(components);
      return;
    }
    default:
      curve.reverseParam();
  }
}

double vertexTolerance(TableRecord& vertex) {
  return vertex.recordClass() == RecordClass::Tvertex
             ? vertex.field(field::kTvertexTolerances).numbers[0]
             : 1e-6;
}

double edgeTolerance(TableRecord& edge) {
  constexpr double kPlain = 1e-6;
  double tolerance = kPlain;
  if (edge.recordClass() == RecordClass::Tedge) {
    const double own = edge.field(field::kTedgeTolerance).numbers[0];
    if (own > kPlain && own < 1e99) tolerance = own;
  }
  const TableRecord* curve = curveOf(edge);
  return curve ? tolerance + Curve::fitTolerance(*curve) : tolerance;
}

}  // namespace ACIS
