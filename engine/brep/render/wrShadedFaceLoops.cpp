#include "wrShadedFaceLoops.h"

#include <cmath>
#include <memory>

#include "KvBrEntity.h"
#include "KvError.h"
#include "KvGeEntityKind.h"
#include "KvGeSurface.h"
#include "wrFaceTessellator.h"
#include "wrSeamCrossings.h"
#include "wrSurface.h"

namespace {

// Points the surface could not map (u of -infinity) and any other non-finite parameters would
// make the box useless for the cells it sizes.
void includeLoopNodes(const stLoop2d& loop, KvGeExtents2d& extents) {
  for (const stNode* node : loop.nodes)
    if (node != nullptr && std::isfinite(node->uv.x) && std::isfinite(node->uv.y))
      extents.include(node->uv);
}

bool finiteNode(const stNode* node);
bool dropNonFiniteNodes(stLoop2d& loop);

bool finiteNode(const stNode* node) {
  return node != nullptr && std::isfinite(node->uv.x) && std::isfinite(node->uv.y);
}

// Removes the loop's nodes without finite parameters, keeping a loop that ended on its first
// node closed that way. False when the loop had nodes and none of them is left.
bool dropNonFiniteNodes(stLoop2d& loop) {
  const int32_t n = loop.nodes.length();
  if (n == 0) return true;
  const bool closedByFirst = n > 1 && loop.nodes[n - 1] == loop.nodes[0];
  KvArray<stNode*> kept;
  for (int32_t i = 0; i < (closedByFirst ? n - 1 : n); ++i)
    if (finiteNode(loop.nodes[i])) kept.pushBack(loop.nodes[i]);
  if (kept.length() == (closedByFirst ? n - 1 : n)) return true;
  if (kept.isEmpty()) return false;
  if (closedByFirst) kept.pushBack(kept[0]);
  loop.nodes = kept;
  return true;
}

// The loops of a closed surface in the standard mode: every step across a seam cut on the
// domain's boundary lines and the cut runs rebuilt into closed loops that follow those lines.
// False when the crossings do not pair up or a rebuilt walk breaks off.
bool cutAndRebuildAtSeams(wrFaceTessellator& t, bool& sense, wrEdgePool* edgePool,
                          wrNodePool* nodePool, bool& loopsFlipped) {
  t.singleLoopSense(sense);
  wrSeamCrossings seams(t.surface, t.points, edgePool, nodePool);
  seams.registerLoops(t);
  if (sense) {
    seams.flipSides();
    t.flipLoopOrientation();
    loopsFlipped = true;
  }
  seams.sortLines();
  if (!seams.addDomainCorners(t)) return false;
  seams.sortLines();
  t.linkLoopEdges();
  if (!seams.rebuildLoops(t, true)) return false;
  t.mergeCoincidentLoopNodes();
  t.dropDegenerateLoops();
  return true;
}

}  // namespace

bool wrShadedFaceLoops::prepareFaceLoops(wrFaceTessellator& t, const KvBrFace& face,
                                         const wrBrepTopology& topology, wrEdgePool* edgePool,
                                         wrNodePool* nodePool, bool& loopsFlipped,
                                         KvGeExtents2d& extents, bool& faceEmpty) const {
  loopsFlipped = false;
  faceEmpty = false;
  extents = KvGeExtents2d();
  try {
    wrSurface* surface = t.surface;
    const KvGeSurface* geometry = surface->geSurface();
    const int32_t kind = geometry->kind();
    const bool plane = kind == kPlane;
    bool sense = wrFaceSense(surface);
    if (!t.buildLoops(face, topology, viewDependent, sense)) return false;

    if (viewDependent) {
      // The cell tree takes the loops as they stand: points the surface could not map, and
      // parameters that are no finite numbers, would be cut into cells. A loop with nothing
      // else refuses the face rather than letting it pass for one without loops.
      for (int32_t i = 0; i < t.loops.length(); ++i) {
        if (!dropNonFiniteNodes(t.loops.writableAt(i))) return false;
      }
      for (int32_t i = t.loops.length() - 1; i >= 0; --i) {
        const stLoop2d& loop = t.loops[i];
        if (loop.nodes.isEmpty()) {
          t.removeLoop(i);
        } else if (loop.singular) {
          // A pole or apex bounds nothing, but the cells must still reach it.
          includeLoopNodes(loop, extents);
          t.removeLoop(i);
        }
      }
      if (t.loops.isEmpty()) {
        faceEmpty = true;
        return true;
      }
      t.alignLoopsToPeriod(sense);
      for (const stLoop2d& loop : t.loops)
        includeLoopNodes(loop, extents);
    } else {
      t.prepareLoops(sense, false);
    }

    const bool closed = geometry->isClosedInU() || geometry->isClosedInV();
    if (viewDependent) {
      if (!closed && t.dropDegenerateLoops()) return true;
      if (plane) {
        if (t.nestLoopsByPolygon(option == 1) == 1) {
          surface->loopsReversed = 1;
          loopsFlipped = true;
        }
      } else if (kind == kNurbSurface) {
        const int32_t rc = t.nestLoopsByPolygon(option == 1);
        if (rc == 1) {
          loopsFlipped = true;
        } else if (rc == -1 && sense) {
          t.flipLoopOrientation();
          loopsFlipped = true;
        }
      } else if (sense) {
        t.flipLoopOrientation();
        loopsFlipped = true;
      }
    } else {
      t.closeLoopsExplicitly();
      if (!closed) {
        if (t.dropDegenerateLoops()) return true;
        if (plane) {
          if (t.nestLoopsByBox()) {
            surface->loopsReversed = 1;
            loopsFlipped = true;
          }
        } else {
          if (sense) {
            t.flipLoopOrientation();
            loopsFlipped = true;
          }
          if (t.loops.length() == 1 && t.loops[0].flags == stLoop2d::kCounterClockwise)
            surface->loopsReversed = 1;
        }
        t.linkLoopEdges();
        t.mergeCoincidentLoopNodes();
        t.dropDegenerateLoops();
      } else if (!cutAndRebuildAtSeams(t, sense, edgePool, nodePool, loopsFlipped)) {
        return false;
      }
    }
    return !t.loops.isEmpty();
  } catch (const KvError&) {
    // Half-prepared loops would be triangulated as they stand: the face is passed over whole.
    t.loops = KvArray<stLoop2d>();
    return false;
  }
}
