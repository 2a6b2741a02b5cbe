#include "wrFaceTessellator.h"

#include <cmath>
#include <limits>

#include "KvBrEntity.h"
#include "KvBrTraverser.h"
#include "KvError.h"
#include "KvGeLineSeg2d.h"
#include "KvGeParamInterval.h"
#include "KvGeSurface.h"
#include "KvGeTolerance.h"
#include "wrBrepTopology.h"
#include "wrParamDomain.h"
#include "wrSurface.h"

namespace {

constexpr double kNotComputed = -std::numeric_limits<double>::infinity();
constexpr double kJunctionTolerance = 1e-9;
constexpr double kPoleJoinTolerance = 1e-8;
constexpr double kPoleSideTolerance = 1e-9;
constexpr double kAreaToleranceCap = 1e-7;
// A loop of a body in memory has fewer coedges, and a face fewer loops, than this; a traversal
// that has not ended by then walks a damaged cycle.
constexpr int32_t kMaxTraversalSteps = 1 << 22;

bool equalWithin(const KvGePoint2d& a, const KvGePoint2d& b, double tol) {
  return a.isEqualTo(b, KvGeTolerance{tol, tol});
}

bool segmentsMeet(const KvGePoint2d& a, const KvGePoint2d& b, const KvGePoint2d& c,
                  const KvGePoint2d& d) {
  KvGePoint2d at;
  return KvGeLineSeg2d(a, b).intersectWith(KvGeLineSeg2d(c, d), at, kvgeDefaultTolerance);
}

// The ranges and closedness of the adapter's geometry surface.
struct SurfaceRanges {
  KvGeParamInterval u, v;
  bool closedU = false, closedV = false;
  double uPeriod = -1.0, vPeriod = -1.0;
};

SurfaceRanges rangesOf(wrSurface* surface) {
  SurfaceRanges r;
  const KvGeSurface* s = surface->geSurface();
  s->getEnvelope(r.u, r.v);
  r.closedU = s->isClosedInU(kvgeDefaultTolerance);
  r.closedV = s->isClosedInV(kvgeDefaultTolerance);
  r.uPeriod = wrRangePeriod(r.u);
  r.vPeriod = wrRangePeriod(r.v);
  return r;
}

// The whole number of periods nearest to to - from, as a length; 0 when anything is not a finite
// number or the period is not finite and positive. The end of a loop that winds round the seam
// stands on its start's point, so the difference is a whole number of periods up to rounding:
// rounded down, a difference a last digit short of one period would count as none and the loop
// would close on itself instead of winding round.
double wholePeriodsBetween(double from, double to, double period) {
  if (!wrUsablePeriod(period) || !std::isfinite(from) || !std::isfinite(to)) return 0.0;
  return std::round((to - from) / period) * period;
}

}  // namespace

wrFaceTessellator::wrFaceTessellator(wrSurface* surface, KvArray<KvGePoint3d>* points,
                                     wrEdgePool* edgePool, wrNodePool* nodePool)
    : edgePool(edgePool), nodePool(nodePool), points(points), surface(surface) {
  loops.setGrowLength(-100);
  resetUvExtents();
}

stLoop2d& wrFaceTessellator::beginLoop() {
  loops.pushBack(stLoop2d());
  return loops.lastWritable();
}

stLoop2d& wrFaceTessellator::lastLoop() { return loops.lastWritable(); }

void wrFaceTessellator::removeLoop(int32_t index) {
  if (uint32_t(index) >= uint32_t(loops.length())) throw KvError(eInvalidIndex);
  loops.removeAt(index);
}

void wrFaceTessellator::resetUvExtents() {
  uvExtentsCache.minPoint = KvGePoint2d(kNotComputed, kNotComputed);
  uvExtentsCache.maxPoint = KvGePoint2d(kNotComputed, kNotComputed);
}

KvGeExtents2d& wrFaceTessellator::uvExtents() {
  KvGeExtents2d& box = uvExtentsCache;
  if (box.minPoint.x != kNotComputed && box.minPoint.y != kNotComputed &&
      box.maxPoint.x != kNotComputed && box.maxPoint.y != kNotComputed)
    return box;
  if (loops.isEmpty()) return box;
  bool started = false;
  for (const stLoop2d& loop : loops) {
    for (const stNode* n : loop.nodes) {
      if (!started) {
        box.minPoint = box.maxPoint = n->uv;
        started = true;
      } else {
        box.include(n->uv);
      }
    }
  }
  if (!started) {
    box.minPoint = KvGePoint2d(0.0, 0.0);
    box.maxPoint = KvGePoint2d(0.0, 0.0);
  }
  return box;
}

double wrFaceTessellator::areaTolerance() {
  const KvGeExtents2d& box = uvExtents();
  const double width = box.maxPoint.x - box.minPoint.x;
  const double height = box.maxPoint.y - box.minPoint.y;
  const double t = 0.001 * std::fmin(width, height);
  const double squared = t * t;
  // Not a number, from a box of unmappable points, takes the cap too.
  return squared < kAreaToleranceCap ? squared : kAreaToleranceCap;
}

bool wrFaceTessellator::allLoopsPlain() const {
  for (const stLoop2d& loop : loops)
    if (loop.split || (loop.flags & stLoop2d::kClockwise) != 0) return false;
  return true;
}

bool wrFaceTessellator::hasCounterClockwiseLoop() const {
  for (const stLoop2d& loop : loops)
    if ((loop.flags & stLoop2d::kCounterClockwise) != 0) return true;
  return false;
}

bool wrFaceTessellator::isPoleJoin(const KvGePoint2d& a, const KvGePoint2d& b, double tol) const {
  wrSurface* s = surface;
  const uint32_t all =
      wrSurface::kUpperU | wrSurface::kUpperV | wrSurface::kLowerU | wrSurface::kLowerV;
  if (s == nullptr || !s->isDegenerateSide(all)) return false;
  if (equalWithin(a, b, tol)) return false;
  KvGeParamInterval u, v;
  s->geSurface()->getEnvelope(u, v);
  if (std::fabs(a.x - b.x) <= tol) {
    if (s->isDegenerateSide(wrSurface::kLowerU) && std::fabs(a.x - u.lowerBound) <= tol)
      return true;
    if (s->isDegenerateSide(wrSurface::kUpperU) && std::fabs(a.x - u.upperBound) <= tol)
      return true;
  }
  if (!(std::fabs(a.y - b.y) <= tol)) return false;
  if (s->isDegenerateSide(wrSurface::kLowerV) && std::fabs(a.y - v.lowerBound) <= tol) return true;
  return s->isDegenerateSide(wrSurface::kUpperV) && std::fabs(a.y - v.upperBound) <= tol;
}

bool wrFaceTessellator::lastLoopPoleJoin(int32_t i, int32_t j, double tol) {
  const stLoop2d& loop = loops.last();
  return isPoleJoin(loop.nodes.checkedAt(i)->uv, loop.nodes.checkedAt(j)->uv, tol);
}

stEdge* wrFaceTessellator::edgeAtFlatIndex(const KvArray<stLoop2d>& loops, int32_t k) {
  if (k >= 0) {
    int32_t rest = k;
    for (const stLoop2d& loop : loops) {
      const int32_t n = loop.nodes.length();
      if (rest < n) {
        const stNode* a = loop.nodes[rest];
        const stNode* b = loop.nodes[rest + 1 < n ? rest + 1 : 0];
        stEdge* e = nullptr;
        a->findFanEdgeTo(b, e);
        return e;
      }
      rest -= n;
    }
  }
  throw KvError(eInvalidIndex);
}

KvGeExtents2d wrFaceTessellator::loopExtents(const stLoop2d& loop) {
  KvGeExtents2d box({kNotComputed, kNotComputed}, {kNotComputed, kNotComputed});
  for (int32_t i = 0; i < loop.nodes.length(); ++i) {
    if (i == 0)
      box.minPoint = box.maxPoint = loop.nodes[0]->uv;
    else
      box.include(loop.nodes[i]->uv);
  }
  return box;
}

void wrFaceTessellator::appendNodesFrom(const KvArray<KvGePoint2d>& pts,
                                        const KvArray<wrEdgeSample>* samples, int32_t first,
                                        int32_t id) {
  stLoop2d& loop = lastLoop();
  const wrEdgeSample plain;
  loop.nodes.reserve(loop.nodes.length() + pts.length() - first);
  for (int32_t i = first; i < pts.length(); ++i) {
    const bool has = samples != nullptr && i < samples->length();
    loop.nodes.pushBack(nodePool->allocateNode(pts[i], has ? (*samples)[i] : plain));
  }
  if (samples != nullptr && !loop.nodes.isEmpty()) {
    // The first new point, or the node it was merged into.
    const int32_t at = loop.nodes.length() - (pts.length() - first) - (first > 0 ? 1 : 0);
    if (at >= 0 && at < loop.nodes.length()) loop.nodes[at]->sample.auxIndex = id;
  }
  lastAppendCount = loop.nodes.length();
}

void wrFaceTessellator::appendPolyline(const KvArray<KvGePoint2d>& pts,
                                       const KvArray<wrEdgeSample>* samples, int32_t id) {
  if (pts.isEmpty()) return;
  stLoop2d& loop = lastLoop();
  int32_t first = 0;
  if (lastAppendCount > 0 && !loop.nodes.isEmpty()) {
    const KvGePoint2d& p = pts[0];
    const KvGePoint2d& l = loop.nodes.last()->uv;
    if (!isPoleJoin(p, l, kPoleJoinTolerance) && p.isEqualTo(l, kvgeDefaultTolerance)) first = 1;
  }
  appendNodesFrom(pts, samples, first, id);
}

void wrFaceTessellator::appendPolylinePeriodic(const KvArray<KvGePoint2d>& pts,
                                               const KvArray<wrEdgeSample>* samples, bool seamEdge,
                                               bool orientationFlag, int32_t id) {
  if (pts.isEmpty()) return;
  const SurfaceRanges r = rangesOf(surface);
  KvArray<KvGePoint2d> c = pts;
  KvGePoint2d* cp = c.writableData();
  stLoop2d& loop = lastLoop();
  int32_t from;
  if (loop.nodes.isEmpty()) {
    from = 1;
  } else {
    const KvGePoint2d o = loop.nodes.last()->uv;
    KvGePoint2d d = cp[0];
    shiftTowardByPeriods(o, d, r.u, r.v, r.closedU, r.closedV);
    const bool lowerU = surface->isDegenerateSide(wrSurface::kLowerU) &&
                        std::fabs(o.x - r.u.lowerBound) <= kPoleSideTolerance;
    const bool upperU = surface->isDegenerateSide(wrSurface::kUpperU) &&
                        std::fabs(o.x - r.u.upperBound) <= kPoleSideTolerance;
    const bool lowerV = surface->isDegenerateSide(wrSurface::kLowerV) &&
                        std::fabs(o.y - r.v.lowerBound) <= kPoleSideTolerance;
    const bool upperV = surface->isDegenerateSide(wrSurface::kUpperV) &&
                        std::fabs(o.y - r.v.upperBound) <= kPoleSideTolerance;
    // Along a pole the walk goes on across the seam, on the side the face's sense asks for.
    // Without a finite positive period there is no other copy to move to.
    if (r.closedV && (lowerU || upperU) && wrUsablePeriod(r.vPeriod)) {
      const bool down = (upperU && !orientationFlag) || (lowerU && !upperU && orientationFlag);
      if (down && d.y >= o.y - 1e-10) d.y -= r.vPeriod;
      if (!down && d.y <= o.y + 1e-10) d.y += r.vPeriod;
    }
    if (r.closedU && (lowerV || upperV) && wrUsablePeriod(r.uPeriod)) {
      const bool down = (upperV && !orientationFlag) || (lowerV && !upperV && orientationFlag);
      if (down && d.x >= o.x - 1e-10) d.x -= r.uPeriod;
      if (!down && d.x <= o.x + 1e-10) d.x += r.uPeriod;
    }
    if (lowerU || upperU || lowerV || upperV) {
      cp[0] = d;
      from = 1;
    } else {
      from = 0;
    }
    if (from == 0) {
      shiftTowardByPeriods(o, cp[0], r.u, r.v, r.closedU, r.closedV);
      from = 1;
    }
  }
  for (int32_t i = from; i < c.length(); ++i)
    shiftTowardByPeriods(cp[i - 1], cp[i], r.u, r.v, r.closedU, r.closedV);

  int32_t first = 0;
  if (lastAppendCount > 0 && !loop.nodes.isEmpty()) {
    stNode* last = loop.nodes.last();
    if (isPoleJoin(cp[0], last->uv, kPoleJoinTolerance)) {
      first = 0;
    } else if (equalWithin(cp[0], last->uv, kJunctionTolerance)) {
      first = 1;
    } else if (loop.nodes.length() >= 2 && c.length() >= 2 &&
               segmentsMeet(loop.nodes[loop.nodes.length() - 2]->uv, last->uv, cp[0], cp[1])) {
      // Only a seam edge's start may stand in for the loop's end: another edge's start is a
      // vertex sample of its own, which dropping it at a crossing junction would lose.
      if (seamEdge) {
        last->uv = cp[0];
        if (samples != nullptr && !samples->isEmpty()) last->sample = (*samples)[0];
        first = 1;
      }
    }
  }
  appendNodesFrom(c, samples, first, id);
}

void wrFaceTessellator::closeLoop() {
  stLoop2d& loop = lastLoop();
  const int32_t n = loop.nodes.length();
  if (n > 2) {
    stNode* firstNode = loop.nodes[0];
    const bool same = firstNode->uv.isEqualTo(loop.nodes[n - 1]->uv, kvgeDefaultTolerance);
    if (lastLoopPoleJoin(0, n - 1, kPoleJoinTolerance)) {
      if (!same) loop.nodes.pushBack(firstNode);
    } else if (!same) {
      loop.nodes.writableAt(n - 1) = firstNode;
    }
  }
  lastAppendCount = 0;
}

void wrFaceTessellator::closeLoopPeriodic() {
  stLoop2d& loop = lastLoop();
  const int32_t n = loop.nodes.length();
  if (n > 2) {
    stNode* firstNode = loop.nodes[0];
    stNode* lastNode = loop.nodes[n - 1];
    if (lastLoopPoleJoin(0, n - 1, kPoleJoinTolerance)) {
      if (!firstNode->uv.isEqualTo(lastNode->uv, kvgeDefaultTolerance))
        loop.nodes.pushBack(firstNode);
    } else {
      const SurfaceRanges r = rangesOf(surface);
      const KvGePoint2d f = firstNode->uv;
      const bool jumpU = r.closedU && std::fabs(f.x - lastNode->uv.x) > surface->seamJumpU();
      const bool jumpV = r.closedV && std::fabs(f.y - lastNode->uv.y) > surface->seamJumpV();
      if (jumpU || jumpV) {
        loop.flags = stLoop2d::kCrossesSeam;
        KvGePoint2d& e = lastNode->uv;
        if (jumpU) {
          e.y = f.y;
          e.x = f.x + wholePeriodsBetween(f.x, e.x, r.uPeriod);
        }
        // Asked again after the u mend, which has put the end on the start's v.
        if (r.closedV && std::fabs(f.y - e.y) > surface->seamJumpV()) {
          e.x = f.x;
          e.y = f.y + wholePeriodsBetween(f.y, e.y, r.vPeriod);
        }
      } else if (!equalWithin(f, lastNode->uv, kJunctionTolerance)) {
        if (segmentsMeet(loop.nodes[n - 2]->uv, lastNode->uv, f, loop.nodes[1]->uv)) {
          lastNode->uv = f;
          lastNode->sample = firstNode->sample;
        } else {
          loop.nodes.pushBack(firstNode);
        }
      }
    }
  }
  lastAppendCount = 0;
}

void wrFaceTessellator::setLoop(const KvArray<KvGePoint2d>& pts, uint32_t flags) {
  beginLoop();
  appendNodes(*nodePool, lastLoop().nodes, pts, nullptr);
  lastAppendCount = lastLoop().nodes.length();
  closeLoop();
  lastLoop().flags = flags;
}

void wrFaceTessellator::flipLoopOrientation() {
  for (int32_t i = 0; i < loops.length(); ++i) {
    stLoop2d& loop = loops.writableAt(i);
    loop.flags = (loop.flags & ~stLoop2d::kClockwise) + 1;
  }
}

bool wrFaceTessellator::buildLoops(const KvBrFace& face, const wrBrepTopology& topology,
                                   bool periodicMode, bool orientationFlag) {
  KvBrFaceLoopTraverser faceLoops;
  faceLoops.startOnFace(face);
  int32_t ordinal = 0;
  for (int32_t step = 0; !faceLoops.isDone() && step < kMaxTraversalSteps; ++step) {
    const KvBrLoop loop = faceLoops.currentLoop();
    KvBrLoopEdgeTraverser coedges;
    if (coedges.startOnLoop(loop) == kBrUnsuitableTopology) {
      stLoop2d& built = beginLoop();
      built.singular = true;
      built.brepLoopIndex = ordinal;
      const wrVertexLoop* vertexLoop = nullptr;
      for (const wrVertexLoop& v : topology.vertexLoops) {
        if (v.loop.isSameEntity(loop)) {
          vertexLoop = &v;
          break;
        }
      }
      if (vertexLoop == nullptr) return false;
      const wrLoopUse* use = nullptr;
      for (const wrLoopUse& u : vertexLoop->uses) {
        if (u.isLoop(loop)) {
          use = &u;
          break;
        }
      }
      if (use == nullptr) return false;
      if (!use->uv.isEmpty() && use->uv.length() == vertexLoop->samples.length()) {
        if (periodicMode)
          appendPolylinePeriodic(use->uv, &vertexLoop->samples, false, orientationFlag, 0);
        else
          appendPolyline(use->uv, &vertexLoop->samples, 0);
      }
    } else {
      beginLoop().brepLoopIndex = ordinal;
      for (int32_t k = 0; !coedges.isDone() && k < kMaxTraversalSteps; ++k) {
        const KvBrEdge edge = coedges.currentEdge();
        const bool coedgeSense = coedges.currentCoedgeSense();
        const bool edgeSense = edge.isSameSenseAsCurve();
        const auto found = topology.edgeTable.find(wrBrepTopology::keyOf(edge));
        if (found == topology.edgeTable.end()) return false;
        const wrEdgeEntry& entry = found->second;
        const wrCoedgeEntry* use = nullptr;
        for (const wrCoedgeEntry& c : entry.coedges) {
          if (c.isCoedge(coedges)) {
            use = &c;
            break;
          }
        }
        if (use == nullptr) return false;
        // A coedge whose points do not match the edge's samples adds nothing.
        if (!use->uv.isEmpty() && use->uv.length() == entry.samples.length()) {
          int32_t id = 0;
          edge.topologyId(id);
          if (entry.seamEdge != 0) lastLoop().hasSeamEdge = true;
          KvArray<KvGePoint2d> pts = use->uv;
          KvArray<wrEdgeSample> samples = entry.samples;
          if (coedgeSense != edgeSense) {
            KvArray<KvGePoint2d> backPts;
            KvArray<wrEdgeSample> backSamples;
            backPts.reserve(pts.length());
            backSamples.reserve(samples.length());
            for (int32_t i = pts.length() - 1; i >= 0; --i) {
              backPts.pushBack(pts[i]);
              backSamples.pushBack(samples[i]);
            }
            pts = backPts;
            samples = backSamples;
          }
          if (periodicMode)
            appendPolylinePeriodic(pts, &samples, entry.seamEdge != 0, orientationFlag, id);
          else
            appendPolyline(pts, &samples, id);
        }
        coedges.advance();
      }
    }
    if (periodicMode)
      closeLoopPeriodic();
    else
      closeLoop();
    ++ordinal;
    faceLoops.advance();
  }
  return true;
}
