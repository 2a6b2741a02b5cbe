// The face tessellator's loops as part of the parameter-space graph: linking, merging of
// coincident nodes, the side flags of loop edges and the refinement of long loop segments by
// the surface's steps.
#include <algorithm>
#include <cmath>
#include <limits>

#include "KvError.h"
#include "KvGeExtents2d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeParamInterval.h"
#include "KvGeSurface.h"
#include "stGraph.h"
#include "wrFaceTessellator.h"
#include "wrSurface.h"

namespace {

constexpr double kRefineTol = 1e-10;
// A segment is cut into at most this many pieces: the steps come from the surface and the
// drawing's settings, and a step that is tiny against the domain would otherwise fill memory.
constexpr double kMaxSegmentPoints = 4096.0;
// The passes repeat while an opposite edge was split; each pass only splits what the one before
// left longer than the steps, so a few suffice and a graph that keeps splitting is given up on.
constexpr int32_t kMaxRefinePasses = 64;
// No loop grows beyond this many nodes by refinement.
constexpr int32_t kMaxRefinedLoopNodes = 1 << 20;

// The loop node before index r, cyclically; a loop ending on its first node counts that entry
// once.
stNode* nodeBefore(const KvArray<stNode*>& nodes, int32_t r) {
  const int32_t n = nodes.length();
  if (r > 0) return nodes[r - 1];
  if (n >= 2 && nodes[n - 1] == nodes[0]) return nodes[n - 2];
  return nodes[n - 1];
}

stNode* nodeAfter(const KvArray<stNode*>& nodes, int32_t r) {
  const int32_t n = nodes.length();
  if (r + 1 < n) return nodes[r + 1];
  if (n >= 2 && nodes[n - 1] == nodes[0]) return nodes[1];
  return nodes[0];
}

// Points along the segment: its integer part of d / step + 1, one more for a fraction above
// 1e-8; 0 when the segment is no longer than the step.
double piecesFor(double d, double step) {
  if (!(d > step)) return 0.0;
  const double x = d / step + 1.0;
  double whole = std::floor(x);
  if (std::fabs(x - whole) > 1e-8) whole += 1.0;
  return whole;
}

// The step less 1e-10; a step that is no positive finite number sets no limit.
double refineStep(double step) {
  if (!std::isfinite(step) || step <= 0.0) return std::numeric_limits<double>::infinity();
  const double s = step - kRefineTol;
  return s > 0.0 ? s : kRefineTol;
}

bool shortEnough(double d, double step) { return d <= step || std::fabs(d - step) <= kRefineTol; }

}  // namespace

void wrFaceTessellator::linkLoopEdges() {
  if (!edgePool) return;
  int64_t c = loops.length();
  for (const stLoop2d& loop : loops)
    c += loop.nodes.length();
  edgePool->raiseNextCapacity(int32_t(std::min<int64_t>(c, INT32_MAX)));
  for (const stLoop2d& loop : loops) {
    const int32_t kind =
        (loop.flags & stLoop2d::kNotBoundary) != 0 ? stEdge::kUnclassified : stEdge::kBoundary;
    for (int32_t i = 0; i + 1 < loop.nodes.length(); ++i) {
      stNode* a = loop.nodes[i];
      stNode* b = loop.nodes[i + 1];
      stEdge* e = nullptr;
      if (a->findFanEdgeTo(b, e)) {
        e->kind = kind;
      } else if (nodesDistinct(a, b)) {
        edgePool->allocate()->connect(a, b, kind);
      }
    }
  }
}

void wrFaceTessellator::mergeCoincidentLoopNodes() {
  for (int32_t li = 0; li < loops.length(); ++li) {
    KvArray<stNode*>& nodes = loops.writableAt(li).nodes;
    // Every turn advances i or removes an entry.
    int32_t i = 0;
    while (i < nodes.length()) {
      const int32_t j = i + 1 == nodes.length() ? 0 : i + 1;
      stNode* a = nodes[i];
      stNode* b = nodes[j];
      if (a == b) {
        // A loop of one node stands on its own.
        if (nodes.length() == 1) break;
        nodes.removeAt(j);
        continue;
      }
      if (nodesDistinct(a, b)) {
        ++i;
        continue;
      }
      nodes.removeAt(j);
      stEdge* joining = nullptr;
      if (a->findFanEdgeTo(b, joining)) {
        a->removeFromFan(joining);
        b->removeFromFan(joining);
        joining->rerouted = true;
      }
      const KvArray<stEdge*> fan = b->fan;
      for (stEdge* f : fan) {
        stNode* o = f->other(b);
        if (a->fanTouches(o)) {
          o->removeFromFan(f);
          f->rerouted = true;
        } else {
          f->replaceEnd(b, a);
          a->addToFan(f);
        }
      }
      a->absorb(b);
      releaseNode(b);
      if (i >= nodes.length()) break;
    }
  }
}

void wrFaceTessellator::markLoopSides() {
  for (const stLoop2d& loop : loops) {
    const KvArray<stNode*>& nodes = loop.nodes;
    const int32_t count = nodes.length();
    if (count == 0) continue;
    int32_t qi = 0;
    for (int32_t i = 0; i < count; ++i)
      if (nodes[i]->fan.length() > 2) {
        qi = i;
        break;
      }
    stNode* q = nodes[qi];
    stNode* p = nodeBefore(nodes, qi);
    stNode* n = nodeAfter(nodes, qi);
    stEdge* e1 = nullptr;
    stEdge* e2 = nullptr;
    p->findFanEdgeTo(q, e1);
    q->findFanEdgeTo(n, e2);
    const bool forward = e1 && e2 && q->fanPredecessor(e1) == e2;
    auto mark = [forward](stNode* a, stNode* b) {
      stEdge* e = nullptr;
      if (!a->findFanEdgeTo(b, e)) return;
      if (forward)
        e->setSide(a, b, true);
      else
        e->setSide(b, a, true);
    };
    for (int32_t i = 0; i + 1 < count; ++i)
      if (nodes[i] != nodes[i + 1]) mark(nodes[i], nodes[i + 1]);
    if (nodes[count - 1] != nodes[0]) mark(nodes[count - 1], nodes[0]);
  }
}

bool wrFaceTessellator::refineEdges(wrSurface* adapter, KvGeLineSeg2d& segment) {
  wrGridLines grid;
  if (adapter->subdivisionGrid(nullptr, &grid, nullptr))
    adapter->subdivisionGrid(&uvExtents(), &grid, nullptr);
  const double stepU = refineStep(grid.uStep);
  const double stepV = refineStep(grid.vStep);
  const KvGeSurface* geSurface = adapter->geSurface();
  KvGeParamInterval uRange, vRange;
  geSurface->getEnvelope(uRange, vRange);
  const bool anyPole = adapter->isDegenerateSide(15);
  const bool poleULower = anyPole && adapter->isDegenerateSide(wrSurface::kLowerU);
  const bool poleUUpper = anyPole && adapter->isDegenerateSide(wrSurface::kUpperU);
  const bool poleVLower = anyPole && adapter->isDegenerateSide(wrSurface::kLowerV);
  const bool poleVUpper = anyPole && adapter->isDegenerateSide(wrSurface::kUpperV);

  KvArray<KvGePoint2d> samples;
  KvArray<stNode*> splitNodes;
  KvArray<wrEdgeSample> splitSamples;
  bool repeat = true;
  for (int32_t pass = 0; repeat && pass < kMaxRefinePasses; ++pass) {
    repeat = false;
    for (int32_t li = 0; li < loops.length(); ++li) {
      KvArray<stNode*>& nodes = loops.writableAt(li).nodes;
      int32_t r = 0;
      while (r < nodes.length()) {
        if (nodes.length() > kMaxRefinedLoopNodes) return false;
        const int32_t s = r + 1 == nodes.length() ? 0 : r + 1;
        stNode* a = nodes[r];
        stNode* b = nodes[s];
        if (a == b) {
          ++r;
          continue;
        }
        if (!a->fanTouches(b)) {
          const stNode* before = nodeBefore(nodes, r);
          for (const stEdge* e : a->fan) {
            if (e->hasEnd(before)) continue;
            b = e->other(a);
            nodes.insertAtIndex(r + 1, b);
            break;
          }
        }
        const double du = std::fabs(a->uv.x - b->uv.x);
        const double dv = std::fabs(a->uv.y - b->uv.y);
        if (!std::isfinite(du) || !std::isfinite(dv) ||
            (shortEnough(du, stepU) && shortEnough(dv, stepV))) {
          ++r;
          continue;
        }
        const bool poleLine =
            anyPole && ((du > stepU && std::fabs(dv) <= kRefineTol &&
                         ((poleVLower && std::fabs(a->uv.y - vRange.lowerBound) <= kRefineTol) ||
                          (poleVUpper && std::fabs(a->uv.y - vRange.upperBound) <= kRefineTol))) ||
                        (dv > stepV && std::fabs(du) <= kRefineTol &&
                         ((poleULower && std::fabs(a->uv.x - uRange.lowerBound) <= kRefineTol) ||
                          (poleUUpper && std::fabs(a->uv.x - uRange.upperBound) <= kRefineTol))));
        stEdge* opposite = nullptr;
        if (!poleLine) {
          stEdge* nearEdge = nullptr;
          if (!a->findOppositeFanEdge(b, nearEdge, opposite)) opposite = nullptr;
        }

        double count = std::max(piecesFor(du, stepU), piecesFor(dv, stepV));
        if (count <= 2.0) count = 3.0;
        const bool capped = count > kMaxSegmentPoints;
        const int32_t n = int32_t(std::min(count, kMaxSegmentPoints));
        segment.set(a->uv, b->uv);
        samples.clear();
        segment.sampleUniform(n, samples);
        if (samples.length() != n) return false;
        splitNodes.clear();
        splitNodes.resize(n, nullptr);
        splitSamples.clear();
        splitSamples.resize(n, wrEdgeSample{});
        // The node after A: B at first (the loop's first node for the closing segment), then
        // each node put in after A.
        stNode* target = b;
        for (int32_t j = n - 2; j >= 1; --j) {
          wrEdgeSample tag;
          if (poleLine) {
            tag = a->sample;
          } else if (opposite && points) {
            points->pushBack(geSurface->evalPoint(samples[j]));
            tag = wrEdgeSample{points->length() - 1, 0, 0};
          }
          splitSamples.writableAt(j) = tag;
          stNode* x = nodePool->allocateNode(samples[j], tag);
          splitNodes.writableAt(j) = x;
          stEdge* e = nullptr;
          if (!a->findFanEdgeTo(target, e) || !edgePool) return false;
          e->splitAt(x, *edgePool);
          nodes.insertAtIndex(r + 1, x);
          target = x;
        }
        if (opposite && !poleLine) {
          stNode* e1 = opposite->start;
          stNode* e2 = opposite->end;
          if (!a->segmentsTouch(e1)) std::swap(e1, e2);
          segment.set(e1->uv, e2->uv);
          samples.clear();
          segment.sampleUniform(n, samples);
          if (samples.length() != n) return false;
          stEdge* l = opposite;
          for (int32_t j = n - 2; j >= 1; --j) {
            stNode* x = nodePool->allocateNode(samples[j], splitSamples[j]);
            l->splitAt(x, *edgePool);
            stEdge* across = createEdge(*edgePool, x, splitNodes[j], stEdge::kUnclassified);
            x->addSegment(across);
            splitNodes[j]->addSegment(across);
            l = nullptr;
            if (!e1->findFanEdgeTo(x, l)) break;
          }
          repeat = true;
        }
        // Pieces of a capped segment stay longer than the step: they are passed over.
        if (capped) r += n - 1;
      }
    }
  }
  return true;
}
