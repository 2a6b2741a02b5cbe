#include "KvMdLoopSteps.h"

#include <cmath>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvGeInnerPointGenerator.h"
#include "KvGeLine3d.h"
#include "KvGeRegion.h"
#include "KvGeRegionIndicator.h"
#include "KvGeSurface.h"
#include "KvGeSurfaceSingularities.h"
#include "KvGeTorus.h"
#include "KvMdBodyProcessor.h"
#include "KvMdBodyStorage.h"
#include "KvMdBooleanCallbacks.h"
#include "KvMdEdgeParameters.h"
#include "KvMdFaceRegion.h"
#include "KvMdFaceRegionAssembler.h"
#include "KvMdPtrContainers.h"
#include "KvMdSplitMultifacesInfo.h"
#include "KvMdTopology.h"
#include "KvMdTopologyEditing.h"
#include "KvMdTopologyFactory.h"

namespace {

// Extents, region, parameter box and orientation of a face whose loops changed.
constexpr uint32_t kLoopChangedCaches = 0xF0;
constexpr int32_t kAreaSamples = 16;

bool onBody(const KvMdTopology* element, const KvMdBody* body) {
  return element && element->isAttachedToBody() && element->body() == body;
}

// The face -> pieces map of the loop repair, with the piece lists it points to.
class PieceBook {
 public:
  KvArray<KvMdFace*>& piecesOf(KvMdFace* face) {
    void*& value = map_.insert(face);
    if (!value) {
      lists_.push_back(std::make_unique<KvArray<KvMdFace*>>());
      value = lists_.back().get();
    }
    return *static_cast<KvArray<KvMdFace*>*>(value);
  }
  void report(KvMdBodyProcessor& processor) const {
    if (!processor.callbacks) return;
    KvMdSplitMultifacesInfoImpl info(processor.body, map_);
    processor.callbacks->onSplitMultifaces(&info);
  }

 private:
  KvMdPtrHashMap map_;
  std::vector<std::unique_ptr<KvArray<KvMdFace*>>> lists_;
};

// A region of one loop alone with its classifier; the region must stay where it is while the
// classifier is used, hence the heap.
struct LoopRegion {
  explicit LoopRegion(const KvMdLoop& loop, const KvGeTolerance& tol) {
    loop.fillRegion(region);
    // The loop runs around the face's inside against the face's own parameter orientation: its
    // reversed flag together with the surface's handedness, as the face's region reads it. The
    // flag alone would call the loops of a sound face on a left-handed surface (a cylinder
    // parametrised along its axis first) clockwise.
    region.loopReversed.writableAt(region.loopReversed.length() - 1) =
        loop.face->isUvOrientationReversed();
    indicator.setRegion(&region);
    indicator.setTolerance(tol);
    indicator.setTolerance2d(tol.equalPoint);
  }
  KvGeRegion region;
  KvGeRegionIndicator indicator;
};

// Whether the loop runs counter-clockwise around an inner point of its own region: 1 yes, 0 no,
// -1 when no inner point could be found.
int32_t loopRunsAroundItsInside(const KvMdLoop& loop, const KvGeTolerance& tol) {
  LoopRegion lr(loop, tol);
  KvGeInnerPointGenerator generator;
  generator.setUseAbsoluteWinding(true).setTolerances(tol, kvgeDefaultTolerance);
  generator.setRegion(&lr.region);
  KvGePoint2d inner;
  if (!generator.generateInnerPoint(inner)) return -1;
  return lr.indicator.classifyPoint(inner, false) == KvGeRegionIndicator::kInside ? 1 : 0;
}

bool isBound(double value) { return std::isfinite(value) && std::fabs(value) < 1e99; }

}  // namespace

void kvmdClassifyLoopsByArea(KvMdFace& face, KvArray<int32_t>& negative, KvArray<int32_t>& positive,
                             bool firstPositiveOnly) {
  KvMdFaceRegion region(&face);
  std::vector<KvGePoint2d> points;
  for (int32_t i = 0; i < face.loops.length(); ++i) {
    const KvMdLoop* loop = face.loops[i];
    if (!loop) continue;
    const KvGeLoopHandle handle = region.getLoop(i);
    bool loopReversed = false;
    int32_t edgeCount = 0;
    region.getLoopProps(handle, loopReversed, edgeCount);
    points.clear();
    for (int32_t e = 0; e < edgeCount; ++e) {
      const KvGeCurve2d* curve = nullptr;
      KvGeRange range;
      bool reversed = false;
      KvGeVector2d shift;
      region.getCurveProps2d(handle, e, curve, range, reversed, shift);
      // A curve without a parameter-space curve or over an open range encloses nothing one can
      // sample; its neighbours' ends still close the polygon.
      if (!curve || !isBound(range.lowerBound) || !isBound(range.upperBound)) continue;
      const size_t first = points.size();
      for (int32_t k = 0; k <= kAreaSamples; ++k) {
        const double f = double(k) / kAreaSamples;
        points.push_back(curve->evalPoint((1.0 - f) * range.lowerBound + f * range.upperBound) +
                         shift);
      }
      if (reversed) std::reverse(points.begin() + std::ptrdiff_t(first), points.end());
    }
    if (loopReversed) std::reverse(points.begin(), points.end());
    double area = 0.0;
    for (size_t k = 1; k + 1 < points.size(); ++k)
      area += (points[k] - points[0]).crossProduct(points[k + 1] - points[0]);
    area *= 0.5;
    if (std::fabs(area) <= 1e-10) continue;
    if (area < 0.0) {
      negative.pushBack(i);
    } else {
      positive.pushBack(i);
      if (firstPositiveOnly) return;
    }
  }
}

namespace {

// Several outer loops with holes: each outer loop takes the holes it immediately contains.
// Returns the loop groups, the first positive loop's first.
std::vector<std::vector<int32_t>> groupLoops(const KvMdFace& face, const KvArray<int32_t>& negative,
                                             const KvArray<int32_t>& positive,
                                             const KvGeTolerance& tol) {
  std::vector<int32_t> classified;
  for (int32_t i : positive)
    classified.push_back(i);
  for (int32_t i : negative)
    classified.push_back(i);
  const size_t n = classified.size();
  std::vector<std::unique_ptr<LoopRegion>> regions;
  std::vector<KvGePoint2d> tests;
  for (int32_t i : classified) {
    const KvMdLoop& loop = *face.loops[i];
    if (loop.coedges.isEmpty() || !loop.coedges[0])
      throw KvError(eGeneralModelingFailure, "NULL coedge");
    regions.push_back(std::make_unique<LoopRegion>(loop, tol));
    tests.push_back(kvmdCoedgeEndUvPoint(*loop.coedges[0], 0));
  }
  // containers[a]: positions (in classified) of the loops that hold loop a.
  std::vector<std::vector<size_t>> containers(n);
  auto addContainer = [&](size_t inner, size_t outer) {
    for (size_t c : containers[inner])
      if (c == outer) return;
    containers[inner].push_back(outer);
  };
  for (size_t l = 0; l < n; ++l)
    for (size_t m = 0; m < n; ++m) {
      if (l == m) continue;
      const int32_t o = regions[l]->indicator.classifyPoint(tests[m], true);
      const int32_t p = regions[m]->indicator.classifyPoint(tests[l], true);
      if (o == p) continue;
      if (o == KvGeRegionIndicator::kInside)
        addContainer(m, l);
      else if (p == KvGeRegionIndicator::kInside)
        addContainer(l, m);
    }
  auto holds = [&](size_t outer, size_t inner) {
    for (size_t c : containers[inner])
      if (c == outer) return true;
    return false;
  };
  std::vector<std::vector<size_t>> immediate(n);
  for (size_t a = 0; a < n; ++a)
    for (size_t l : containers[a]) {
      bool covered = false;
      for (size_t m : containers[a])
        if (m != l && holds(l, m)) covered = true;
      if (!covered || containers[a].size() < 2) immediate[a].push_back(l);
    }
  std::vector<std::vector<int32_t>> groups;
  const size_t positives = size_t(positive.length());
  for (size_t p = 0; p < positives; ++p) {
    std::vector<int32_t> group{classified[p]};
    for (size_t q = positives; q < n; ++q)
      for (size_t c : immediate[q])
        if (c == p) group.push_back(classified[q]);
    groups.push_back(std::move(group));
  }
  return groups;
}

KvArray<KvMdLoop*> loopsAt(const KvMdFace& face, const std::vector<int32_t>& indices) {
  KvArray<KvMdLoop*> result;
  for (int32_t i : indices)
    result.pushBack(face.loops[i]);
  return result;
}

KvMdFace* makePiece(KvMdTopologyFactory& factory, KvMdFace& face, const KvArray<KvMdLoop*>& loops) {
  for (KvMdLoop* loop : loops)
    loop->face = nullptr;
  KvMdFace* piece = factory.createFace(face.surface, face.reversed, loops, false);
  factory.addFaceToShell(piece, face.shell);
  return piece;
}

// The face keeps the loops at kept, in that order, then every loop no group took: a hole inside
// a hole belongs to no group, and dropping it would leave its coedges in no face at all.
void keepLoops(KvMdFace& face, const std::vector<int32_t>& kept,
               const std::vector<std::vector<int32_t>>& moved) {
  std::vector<bool> taken(size_t(face.loops.length()), false);
  for (const auto& group : moved)
    for (int32_t i : group)
      taken[size_t(i)] = true;
  for (int32_t i : kept)
    taken[size_t(i)] = true;
  KvArray<KvMdLoop*> loops = loopsAt(face, kept);
  for (int32_t i = 0; i < face.loops.length(); ++i)
    if (!taken[size_t(i)]) loops.pushBack(face.loops[i]);
  face.loops = loops;
  KvMdFaceRegionAssembler(&face).invalidate(kLoopChangedCaches);
}

}  // namespace

KvResult kvmdFixLoops(KvMdBodyProcessor& processor, bool outerOnly) {
  KvMdBody* body = processor.body;
  if (!body || !body->storage) return eOk;
  KvMdBodyStorage& storage = *body->storage;
  KvMdTopologyFactory factory(false);
  factory.attachToBody(body);
  PieceBook book;
  const KvGeTolerance tol = processor.settings.tolerance;
  // Faces made here are appended to the storage; they hold one region each and need no look.
  const int32_t faceCount = storage.faces.length();
  for (int32_t f = 0; f < faceCount; ++f) {
    KvMdFace* face = storage.faces[f];
    if (!onBody(face, body) || face->seamless) continue;
    if (outerOnly && face->loops.length() <= 1) continue;
    KvArray<int32_t> negative, positive;
    kvmdClassifyLoopsByArea(*face, negative, positive, outerOnly);
    if (positive.isEmpty()) {
      if (negative.isEmpty()) continue;
      // The faces split so far are told before the failure: their old faces changed already.
      book.report(processor);
      return eGeneralModelingFailure;
    }
    if (positive.length() == 1) {
      if (positive[0] == 0) continue;
      // The outer loop and the first exchange places; the others stay where they were.
      std::vector<int32_t> swapped(size_t(face->loops.length()));
      for (int32_t i = 0; i < face->loops.length(); ++i)
        swapped[size_t(i)] = i;
      std::swap(swapped[0], swapped[size_t(positive[0])]);
      keepLoops(*face, swapped, {});
      book.piecesOf(face).pushBack(face);
      continue;
    }
    KvArray<KvMdFace*>& pieces = book.piecesOf(face);
    if (!negative.isEmpty()) {
      const std::vector<std::vector<int32_t>> groups = groupLoops(*face, negative, positive, tol);
      // Every piece keeps the split face's attributes, holes or not: a colour given to the face
      // must not vanish from part of it.
      for (size_t g = 1; g < groups.size(); ++g) {
        KvMdFace* piece = makePiece(factory, *face, loopsAt(*face, groups[g]));
        kvmdCopyAttribs(face->attribs, piece->attribs);
        pieces.pushBack(piece);
      }
      keepLoops(*face, groups[0], {groups.begin() + 1, groups.end()});
    } else {
      std::vector<std::vector<int32_t>> moved;
      for (int32_t k = 1; k < positive.length(); ++k) {
        KvMdFace* piece = makePiece(factory, *face, loopsAt(*face, {positive[k]}));
        kvmdCopyAttribs(face->attribs, piece->attribs);
        pieces.pushBack(piece);
        moved.push_back({positive[k]});
      }
      keepLoops(*face, {positive[0]}, moved);
    }
    pieces.pushBack(face);
  }
  book.report(processor);
  return eOk;
}

KvResult kvmdRestoreFaceOrientations(KvMdBodyProcessor& processor) {
  KvMdBody* body = processor.body;
  if (!body || !body->storage) return eOk;
  const KvGeTolerance tol = processor.settings.tolerance;
  KvMdBodyStorage& storage = *body->storage;
  for (int32_t f = 0; f < storage.faces.length(); ++f) {
    KvMdFace* face = storage.faces[f];
    if (!onBody(face, body) || face->loops.isEmpty() || !face->loops[0]) continue;
    const int32_t around = loopRunsAroundItsInside(*face->loops[0], tol);
    if (around < 0) return eGeneralModelingFailure;
    // The first loop is the outer one: it must run counter-clockwise around its inside.
    if (around == 1) continue;
    face->reversed = !face->reversed;
    if (face->orientationCache != -1) face->orientationCache = 1 - face->orientationCache;
  }
  return eOk;
}

namespace {

// The copairs (edge index, pair index) whose coedges a reversed loop now runs the other way.
// Keyed by the coedge's own pair, not the edge's first: on an edge of several pairs the first may
// belong to faces whose loops did not turn, and exchanging it would flip them instead.
using CopairBook = std::map<std::pair<int32_t, int32_t>, KvMdEdge*>;

void exchangeCopairs(const CopairBook& book) {
  for (const auto& [key, edge] : book) {
    if (key.second < 0 || key.second >= edge->copairs.length()) continue;
    KvMdCopair& pair = edge->copairs.writableAt(key.second);
    std::swap(pair.coedges[0], pair.coedges[1]);
  }
}

void reverseLoop(KvMdLoop& loop, CopairBook& book) {
  KvArray<KvMdCoedge*> coedges;
  for (int32_t i = loop.coedges.length() - 1; i >= 0; --i)
    coedges.pushBack(loop.coedges[i]);
  loop.coedges = coedges;
  for (KvMdCoedge* coedge : coedges) {
    if (!coedge) continue;
    coedge->reversed = !coedge->reversed;
    if (coedge->edge)
      book.emplace(std::make_pair(coedge->edge->index, coedge->copairIndex()), coedge->edge);
  }
  if (loop.face) KvMdFaceRegionAssembler(loop.face).invalidate(kLoopChangedCaches);
}

}  // namespace

KvResult kvmdRestoreLoopOrientations(KvMdBodyProcessor& processor) {
  KvMdBody* body = processor.body;
  if (!body || !body->storage) return eOk;
  const KvGeTolerance tol = processor.settings.tolerance;
  KvMdBodyStorage& storage = *body->storage;
  CopairBook book;
  for (int32_t f = 0; f < storage.faces.length(); ++f) {
    KvMdFace* face = storage.faces[f];
    if (!onBody(face, body)) continue;
    for (int32_t i = 0; i < face->loops.length(); ++i) {
      KvMdLoop* loop = face->loops[i];
      if (!loop || loop->face != face) continue;
      const int32_t around = loopRunsAroundItsInside(*loop, tol);
      if (around < 0) {
        // Loops reversed so far keep their coedges in the slots of their new direction.
        exchangeCopairs(book);
        return eGeneralModelingFailure;
      }
      if ((around == 1) != (i == 0)) reverseLoop(*loop, book);
    }
  }
  exchangeCopairs(book);
  return eOk;
}

KvResult kvmdRemoveVertexLoops(KvMdBodyProcessor& processor) {
  KvMdBody* body = processor.body;
  if (!body || !body->storage) return eOk;
  const KvGeTolerance tol = processor.settings.tolerance;
  KvMdBodyStorage& storage = *body->storage;
  auto clearSlot = [](auto& array, auto* element) {
    if (element->index >= 0 && element->index < array.length() && array[element->index] == element)
      array.writableAt(element->index) = nullptr;
    delete element;
  };
  for (int32_t l = 0; l < storage.loops.length(); ++l) {
    KvMdLoop* loop = storage.loops[l];
    if (!loop || loop->coedges.length() != 1 || !onBody(loop, body)) continue;
    KvMdCoedge* coedge = loop->coedges[0];
    KvMdEdge* edge = coedge ? coedge->edge : nullptr;
    if (!edge || edge->collectCoedges().length() != 1) continue;
    int32_t degenerateKind = 0;
    if (edge->curve3d && !edge->curve3d->isDegenerate(degenerateKind, tol)) continue;
    KvMdVertex* start = edge->start;
    kvmdUnlinkTopology(loop, kMdUnlinkOwnUp | kMdUnlinkUpToIt);
    kvmdUnlinkTopology(edge,
                       kMdUnlinkOwnUp | kMdUnlinkUpToIt | kMdUnlinkOwnDown | kMdUnlinkDownToIt);
    clearSlot(storage.loops, loop);
    clearSlot(storage.coedges, coedge);
    clearSlot(storage.edges, edge);
    // A vertex a shell still lists as free would be left dangling there.
    if (start && start->incidentEdges.isEmpty() && start->shell == nullptr)
      clearSlot(storage.vertices, start);
  }
  return eOk;
}

KvResult kvmdReverseBody(KvMdBodyProcessor& processor) {
  KvMdBody* body = processor.body;
  if (!body) return eOk;
  for (KvMdComplex* complex : body->complexes) {
    if (!complex) continue;
    for (KvMdShell* shell : complex->shells)
      if (shell) kvmdReverseShell(shell);
  }
  return eOk;
}

namespace {

bool takesVertexLoop(const KvGeSurface& surface) {
  if (surface.isOfKind(kCone) || surface.isOfKind(kEllipCone)) return true;
  if (!surface.isOfKind(kTorus)) return false;
  const auto& torus = static_cast<const KvGeTorus&>(surface);
  return std::fabs(torus.minorRadius()) + 1e-10 > torus.majorRadius();
}

bool poleCovered(const KvMdFace& face, const KvGePoint3d& pole, const KvGeTolerance& tol) {
  for (const KvMdLoop* loop : face.loops) {
    if (!loop || loop->coedges.length() != 1 || !loop->coedges[0]) continue;
    const KvMdEdge* edge = loop->coedges[0]->edge;
    if (!edge || !edge->curve3d) continue;
    int32_t kind = 0;
    if (!edge->curve3d->isDegenerate(kind, kvgeDefaultTolerance)) continue;
    if (kvmdEdgeEndPoint(*edge, 0).distanceTo(pole) <= tol.equalPoint) return true;
  }
  return false;
}

}  // namespace

KvResult kvmdRestoreVertexLoops(KvMdBodyProcessor& processor) {
  KvMdBody* body = processor.body;
  if (!body || !body->storage) return eOk;
  const KvGeTolerance tol = processor.settings.tolerance;
  KvMdBodyStorage& storage = *body->storage;
  KvMdTopologyFactory factory(false);
  factory.attachToBody(body);
  for (int32_t f = 0; f < storage.faces.length(); ++f) {
    KvMdFace* face = storage.faces[f];
    if (!onBody(face, body) || !face->shell || !face->seamless || !face->surface) continue;
    if (!takesVertexLoop(*face->surface)) continue;
    KvGeParamInterval uRange, vRange;
    face->surface->getEnvelope(uRange, vRange);
    KvGeSurfaceSingularities poles;
    KvGeSurfaceSingularities::compute(face->surface, poles, 1e-13);
    const KvGeSurfacePole* candidate = nullptr;
    for (int32_t direction : {KvGeSurfaceSingularities::kU, KvGeSurfaceSingularities::kV}) {
      const KvGeSurfaceSingularities::DirectionData data = poles.directionData(direction);
      const bool isU = direction == KvGeSurfaceSingularities::kU;
      const KvGeParamInterval& across = isU ? vRange : uRange;
      if (!across.boundedBelow) continue;
      for (int32_t k = 0; k < data.count; ++k) {
        const KvGeSurfacePole& pole = data.poles[k];
        if (poleCovered(*face, pole.centre, tol)) continue;
        const KvGePoint2d uv = isU ? KvGePoint2d(pole.param, across.lowerBound)
                                   : KvGePoint2d(across.lowerBound, pole.param);
        if (face->classifyUvPoint(uv, tol.equalPoint) != kMdInside) continue;
        // Two poles inside the face leave it undecided which one lacks its loop.
        candidate = candidate ? nullptr : &pole;
      }
    }
    if (!candidate) continue;
    const KvGePoint3d at = candidate->centre;
    KvMdVertex* vertex = factory.createVertex(at);
    KvMdEdge* edge = factory.createEdge(new KvGeLineSeg3d(at, at), false,
                                        KvGeParamInterval(0.0, 1.0, 1e-12), vertex, vertex);
    KvMdCoedge* coedge = factory.createCoedgeDefault(edge, 0);
    KvMdLoop* loop = factory.createLoop(KvArray<KvMdCoedge*>{coedge});
    factory.addLoopToFace(loop, face);
    KvMdFaceRegionAssembler(face).invalidate(kLoopChangedCaches);
  }
  return eOk;
}
