#include "wrShadedFaceLoops.h"

#include <memory>

#include "KvBrEntity.h"
#include "KvError.h"
#include "KvGeEntityKind.h"
#include "KvGeSurface.h"
#include "wrFaceTessellator.h"
#include "wrSeamCrossings.h"
#include "wrSurface.h"

namespace {

void includeLoopNodes(const stLoop2d& loop, KvGeExtents2d& extents) {
  for (const stNode* node : loop.nodes)
    if (node != nullptr) extents.include(node->uv);
}

// The loops of a closed surface in the standard mode: every step across a seam cut on the
// domain's boundary lines and the pieces rebuilt into closed loops that run along those lines.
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
