#include "AcisTolerances.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "AcisEdgeCurve.h"
#include "AcisEdgeRange.h"
#include "AcisFile.h"
#include "AcisRecordGeometry.h"
#include "AcisVertexEdges.h"
#include "KvError.h"
#include "KvGeNurbCurve2d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeSurface.h"

namespace ACIS {

namespace {

TableRecord* tableLink(ENTITY& record, size_t fieldIndex) {
  return dynamic_cast<TableRecord*>(linkOf(&record, fieldIndex));
}

// The edge's curve point where its start (or end) vertex lies.
bool edgePointAtVertex(TableRecord& edge, bool atEnd, KvGePoint3d& point) {
  double t = 0;
  TableRecord* curve = tableLink(edge, field::kEdgeCurve);
  return curve && edgeParameterAtVertex(edge, atEnd, t) && curvePointAt(*curve, t, point);
}

// The loop a coedge belongs to; null for a coedge of a wire.
ENTITY* loopOf(ENTITY& coedge) {
  ENTITY* owner = linkOf(&coedge, field::kCoedgeOwner);
  return owner && owner->isA(RecordClass::Loop) ? owner : nullptr;
}

ENTITY* faceOf(ENTITY& coedge) {
  ENTITY* loop = loopOf(coedge);
  return loop ? linkOf(loop, field::kLoopFace) : nullptr;
}

// The largest squared distance from a point to those measured.
class Gap {
 public:
  explicit Gap(const KvGePoint3d& at) : at_(at) {}
  void measure(const KvGePoint3d& q) {
    const double d2 = (q - at_).lengthSqrd();
    if (std::isfinite(d2)) largest_ = std::max(largest_, d2);
  }
  double distance() const { return std::sqrt(largest_); }

 private:
  KvGePoint3d at_;
  double largest_ = 0;
};

// The larger of the distances from the vertex to its edge's curve at the ends the vertex is at.
// Code 2 for an edge without curve.
double edgeGap(TableRecord& edge, ENTITY* vertex, const KvGePoint3d& at) {
  if (!linkOf(&edge, field::kEdgeCurve)) throw ABException(2, "edge without curve");
  Gap gap(at);
  KvGePoint3d q;
  if (linkOf(&edge, field::kEdgeStart) == vertex && edgePointAtVertex(edge, false, q)) gap.measure(q);
  if (linkOf(&edge, field::kEdgeEnd) == vertex && edgePointAtVertex(edge, true, q)) gap.measure(q);
  return gap.distance();
}

bool isTolerantEdge(const ENTITY& e) { return e.recordClass() == RecordClass::Tedge; }

// The parameter of the coedge's 2D curve where the vertex is: a tolerant coedge's own range end,
// a plain one's the edge curve's parameter there. False when the coedge neither starts nor ends
// at the vertex.
bool coedgeParameterAt(TableRecord& coedge, ENTITY* vertex, double& t) {
  const bool atStart = coedgeVertex(&coedge, false) == vertex;
  if (!atStart && coedgeVertex(&coedge, true) != vertex) return false;
  if (coedge.recordClass() == RecordClass::Tcoedge) {
    t = coedge.field(atStart ? field::kTcoedgeRangeStart : field::kTcoedgeRangeEnd).numbers[0];
    return std::isfinite(t);
  }
  TableRecord* edge = tableLink(coedge, field::kCoedgeEdge);
  // A reversed coedge starts where its edge ends.
  const bool reversed = coedge.field(field::kCoedgeSense).logical;
  return edge && edgeParameterAtVertex(*edge, atStart == reversed, t);
}

}  // namespace

KvGePoint2d plainCoedgeParamPoint(TableRecord& coedge, const KvGeNurbCurve2d& curve2d,
                                  const KvGeSurface& surface, double t) {
  const KvGePoint2d along = curve2d.evalPoint(t);
  TableRecord* edge = tableLink(coedge, field::kCoedgeEdge);
  TableRecord* curve = edge ? tableLink(*edge, field::kEdgeCurve) : nullptr;
  KvGePoint3d onEdge;
  if (!curve || !curvePointAt(*curve, t, onEdge)) return along;
  const KvGePoint2d against = curve2d.evalPoint(-t);
  const double dAlong = (surface.evalPoint(along) - onEdge).lengthSqrd();
  const double dAgainst = (surface.evalPoint(against) - onEdge).lengthSqrd();
  return dAgainst < dAlong ? against : along;
}

bool edgeParameterAtVertex(TableRecord& edge, bool atEnd, double& t) {
  if (!linkOf(&edge, field::kEdgeCurve)) return false;
  double start = 0, end = 0;
  if (!storedOrComputedEdgeRange(edge, start, end)) return false;
  // The range runs in the edge's direction: negated for an edge reversed on its curve.
  t = atEnd ? end : start;
  if (edge.field(field::kEdgeSense).logical) t = -t;
  return std::isfinite(t);
}

KvGePoint3d tcoedgePointAtEnd(TableRecord& tcoedge, bool atEnd) {
  try {
    TableRecord* pcurve = tableLink(tcoedge, field::kCoedgePCurve);
    ENTITY* face = faceOf(tcoedge);
    TableRecord* surfaceRecord = face ? tableLink(*face, field::kFaceSurface) : nullptr;
    const std::unique_ptr<KvGeNurbCurve2d> curve2d = pcurve ? pcurveOf(*pcurve) : nullptr;
    const std::unique_ptr<KvGeSurface> surface =
        surfaceRecord ? surfaceOfRecord(*surfaceRecord) : nullptr;
    if (curve2d && surface) {
      const double t =
          tcoedge.field(atEnd ? field::kTcoedgeRangeEnd : field::kTcoedgeRangeStart).numbers[0];
      const KvGePoint3d point = surface->evalPoint(curve2d->evalPoint(t));
      if (std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z)) return point;
    }
  } catch (const ABException&) {
  } catch (const KvError&) {
  }
  // The edge's curve where the coedge is at that end of its range (a reversed coedge ends where
  // its edge starts), not at the edge's start for both ends, which would give both one point.
  try {
    TableRecord* edge = tableLink(tcoedge, field::kCoedgeEdge);
    const bool reversed = tcoedge.field(field::kCoedgeSense).logical;
    KvGePoint3d point;
    if (edge && edgePointAtVertex(*edge, atEnd != reversed, point)) return point;
  } catch (const ABException&) {
  } catch (const KvError&) {
  }
  return KvGePoint3d();
}

double firstToleranceEstimate(TableRecord& vertex) {
  const KvGePoint3d at = vertexPosition(&vertex);
  Gap gap(at);
  File* document = vertex.document();
  std::vector<ENTITY*> coedges;
  if (document) document->collectCoedgesAround(&vertex, coedges);

  // The ends of the edges and coedges that meet at the vertex.
  for (ENTITY* c : coedges) {
    auto* coedge = dynamic_cast<TableRecord*>(c);
    if (!coedge) continue;
    ENTITY* face = faceOf(*coedge);
    if (face && !linkOf(face, field::kFaceSurface)) continue;
    TableRecord* edge = tableLink(*coedge, field::kCoedgeEdge);
    if (!edge) continue;
    const bool atStart = linkOf(edge, field::kEdgeStart) == &vertex;
    const bool atEnd = linkOf(edge, field::kEdgeEnd) == &vertex;
    if (!atStart && !atEnd) continue;
    const bool tolerantEdge = isTolerantEdge(*edge);
    const bool hasCurve = linkOf(edge, field::kEdgeCurve) != nullptr;
    KvGePoint3d q;
    if (tolerantEdge && coedge->recordClass() == RecordClass::Tcoedge) {
      // The range end the vertex is at: a reversed coedge ends at its edge's start.
      const bool reversed = coedge->field(field::kCoedgeSense).logical;
      gap.measure(tcoedgePointAtEnd(*coedge, atStart ? reversed : !reversed));
    } else if (hasCurve) {
      // A tolerant edge under a plain coedge is measured as a plain edge is.
      if (edgePointAtVertex(*edge, !atStart, q)) gap.measure(q);
    } else {
      gap.measure(vertexPosition(linkOf(edge, field::kEdgeStart)));
    }
    if (tolerantEdge && linkOf(edge, field::kEdgeCoedge) == coedge) {
      for (const bool end : {false, true}) {
        if (!(end ? atEnd : atStart)) continue;
        if (!hasCurve)
          gap.measure(vertexPosition(linkOf(edge, field::kEdgeStart)));
        else if (edgePointAtVertex(*edge, end, q))
          gap.measure(q);
      }
    }
  }

  // The face surfaces at the 2D curves' ends.
  std::vector<ENTITY*> faces;
  if (document) document->collectFacesAround(&vertex, faces);
  for (ENTITY* face : faces) {
    TableRecord* surfaceRecord = tableLink(*face, field::kFaceSurface);
    const std::unique_ptr<KvGeSurface> surface =
        surfaceRecord ? surfaceOfRecord(*surfaceRecord) : nullptr;
    if (!surface) continue;
    std::vector<KvGePoint2d> params;
    for (ENTITY* c : coedges) {
      auto* coedge = dynamic_cast<TableRecord*>(c);
      if (!coedge || faceOf(*coedge) != face) continue;
      try {
        TableRecord* pcurve = tableLink(*coedge, field::kCoedgePCurve);
        const std::unique_ptr<KvGeNurbCurve2d> curve2d = pcurve ? pcurveOf(*pcurve) : nullptr;
        double t = 0;
        if (!curve2d || !coedgeParameterAt(*coedge, &vertex, t)) continue;
        params.push_back(coedge->recordClass() == RecordClass::Tcoedge
                             ? curve2d->evalPoint(t)
                             : plainCoedgeParamPoint(*coedge, *curve2d, *surface, t));
      } catch (const ABException&) {
      } catch (const KvError&) {
      }
    }
    for (size_t i = 0; i < params.size(); ++i) {
      if (i > 0) {
        const double du = params[i].x - params[i - 1].x, dv = params[i].y - params[i - 1].y;
        if (std::fabs(du) <= 1e-10 && std::fabs(dv) <= 1e-10 && du * du + dv * dv <= 1e-20) continue;
      }
      try {
        gap.measure(surface->evalPoint(params[i]));
      } catch (const KvError&) {
      }
    }
  }
  return gap.distance() + 1e-11;
}

double secondToleranceEstimate(TableRecord& vertex, double first) {
  const KvGePoint3d at = vertexPosition(&vertex);
  std::vector<ENTITY*> edges, coedges;
  collectEdgesAndCoedges(vertex, edges, coedges);
  double result = first;
  for (ENTITY* e : edges) {
    auto* edge = dynamic_cast<TableRecord*>(e);
    if (!edge || !isTolerantEdge(*edge)) continue;
    const double tolerance = edge->field(field::kTedgeTolerance).numbers[0];
    result = std::max(result, tolerance + 1e-10 + edgeGap(*edge, &vertex, at));
  }
  return result;
}

double raiseByThirdEstimate(TableRecord& vertex, double tolerance) {
  if (!(tolerance > 2.5e-7)) return tolerance;
  const KvGePoint3d at = vertexPosition(&vertex);
  std::vector<ENTITY*> edges, coedges;
  collectEdgesAndCoedges(vertex, edges, coedges);
  for (ENTITY* e : edges) {
    auto* edge = dynamic_cast<TableRecord*>(e);
    if (!edge || !edge->isA(RecordClass::Edge)) continue;
    if (isTolerantEdge(*edge) && !(edge->field(field::kTedgeTolerance).numbers[0] < 1.00001e-6))
      continue;
    tolerance = std::max(tolerance, edgeGap(*edge, &vertex, at) + 1e-6);
  }
  return tolerance;
}

double tvertexTolerance(TableRecord& tvertex, int32_t version) {
  FieldValue& v = tvertex.field(field::kTvertexTolerances);
  if (version <= 21200) {
    if (v.pending[0]) {
      v.numbers[0] = firstToleranceEstimate(tvertex);
      v.pending[0] = false;
    }
    return v.numbers[0];
  }
  if (v.pending[1]) {
    // Widened from the one tolerance the vertex holds, known or estimated (a pending one stays
    // pending: later versions write it so).
    const double first = v.pending[0] ? firstToleranceEstimate(tvertex) : v.numbers[0];
    v.numbers[1] = secondToleranceEstimate(tvertex, first);
    v.pending[1] = false;
  }
  if (version >= 21500 && v.pending[2]) {
    v.numbers[2] = raiseByThirdEstimate(tvertex, v.numbers[1]);
    v.pending[2] = false;
  }
  return v.numbers[1];
}

void setLaterPending(TableRecord& tvertex, bool pending) {
  FieldValue& v = tvertex.field(field::kTvertexTolerances);
  v.pending[1] = v.pending[2] = pending;
}

}  // namespace ACIS
