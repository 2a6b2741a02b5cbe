#include "KvMdSeamSteps.h"

#include <algorithm>
#include <atomic>
#include <unordered_set>
#include <utility>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvGeExtents3d.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGeSurface.h"
#include "KvGeUvBox.h"
#include "KvMdAttribs.h"
#include "KvMdBodyProcessor.h"
#include "KvMdBodyProcessorSettings.h"
#include "KvMdBodyStorage.h"
#include "KvMdBoolean.h"
#include "KvMdBooleanImpl.h"
#include "KvMdFaceRegionAssembler.h"
#include "KvMdOptionRecords.h"
#include "KvMdPtrHashSet.h"
#include "KvMdRefinementSteps.h"
#include "KvMdSeamlessFaces.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"
#include "KvMdTopologyMerger.h"
#include "KvTimelineTracer.h"

namespace {

using Options = KvMdBodyProcessorSettings;

bool onBody(const KvMdTopology* element, const KvMdBody* body) {
  return element && element->isAttachedToBody() && element->body() == body;
}

// The split may have deleted the face: only its address is compared until it is found again.
bool stillInStorage(const KvMdFace* face, const KvMdBody* body) {
  return body->storage && body->storage->faces.contains(const_cast<KvMdFace*>(face)) &&
         onBody(face, body);
}

bool isNurbs(const KvGeSurface& surface) { return surface.isOfKind(kNurbSurface); }

// Free edges along iso-curves of one face's surface, gathered into one wire body.
class IsoWire {
 public:
  explicit IsoWire(const KvGeTolerance& tol) : tol_(tol) {}

  // The iso-curve of constant u (isU) or v at value over the range of the other parameter.
  KvMdEdge* add(const KvGeSurface& surface, bool isU, double value,
                const KvGeParamInterval& across) {
    if (!across.isBounded()) return nullptr;
    KvGeCurve3d* curve = surface.makeIsoCurve(isU, value, across);
    if (!curve) return nullptr;
    if (!shell_) shell_ = factory_.createEmptyShell();
    KvGeParamInterval domain;
    KvGePoint3d start, end;
    curve->getInterval(domain, start, end);
    KvMdVertex* first = vertexAt(start);
    KvMdVertex* last = start.isEqualTo(end, tol_) ? first : vertexAt(end);
    KvMdEdge* edge = factory_.createEdge(curve, false, domain, first, last);
    factory_.addFreeEdgeToShell(edge, shell_);
    return edge;
  }

  std::unique_ptr<KvMdBody> finish() {
    if (!shell_) return nullptr;
    return std::unique_ptr<KvMdBody>(
        factory_.createBodyFromComplex(factory_.createComplexFromShell(shell_)));
  }

 private:
  // The seams of one face meet where their iso-curves do.
  KvMdVertex* vertexAt(const KvGePoint3d& point) {
    for (KvMdVertex* vertex : vertices_)
      if (vertex->point.isEqualTo(point, tol_)) return vertex;
    KvMdVertex* vertex = factory_.createVertex(point);
    vertices_.pushBack(vertex);
    return vertex;
  }

  KvGeTolerance tol_;
  KvMdTopologyFactory factory_;
  KvMdShell* shell_ = nullptr;
  KvArray<KvMdVertex*> vertices_;
};

bool validatesAfterSplits(const KvMdBodyProcessor& processor) {
  return !processor.settings.hasOption(Options::internalValidate) &&
         processor.settings.hasOption(Options::validateSeamEdges);
}

KvResult validateAfterSplits(KvMdBodyProcessor& processor) {
  KvMdValidatorOptions options;
  options.setTolerance(processor.settings.tolerance);
  options.setBodyType(processor.body->bodyType());
  return processor.body->validate(options) ? eOk : eGeneralModelingFailure;
}

std::atomic<KvMdSeamSplitFunction> gSeamSplitFunction{nullptr};

// Splits the faces of the processor's body along the wire with the split-only boolean. The
// processor's body is only lent to the boolean: it is taken back before the boolean goes, on
// every path, so the boolean never frees it. 172 tells the owner the body's content may be
// unusable after a failed split; 5 that the boolean found the body invalid.
KvResult splitBodyAlong(KvMdBodyProcessor& processor, std::unique_ptr<KvMdBody> wire,
                        bool inPlace) {
  if (const KvMdSeamSplitFunction split = gSeamSplitFunction.load())
    return split(processor, std::move(wire), inPlace);
  KvMdBody* body = processor.body;
  if (!body || !wire) return eInvalidFix;
  const bool validate = processor.settings.hasOption(Options::internalValidate);
  KvMdBooleanSettings settings;
  settings.tolerance = processor.settings.tolerance;
  settings.validateInput[0] = settings.validateInput[1] = false;
  settings.validateGraph = validate;
  settings.validateSubdivided = validate;
  settings.validateOutput = validate;
  settings.mode = kMdBooleanSplit;
  KvMdBooleanImpl split(settings);
  split.setInputBody(0, body, true);
  split.setInputBody(1, wire.release(), true);
  int32_t code = KvMdBoolean::kUnknownError;
  try {
    code = split.runByMode(!inPlace);
  } catch (const KvError&) {
    code = KvMdBoolean::kUnknownError;
  }
  KvMdBody* result = split.takeInputBodyBack();
  if (result != body) {
    // The slot held the processor's body: anything else there is the boolean's own.
    delete result;
    return eInvalidFix;
  }
  if (code == KvMdBoolean::kInvalidInputBody) return eInvalidInput;
  if (code != KvMdBoolean::kSuccess) return eInvalidFix;
  return eOk;
}

// The partner's faces keep apart from the face: a seam there would meet nothing of it.
bool apartFromPartner(KvMdFace& face, const KvMdBody& partner, double tol) {
  const KvGeExtents3d box = face.getExtents();
  if (kvmdBoxesApart(box, partner.getExtents(), tol)) return true;
  if (!partner.storage) return true;
  for (KvMdFace* other : partner.storage->faces)
    if (onBody(other, &partner) && !kvmdBoxesApart(box, other->getExtents(), tol)) return false;
  return true;
}

void configureMerger(KvMdTopologyMerger& merger, KvMdBodyProcessor& processor) {
  merger.setBody(processor.body);
  merger.setTolerance(processor.settings.tolerance);
  merger.setCallbacks(processor.callbacks);
}

// The surfaces known to be the same: the processor's map pairs elements, taken as neighbours
// both ways, and a boolean's clean-up hands over each result surface with the surfaces of the
// other input found to coincide with it. Without the second, faces a boolean cut from
// coincident spheres, cones or tori (which the merger does not compare by geometry) would stay
// apart.
void handOverKnownEqual(KvMdTopologyMerger& merger, const KvMdBodyProcessor& processor) {
  if (!processor.topologyMap && !processor.coincidentSurfaces) return;
  KvMdPtrSetMap known;
  if (processor.topologyMap)
    for (const KvMdPtrHashMap::Pair& pair : processor.topologyMap->pairs())
      if (pair.key && pair.value && processor.topologyMap->lookup(pair.key) == pair.value)
        kvmdLinkNeighbours(known, pair.key, pair.value);
  if (const KvMdPtrSetMap* coincident = processor.coincidentSurfaces.get())
    for (int32_t i = 0; i < coincident->count(); ++i) {
      const void* surface = coincident->keyAt(i);
      if (!surface) continue;
      for (const void* other : coincident->setAt(i).values())
        if (other && other != surface) kvmdLinkNeighbours(known, surface, other);
    }
  merger.setKnownEqualSurfaces(&known);
}

// Faces the merge left wrapping a whole period get their seams back.
KvResult recreateSeams(KvMdBodyProcessor& processor, const KvMdTopologyMerger& merger) {
  if (!merger.hasNewSeamFaces()) return eOk;
  for (KvMdFace* face : merger.newSeamFaces()) {
    if (!face) continue;
    face->seamless = kvmdComputeSeamless(*face, kvgeDefaultTolerance, false);
    KvMdFaceRegionAssembler(face).invalidate(kMdFaceCacheUvBox);
  }
  return kvmdCreateSeamEdges(processor, nullptr, false, false);
}

// A NURBS surface is defined from the knot at its degree to the knot at its control point count.
bool clipToKnots(const KvGeNurbSurface& surface, KvGeUvBox& box) {
  KvGeKnotSequence knots;
  const int32_t degrees[2] = {surface.degreeInU(), surface.degreeInV()};
  const int32_t counts[2] = {surface.numControlPointsInU(), surface.numControlPointsInV()};
  KvGeParamInterval* ranges[2] = {&box.u, &box.v};
  for (int32_t d = 0; d < 2; ++d) {
    if (d == 0)
      surface.getKnotsInU(knots);
    else
      surface.getKnotsInV(knots);
    if (degrees[d] < 0 || counts[d] >= knots.length() || degrees[d] >= knots.length()) return false;
    const double low = knots[degrees[d]], high = knots[counts[d]];
    KvGeParamInterval& range = *ranges[d];
    const double from = range.boundedBelow ? std::max(range.lowerBound, low) : low;
    const double to = range.boundedAbove ? std::min(range.upperBound, high) : high;
    if (!(from < to)) return false;
    range.set(from, to);
  }
  return true;
}

}  // namespace

std::unique_ptr<KvMdBody> kvmdMakeSeamWireBody(KvMdFace& face, const KvGeTolerance& tol,
                                               bool mark) {
  const KvGeSurface* surface = face.surface;
  if (!surface) return nullptr;
  const KvGeUvBox box = face.getUvBox();
  KvGeUvBox envelope;
  surface->getEnvelope(envelope);
  const bool nurbs = isNurbs(*surface);
  IsoWire wire(tol);
  // v first (the seam along constant v), then u.
  for (int32_t d = 0; d < 2; ++d) {
    const bool alongU = d == 1;
    if (alongU && kvmdTorusTouchesAxis(*surface)) continue;
    const bool closed = alongU ? surface->isClosedInU(tol) : surface->isClosedInV(tol);
    const KvGeParamInterval& range = alongU ? box.u : box.v;
    const KvGeParamInterval& period = alongU ? envelope.u : envelope.v;
    if (!closed || kvmdRangeInsideEnvelope(range, period, nurbs) || !period.boundedBelow) continue;
    KvMdEdge* edge = wire.add(*surface, alongU, period.lowerBound, alongU ? box.v : box.u);
    if (edge && mark && !nurbs)
      kvmdAddAttrib(edge->attribs, KvMdAuxillarySeamEdgeAttrib::createInstance().get());
  }
  return wire.finish();
}

std::vector<std::unique_ptr<KvMdBody>> kvmdMakePeriodicFaceCutters(KvMdFace& face,
                                                                   const KvGeTolerance& tol) {
  std::vector<std::unique_ptr<KvMdBody>> cutters;
  const KvGeSurface* surface = face.surface;
  if (!surface) return cutters;
  const KvGeUvBox box = face.getUvBox();
  KvGeUvBox envelope;
  surface->getEnvelope(envelope);
  for (int32_t d = 0; d < 2; ++d) {
    const bool alongU = d == 1;
    const bool closed = alongU ? surface->isClosedInU(tol) : surface->isClosedInV(tol);
    const KvGeParamInterval& range = alongU ? box.u : box.v;
    if (!closed || !range.isBounded()) continue;
    if (kvmdRangeInsideEnvelope(range, alongU ? envelope.u : envelope.v, false)) continue;
    IsoWire wire(tol);
    wire.add(*surface, alongU, 0.5 * (range.lowerBound + range.upperBound), alongU ? box.v : box.u);
    if (std::unique_ptr<KvMdBody> cutter = wire.finish()) cutters.push_back(std::move(cutter));
  }
  return cutters;
}

KvMdSeamSplitFunction kvmdSetSeamSplitFunction(KvMdSeamSplitFunction function) {
  return gSeamSplitFunction.exchange(function);
}

KvResult kvmdCreateSeamEdges(KvMdBodyProcessor& processor, KvMdBody* partner, bool inPlace,
                             bool nurbsOnly) {
  TimelineScope scope("createSeamEdges");
  KvMdBody* body = processor.body;
  if (!body || !body->storage) return eOk;
  const KvGeTolerance tol = processor.settings.tolerance;
  const bool mark = processor.settings.hasOption(Options::markCreatedSeamEdges);
  KvArray<KvMdFace*>& faces = body->storage->faces;
  bool anySplit = false;
  // Every split restarts the walk; a face the split leaves seamless would restart it for ever.
  const int64_t maxRestarts = 4 * int64_t(std::max<int32_t>(faces.length(), 1));
  int64_t restarts = 0;
  for (int32_t i = 0; i < faces.length(); ++i) {
    KvMdFace* face = faces[i];
    if (!onBody(face, body) || !face->seamless || !face->surface) continue;
    const bool nurbs = isNurbs(*face->surface);
    if (nurbsOnly && !nurbs) continue;
    if (partner && !nurbs && apartFromPartner(*face, *partner, tol.equalPoint)) continue;
    std::unique_ptr<KvMdBody> seams = kvmdMakeSeamWireBody(*face, tol, mark);
    if (!seams) continue;
    const KvResult split = splitBodyAlong(processor, std::move(seams), inPlace);
    if (split != eOk) return split;
    anySplit = true;
    if (stillInStorage(face, body)) {
      face->seamless = false;
      if (nurbs) return eGeneralModelingFailure;
    }
    kvmdHealInaccurateVerticesEdges(processor);
    if (++restarts > maxRestarts) return eGeneralModelingFailure;
    i = -1;
  }
  if (anySplit && validatesAfterSplits(processor)) return validateAfterSplits(processor);
  return eOk;
}

KvResult kvmdBreakPeriodicFaces(KvMdBodyProcessor& processor) {
  KvMdBody* body = processor.body;
  if (!body || !body->storage) return eOk;
  const KvGeTolerance tol = processor.settings.tolerance;
  KvMdBodyStorage& storage = *body->storage;
  bool anySplit = false;
  const int64_t maxRestarts = 4 * int64_t(std::max<int32_t>(storage.faces.length(), 1));
  int64_t restarts = 0;
  for (int32_t i = 0; i < storage.faces.length(); ++i) {
    KvMdFace* face = storage.faces[i];
    if (!onBody(face, body) || !face->surface) continue;
    std::vector<std::unique_ptr<KvMdBody>> cutters = kvmdMakePeriodicFaceCutters(*face, tol);
    if (cutters.empty()) continue;
    // The first cut ends the face: the pieces are met again on the restart, each cut through
    // the middle of its own range rather than the whole face's.
    const KvResult split = splitBodyAlong(processor, std::move(cutters.front()), false);
    if (split != eOk) return split;
    anySplit = true;
    // A face that had to be halved and is still there was not split.
    if (stillInStorage(face, body)) return eGeneralModelingFailure;
    if (++restarts > maxRestarts) return eGeneralModelingFailure;
    i = -1;
  }

  std::unordered_set<const KvGeSurface*> met;
  for (int32_t i = 0; i < storage.faces.length(); ++i) {
    KvMdFace* face = storage.faces[i];
    if (!onBody(face, body) || !face->surface) continue;
    if (!met.insert(face->surface).second) {
      KvGeSurface* copy = kvgeCopySurface(*face->surface);
      if (!copy) return eGeneralModelingFailure;
      storage.surfaces.pushBack(copy);
      face->surface = copy;
      met.insert(copy);
    }
    KvGeUvBox box = face->getUvBox();
    if (isNurbs(*face->surface) &&
        !clipToKnots(static_cast<const KvGeNurbSurface&>(*face->surface), box))
      return eGeneralModelingFailure;
    face->surface->setEnvelope(box.u, box.v);
  }
  if (anySplit && validatesAfterSplits(processor)) return validateAfterSplits(processor);
  return eOk;
}

KvResult kvmdMergeSameUnderlyingGeometry(KvMdBodyProcessor& processor) {
  if (!processor.body) return eOk;
  const KvMdBodyProcessorSettings& s = processor.settings;
  KvMdTopologyMerger merger;
  configureMerger(merger, processor);
  handOverKnownEqual(merger, processor);
  merger.setMergeFaces(true);
  merger.setMergeEdges(true);
  merger.setCompareGeometry(true);
  merger.setSimplifySurfaces(false);
  merger.setMergeOnlySameTyped(s.hasOption(Options::mergeOnlySameTyped));
  merger.setMergeMultifacesBySurfacePointer(s.hasOption(Options::mergeMultifacesBySurfacePointer));
  merger.setMergeMultifacesBySurfaceComparison(
      s.hasOption(Options::mergeMultifacesBySurfaceComparison));
  merger.setMergeSeamsWithinFace(false);
  merger.setSeamEdgeMode(s.hasOption(Options::removeAllSeamEdges)     ? 1
                         : s.hasOption(Options::removeAddedSeamEdges) ? 2
                                                                      : 0);
  merger.run();
  return recreateSeams(processor, merger);
}

KvResult kvmdMergeSeamsWithinFace(KvMdBodyProcessor& processor) {
  if (!processor.body) return eOk;
  KvMdTopologyMerger merger;
  configureMerger(merger, processor);
  handOverKnownEqual(merger, processor);
  merger.setMergeFaces(true);
  merger.setMergeEdges(false);
  merger.setCompareGeometry(false);
  merger.setSimplifySurfaces(false);
  merger.setMergeOnlySameTyped(true);
  merger.setMergeSeamsWithinFace(true);
  merger.setSeamEdgeMode(0);
  merger.run();
  return recreateSeams(processor, merger);
}

KvResult kvmdRemoveSeamEdges(KvMdBodyProcessor& processor) {
  KvMdBody* body = processor.body;
  if (!body) return eOk;
  const KvMdBodyProcessorSettings& s = processor.settings;
  if (s.hasOption(Options::mergeSameUnderlyingGeometry)) return eOk;
  const bool added = s.hasOption(Options::removeAddedSeamEdges);
  const KvArray<KvMdCoedge*> coedges = body->collectCoedges();
  bool anyCandidate = false;
  for (int32_t i = coedges.length(); i-- > 0;) {
    const KvMdCoedge* coedge = coedges[i];
    if (!coedge) continue;
    if (added) {
      if (!coedge->edge) return eInvalidInput;
      if (!kvmdHasAttribOfClass(coedge->edge->attribs, KvMdAuxillarySeamEdgeAttrib::staticClass()))
        continue;
    } else {
      KvMdFace* face = coedge->owningFace();
      if (!face) return eInvalidInput;
      if (!kvmdComputeSeamless(*face, s.tolerance, true)) continue;
    }
    anyCandidate = true;
  }
  KvMdTopologyMerger merger;
  configureMerger(merger, processor);
  merger.setSeamEdgeMode(added ? 2 : 1);
  if (!anyCandidate) {
    merger.removeSeamEdgeMarks();
    return eOk;
  }
  merger.setMergeFaces(true);
  merger.setMergeEdges(false);
  merger.setCompareGeometry(false);
  merger.setSimplifySurfaces(false);
  merger.setMergeOnlySameTyped(s.hasOption(Options::mergeOnlySameTyped));
  merger.run();
  return recreateSeams(processor, merger);
}

void kvmdInstallBooleanProcessorSteps() {
  kvmdSetBodyProcessorStep(Options::mergeSameUnderlyingGeometry, &kvmdMergeSameUnderlyingGeometry);
  kvmdSetBodyProcessorStep(Options::breakPeriodicFaces, &kvmdBreakPeriodicFaces);
  kvmdSetBodyProcessorStep(Options::createSeamEdges, [](KvMdBodyProcessor& p) {
    return kvmdCreateSeamEdges(p, nullptr, true, false);
  });
  kvmdSetBodyProcessorStep(Options::createSeamEdgesForNurbs, [](KvMdBodyProcessor& p) {
    return kvmdCreateSeamEdges(p, nullptr, true, true);
  });
  kvmdSetBodyProcessorStep(Options::removeAllSeamEdges, &kvmdRemoveSeamEdges);
  kvmdSetBodyProcessorStep(Options::removeAddedSeamEdges, &kvmdRemoveSeamEdges);
  kvmdSetBodyProcessorStep(Options::mergeSeamsWithinFace, &kvmdMergeSeamsWithinFace);
}
