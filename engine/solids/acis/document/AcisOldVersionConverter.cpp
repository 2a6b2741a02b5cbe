#include "AcisOldVersionConverter.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "AcisBuildContext.h"
#include "AcisCurveGeometry.h"
#include "AcisEdgeCurve.h"
#include "AcisFaceSurface.h"
#include "AcisFile.h"
#include "AcisRecordGeometry.h"
#include "AcisTopologyBuilder.h"
#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurveOnSurface.h"
#include "KvGeEntityKind.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGeSurface.h"

namespace ACIS {

namespace {

constexpr int32_t kDeviationSamples = 21;

TableRecord* table(ENTITY* record) { return dynamic_cast<TableRecord*>(record); }

TableRecord* linked(TableRecord* record, size_t field) {
  return record ? table(linkOf(record, field)) : nullptr;
}

// Whether a subtype the record holds cannot be written at the version.
bool recordCollectsMatching(TableRecord* record, int32_t version) {
  if (!record) return false;
  for (size_t i = 0; i < record->schema().fields.size(); ++i) {
    const FieldValue& v = record->field(i);
    if (record->schema().fields[i].kind == FieldKind::Subtype && v.extra && v.extra->subtype &&
        v.extra->subtype->collectMatching(version))
      return true;
  }
  return false;
}

// The coedges of the ring that starts at the coedge and follows next, each once.
std::vector<TableRecord*> ringOf(TableRecord* first, size_t link, size_t bound) {
  std::vector<TableRecord*> ring;
  for (TableRecord* c = first; c && ring.size() <= bound; c = linked(c, link)) {
    if (std::find(ring.begin(), ring.end(), c) != ring.end()) break;
    ring.push_back(c);
  }
  return ring;
}

// The face a coedge's loop bounds; null for a coedge of a wire.
TableRecord* faceOfCoedge(TableRecord* coedge) {
  TableRecord* loop = linked(coedge, field::kCoedgeOwner);
  if (!loop || !loop->isA(RecordClass::Loop)) return nullptr;
  return linked(loop, field::kLoopFace);
}

// The sense words are "reversed" and "forward", the first standing for true.
bool coedgeReversed(TableRecord& coedge) { return coedge.field(field::kCoedgeSense).logical; }
bool edgeReversed(TableRecord& edge) { return edge.field(field::kEdgeSense).logical; }

// The field of a spline surface record that says whether its definition runs reversed.
size_t splineReversalField(const TableRecord& surface) {
  const auto& fields = surface.schema().fields;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].kind == FieldKind::Subtype) break;
    if (fields[i].kind == FieldKind::Logical) return i;
  }
  return fields.size();
}

bool isSplineSurface(const TableRecord* record) {
  return record && std::string(record->schema().typeName) == "spline-surface";
}

// The subtype object a record holds; null for none or one kept as tokens.
const SUBTYPE_OBJECT* heldSubtype(const TableRecord* record) {
  if (!record) return nullptr;
  for (size_t i = 0; i < record->schema().fields.size(); ++i) {
    const FieldValue& v = record->field(i);
    if (record->schema().fields[i].kind == FieldKind::Subtype && v.extra) return v.extra->subtype;
  }
  return nullptr;
}

// The subtype a spline surface record holds; null for another record.
const SUBTYPE_OBJECT* splineSubtype(const TableRecord* record) {
  return isSplineSurface(record) ? heldSubtype(record) : nullptr;
}

// Whether the pcurve's linked curve is the edge's curve or another intersection curve on the
// same subtype object (a later record may refer to a subtype written before).
bool linksCurveOf(const TableRecord* linked, const TableRecord& edgeCurve) {
  if (!linked) return false;
  if (linked == &edgeCurve) return true;
  const SUBTYPE_OBJECT* subtype = heldSubtype(&edgeCurve);
  return subtype && std::string(linked->schema().typeName) == "intcurve-curve" &&
         heldSubtype(linked) == subtype;
}

}  // namespace

std::vector<TableRecord*> collectDowngradeRecords(File& document, int32_t target) {
  std::vector<TableRecord*> list;
  if (target < 1 || target > 700 || !document.subtypesUnderstood()) return list;
  const size_t bound = size_t(document.recordCount());
  for (int32_t i = 0; i < document.recordCount(); ++i) {
    TableRecord* face = table(document.recordAt(i));
    if (!face || !face->isA(RecordClass::Face)) continue;
    if (recordCollectsMatching(linked(face, field::kFaceSurface), target)) list.push_back(face);
    std::vector<TableRecord*> loops =
        ringOf(linked(face, field::kFaceLoop), field::kLoopNext, bound);
    for (TableRecord* loop : loops)
      for (TableRecord* coedge :
           ringOf(linked(loop, field::kLoopCoedge), field::kCoedgeNext, bound)) {
        TableRecord* edge = linked(coedge, field::kCoedgeEdge);
        if (edge && recordCollectsMatching(linked(edge, field::kEdgeCurve), target) &&
            std::find(list.begin(), list.end(), edge) == list.end())
          list.push_back(edge);
      }
  }
  return list;
}

OldVersionConverter::OldVersionConverter(File& document)
    : document_(document), context_(std::make_unique<AcisBuildContext>(document)) {
  // Who links to whom, once: each step then searches only the records that link to what it
  // replaces, so that a pass stays linear in the document's size.
  std::vector<EntityRef*> links;
  for (int32_t i = 0; i < document_.recordCount(); ++i) {
    ENTITY* record = document_.recordAt(i);
    live_.insert(record);
    original_.insert(record);
    indexLinks(record, links);
  }
  indexed_ = document_.recordCount();
}

OldVersionConverter::~OldVersionConverter() = default;

double OldVersionConverter::edgeDeviation(const KvGeSurface& surface, TableRecord& edge) const {
  const std::unique_ptr<KvGeCurve3d> curve = makeEdgeGeCurve(edge, 0);
  if (!curve) return 0.0;
  KvGeParamInterval range;
  curve->getInterval(range);
  if (!range.boundedBelow || !range.boundedAbove) return 0.0;
  double largest = 0.0;
  const KvGeTolerance tol{1e-10, 1e-10};
  for (int32_t i = 0; i < kDeviationSamples; ++i) {
    const double t =
        range.lowerBound + (range.upperBound - range.lowerBound) * i / (kDeviationSamples - 1);
    const KvGePoint3d p = curve->evalPoint(t);
    largest = std::max(largest, p.distanceTo(surface.closestPointTo(p, tol)));
  }
  return largest;
}

double OldVersionConverter::vertexDeviation(const KvGeSurface& surface, TableRecord& vertex,
                                            const KvGeNurbCurve2d& curve, bool atStart) const {
  KvGeParamInterval range;
  curve.getInterval(range);
  const KvGePoint2d uv = curve.evalPoint(atStart ? range.lowerBound : range.upperBound);
  return std::max(surface.evalPoint(uv).distanceTo(vertexPosition(&vertex)), tolerance_);
}

void OldVersionConverter::noteReplacement(ENTITY* old, ENTITY* replacement) {
  replacements_.emplace_back(old, replacement);
  if (ENTITY* first = old->attributes.get()) {
    old->attributes.set(nullptr);
    replacement->adoptAttribs(first);
  }
}

void OldVersionConverter::replaceEdge(TableRecord& old, TableRecord& replacement) {
  noteReplacement(&old, &replacement);
  if (TableRecord* first = linked(&old, field::kEdgeCoedge)) setCoedgeEdge(*first, &replacement);
}

void OldVersionConverter::replaceCoedge(TableRecord& old, TableRecord& replacement) {
  noteReplacement(&old, &replacement);
  TableRecord* next = linked(&old, field::kCoedgeNext);
  TableRecord* previous = linked(&old, field::kCoedgePrevious);
  if (next == &old) next = &replacement;
  if (previous == &old) previous = &replacement;
  setCoedgeNext(replacement, next);
  setCoedgePrevious(replacement, previous);
  if (previous && previous != &replacement) setCoedgeNext(*previous, &replacement);
  if (next && next != &replacement) setCoedgePrevious(*next, &replacement);
  TableRecord* owner = linked(&old, field::kCoedgeOwner);
  if (owner && owner->isA(RecordClass::Loop)) {
    setCoedgeLoop(replacement, owner);
    if (linked(owner, field::kLoopCoedge) == &old)
      owner->field(field::kLoopCoedge).ref.set(&replacement);
  } else if (owner) {
    setCoedgeWire(replacement, owner);
    if (linked(owner, field::kWireCoedge) == &old)
      owner->field(field::kWireCoedge).ref.set(&replacement);
  }
}

void OldVersionConverter::replaceVertex(TableRecord& old, TableRecord& replacement) {
  noteReplacement(&old, &replacement);
  // Every edge at the vertex: around each loop ring from the vertex's edge, and into every
  // partner of a coedge whose edge ends there.
  std::vector<ENTITY*> edges;
  document_.collectVertexEdges(&old, edges);
  for (ENTITY* e : edges) {
    TableRecord* edge = table(e);
    if (!edge) continue;
    if (linked(edge, field::kEdgeStart) == &old) setEdgeStartVertex(*edge, &replacement);
    if (linked(edge, field::kEdgeEnd) == &old) setEdgeEndVertex(*edge, &replacement);
  }
}

TableRecord* OldVersionConverter::makeTolerantVertex(TableRecord& vertex, double gap) {
  if (!(gap > tolerance_)) return nullptr;
  if (vertex.isA(RecordClass::Tvertex) && !(gap > vertexTolerance(vertex))) return nullptr;
  // The tolerant vertex stands on the vertex's own point, which would otherwise be left in the
  // document linked by nothing.
  TableRecord* point = linked(&vertex, field::kVertexPoint);
  if (point && !point->isA(RecordClass::Point)) point = nullptr;
  TableRecord* tolerant = makeTvertexAt(document_, vertexPosition(&vertex), gap, point);
  setVertexEdge(*tolerant, linked(&vertex, field::kVertexEdge));
  replaceVertex(vertex, *tolerant);
  return tolerant;
}

void OldVersionConverter::makeEdgeTolerant(TableRecord& edge, std::map<ENTITY*, ENTITY*>& coedgeMap,
                                           double deviation) {
  if (tolerantEdges_.count(&edge)) return;
  const std::unique_ptr<KvGeCurve3d> curve = makeEdgeGeCurve(edge, 0);
  if (!curve || !(deviation > tolerance_)) return;
  const std::unique_ptr<KvGeCurve3d> along = makeEdgeGeCurve(edge, 1);
  if (!along) return;
  const size_t bound = size_t(document_.recordCount());

  // The 2D curve of every coedge on a face, in edge direction, found before anything changes:
  // an edge one of whose curves cannot be had is left as it is rather than written with an
  // empty one.
  struct Side {
    TableRecord* coedge;
    TableRecord* surface;
    std::unique_ptr<KvGeSurface> geometry;
    std::unique_ptr<KvGeNurbCurve2d> curve;
  };
  std::vector<Side> sides;
  std::vector<ENTITY*> remembered;
  TableRecord* edgeCurve = linked(&edge, field::kEdgeCurve);
  KvGeParamInterval edgeRange;
  along->getInterval(edgeRange);
  for (TableRecord* coedge :
       ringOf(linked(&edge, field::kEdgeCoedge), field::kCoedgePartner, bound)) {
    TableRecord* face = faceOfCoedge(coedge);
    TableRecord* surface = linked(face, field::kFaceSurface);
    if (!surface) continue;
    Side side{coedge, surface, surfaceOfRecord(*surface), nullptr};
    if (!side.geometry) return;
    if (TableRecord* pcurve = linked(coedge, field::kCoedgePCurve)) {
      side.curve = pcurveOf(*pcurve);
      TableRecord* pcurveCurve = table(linkOf(pcurve, 0));
      if (pcurveCurve && pcurveCurve != edgeCurve && pcurveCurve->isA(RecordClass::Curve) &&
          std::find(remembered.begin(), remembered.end(), pcurveCurve) == remembered.end())
        remembered.push_back(pcurveCurve);
    }
    if (side.curve) {
      // Run the curve the way the edge runs: its start must map nearer the edge's start.
      KvGeParamInterval r;
      side.curve->getInterval(r);
      const KvGePoint3d start = side.geometry->evalPoint(side.curve->evalPoint(r.lowerBound));
      const KvGePoint3d edgeStart = along->evalPoint(edgeRange.lowerBound);
      const KvGePoint3d edgeEnd = along->evalPoint(edgeRange.upperBound);
      if (start.distanceTo(edgeEnd) < start.distanceTo(edgeStart))
        kvgeReverseNurbCurve2d(*side.curve);
    } else {
      std::unique_ptr<KvGeCurve2d> projected;
      KvGeParamInterval projectedRange;
      try {
        if (!kvgeProjectCurveOnSurface(*along, edgeRange, *side.geometry, projected, projectedRange,
                                       KvGeTolerance{0.001, 0.001}, 0) ||
            !projected)
          return;
        side.curve.reset(kvgeCurve2dToNurbs(projected.get(), KvGeTolerance{0.001, 0.001}, true));
      } catch (const KvError&) {
        return;
      }
      if (!side.curve) return;
    }
    sides.push_back(std::move(side));
  }

  // A parameter curve the edge already had may stand farther from the edge's curve than the
  // faces do: the tolerance must cover it too, or the tolerant edge would not hold its coedges.
  const KvGeTolerance near{1e-10, 1e-10};
  for (const Side& side : sides) {
    KvGeParamInterval r;
    side.curve->getInterval(r);
    for (int32_t i = 0; i < kDeviationSamples; ++i) {
      const double t = r.lowerBound + (r.upperBound - r.lowerBound) * i / (kDeviationSamples - 1);
      const KvGePoint3d p = side.geometry->evalPoint(side.curve->evalPoint(t));
      deviation = std::max(deviation, p.distanceTo(along->closestPointTo(p, near)));
    }
  }

  KvResult status = eOk;
  TableRecord* newCurve =
      context_->makeEdgeCurve(*curve, nullptr, nullptr, nullptr, nullptr, deviation, status);
  if (!newCurve) return;
  if (edgeCurve) noteReplacement(edgeCurve, newCurve);
  TableRecord* start = linked(&edge, field::kEdgeStart);
  TableRecord* end = linked(&edge, field::kEdgeEnd);
  TableRecord* tedge = makeTedge(document_, newCurve, start, end, edgeReversed(edge), deviation);
  replaceEdge(edge, *tedge);

  // A tolerant vertex must reach the edge curve's own end as well as the parameter curves'
  // ends: a curve lifted off its faces misses its vertices by more than it misses the faces.
  double startGap =
      start ? along->evalPoint(edgeRange.lowerBound).distanceTo(vertexPosition(start)) : 0.0;
  double endGap =
      end ? along->evalPoint(edgeRange.upperBound).distanceTo(vertexPosition(end)) : 0.0;
  for (Side& side : sides) {
    KvGeParamInterval r;
    side.curve->getInterval(r);
    const bool reversed = coedgeReversed(*side.coedge);
    const double a = reversed ? -r.upperBound : r.lowerBound;
    const double b = reversed ? -r.lowerBound : r.upperBound;
    TableRecord* tcoedge = makeTcoedge(document_, tedge, reversed, a, b);
    TableRecord* oldPCurve = linked(side.coedge, field::kCoedgePCurve);
    replaceCoedge(*side.coedge, *tcoedge);
    coedgeMap[side.coedge] = tcoedge;
    TableRecord* newPCurve = makeCoedgePCurve(*tcoedge, reversed, side.surface, *side.curve);
    if (oldPCurve && newPCurve) noteReplacement(oldPCurve, newPCurve);
    if (start)
      startGap = std::max(startGap, vertexDeviation(*side.geometry, *start, *side.curve, true));
    if (end) endGap = std::max(endGap, vertexDeviation(*side.geometry, *end, *side.curve, false));
  }
  if (start)
    if (TableRecord* v = makeTolerantVertex(*start, startGap)) setEdgeStartVertex(*tedge, v);
  if (end && end != start)
    if (TableRecord* v = makeTolerantVertex(*end, endGap)) setEdgeEndVertex(*tedge, v);
  for (ENTITY* r : remembered)
    toDelete_.push_back(r);
  tolerantEdges_.insert(tedge);
  convertedEdges_.insert(tedge);
}

void OldVersionConverter::replaceCurveByBspline(TableRecord& face, TableRecord& edge,
                                                double deviation) {
  TableRecord* oldCurve = linked(&edge, field::kEdgeCurve);
  TableRecord* surface = linked(&face, field::kFaceSurface);
  const std::unique_ptr<KvGeCurve3d> curve = makeEdgeGeCurve(edge, 0);
  if (!oldCurve || !surface || !curve || curve->kind() != kNurbCurve3d) return;
  KvResult status = eOk;
  TableRecord* exact =
      context_->makeEdgeCurve(*curve, nullptr, nullptr, nullptr, nullptr, tolerance_, status);
  if (!exact) return;
  const double startParameter = edgeStartParameter(edge), endParameter = edgeEndParameter(edge);
  const size_t bound = size_t(document_.recordCount());
  for (TableRecord* coedge :
       ringOf(linked(&edge, field::kEdgeCoedge), field::kCoedgePartner, bound)) {
    TableRecord* pcurve = linked(coedge, field::kCoedgePCurve);
    if (!pcurve || !linksCurveOf(table(linkOf(pcurve, 0)), *oldCurve)) continue;
    TableRecord* coedgeSurface = linked(faceOfCoedge(coedge), field::kFaceSurface);
    const std::unique_ptr<KvGeNurbCurve2d> c2d = pcurveOf(*pcurve);
    if (!coedgeSurface || !c2d) continue;
    KvGeParamInterval r;
    c2d->getInterval(r);
    const bool within =
        r.lowerBound >= startParameter - deviation && r.upperBound <= endParameter + deviation;
    const bool reversed = within ? coedgeReversed(*coedge) : !coedgeReversed(*coedge);
    if (TableRecord* newPCurve = makeCoedgePCurve(*coedge, reversed, coedgeSurface, *c2d))
      noteReplacement(pcurve, newPCurve);
  }
  noteReplacement(oldCurve, exact);
  setEdgeCurve(edge, exact);
  convertedEdges_.insert(&edge);
}

void OldVersionConverter::convertEdge(TableRecord& edge, TableRecord** cursor, bool forced) {
  TableRecord* first = linked(&edge, field::kEdgeCoedge);
  if (!first) return;
  // Reached again in the same pass (from a second face, or the list naming an edge a face step
  // has already taken): its curve is already one the version holds.
  if (convertedEdges_.count(&edge)) return;
  replacements_.clear();
  const size_t bound = size_t(document_.recordCount());
  double deviation = 0.0;
  TableRecord* lastFace = nullptr;
  for (TableRecord* coedge : ringOf(first, field::kCoedgePartner, bound)) {
    TableRecord* face = faceOfCoedge(coedge);
    TableRecord* surface = linked(face, field::kFaceSurface);
    if (!surface) return;
    const std::unique_ptr<KvGeSurface> geometry = surfaceOfRecord(*surface);
    if (!geometry) return;
    deviation = std::max(deviation, edgeDeviation(*geometry, edge));
    lastFace = face;
  }
  if (deviation > tolerance_) {
    const bool tolerant = edge.isA(RecordClass::Tedge);
    if (!tolerant || forced || edgeTolerance(edge) > tolerance_ + deviation) {
      std::map<ENTITY*, ENTITY*> coedgeMap;
      makeEdgeTolerant(edge, coedgeMap, deviation);
      if (cursor && *cursor) {
        const auto it = coedgeMap.find(*cursor);
        if (it != coedgeMap.end()) *cursor = table(it->second);
      }
    }
  } else if (lastFace) {
    replaceCurveByBspline(*lastFace, edge, deviation);
  }
  commitReplacements();
}

void OldVersionConverter::repointExplicitPcurves(TableRecord& face, const TableRecord& oldSurface,
                                                 const TableRecord& surface) {
  const SUBTYPE_OBJECT* oldSpline = splineSubtype(&oldSurface);
  if (!oldSpline) return;
  const size_t bound = size_t(document_.recordCount());
  std::vector<TableRecord*> coedges;
  for (TableRecord* c : ringOf(linked(linked(&face, field::kFaceLoop), field::kLoopCoedge),
                               field::kCoedgeNext, bound))
    for (TableRecord* p : ringOf(c, field::kCoedgePartner, bound))
      if (std::find(coedges.begin(), coedges.end(), p) == coedges.end()) coedges.push_back(p);
  // A pcurve of its own (no linked curve) whose explicit parameter curve lies on the old
  // spline's subtype keeps its 2D curve and its record; only its surface changes.
  for (TableRecord* c : coedges) {
    TableRecord* pcurve = linked(c, field::kCoedgePCurve);
    if (!pcurve || !pcurve->isA(RecordClass::PCurve)) continue;
    FieldValue& body = pcurve->field(0);
    if (body.integer != 0 || body.ref.get() || !body.extra || !body.extra->subtype) continue;
    setExpParCurSurface(*body.extra->subtype, oldSpline, surface);
  }
}

void OldVersionConverter::convertFace(TableRecord& face) {
  replacements_.clear();
  TableRecord* oldSurface = linked(&face, field::kFaceSurface);
  if (!oldSurface) return;
  // The B-spline form of the face's surface: its approximation, else its exact NURBS form.
  KvGeNurbSurface nurbs;
  if (!fillFaceGeSurface(face, nurbs)) return;
  KvResult status = eOk;
  TableRecord* surface = context_->makeSurface(nurbs, tolerance_, status);
  if (!surface) return;
  if (isSplineSurface(oldSurface) && isSplineSurface(surface)) {
    const size_t from = splineReversalField(*oldSurface), to = splineReversalField(*surface);
    if (from < oldSurface->schema().fields.size() && to < surface->schema().fields.size())
      surface->field(to).logical = oldSurface->field(from).logical;
  }
  noteReplacement(oldSurface, surface);
  repointExplicitPcurves(face, *oldSurface, *surface);
  setFaceSurface(face, surface);
  commitReplacements();
  // The edges of the first loop, the walk going on from a replaced coedge's replacement.
  const size_t bound = size_t(document_.recordCount());
  TableRecord* firstLoop = linked(&face, field::kFaceLoop);
  TableRecord* start = linked(firstLoop, field::kLoopCoedge);
  TableRecord* cursor = start;
  for (size_t steps = 0; cursor && steps <= bound; ++steps) {
    TableRecord* edge = linked(cursor, field::kCoedgeEdge);
    const bool wasStart = cursor == start;
    if (edge) convertEdge(*edge, &cursor, false);
    if (wasStart) start = cursor;
    cursor = linked(cursor, field::kCoedgeNext);
    if (cursor == start) break;
  }
}

void OldVersionConverter::indexLinks(ENTITY* owner, std::vector<EntityRef*>& links) {
  links.clear();
  owner->collectLinks(links);
  for (EntityRef* link : links)
    if (link->resolved() && link->get()) referrers_[link->get()].push_back(owner);
}

void OldVersionConverter::commitReplacements() {
  std::vector<EntityRef*> links;
  // The records this step made stand at the end of the list: their links join the index.
  for (int32_t i = indexed_; i < document_.recordCount(); ++i) {
    ENTITY* fresh = document_.recordAt(i);
    live_.insert(fresh);
    indexLinks(fresh, links);
  }
  indexed_ = document_.recordCount();
  if (replacements_.empty() && toDelete_.empty()) return;
  // Every link to a replaced record goes to its replacement: records shared by others (a curve
  // or surface of several edges or faces) would otherwise be left pointing at nothing. A step
  // replaces a handful of records; the pairs are kept sorted by old record.
  std::vector<std::pair<ENTITY*, ENTITY*>> to(replacements_.begin(), replacements_.end());
  for (ENTITY* gone : toDelete_)
    to.emplace_back(gone, nullptr);
  std::sort(to.begin(), to.end(), [](const auto& a, const auto& b) {
    return std::less<ENTITY*>()(a.first, b.first);
  });
  const auto target = [&](ENTITY* record) -> const std::pair<ENTITY*, ENTITY*>* {
    const auto it = std::lower_bound(
        to.begin(), to.end(), record,
        [](const auto& pair, ENTITY* r) { return std::less<ENTITY*>()(pair.first, r); });
    return it != to.end() && it->first == record ? &*it : nullptr;
  };
  const auto redirect = [&](ENTITY* owner) {
    if (target(owner)) return;
    links.clear();
    owner->collectLinks(links);
    for (EntityRef* link : links) {
      if (!link->resolved()) continue;
      if (const auto* pair = target(link->get())) {
        link->set(pair->second);
        if (pair->second) referrers_[pair->second].push_back(owner);
      }
    }
  };
  // The index knows every record linking to a record the document held before the pass and
  // to one this pass made from the step that made it. The steps only link new records to old
  // ones and old records to new ones, so a record made by an earlier step may have referrers
  // the index does not know: then the whole list is searched.
  bool whole = false;
  for (const auto& pair : to)
    whole = whole || !original_.count(pair.first);
  if (whole) {
    for (int32_t i = 0; i < document_.recordCount(); ++i)
      redirect(document_.recordAt(i));
  } else {
    std::vector<ENTITY*> owners;
    for (const auto& pair : to) {
      const auto it = referrers_.find(pair.first);
      if (it == referrers_.end()) continue;
      for (ENTITY* owner : it->second)
        if (live_.count(owner)) owners.push_back(owner);
    }
    std::sort(owners.begin(), owners.end(), std::less<ENTITY*>());
    owners.erase(std::unique(owners.begin(), owners.end()), owners.end());
    for (ENTITY* owner : owners)
      redirect(owner);
  }
#ifndef NDEBUG
  // What the index missed would be a link into a deleted record.
  for (int32_t i = 0; i < document_.recordCount(); ++i) {
    ENTITY* record = document_.recordAt(i);
    if (target(record)) continue;
    links.clear();
    record->collectLinks(links);
    for (EntityRef* link : links)
      assert(!link->resolved() || !target(link->get()));
  }
#endif
  for (const auto& pair : replacements_) {
    live_.erase(pair.first);
    original_.erase(pair.first);
    referrers_.erase(pair.first);
  }
  // In order of the replacements' positions, each replacement takes the slot of what it
  // replaces, so that it keeps that record number.
  std::sort(replacements_.begin(), replacements_.end(),
            [](const auto& a, const auto& b) { return a.second->index() < b.second->index(); });
  for (const auto& [old, replacement] : replacements_)
    document_.replaceRecord(old, replacement);
  replacements_.clear();
  // Deleted records keep their slots until the pass ends: the writer's list and later steps
  // name records by position, which must not move under them.
  for (ENTITY* gone : toDelete_)
    if (std::find(removed_.begin(), removed_.end(), gone) == removed_.end())
      removed_.push_back(gone);
  if (!toDelete_.empty()) recordsRemoved_ = true;
  toDelete_.clear();
}

void OldVersionConverter::closeRemovedSlots() {
  if (removed_.empty()) return;
  // A record still linked from another (a curve another edge runs on) is kept: deleting it
  // would leave that record pointing at nothing.
  std::set<const ENTITY*> linkedTo;
  const std::set<const ENTITY*> gone(removed_.begin(), removed_.end());
  for (int32_t i = 0; i < document_.recordCount(); ++i) {
    ENTITY* record = document_.recordAt(i);
    if (!record || gone.count(record)) continue;
    std::vector<EntityRef*> links;
    record->collectLinks(links);
    for (EntityRef* link : links)
      if (link->resolved() && link->get()) linkedTo.insert(link->get());
  }
  for (ENTITY* record : removed_)
    if (!linkedTo.count(record)) document_.deleteRecord(record);
  removed_.clear();
}

}  // namespace ACIS
