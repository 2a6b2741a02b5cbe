#include "KvMdParameterCurveSteps.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <unordered_set>
#include <vector>

#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurveOnSurface.h"
#include "KvGeEntityKind.h"
#include "KvGeParamInterval.h"
#include "KvGeRevolvedSurface.h"
#include "KvGeRevolvedSurfaceImpl.h"
#include "KvGeSurface.h"
#include "KvMdBodyProcessor.h"
#include "KvMdBodyStorage.h"
#include "KvMdFaceRegionAssembler.h"
#include "KvMdPtrContainers.h"
#include "KvMdTopology.h"

namespace {

constexpr double kTurn = 2.0 * std::numbers::pi;
// Extents, region, parameter box and orientation of the face; extents, edge curve and vertex
// tolerances of its edges.
constexpr uint32_t kCurveChangedCaches = 0x10F3;

// The faces, coedges and edges that hang below the body, link by link and listed by each parent,
// gathered in one walk down the tree: asking each element of a large storage for its own way up
// would search its parents' lists again and again.
class AttachedElements {
 public:
  explicit AttachedElements(const KvMdBody& body) {
    for (const KvMdComplex* complex : body.complexes) {
      if (!complex || complex->ownerBody != &body) continue;
      for (const KvMdShell* shell : complex->shells) {
        if (!shell || shell->complex != complex) continue;
        for (const KvMdEdge* edge : shell->freeEdges)
          if (edge && edge->shell == shell) set_.insert(edge);
        for (const KvMdFace* face : shell->faces) {
          if (!face || face->shell != shell) continue;
          set_.insert(face);
          for (const KvMdLoop* loop : face->loops) {
            if (!loop || loop->face != face) continue;
            for (const KvMdCoedge* coedge : loop->coedges) {
              if (!coedge || coedge->loop != loop) continue;
              set_.insert(coedge);
              if (coedge->edge) set_.insert(coedge->edge);
            }
          }
        }
      }
    }
  }
  bool contains(const KvMdTopology* element) const { return element && set_.contains(element); }

 private:
  KvMdUniquePtrArray set_;
};

// An edge counts through a coedge only when the edge lists it in one of its pairs.
bool edgeAttached(const KvMdEdge* edge, const AttachedElements& attached) {
  if (!attached.contains(edge)) return false;
  for (const KvMdCopair& pair : edge->copairs)
    for (const KvMdCoedge* coedge : pair.coedges)
      if (coedge && coedge->edge == edge && attached.contains(coedge)) return true;
  return edge->shell && edge->shell->freeEdges.contains(const_cast<KvMdEdge*>(edge));
}

// The faces whose coedge curves changed, each invalidated once when the pass is done: a face of
// many edges invalidated again for every coedge it has would cost the square of its edge count.
// Nothing the pass reads between two changes comes from those caches.
class FacesToInvalidate {
 public:
  void add(KvMdFace* face) {
    if (face && seen_.insert(face).second) faces_.push_back(face);
  }
  void invalidate() {
    for (KvMdFace* face : faces_)
      KvMdFaceRegionAssembler(face).invalidate(kCurveChangedCaches);
    faces_.clear();
    seen_.clear();
  }

 private:
  std::vector<KvMdFace*> faces_;
  std::unordered_set<const KvMdFace*> seen_;
};

void takeCurve(KvMdBodyStorage& storage, KvMdCoedge& coedge, std::unique_ptr<KvGeCurve2d> curve,
               const KvGeParamInterval& domain, FacesToInvalidate& changed) {
  coedge.curve2d = curve.get();
  storage.curves2d.pushBack(curve.release());
  coedge.reversed = coedge.isSecondInCopair() != coedge.edge->reversed;
  coedge.domain = domain;
  changed.add(coedge.owningFace());
}

void takeCurve(KvMdBodyStorage& storage, KvMdCoedge& coedge, std::unique_ptr<KvGeCurve2d> curve,
               const KvGeParamInterval& domain) {
  FacesToInvalidate changed;
  takeCurve(storage, coedge, std::move(curve), domain, changed);
  changed.invalidate();
}

bool projectEdge(const KvMdEdge& edge, const KvGeSurface& surface, const KvGeTolerance& tol,
                 uint32_t flags, std::unique_ptr<KvGeCurve2d>& curve, KvGeParamInterval& domain) {
  domain = KvGeParamInterval();
  curve.reset();
  const bool ok =
      kvgeProjectCurveOnSurface(*edge.curve3d, edge.domain, surface, curve, domain, tol, flags);
  if (!ok) curve.reset();
  return ok && curve;
}

}  // namespace

KvResult kvmdRestoreCoedgeCurves(KvMdBodyProcessor& processor, bool all, bool byProjection) {
  KvMdBody* body = processor.body;
  if (!body || !body->storage) return eOk;
  KvMdBodyStorage& storage = *body->storage;
  const AttachedElements attached(*body);
  const KvGeTolerance tol = processor.settings.tolerance;
  FacesToInvalidate changed;
  try {
    for (int32_t i = 0; i < storage.coedges.length(); ++i) {
      KvMdCoedge* coedge = storage.coedges[i];
      if (!coedge || (coedge->curve2d && !all) || !attached.contains(coedge)) continue;
      const KvMdFace* face = coedge->owningFace();
      const KvMdEdge* edge = coedge->edge;
      if (!face || !face->surface || !edge || !edge->curve3d) continue;
      int32_t degenerateKind = 0;
      if (edge->curve3d->isDegenerate(degenerateKind, tol)) continue;
      std::unique_ptr<KvGeCurve2d> curve;
      KvGeParamInterval domain;
      bool ok = projectEdge(*edge, *face->surface, tol, kParametrize, curve, domain);
      if (!ok && byProjection) ok = projectEdge(*edge, *face->surface, tol, 0, curve, domain);
      if (!ok) continue;
      coedge->periodShiftU = 0;
      coedge->periodShiftV = 0;
      takeCurve(storage, *coedge, std::move(curve), domain, changed);
    }
  } catch (...) {
    // The curves taken before the failure stay: their faces must not keep the old caches.
    changed.invalidate();
    throw;
  }
  changed.invalidate();
  return eOk;
}

KvResult kvmdFixEdgeDomains(KvMdBodyProcessor& processor) {
  KvMdBody* body = processor.body;
  if (!body || !body->storage) return eOk;
  KvMdBodyStorage& storage = *body->storage;
  const AttachedElements attached(*body);
  for (int32_t i = 0; i < storage.edges.length(); ++i) {
    KvMdEdge* edge = storage.edges[i];
    if (!edge || !edge->curve3d || !edge->start || !edge->end || !edgeAttached(edge, attached))
      continue;
    KvGeParamInterval curveRange;
    edge->curve3d->getInterval(curveRange);
    if (!curveRange.isBounded()) continue;
    KvGeParamInterval domain(curveRange.lowerBound, curveRange.upperBound);
    if (edge->domain.isBounded()) {
      if (curveRange.contains(edge->domain)) continue;
      KvGeParamInterval overlap;
      if (curveRange.overlapWith(edge->domain, overlap))
        domain = KvGeParamInterval(overlap.lowerBound, overlap.upperBound);
    }
    edge->domain = domain;
    // The box and the tolerant curve of the edge were made over the old domain.
    edge->invalidate(kMdFaceCacheEdgeExtents | kMdFaceCacheEdgeCurve);
    for (KvMdFace* face : edge->collectFaces())
      KvMdFaceRegionAssembler(face).invalidate(kMdFaceCacheExtents);
  }
  return eOk;
}

KvResult kvmdFixBadRevolutionFaceDomain(KvMdBodyProcessor& processor) {
  KvMdBody* body = processor.body;
  if (!body || !body->storage) return eOk;
  KvMdBodyStorage& storage = *body->storage;
  const AttachedElements attached(*body);
  for (int32_t i = 0; i < storage.faces.length(); ++i) {
    KvMdFace* face = storage.faces[i];
    if (!face || !face->surface || !attached.contains(face)) continue;
    if (face->surface->kind() != KvGeRevolvedSurfaceImpl::kKind) continue;
    auto* surface = static_cast<KvGeRevolvedSurface*>(face->surface);
    const KvGeUvBox box = face->getUvBox();
    KvGeParamInterval envelopeU, envelopeV;
    surface->getEnvelope(envelopeU, envelopeV);
    auto bad = [](const KvGeParamInterval& range, const KvGeParamInterval& envelope) {
      return !range.isBounded() || range.upperBound - range.lowerBound < range.tolerance ||
             !envelope.contains(range);
    };
    if (!bad(box.u, envelopeU) && !bad(box.v, envelopeV)) continue;
    const KvGeCurve3d* profile = surface->profile();
    if (!profile || profile->kind() != kCircArc3d) continue;
    // The shift is taken from the face's u range whichever direction was bad; without both
    // bounds there is no middle to move the profile to.
    if (!box.u.isBounded()) continue;
    KvGeParamInterval arcRange;
    profile->getInterval(arcRange);
    const double turns = ((box.u.lowerBound + box.u.upperBound) * 0.5 -
                          (arcRange.lowerBound + arcRange.upperBound) * 0.5) /
                         kTurn;
    // Farther than any integer reaches means the ranges are garbage, not a whole-turn offset.
    if (!std::isfinite(turns) || std::fabs(turns) > 1e9) continue;
    // The nearest whole number: cut toward zero, a face lying in the part of the profile nearer
    // to it than the profile's middle would stay a turn away, and a quotient that rounding left
    // just below a whole number would lose its turn.
    const double shift = std::round(turns) * kTurn;
    if (shift == 0.0) continue;
    surface->setEnvelope(
        KvGeParamInterval(arcRange.lowerBound + shift, arcRange.upperBound + shift), envelopeV);
  }
  return eOk;
}

double kvmdCoedgeDeviation(const KvMdCoedge& coedge, const KvGeCurve2d& curve,
                           const KvGeParamInterval& domain) {
  const KvMdEdge& edge = *coedge.edge;
  const KvGeCurve3d& curve3d = *edge.curve3d;
  const KvGeSurface& surface = *coedge.owningFace()->surface;
  KvGeParamInterval range = domain;
  if (!range.isBounded()) {
    KvGeParamInterval own;
    curve.getInterval(own);
    KvGeParamInterval::fillUnbounded(range, own, 0.0, 0.0);
  }
  const int32_t kind = curve3d.kind();
  const int32_t n = kind == kLine3d || kind == kLineSeg3d ? 3 : 5;
  double largest = 0.0;
  // The worst sample, not the best: every coedge meets its edge at their shared ends, so the best
  // would always be 0 and the tolerance could never rise.
  for (int32_t i = 0; i <= n; ++i) {
    const double f = double(i) / n;
    const double t = (1.0 - f) * range.lowerBound + f * range.upperBound;
    const KvGePoint3d p = surface.evalPoint(curve.evalPoint(t));
    const double s =
        edge.domain.isBounded() ? curve3d.parameterOf(p, edge.domain) : curve3d.parameterOf(p);
    const KvGePoint3d q = curve3d.evalPoint(s);
    largest = std::max(largest, (q - p).lengthSqrd());
  }
  return std::sqrt(largest);
}

KvResult kvmdCalcTolerance(KvMdBodyProcessor& processor, bool reproject) {
  KvMdBody* body = processor.body;
  KvGeTolerance& tolerance = processor.settings.tolerance;
  if (!body || !body->storage) return eOk;
  KvMdBodyStorage& storage = *body->storage;
  const AttachedElements attached(*body);
  const double equalPoint = tolerance.equalPoint;
  const KvGeTolerance projectionTol{equalPoint, equalPoint};
  double maxDev = equalPoint;
  for (int32_t i = 0; i < storage.edges.length(); ++i) {
    KvMdEdge* edge = storage.edges[i];
    if (!edge || !edge->curve3d || !edgeAttached(edge, attached)) continue;
    for (int32_t p = 0; p < edge->copairs.length(); ++p) {
      for (int32_t side = 0; side < 2; ++side) {
        KvMdCoedge* coedge = edge->copairs[p][side];
        if (!coedge || !coedge->curve2d || coedge->edge != edge) continue;
        const KvMdFace* face = coedge->owningFace();
        if (!face || !face->surface) continue;
        double dev = kvmdCoedgeDeviation(*coedge, *coedge->curve2d, coedge->domain);
        if (dev > maxDev && reproject) {
          std::unique_ptr<KvGeCurve2d> curve;
          KvGeParamInterval domain;
          if (projectEdge(*edge, *face->surface, projectionTol, kParametrize, curve, domain)) {
            const double better = kvmdCoedgeDeviation(*coedge, *curve, domain);
            if (better < dev) {
              takeCurve(storage, *coedge, std::move(curve), domain);
              dev = better;
            }
          }
        }
        maxDev = std::max(maxDev, dev);
      }
    }
  }
  tolerance = KvGeTolerance{tolerance.equalVector, std::max(maxDev, tolerance.equalPoint)};
  return eOk;
}
