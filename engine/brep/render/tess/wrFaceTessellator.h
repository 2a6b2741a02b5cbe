// The working record of one face's tessellation: the face's loops as closed polylines of graph
// nodes in the surface's (u, v) parameter plane, built from the face's edge samples, then
// repaired, oriented, nested and triangulated in place by the later steps, and finally read by
// the surface adapter. Nodes come from the render's node pool and are never freed one by one.
#ifndef WR_FACE_TESSELLATOR_H
#define WR_FACE_TESSELLATOR_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeExtents2d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "stGraph.h"
#include "wrEdgeSample.h"

class KvBrFace;
class KvGeLineSeg2d;
class wrBrepTopology;
class wrSurface;
struct wrParamDomain;

struct stLoop2d {
  // Orientation bits of flags.
  static constexpr uint32_t kCounterClockwise = 0x1;
  static constexpr uint32_t kClockwise = 0x2;
  // Absolute area within the tolerance, or the loop winds once around a period.
  static constexpr uint32_t kDegenerate = 0x4;
  // The loop's edges are linked unclassified instead of as boundary.
  static constexpr uint32_t kNotBoundary = 0x8;
  static constexpr uint32_t kCrossesSeam = 0x10;

  stLoop2d() { nodes.setGrowLength(-100); }

  // A closed loop repeats its first node at the end, or ends on a node equal to it.
  KvArray<stNode*> nodes;
  uint32_t flags = 0;
  // Found crossing a seam by the seam steps.
  bool split = false;
  // A loop of the B-rep without edges, at a cone apex or a pole.
  bool singular = false;
  // Absolute parameter-space area from the latest classification.
  double area = 0.0;
  // An edge of the loop is used twice by the face.
  bool hasSeamEdge = false;
  // The loop's place in the face's loop traversal.
  int32_t brepLoopIndex = -1;

  // The orientation bit by the sign of the area, kDegenerate when |area| <= areaTolerance;
  // returns |area|. A loop of three nodes takes the triangle's area, any other loop
  // signedArea's doubled one.
  double classify(double areaTolerance, uint32_t& outFlags) const;
  // The shoelace sum without the factor one half, closed when the last node differs from the
  // first.
  double signedArea() const;

  // Every node into the domain: closed directions by whole periods, open ones clamped; snapped to
  // the bounds and the singular sides within tol.
  void normalizeToDomain(const wrParamDomain& d, double tol);
  // Makes the loop continuous across the seams, then writes flags and area. sense is unused.
  void unwrapSeams(const wrParamDomain& d, bool sense, double tol, double areaTol);

  // The repairs at poles and seams, in the order the loop preparation runs them.
  void collapsePoleRun(double lineValue, int32_t axis, int32_t otherAxis, wrNodePool& pool);
  void fixPoleCorners(const wrParamDomain& d, bool sense, double tol);
  void resolveSeamSides(const wrParamDomain& d, double tol, wrNodePool& pool);
  void routeAlongSeam(const wrParamDomain& d, double tol, wrNodePool& pool, bool sense);
  // May leave the loop empty.
  void mergeCoincidentNodes(double tol, wrNodePool& pool);
  void insertCornerDetours(const wrParamDomain& d, wrNodePool& pool);

  // This simple polygon cut into triangles of three nodes, appended to triangles; every side
  // becomes, or reuses, a graph edge that records the triangles on both its sides. Flat fan
  // triangles are dropped. The allocator is named because the record is not complete here; it
  // is the one KvArray<stLoop2d> takes.
  void triangulate(KvArray<stLoop2d, KvObjectsAllocator>& triangles, wrEdgePool& edgePool) const;
};

class wrFaceTessellator {
 public:
  // None of them is owned; the edge pool is null for the wire drawing.
  wrFaceTessellator(wrSurface* surface, KvArray<KvGePoint3d>* points, wrEdgePool* edgePool,
                    wrNodePool* nodePool);
  wrFaceTessellator(const wrFaceTessellator&) = delete;
  wrFaceTessellator& operator=(const wrFaceTessellator&) = delete;

  stLoop2d& beginLoop();
  // KvError eInvalidIndex without loops.
  stLoop2d& lastLoop();
  void removeLoop(int32_t index);

  // The box of every loop node, computed when a value of the cache is -infinity. Moving nodes
  // does not reset it; resetUvExtents does.
  KvGeExtents2d& uvExtents();
  void resetUvExtents();
  // The square of a thousandth of the smaller side of uvExtents, at most 1e-7.
  double areaTolerance();
  // No loop is split or clockwise.
  bool allLoopsPlain() const;
  bool hasCounterClockwiseLoop() const;
  // a and b differ yet lie on one degenerate side of the surface, so that the segment between
  // them is one 3D point.
  bool isPoleJoin(const KvGePoint2d& a, const KvGePoint2d& b, double tol) const;
  // isPoleJoin of two nodes of the last loop; KvError eInvalidIndex for a missing one.
  bool lastLoopPoleJoin(int32_t i, int32_t j, double tol);

  // The fan edge joining node k of all loops counted in order to the loop's next node, null
  // when the fan holds none; KvError eInvalidIndex past the last node.
  static stEdge* edgeAtFlatIndex(const KvArray<stLoop2d>& loops, int32_t k);
  // The box of the loop's nodes; all four values -infinity (not computed) for an empty loop.
  static KvGeExtents2d loopExtents(const stLoop2d& loop);

  // One loop per loop of the face, in traversal order, from the topology's coedge and vertex-loop
  // records: with periodicMode the seam-aware append and close, to which orientationFlag goes.
  // False when the topology does not know an edge, coedge or vertex loop of the face; the loops
  // built until then stay.
  bool buildLoops(const KvBrFace& face, const wrBrepTopology& topology, bool periodicMode,
                  bool orientationFlag);
  // Appends to the last loop; id goes to the auxIndex of the first new sample (with samples).
  void appendPolyline(const KvArray<KvGePoint2d>& points, const KvArray<wrEdgeSample>* samples,
                      int32_t id);
  // As appendPolyline, with every point moved by whole periods so that the polyline continues
  // the loop instead of jumping across a seam; crossing junctions are joined.
  void appendPolylinePeriodic(const KvArray<KvGePoint2d>& points,
                              const KvArray<wrEdgeSample>* samples, bool seamEdge,
                              bool orientationFlag, int32_t id);
  void closeLoop();
  void closeLoopPeriodic();
  // One closed loop of the points with plain samples and the given flags.
  void setLoop(const KvArray<KvGePoint2d>& points, uint32_t flags);
  // Swaps the orientation bits of every loop, for a face read the other way round: counter-
  // clockwise and clockwise exchange, and both bits together become clockwise.
  void flipLoopOrientation();
  // Brings every loop into a state the triangulation and the isolines can use: short loops
  // removed, nodes brought into the domain, poles collapsed, seams unwrapped and resolved (and,
  // with routeAlongSeam, routed along them), coincident nodes merged, corner detours on surfaces
  // closed both ways. A loop closed by its first node stays closed that way.
  void prepareLoops(bool sense, bool routeAlongSeam);
  // Removes loops of fewer than three nodes or without area; true when none is left.
  bool dropDegenerateLoops();
  // Every loop (each must have a node) ends on its first node.
  void closeLoopsExplicitly();
  // Classifies every loop and, on a closed surface, moves each hole by the whole periods that
  // put it inside the outer loop holding it.
  void alignLoopsToPeriod(bool outerIsCounterClockwise);

  // Puts every hole right after the outer loop whose box holds it, outer loops largest first;
  // loops that are neither plainly outer nor plainly inner, and holes in no outer box, are
  // dropped. True when the largest loop was counter-clockwise and every loop was flipped.
  bool nestLoopsByBox();
  // Puts every hole right after the smallest outer polygon holding it: -1 refused (a loop is
  // degenerate or only crosses a seam), 0 done, 1 done after flipping every loop. A hole inside
  // no outer loop becomes one with makeOrphansOuter; else the order stays as it was.
  int32_t nestLoopsByPolygon(bool makeOrphansOuter);
  // On a cylinder or cone of one loop, sense becomes whether that loop is counter-clockwise.
  void singleLoopSense(bool& sense) const;

  // The loops into the parameter-space graph: consecutive nodes joined by edges (boundary
  // edges unless the loop's edges are not boundary), no closing edge from the last node.
  void linkLoopEdges();
  // Drops repeated loop entries and merges distinct nodes at one position, their fan edges
  // moving to the node that stays.
  void mergeCoincidentLoopNodes();
  // The side flag of every loop edge in the loop's running direction.
  void markLoopSides();
  // Splits every loop segment longer in u or v than the surface's subdivision steps at evenly
  // spaced nodes, the triangle edge opposite it along with it; segment is the caller's scratch.
  // False when a segment to split has no graph edge: the graph is then partly refined and the
  // face gets no mesh.
  bool refineEdges(wrSurface* surface, KvGeLineSeg2d& segment);
  // Each clockwise outer loop with the counter-clockwise holes after it cut into triangles by the
  // polygon decomposer, appended to triangles, their sides linked into the graph. Nothing when
  // the first loop is no clockwise outer loop; loops of other flags are left out.
  void triangulatePlanar(KvArray<stLoop2d>& triangles, wrEdgePool& edgePool);

  KvArray<stLoop2d> loops;
  wrEdgePool* edgePool;
  wrNodePool* nodePool;
  KvArray<KvGePoint3d>* points;
  wrSurface* surface;
  KvGeExtents2d uvExtentsCache;
  // Nodes of the current loop after the latest append: -1 before any loop, 0 after a close.
  int32_t lastAppendCount = -1;
  // Set by the period alignment when the loops cannot be triangulated as they are.
  bool loopsBlocked = false;

 private:
  // Appends the kept points from first on as nodes of the last loop.
  void appendNodesFrom(const KvArray<KvGePoint2d>& points, const KvArray<wrEdgeSample>* samples,
                       int32_t first, int32_t id);
};

#endif  // WR_FACE_TESSELLATOR_H
