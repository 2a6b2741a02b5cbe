// What the reading of a body's topology keeps for the tessellation of its faces: every edge
// sampled once, with its samples mapped into the parameters of each face that uses it, and the
// parameter points of the loops without edges. The faces build their loops from these records.
#ifndef WR_BREP_TOPOLOGY_H
#define WR_BREP_TOPOLOGY_H

#include <cstdint>
#include <map>
#include <memory>

#include "KvArray.h"
#include "KvBrEntity.h"
#include "KvBrTraverser.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "wrEdgeSample.h"

class KvGeCurve2d;
class wrFaceTable;
struct wrFaceEntry;

// One face's use of an edge.
struct wrCoedgeEntry {
  wrFaceEntry* face = nullptr;
  // One point per sample of the edge, index for index.
  KvArray<KvGePoint2d> uv;
  // The coedge's parameter curve, null when the face's parameter curves are not usable.
  std::shared_ptr<KvGeCurve2d> parameterCurve;
  double parameterShift = 0.0;
  // Positioned on this coedge: it names the loop and the coedge.
  std::shared_ptr<KvBrLoopEdgeTraverser> coedge;
};

// One edge of the body, sampled once.
struct wrEdgeEntry {
  double curvePeriod = 0.0;
  // In curve-parameter order.
  KvArray<wrEdgeSample> samples;
  KvArray<double> parameters;
  uint8_t curveIsNurbs = 0;
  KvBrEdge edge;
  KvArray<wrCoedgeEntry> coedges;
  // Used by several loops, all of the face that met it first.
  uint8_t seamEdge = 0;
};

struct wrLoopUse {
  wrFaceEntry* face = nullptr;
  KvArray<KvGePoint2d> uv;
  KvBrLoop loop;
};

// A loop without edges, at a cone's apex or a pole.
struct wrVertexLoop {
  KvArray<wrLoopUse> uses;
  KvBrLoop loop;
  // One per parameter point of the use, all of one vertex.
  KvArray<wrEdgeSample> samples;
};

class wrBrepTopology {
 public:
  // The body's shared vertex array is not owned.
  explicit wrBrepTopology(KvArray<KvGePoint3d>* sharedVertices) : sharedVertices(sharedVertices) {
    vertexLoops.setGrowLength(-100);
  }

  // The key of an edge or face: its implementation's identity.
  static int64_t keyOf(const KvBrEntity& entity) { return int64_t(entity.identityKey()); }

  std::map<int64_t, wrEdgeEntry> edgeTable;
  KvArray<wrVertexLoop> vertexLoops;
  wrFaceTable* faceTable = nullptr;
  KvArray<KvGePoint3d>* sharedVertices;
};

#endif  // WR_BREP_TOPOLOGY_H
