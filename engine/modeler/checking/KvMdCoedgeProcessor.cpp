// Edge splitting: the piece edges share the old edge's curve and direction; every coedge's run of
// pieces reuses its parameter-space curve where the intersection graph says where the piece ends
// lie on it, and otherwise gets the edge's curve projected onto the face's surface.

#include "KvMdCoedgeProcessor.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurveOnSurface.h"
#include "KvGeEdgeCurve.h"
#include "KvGeParamInterval.h"
#include "KvGeParamOf.h"
#include "KvGeSurface.h"
#include "KvGeSurfaceCurve2dTo3d.h"
#include "KvGeVector2d.h"
#include "KvMdBodyStorage.h"
#include "KvMdEdgeParameters.h"
#include "KvMdFaceRegionAssembler.h"
#include "KvMdIntersectionElements.h"
#include "KvMdTopology.h"
#include "KvMdTopologyEditing.h"

namespace {

// Domain sides beyond this are open; an open side is written as the marker.
constexpr double kUnboundedMarker = 1e100;

double lowerOrMarker(const KvGeParamInterval& domain) {
  return domain.boundedBelow ? domain.lowerBound : -kUnboundedMarker;
}

double upperOrMarker(const KvGeParamInterval& domain) {
  return domain.boundedAbove ? domain.upperBound : kUnboundedMarker;
}

KvGeParamInterval intervalOf(double a, double b) {
  const double bounds[2] = {a, b};
  return kvgeIntervalFromBounds(bounds);
}

double middleOf(const KvGeParamInterval& domain) {
  if (domain.isBounded()) return 0.5 * (domain.lowerBound + domain.upperBound);
  if (domain.boundedBelow) return domain.lowerBound;
  if (domain.boundedAbove) return domain.upperBound;
  return 0.0;
}

// The parameter on the coedge's curve that the intersection point records for this coedge on
// the given side; false unless exactly one record names it.
bool tagParamOn(const KvMdIntersectionPoint* tag, int32_t side, const KvMdCoedge* coedge,
                double& param) {
  int32_t found = 0;
  for (const KvMdPointCoedgeRep& rep : tag->coedges(side)) {
    if (rep.coedge != coedge) continue;
    param = rep.uvCurveParam;
    ++found;
  }
  return found == 1;
}

// Whether the curve runs against the edge's 3D curve at the middle of its domain.
bool runsAgainstEdgeCurve(const KvGeCurve2d* curve2d, const KvGeParamInterval& domain,
                          const KvGeSurface* surface, const KvMdEdge* edge,
                          const KvGeTolerance& tol) {
  const KvGeSurfaceCurve2dTo3d onSurface(
      const_cast<KvGeCurve2d*>(curve2d), const_cast<KvGeSurface*>(surface),
      KvGeSurfaceCurve2dTo3d::kReferCurve | KvGeSurfaceCurve2dTo3d::kReferSurface);
  KvArray<KvGeVector3d> along;
  const KvGePoint3d p = onSurface.evaluate(middleOf(domain), 1, along);
  KvGeParamOfOptions within;
  within.range = &edge->domain;
  const double t = kvgeCurveParamOf(*edge->curve3d, p, tol, &within);
  KvArray<KvGeVector3d> alongEdge;
  edge->curve3d->evaluate(t, 1, alongEdge);
  if (along.isEmpty() || alongEdge.isEmpty()) return false;
  return along[0].dotProduct(alongEdge[0]) < 0.0;
}

struct ComputedPiece {
  // A projected curve, or null when the coedge's own curve is cut.
  std::unique_ptr<KvGeCurve2d> owned;
  KvGeCurve2d* curve = nullptr;
  KvGeParamInterval domain;
  bool reversed = false;
  int32_t shifts[2] = {0, 0};
};

// The parameter-space curve of the piece of the coedge between the edge parameters from and
// to: the edge's curve projected onto the face's surface, placed by whole periods onto the
// coedge's curve, or else that curve itself between the surface parameters of the piece's ends.
// fromIsEnd and toIsEnd say that from, respectively to, is an end of the edge. False when there
// is neither curve.
bool computePiece(const KvMdEdge* edge, const KvMdCoedge* c, int32_t slot, double from, double to,
                  bool fromIsEnd, bool toIsEnd, const KvGeTolerance& tol, ComputedPiece& out) {
  const KvMdFace* face = c->owningFace();
  const KvGeSurface* surface = face->surface;
  bool haveProjection = false;
  KvGeParamInterval projectedRange;
  try {
    haveProjection = kvgeProjectCurveOnSurface(*edge->curve3d, intervalOf(from, to), *surface,
                                               out.owned, projectedRange, tol, 0) &&
                     out.owned;
  } catch (const KvError&) {
    haveProjection = false;
  }
  if (haveProjection) {
    out.curve = out.owned.get();
    out.domain = projectedRange;
    const double periods[2] = {face->period(0), face->period(1)};
    const KvGePoint2d mid = out.curve->evalPoint(middleOf(projectedRange));
    if (c->curve2d && !c->curve2d->isOn(mid, tol)) {
      bool placed = false;
      for (int32_t j = -1; j <= 1 && !placed; ++j)
        for (int32_t k = -1; k <= 1 && !placed; ++k) {
          if (j == 0 && k == 0) continue;
          const KvGePoint2d copy = mid + KvGeVector2d(j * periods[0], k * periods[1]);
          if (!c->curve2d->isOn(copy, tol)) continue;
          out.shifts[0] += j;
          out.shifts[1] += k;
          placed = true;
        }
    }
  } else {
    out.owned.reset();
    if (!c->curve2d) return false;
    KvGePoint2d ends[2] = {surface->parameterOf(edge->curve3d->evalPoint(from)),
                           surface->parameterOf(edge->curve3d->evalPoint(to))};
    const KvGePoint2d target = c->curve2d->evalPoint(middleOf(c->domain));
    const bool closed[2] = {surface->isClosedInU(tol), surface->isClosedInV(tol)};
    KvGeParamInterval envelope[2];
    surface->getEnvelope(envelope[0], envelope[1]);
    for (int32_t d = 0; d < 2; ++d) {
      if (!closed[d] || !envelope[d].isBounded()) continue;
      const double extent = envelope[d].upperBound - envelope[d].lowerBound;
      if (!(extent > 0.0)) continue;
      // The nearest copy: a truncated quotient would leave a point almost a period short of
      // the curve where it stands.
      for (KvGePoint2d& uv : ends) {
        double& value = d == 0 ? uv.x : uv.y;
        const double aim = d == 0 ? target.x : target.y;
        value += extent * std::round((aim - value) / extent);
      }
    }
    KvGeParamOfOptions within;
    within.range = &c->domain;
    double a = kvgeCurve2dParamOf(*c->curve2d, ends[0], tol, &within);
    double b = kvgeCurve2dParamOf(*c->curve2d, ends[1], tol, &within);
    // At an end of the edge the coedge's own bound is the answer. The surface parameter there
    // can stand on either copy of a seam, and a coedge that runs a whole period has both on its
    // curve, half a period from its middle either way: the wrong one would give the piece the
    // other half of the coedge.
    const bool along = edge->reversed == (c->reversed != (slot == 1));
    const KvGeParamInterval& own = c->domain;
    const bool lowerSide[2] = {along, !along};
    for (int32_t end = 0; end < 2; ++end) {
      if (!(end == 0 ? fromIsEnd : toIsEnd)) continue;
      const bool lower = lowerSide[end];
      if (lower ? !own.boundedBelow : !own.boundedAbove) continue;
      (end == 0 ? a : b) = lower ? own.lowerBound : own.upperBound;
    }
    out.curve = c->curve2d;
    out.domain = intervalOf(std::min(a, b), std::max(a, b));
  }
  const bool pieceAgainst = runsAgainstEdgeCurve(out.curve, out.domain, surface, edge, tol);
  // Without a curve of its own the coedge's flags say how it runs.
  const bool oldAgainst = c->curve2d
                              ? runsAgainstEdgeCurve(c->curve2d, c->domain, surface, edge, tol)
                              : ((slot == 1) != edge->reversed) != c->reversed;
  out.reversed = pieceAgainst != oldAgainst ? !c->reversed : c->reversed;
  return true;
}

struct CoedgeSlot {
  KvMdCoedge* coedge;
  int32_t slot;
  KvArray<KvMdCoedge*> pieces;
};

}  // namespace

// --- the processor ---------------------------------------------------------------------------

KvMdCoedgeProcessor::KvMdCoedgeProcessor() = default;

KvMdCoedgeProcessor& KvMdCoedgeProcessor::setBody(KvMdBody* body) {
  body_ = body;
  if (body)
    factory_.attachToBody(body);
  else
    factory_.releaseStorage();
  return *this;
}

KvMdCoedgeProcessor& KvMdCoedgeProcessor::setReceiver(KvMdEdgeSplitReceiver* receiver) {
  receiver_ = receiver;
  return *this;
}

KvMdCoedgeProcessor& KvMdCoedgeProcessor::setSplitElements(
    KvArray<KvMdIntersectionElement*>* elements) {
  splitElements_ = elements;
  return *this;
}

KvMdCoedgeProcessor& KvMdCoedgeProcessor::setTolerance(const KvGeTolerance& tol) {
  tolerance_ = tol;
  return *this;
}

void KvMdCoedgeProcessor::addSplitPoint(const KvMdEdge* edge, double param, KvMdVertex* vertex,
                                        KvMdEdgeSplitList& splits, KvMdIntersectionPoint* tag,
                                        KvMdIntersectionElement* element) {
  if (!edge) throw KvError(eNullPtr, "edge is null");
  if (splits.isEmpty()) {
    KvMdEdgeSplitPoint first;
    first.param = kvmdEndParam(*edge, 0);
    first.vertex = edge->start;
    splits.pushBack(first);
    KvMdEdgeSplitPoint last;
    last.param = kvmdEndParam(*edge, 1);
    last.vertex = edge->end;
    splits.pushBack(last);
  }
  int32_t at = -1;
  for (int32_t i = 0; i < splits.length(); ++i)
    if (splits[i].vertex == vertex) {
      at = i;
      break;
    }
  if (at < 0) {
    KvMdEdgeSplitPoint entry;
    entry.param = param;
    entry.vertex = vertex;
    splits.pushBack(entry);
    at = splits.length() - 1;
  }
  KvMdEdgeSplitPoint& entry = splits.writableAt(at);
  if (tag) entry.graphPoint = tag;
  if (element) kvmdAppendUnique(entry.curves, element);
}

KvMdVertex* KvMdCoedgeProcessor::addSplitVertexAt(const KvMdEdge* edge, double param,
                                                  const KvGePoint3d& point,
                                                  KvMdEdgeSplitList& splits) {
  KvMdVertex* vertex = factory_.createVertex(point);
  addSplitPoint(edge, param, vertex, splits);
  return vertex;
}

void KvMdCoedgeProcessor::sortSplitPoints(KvMdEdgeSplitList& splits) {
  if (splits.length() < 2) return;
  KvMdEdgeSplitPoint* data = splits.writableData();
  std::stable_sort(
      data, data + splits.length(),
      [](const KvMdEdgeSplitPoint& a, const KvMdEdgeSplitPoint& b) { return a.param < b.param; });
}

void KvMdCoedgeProcessor::splitEdge(KvMdEdge* edge, KvMdEdgeSplitList& splits, bool project) {
  if (!body_) throw KvError(eNullPtr, "no body to split in");
  if (!edge) throw KvError(eNullPtr, "edge is null");
  if (!edge->curve3d) throw KvError(eNullPtr, "No curve in edge");
  KvMdBodyStorage& storage = body_->storageRef();
  if (!storage.contains(edge)) throw KvError(eInvalidInput, "edge is not in the storage");
  const int32_t n = splits.length();
  if (n < 2) throw KvError(eInvalidInput, "split list without the edge's ends");
  for (int32_t i = 0; i < n; ++i) {
    const KvMdEdgeSplitPoint& s = splits[i];
    if (!s.vertex) throw KvError(eNullPtr, "split vertex is null");
    if (!storage.contains(s.vertex)) throw KvError(eInvalidInput, "vertex is not in the storage");
    if (std::isnan(s.param) || (i > 0 && s.param < splits[i - 1].param))
      throw KvError(eInvalidInput, "split list is not sorted");
  }

  // Every slot is checked before the first piece exists: a solid left half split would no
  // longer close.
  std::vector<CoedgeSlot> slots;
  const bool solid = body_->bodyType() == 1;
  for (int32_t i = 0; i < edge->copairs.length(); ++i)
    for (int32_t slot = 0; slot < 2; ++slot) {
      KvMdCoedge* c = edge->copairs[i][slot];
      if (!c) {
        if (solid) throw KvError(eGeneralModelingFailure, "Coedge is NULL");
        continue;
      }
      if (c->edge != edge) throw KvError(eInvalidInput, "coedge of a copair names another edge");
      // Its pieces would be refused half way through the split.
      if (c->curve2d && !c->domain.isBounded()) throw KvError(eInvalidInput, "Infinite coedge");
      if (project && !(c->owningFace() && c->owningFace()->surface))
        throw KvError(eNullPtr, "surface of face is null");
      slots.push_back({c, slot, {}});
    }

  const int32_t graphSide = receiver_ ? receiver_->splitSide() : 0;
  KvArray<KvMdEdge*> pieces;
  pieces.reserve(n - 1);
  for (int32_t k = 0; k + 1 < n; ++k) {
    const KvMdEdgeSplitPoint& left = splits[k];
    const KvMdEdgeSplitPoint& right = splits[k + 1];
    // Once per interval is enough: a second call finds nothing left to unlink.
    kvmdUnlinkTopology(edge, kMdUnlinkDownToIt);
    KvMdVertex* from = edge->reversed ? right.vertex : left.vertex;
    KvMdVertex* to = edge->reversed ? left.vertex : right.vertex;
    KvMdEdge* piece = factory_.createEdge(edge->curve3d, edge->reversed,
                                          intervalOf(left.param, right.param), from, to);
    pieces.pushBack(piece);
    if (receiver_) receiver_->recordPiece(piece, edge);

    const bool leftFixed = k == 0 || left.graphPoint;
    const bool rightFixed = k + 2 == n || right.graphPoint;
    for (CoedgeSlot& entry : slots) {
      KvMdCoedge* c = entry.coedge;
      int32_t shifts[2] = {c->periodShiftU, c->periodShiftV};
      if (leftFixed && rightFixed && c->curve2d) {
        const bool along = edge->reversed == (c->reversed != (entry.slot == 1));
        double values[2] = {lowerOrMarker(c->domain), upperOrMarker(c->domain)};
        if (!along) std::swap(values[0], values[1]);
        bool found = true;
        if (k != 0) found = tagParamOn(left.graphPoint, graphSide, c, values[0]);
        if (found && k + 2 != n) found = tagParamOn(right.graphPoint, graphSide, c, values[1]);
        if (found) {
          entry.pieces.pushBack(factory_.createCoedgeWithShifts(
              piece, entry.slot, c->curve2d, c->reversed,
              intervalOf(std::min(values[0], values[1]), std::max(values[0], values[1])), shifts));
          continue;
        }
      }
      if (!project) {
        entry.pieces.pushBack(factory_.createCoedgeDefault(piece, entry.slot));
        continue;
      }
      ComputedPiece computed;
      computed.reversed = c->reversed;
      computed.shifts[0] = shifts[0];
      computed.shifts[1] = shifts[1];
      bool made = false;
      try {
        made = computePiece(edge, c, entry.slot, left.param, right.param, k == 0, k + 2 == n,
                            tolerance_, computed);
      } catch (const KvError&) {
        // Geometry that cannot answer leaves the piece for the parameter-curve repair, as
        // when nothing is projected; the split itself stays whole.
        made = false;
      }
      if (!made) {
        entry.pieces.pushBack(factory_.createCoedgeDefault(piece, entry.slot));
        continue;
      }
      KvGeCurve2d* curve = computed.owned ? computed.owned.release() : computed.curve;
      entry.pieces.pushBack(factory_.createCoedgeWithShifts(
          piece, entry.slot, curve, computed.reversed, computed.domain, computed.shifts));
    }
  }

  if (receiver_ && splitElements_)
    receiver_->recordSplit(*splitElements_, edge, pieces, tolerance_);

  if (edge->reversed) {
    std::reverse(pieces.writableData(), pieces.writableData() + pieces.length());
    for (CoedgeSlot& entry : slots)
      std::reverse(entry.pieces.writableData(),
                   entry.pieces.writableData() + entry.pieces.length());
  }

  for (CoedgeSlot& entry : slots) {
    KvMdCoedge* c = entry.coedge;
    KvMdFace* face = c->owningFace();
    if (receiver_) receiver_->addTouchedFace(face);
    if (entry.slot == 1)
      std::reverse(entry.pieces.writableData(),
                   entry.pieces.writableData() + entry.pieces.length());
    KvMdLoop* loop = c->loop;
    if (!loop) continue;
    kvmdReplaceCoedge(c, loop, entry.pieces);
    c->loop = loop;
    // The loop's boxes and orientation answer change with its coedges; the period shifts were
    // set with the pieces.
    if (face)
      KvMdFaceRegionAssembler(face).invalidate(kMdFaceCacheExtents | kMdFaceCacheUvBox |
                                               kMdFaceCacheOrientation);
  }

  if (receiver_) receiver_->recordSplitEdge(edge, pieces);

  kvmdUnlinkTopology(edge, kMdUnlinkDownToIt);
  for (CoedgeSlot& entry : slots)
    kvmdUnlinkTopology(entry.coedge, kMdUnlinkUpToIt);

  if (KvMdShell* shell = edge->shell) {
    if (shell->freeEdges.contains(edge)) {
      kvmdRemoveValueFrom(shell->freeEdges, 0, edge);
      edge->shell = nullptr;
      for (KvMdEdge* piece : pieces)
        KvMdShell::appendFreeEdge(piece, shell);
    }
  }
}
