#ifndef KV_MD_BOOLEAN_BODY_MODIFIER_H
#define KV_MD_BOOLEAN_BODY_MODIFIER_H

// The bookkeeping of one input of a boolean. The boolean creates one modifier per input; the
// modifier edits its body in place through a factory attached to the body's storage and records
// which element of the split body belongs to which graph element, which pieces an input edge or
// face was split into, which faces of the two bodies coincide and which elements go into the
// result. It owns no topology and deletes none. The two modifiers of a boolean know each other
// and the later stages read the partner's maps directly, so the maps are public.
//
// Every map that a stage walks iterates in creation order (storage index of a topology element,
// id of a graph element, or insertion order for KvMdPtrHashMap), never in pointer order: the
// results of a boolean do not depend on where the heap put an element.

#include <cstdint>

#include "KvArray.h"
#include "KvGePoint2d.h"
#include "KvGeTolerance.h"
#include "KvMdCoedgeProcessor.h"
#include "KvMdFaceComponents.h"
#include "KvMdPtrContainers.h"
#include "KvMdPtrHashSet.h"
#include "KvMdSplitBodyInfo.h"
#include "KvMdStableOrderMap.h"
#include "KvMdTopologyFactory.h"

class KvGePoint2d;
class KvGeSurface;
class KvMdBody;
class KvMdBooleanCallbacks;
class KvMdBooleanImpl;
class KvMdCoedge;
class KvMdEdge;
class KvMdFace;
class KvMdIntersectionCurve;
class KvMdIntersectionElement;
class KvMdIntersectionGraph;
class KvMdIntersectionPoint;
class KvMdIntersectionSurface;
class KvMdShell;
class KvMdTopology;
class KvMdVertex;

// A face that carries overlap (surface) graph elements, with its pieces.
struct KvMdOverlapFaceRecord {
  // The face as it was before splitting.
  KvMdFace* face = nullptr;
  // The pieces after splitting, or the face alone when it was not split.
  KvArray<KvMdFace*> pieces;
  // The overlap elements lying on the face.
  KvArray<KvMdIntersectionElement*> surfaceElements;
};

// The split points collected for one edge, in the order the coedge processor registered them
// (KvMdCoedgeProcessor::addSplitPoint): the edge's own end vertices first.
struct KvMdEdgeSplitPoints {
  KvArray<KvMdEdgeSplitPoint> points;
};

class KvMdBooleanBodyModifier : public KvMdSplitBodyInfo, public KvMdEdgeSplitReceiver {
 public:
  // The callbacks are not owned and may be null.
  explicit KvMdBooleanBodyModifier(KvMdBooleanCallbacks* callbacks);
  KvMdBooleanBodyModifier(const KvMdBooleanBodyModifier&) = delete;
  KvMdBooleanBodyModifier& operator=(const KvMdBooleanBodyModifier&) = delete;
  // Releases the bookkeeping and detaches the factory; the body keeps all its topology.
  virtual ~KvMdBooleanBodyModifier();

  // Binds the modifier to input bodyIndex (0 or 1) and records the body's faces, edges and
  // vertices as they are before subdivision. Called once; the graph, the partner and the
  // boolean must outlive the modifier.
  void setInput(int32_t bodyIndex, KvMdBody* body, KvMdIntersectionGraph* graph,
                KvMdBooleanBodyModifier* partner, KvMdBooleanImpl* boolean);

  // --- KvMdSplitBodyInfo ---
  KvMdBody* body() const override;
  KvMdIntersectionGraphInfo* graphInfo() const override;
  int32_t bodyIndex() const override;
  KvMdTopology* topologyOf(const KvMdIntersectionElement* element) const override;
  // The vertex and edge lookups scan m_pointVertices and m_curveEdges by value, which needs
  // compact maps (eDeletedEntry otherwise).
  KvMdIntersectionElement* graphElementOf(const KvMdTopology* topology) const override;
  KvMdTopology* originalOf(const KvMdTopology* topology) const override;
  void piecesOf(KvArray<KvMdTopology*>& pieces, KvMdTopology* element) const override;
  bool isSplitPiece(const KvMdTopology* topology) const override;
  void collectOriginals(KvArray<KvMdTopology*>& originals, bool onlySplit,
                        int32_t typeCode) const override;

  // --- what the coedge processor fills while it splits an edge of this body ---
  int32_t splitSide() const override;
  void recordSplit(KvArray<KvMdIntersectionElement*>& elements, KvMdEdge* edge,
                   const KvArray<KvMdEdge*>& pieces, const KvGeTolerance& tol) override;
  void recordPiece(KvMdEdge* piece, KvMdEdge* origin) override;
  void recordSplitEdge(KvMdEdge* edge, const KvArray<KvMdEdge*>& pieces) override;
  void addTouchedFace(KvMdFace* face) override;

  // --- subdivision along the intersection graph ---
  // 0, or 11 ("Incorrect intersections in Intersection Graph") when a solid body's split
  // topology does not hold the graph; broken data raises KvError.
  int32_t subdivide(KvMdIntersectionGraph* graph, const KvGeTolerance& tol);
  void addPointOnEdge(KvMdIntersectionPoint* point, KvMdIntersectionGraph* graph);
  void addCurveOnEdge(KvMdIntersectionCurve* curve, KvMdIntersectionGraph* graph);
  void splitMarkedEdges(const KvGeTolerance& tol);
  void insertFaceCurve(KvMdIntersectionCurve* curve, KvMdIntersectionGraph* graph,
                       const KvGeTolerance& tol);
  void splitLoop(const KvGeTolerance& tol);
  int32_t checkSubdivision();
  // Hands each curve of curves that lies on edge to the piece nearest its middle and removes
  // it from curves.
  void assignCurvesToPieces(KvArray<KvMdIntersectionElement*>& curves, KvMdEdge* edge,
                            const KvArray<KvMdEdge*>& pieces, const KvGeTolerance& tol);

  // --- coincident faces of the two split bodies; called on modifier 0, works on both ---
  int32_t restoreOverlaps(KvMdIntersectionGraph* graph, const KvGeTolerance& tol);

  // --- shell components: grouping, classification against the other body, selection by the
  // operation, and the transition data the merge of the kept pieces starts from ---
  // Fills m_faces, m_edges, m_vertices, the kept maps (all false), m_connectedShells,
  // m_faceShellIndex, m_edgeCurves and m_shellComponents, whose flags then hold the
  // classification (classifyComponents). Broken data raises KvError.
  void findShellComponents();
  // Per record of m_shellComponents: an overlap face, whether it points the way its coincident
  // face does; any other component, whether it lies inside the other body (or on its
  // boundary). KvError eGeneralModelingFailure when an overlap face has no inner point, and
  // when no vote about a component succeeds.
  void classifyComponents(bool thisSolid, bool partnerSolid);
  // Rewrites each component's flag into whether its faces go into the result of the operation
  // (0 union, 1 subtraction, 2 intersection); the subtracted body is turned inside out.
  void filterShellComponents(int32_t operation);
  // The kept faces and coedges of the kept components, the kept edges, and the transition edges
  // where kept faces of this body meet faces that go away.
  void prepareTransitionCoedges();
  // Hands the kept mark of an intersection edge from body 1 to body 0 (on modifier 0), decides
  // the kept vertices and detaches every face that is not kept, with its loops and coedges.
  void prepareTransitionData();
  // Whether this input is an open sheet the run accepts as it is: the settings allow
  // incomplete inputs, the mode reads this input as a solid (mode 0, and input 1 of mode 4),
  // and the body is an open sheet: faces, lamina edges, no free edge or vertex, and a shell that
  // is not closed. The boolean decides this once per input and keeps its decision to itself,
  // so the stages that need it derive it by the same rule.
  bool isIncompleteInput() const;

  // --- services of the result assembly (called on modifier 0) ---
  // copies maps each element made for the result to the element it copies. Faces, edges and
  // vertices of both modifiers are marked dropped, then the given ones that are not copies kept;
  // the copies take their sources' topology ids and are listed in m_copiedFaces, m_copiedEdges
  // and m_copiedVertices.
  void markResultElements(const KvArray<KvMdFace*>& faces, const KvArray<KvMdEdge*>& edges,
                          const KvArray<KvMdVertex*>& vertices, KvMdPtrHashMap& copies);
  // The edges and vertices both bodies have along the intersection that no face of
  // m_copiedFaces uses (a vertex only when no such edge ends there either), in graph order; the
  // partner's attributes are merged into them. KvError eGeneralModelingFailure "vert0 is NULL"
  // for a graph point without a vertex of this body.
  void collectFreeIntersectionTopology(KvArray<KvMdEdge*>& edges, KvArray<KvMdVertex*>& vertices);
  // copies maps partner vertices (edges) to the copies the merge made of them in this body: a
  // copy at a graph point (along a graph curve) gives way to this body's own element there,
  // which takes over its edges (copairs), and is detached.
  void mergeCopiedVertices(KvMdPtrHashMap& copies);
  void mergeCopiedEdges(KvMdPtrHashMap& copies, const KvGeTolerance& tol);
  // Repacks the copairs of edges with more than one: empty pairs go, and half-filled pairs are
  // joined when the edge's coedges would fill fewer pairs. KvError eInvalidInput "Edge has odd
  // co-edges number" when they run out.
  void checkResultCopairs(const KvArray<KvMdEdge*>& edges);

  // --- the merge of two solids: the kept topology of both bodies becomes body 0 ---
  // operation: 0 union, 1 subtraction, 2 intersection; postprocess pairs each face's own
  // coedges first at edges where several faces meet. False when the result is not sound: a
  // kept partner face lies on an edge that was neither kept nor on an intersection curve of
  // both bodies, or on an intersection edge this body does not hand over, a shell is open
  // though the settings want a complete result, or a void lies in no outer shell. The result
  // body is installed either way.
  bool mergeShellComponents(int32_t operation, bool postprocess);

  // --- results in which a sheet takes part; called on modifier 0, built inside body 0 ---
  // Mode 1: the faces of both sheets selected by the operation (0 union, 1 subtraction, 2
  // intersection) and by their coincident partners, rebuilt as new topology in body 0's
  // storage, one complex per consistently oriented connected set (no face turned over when some
  // set cannot be oriented). KvError
  // eGeneralModelingFailure for an intersection curve or point that has topology in body 0
  // only, or a null vertex on a selected face.
  void combineSheets(int32_t operation);
  // A new face on the coedge lists (one loop each) appended to the shell.
  KvMdFace* createFaceFromLoops(KvMdShell* shell, KvGeSurface* surface, bool reversed,
                                const KvArray<KvArray<KvMdCoedge*>>& coedgeLists, bool wrap);
  // Mode 4 after the component stages: the kept faces of the sheet, and in a non-regularized
  // intersection the edges and vertices where the two bodies merely touch as wire and point
  // complexes. True whenever it returns; failures throw.
  bool assembleSheetSolid(int32_t operation);
  // Without component selection: faces of both bodies chosen by the operation and by overlap
  // alone, body 1's moved into body 0 and joined to it along the intersection, one complex of
  // all shells. With copy set, the re-created elements are recorded as copies of body 1's.
  void assembleResult(bool copy);

  // The data model, in this order.
  KvMdBooleanBodyModifier* m_partner = nullptr;
  KvMdBooleanImpl* m_boolean = nullptr;
  KvMdIntersectionGraph* m_graph = nullptr;
  KvMdBooleanCallbacks* m_callbacks = nullptr;
  int32_t m_bodyIndex = -1;
  KvMdBody* m_body = nullptr;
  // Attached to m_body's storage without owning it; creates every new vertex, edge, coedge,
  // loop and face of the subdivision.
  KvMdTopologyFactory m_factory{false};
  KvArray<KvMdOverlapFaceRecord> m_overlapFaceRecords;
  // A surface of this body to the distinct surfaces of the other body whose faces coincide
  // with faces on it.
  KvMdPtrSetMap m_coincidentSurfaces;
  // A face of this body to the coincident face of the other body.
  KvMdPtrHashMap m_overlapPartners{1};
  KvMdStableOrderMap<KvMdEdge, KvMdEdgeSplitPoints> m_edgeSplits;
  // In order of first registration.
  KvArray<KvMdEdge*> m_edgesToSplit;
  // Of the split body; m_edges ascending by topology id.
  KvArray<KvMdFace*> m_faces;
  KvArray<KvMdEdge*> m_edges;
  KvArray<KvMdVertex*> m_vertices;
  // Of the body before subdivision.
  KvArray<KvMdFace*> m_originalFaces;
  KvArray<KvMdEdge*> m_originalEdges;
  KvArray<KvMdVertex*> m_originalVertices;
  // An input edge or face to its pieces, each piece back to its original.
  KvMdStableOrderMap<KvMdEdge, KvArray<KvMdEdge*>> m_edgePieces;
  KvMdStableOrderMap<KvMdFace, KvArray<KvMdFace*>> m_facePieces;
  KvMdStableOrderMap<KvMdEdge, KvMdEdge*> m_edgeOrigins;
  KvMdStableOrderMap<KvMdFace, KvMdFace*> m_faceOrigins;
  KvArray<KvMdFaceComponent> m_connectedShells;
  KvArray<KvMdFaceComponent> m_shellComponents;
  // A face to the index of its record in m_connectedShells.
  KvMdStableOrderMap<KvMdFace, int32_t> m_faceShellIndex;
  // Graph point to the vertex there; null for a point inside a face that no graph curve uses.
  KvMdPtrHashMap m_pointVertices{1};
  // Graph curve to the edge along it.
  KvMdPtrHashMap m_curveEdges{1};
  // Overlap element to the face of this body on it; null once that face was split.
  KvMdStableOrderMap<KvMdIntersectionElement, KvMdFace*> m_surfaceFaces;
  // A coincident face to its overlap element (null when none was found).
  KvMdStableOrderMap<KvMdFace, KvMdIntersectionElement*> m_faceSurfaceElements;
  KvMdStableOrderMap<KvMdVertex, bool> m_keptVertices;
  KvMdStableOrderMap<KvMdEdge, bool> m_keptEdges;
  KvMdStableOrderMap<KvMdFace, bool> m_keptFaces;
  KvMdStableOrderMap<KvMdCoedge, bool> m_keptCoedges;
  KvArray<KvMdEdge*> m_transitionEdges;
  // Edge to graph curve: the reverse of m_curveEdges.
  KvMdPtrHashMap m_edgeCurves{1};
  KvArray<KvMdEdge*> m_copiedEdges;
  KvArray<KvMdFace*> m_copiedFaces;
  KvArray<KvMdVertex*> m_copiedVertices;
  // Coedges inserted into a face along graph curves.
  KvMdStableOrderMap<KvMdFace, KvArray<KvMdCoedge*>> m_faceCutCoedges;
  // In order of first registration.
  KvArray<KvMdFace*> m_facesToSplit;
  KvArray<KvMdCoedge*> m_cutCoedges;

 private:
  // The boolean only splits (mode 3): seamless faces are then cut as plain faces. False without
  // a boolean.
  bool splitOnly() const;

  // Membership of the original arrays and of m_facesToSplit, so that lookups stay linear in
  // the body's size.
  KvMdPtrHashSet m_originalSet{1};
  KvMdPtrHashSet m_facesToSplitSet{1};
};

// --- shell components ---
// Ascending topology id; sorts with it are stable, since ids repeat (-1 for unnumbered edges).
bool kvmdCompareEdgeIds(const KvMdEdge* a, const KvMdEdge* b);

// What kvmdRejectPointOnOtherBody is handed: the other body, the face whose parameter points it
// judges and the tolerance of the boundary test.
struct KvMdRejectPointContext {
  KvMdBody* otherBody = nullptr;
  KvMdFace* face = nullptr;
  KvGeTolerance tolerance;
};
// The inner-point acceptance of the component classification: a parameter point of the face
// counts only when its surface point is not on the other body's boundary.
bool kvmdRejectPointOnOtherBody(const KvGePoint2d& uv, void* context);

// What kvmdRejectPointOnOtherShells is handed: the shells and the one whose first face the
// candidate point lies on.
struct KvMdOtherShellsContext {
  const KvArray<KvMdShell*>* shells = nullptr;
  int32_t index = -1;
  KvGeTolerance tol;
};

// Accepts a parameter point of the first face of shell index unless its point lies on another
// shell of the context. KvError_InvalidIndex for an index outside the shells or a shell without
// faces. context is a KvMdOtherShellsContext.
bool kvmdRejectPointOnOtherShells(const KvGePoint2d& uv, void* context);

#endif  // KV_MD_BOOLEAN_BODY_MODIFIER_H
