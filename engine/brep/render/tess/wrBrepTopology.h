// What the reading of a body's topology keeps for the tessellation of its faces: one surface
// adapter per face, every edge sampled once into the body's shared vertex array, with its samples
// mapped into the parameters of each face that uses it, and the parameter points of the loops
// without edges. The faces build their loops from these records, so two faces along an edge refer
// to the same vertices and meet without cracks.
#ifndef WR_BREP_TOPOLOGY_H
#define WR_BREP_TOPOLOGY_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "KvArray.h"
#include "KvBrEntity.h"
#include "KvBrTraverser.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "wrDeviationSource.h"
#include "wrEdgeSample.h"
#include "wrSurface.h"

class KvBrBrep;
class KvGeCurve2d;
class KvGeCurve3d;
class KvGeNurbCurve2d;
class KvGeSurface;
class KvGiCommonDraw;
class wrFaceFilter;
struct wrDrawContext;

// One face of the body that got an adapter.
struct wrFaceEntry {
  // The face's place among all faces of the body, those without an adapter counted too.
  int32_t faceIndex = 0;
  KvBrFace face;
  // Owned by the face table.
  wrSurface* surface = nullptr;
  // Every coedge of every loop of the face has a parameter curve lying on the adapter's surface.
  bool pcurvesUsable = false;
};

// The faces of one shaded render, keyed by their implementation's identity; the table owns the
// adapters. It must outlive every topology read with it.
class wrFaceTable {
 public:
  wrFaceTable() = default;
  ~wrFaceTable();
  wrFaceTable(const wrFaceTable&) = delete;
  wrFaceTable& operator=(const wrFaceTable&) = delete;

  // Adds one entry per face of the body the adapter factory supports, counting every face.
  void collectFaces(const KvBrBrep& brep, const wrDrawContext* context);
  // Null for a face without an entry.
  wrFaceEntry* find(const KvBrFace& face);
  const wrFaceEntry* find(const KvBrFace& face) const;
  int32_t size() const { return int32_t(entries.size()); }

  std::map<int64_t, wrFaceEntry> entries;
};

// One face's use of an edge.
struct wrCoedgeEntry {
  wrCoedgeEntry() = default;
  // A record of the coedge alone: no face, no points, no parameter curve. The traverser, which
  // cannot be copied, is shared with the caller.
  explicit wrCoedgeEntry(std::shared_ptr<KvBrLoopEdgeTraverser> traverser)
      : coedge(std::move(traverser)) {}

  // The entry's traverser stands on the same coedge as the given one.
  bool isCoedge(const KvBrLoopEdgeTraverser& traverser) const {
    return coedge != nullptr && coedge->isSamePosition(traverser);
  }

  wrFaceEntry* face = nullptr;
  // One point per sample of the edge, index for index.
  KvArray<KvGePoint2d> uv;
  // The coedge's parameter curve, null when the face's parameter curves are not usable. Never
  // changed once made, so copies of the entry may share it.
  std::shared_ptr<KvGeCurve2d> parameterCurve;
  // The edge curve's parameters less the parameter curve's.
  double parameterShift = 0.0;
  // Positioned on this coedge: it names the loop and the coedge.
  std::shared_ptr<KvBrLoopEdgeTraverser> coedge;
};

// One edge of the body, sampled once.
struct wrEdgeEntry {
  // Inserts the sample {vertexIndex, 0, 0} and its parameter at position, and a point into every
  // coedge entry: uv for those whose adapter works on callerSurface, the point mapped onto their
  // own face for the others.
  void insertSample(int32_t vertexIndex, const KvGeSurface* callerSurface, int32_t position,
                    double parameter, const KvGePoint2d& uv, const KvGePoint3d& point,
                    double tolerance);
  // Removes the sample, its parameter and every coedge entry's point at position.
  void removeSample(int32_t position);

  double curvePeriod = 0.0;
  // In curve-parameter order.
  KvArray<wrEdgeSample> samples;
  // The curve parameter of each sample.
  KvArray<double> parameters;
  uint8_t curveIsNurbs = 0;
  KvBrEdge edge;
  KvArray<wrCoedgeEntry> coedges;
  // Used by several loops, all of the face that met it first.
  uint8_t seamEdge = 0;
};

struct wrLoopUse {
  wrLoopUse() { uv.setGrowLength(-100); }
  // A record of the loop alone: no face, no points.
  explicit wrLoopUse(const KvBrLoop& loop) : loop(loop) { uv.setGrowLength(-100); }

  bool isLoop(const KvBrLoop& other) const { return loop.isSameEntity(other); }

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

// Whether a step gap between two samples of one curve parameter on a face of this surface is
// filled with copies of the sample along the straight segment between their points (a side
// that collapses to one point of the edge), rather than failing the loop's reading.
bool wrFillsSameParameterGaps(const KvGeSurface& surface);

class wrBrepTopology {
 public:
  // More samples on one edge fail the reading of its loop.
  static constexpr int32_t kMaxEdgeSamples = 50000;
  // Loops of one edge beyond this get no coedge entry.
  static constexpr int32_t kMaxEdgeLoops = 100;

  // The body's shared vertex array is not owned; it only grows.
  explicit wrBrepTopology(KvArray<KvGePoint3d>* sharedVertices);

  // The key of an edge or face: its implementation's identity.
  static int64_t keyOf(const KvBrEntity& entity) { return int64_t(entity.identityKey()); }

  // Reads every loop of every face the filter (may be null) keeps: edges sampled once and mapped
  // into each face along them, loops without edges recorded. The view-dependent flag of the
  // context picks the seam-marking sampling. False as soon as one loop's edges cannot be sampled;
  // the records made until then stay. renderer and draw may be null.
  bool readLoops(const KvBrBrep& brep, wrFaceTable& faces, const wrDrawContext& context,
                 wrRenderSettings adapterSettings, wrFaceFilter* filter,
                 wrDeviationSource* renderer, KvGiCommonDraw* draw);
  // Records a loop without edges of a face in the table: the face's parameter points of its
  // vertex, all on one new shared vertex.
  void addVertexLoop(const KvBrLoop& loop, wrRenderSettings adapterSettings);

  // Every edge of the loop the traverser walks (started on the loop) into the edge table, in the
  // grid mode and in the seam-marking mode. False when an edge passes the sample limit, or, in
  // the grid mode, when a parameter gap between two samples of one curve parameter remains.
  bool sampleLoopEdges(KvBrLoopEdgeTraverser& coedges, const wrDrawContext& context,
                       wrRenderSettings adapterSettings, wrDeviationSource* renderer,
                       KvGiCommonDraw* draw);
  bool sampleLoopEdgesExact(KvBrLoopEdgeTraverser& coedges, const wrDrawContext& context,
                            wrRenderSettings adapterSettings, wrDeviationSource* renderer,
                            KvGiCommonDraw* draw);

  // The edge's 3D samples between start and end into the entry (empty on entry): parameters and
  // samples index for index, each point appended to the shared vertices. False, with the entry
  // left partly filled, when the curve asks for more than kMaxEdgeSamples samples.
  bool sampleEdge(const wrDrawContext& context, const KvBrEdge& edge, const KvGeCurve3d& curve,
                  wrEdgeEntry& entry, double start, double end, wrRenderSettings adapterSettings,
                  wrDeviationSource* renderer, KvGiCommonDraw* draw);
  // A closed edge ends where it starts: its last sample takes the first one's point, so that
  // every face along it closes the loop on the very same point instead of two evaluations of
  // one vertex that differ in the last bits.
  void closeEdgeSamples(wrEdgeEntry& entry);
  // No face along the edge limits its parameter steps.
  bool edgeFacesHaveNoStepLimit(const KvBrEdge& edge, wrRenderSettings adapterSettings);
  // Every face along the edge is a plane, a cylinder or a cone: none bends across the edge, so
  // a triangle beside one of its chords strays from its face no further than the chord does.
  // anyCurved tells whether one of them is no plane.
  bool edgeFacesRunStraightAcross(const KvBrEdge& edge, bool* anyCurved);

  // Maps sample b of the entry onto the face of its coedge entry coedgeIndex: an unmappable
  // sample is removed from the edge; in the grid mode a sample on a corner of a surface closed
  // both ways gets neighbours placed towards the samples beside it, and in the seam-marking mode a
  // sample on the parameter box is flagged. True when a sample was removed or one was inserted
  // after b; inserted (may be null) receives the count inserted before and after b.
  bool mapSampleToFace(int32_t b, wrSurface& surface, wrEdgeEntry& entry, int32_t coedgeIndex,
                       const KvGeCurve2d* parameterCurve, double shift, const KvGeCurve3d& curve,
                       int32_t* inserted, double tolerance, double stepU, double stepV,
                       bool seamMarking);

  // The number of equal pieces the chord between two parameter points of one face, in that
  // order along the edge, is to be cut into for the face's tessellation along its boundary; 1 or
  // less leaves it whole.
  using wrChordTest = std::function<int32_t(const KvGePoint2d&, const KvGePoint2d&)>;
  // A chord is cut into no more pieces than this at once; its pieces are tested again.
  static constexpr int32_t kMaxChordPieces = 64;
  // Cuts the chords of every edge the face shares with another face into the pieces of equal
  // curve parameter the test asks for, at the midpoint for two, until each passes the test on
  // every coedge of the face. The new samples go to every face along the edge, so the faces
  // keep meeting on the same points: what the edge takes is decided on the edge once, for the
  // larger need of its faces. An edge stops splitting at kMaxEdgeSamples; a cut that a face
  // cannot map, or that lands on a degenerate side, leaves its chord whole.
  void splitSharedChords(const wrFaceEntry& face, const wrChordTest& tooLong);
  // The edges of the face's loops, each once, that it shares with another face: not a seam of
  // its own, with two samples at least.
  std::vector<wrEdgeEntry*> sharedEdges(const wrFaceEntry& face);

  // Appends to the shared vertices; the new point's index.
  int32_t appendVertex(const KvGePoint3d& point);
  // Appends every point, and one plain sample per point on it to samples.
  void appendVertices(const KvArray<KvGePoint3d>& points, KvArray<wrEdgeSample>& samples);

  std::map<int64_t, wrEdgeEntry> edgeTable;
  // Reused for every parameter curve converted while the loops are read.
  std::shared_ptr<KvGeNurbCurve2d> scratchCurve;
  KvArray<wrVertexLoop> vertexLoops;
  wrFaceTable* faceTable = nullptr;
  KvArray<KvGePoint3d>* sharedVertices;

 private:
  bool sampleLoop(KvBrLoopEdgeTraverser& coedges, const wrDrawContext& context,
                  wrRenderSettings adapterSettings, wrDeviationSource* renderer,
                  KvGiCommonDraw* draw, bool seamMarking);
};

#endif  // WR_BREP_TOPOLOGY_H
