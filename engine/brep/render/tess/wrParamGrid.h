// The cell tree of one face's parameter domain in the view-dependent shaded path: cells split in
// two along u or v until the surface is flat enough over each, the face's loop segments cut at
// the split lines and kept per leaf, the leaves closed into polygons and triangulated. Neighbour
// leaves meet without cracks: where a split line ends on the side of a leaf that is not split
// there, that leaf carries the end point among its T-junction points.
#ifndef WR_PARAM_GRID_H
#define WR_PARAM_GRID_H

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "KvArray.h"
#include "KvGePoint2d.h"
#include "wrLoopVertex.h"
#include "wrParamTests.h"

class KvGeExtents2d;
class KvGeParamInterval;
class KvGeSurface;
class KvGiCommonDraw;
struct wrDrawContext;
struct wrParamDomain;

// One directed piece of a face loop inside a leaf; the interior of the face lies to its right.
struct wrCellSegment {
  int32_t startVertex = -1;
  int32_t endVertex = -1;
  // 1 for pieces of loops whose closed pieces bound a hole inside the leaf.
  uint8_t loopFlag = 0;
  int32_t loopIndex = 0;
  int32_t sourceId = 0;
};

// Finds store vertices near a point faster than a walk over all of them; rebuilt from the
// vertices whenever it is copied, so a copied cell never shares it.
class wrCellVertexIndex {
 public:
  wrCellVertexIndex() = default;
  wrCellVertexIndex(const wrCellVertexIndex&) {}
  wrCellVertexIndex& operator=(const wrCellVertexIndex&) {
    byUV_.clear();
    indexed_ = 0;
    return *this;
  }
  // The highest index among vertices whose (u, v) lies nearer than tolerance, or -1.
  int32_t findNear(const KvArray<wrLoopVertex>& vertices, double u, double v, double tolerance);
  // The index entries the lookups have looked at since the index was made: the measure of its
  // work that tests bound.
  int64_t examined() const { return examined_; }

 private:
  // Ordered by u, then v: the loop points on a line of constant u (a cylinder's rim circles in
  // its axial parameter) are found by their v, not walked through for every lookup.
  std::multimap<std::pair<double, double>, int32_t> byUV_;
  // Vertices [0, indexed_) are in byUV_; vertices without finite parameters never match.
  int32_t indexed_ = 0;
  int64_t examined_ = 0;
};

struct wrGridCell {
  int32_t parent = -1;
  int32_t child0 = -1;    // lower half of the split direction
  int32_t child1 = -1;    // upper half
  int32_t splitDir = -1;  // -1 leaf, 0 split at a u value, 1 at a v value
  double splitValue = 0.0;
  double uMin = 1e20, vMin = 1e20, uMax = -1e20, vMax = -1e20;
  // Point indices of (uMin, vMin), (uMin, vMax), (uMax, vMax), (uMax, vMin): round the cell.
  int32_t corner0 = -1, corner1 = -1, corner2 = -1, corner3 = -1;
  KvArray<wrLoopVertex> vertices;
  // Per vertex, the segment that starts there, or -1.
  KvArray<int32_t> starts;
  KvArray<wrCellSegment> segments;
  // Points on a side of this leaf, not at a corner, where a neighbour's split line ends.
  KvArray<wrLoopVertex> tJunctions;
  int32_t depth = 0;
  // Levels of a first cut above the power of two its pieces stand for: the depth limit
  // leaves them out, so the cut never stops halving short of where halving alone would reach.
  int32_t uncountedLevels = 0;
  wrCellVertexIndex vertexIndex;

  bool isLeaf() const { return splitDir == -1; }
  // The depth the limit counts.
  int32_t countedDepth() const { return depth - uncountedLevels; }
  wrCellBox box() const { return {uMin, vMin, uMax, vMax}; }

  // The store vertex for the point: the latest one within tolerance, else a new copy that takes
  // the cell corner's point index when it stands on a corner.
  int32_t findOrAddVertex(const wrLoopVertex& point, double tolerance);
  // Adds the piece from P to Q unless its ends coincide or it runs counter-clockwise along the
  // cell's boundary (the cell's own outline carries that part).
  void addSegment(const wrLoopVertex& p, const wrLoopVertex& q, uint8_t loopFlag, int32_t loopIndex,
                  double tolerance);
  // Chains the leaf's pieces into closed polygons, walking the boundary clockwise where a chain
  // ends on it. False for a leaf without pieces and when a chain reaches a piece already taken
  // (outPolygons then holds the polygons finished so far). singleLoopFlag (may be null) is set
  // when the first polygon uses pieces of one loop only.
  bool closePolygons(KvArray<KvArray<wrLoopVertex>>& outPolygons, bool* singleLoopFlag) const;
};

class wrParamGrid {
 public:
  // Cells never go deeper than this, counted as countedDepth(), whoever splits them.
  static constexpr int32_t kMaxDepth = 13;

  KvArray<KvGePoint2d> points;
  // Cell 0 is the root.
  KvArray<wrGridCell> cells;
  // Not owned; may be null.
  const KvGeSurface* surface = nullptr;
  // Not owned; may be null for a domain that closes in neither direction.
  const wrParamDomain* domain = nullptr;

  // The tree over the two bounded ranges, refined while the context's limits ask for it; without
  // a context the root alone. preSplitDir 0 or 1 cuts that direction into quarters first.
  // record (may be null) receives the direction taken at each cell tested, in the order tested;
  // replay (may be null) is such a record of a build over the same ranges, pre-split, context
  // and deviation, taken in place of testing the cells again while it lasts.
  void build(const KvGeParamInterval& uRange, const KvGeParamInterval& vRange,
             const wrDrawContext* drawContext, int32_t preSplitDir, wrDeviationSource* renderer,
             const KvGiCommonDraw* worldDraw, KvArray<int8_t>* record = nullptr,
             const KvArray<int8_t>* replay = nullptr);
  // Index of child0, or -1 when the value lies within 1e-10 of a bound of the leaf in that
  // direction (or beyond the box), the cell is no leaf or is at the deepest level.
  int32_t splitCell(int32_t cell, int32_t dir, double value);
  void propagateTJunctions();
  // The leaf holding the point, a point outside the root box taken at the nearest place on it;
  // -1 without cells or for a coordinate that is no number.
  int32_t leafAt(double u, double v) const;
  // Hands the point to every leaf below cell, except those below skipCell, that has it on a side.
  void insertTJunction(const wrLoopVertex& point, int32_t skipCell, int32_t cell);
  // Where the walk for a point on a side or on the split line of the cell may start and reach
  // the same leaves in the same order as from the root: the lowest of the cell and its ancestors
  // that holds the point more than 1e-10 inside, else the root. No cell outside it comes that
  // near the point.
  int32_t tJunctionWalkStart(const wrLoopVertex& point, int32_t cell) const;
  // Stores the piece from P to Q in the leaves it runs through; cell -1 starts at the root and
  // first brings the piece into the domain across its seams. New vertices take Q's source id.
  void insertSegment(const wrLoopVertex& p, const wrLoopVertex& q, int32_t loopFlag, bool want3d,
                     int32_t loopIndex, double tolerance, int32_t cell);
  // The face's triangles over its leaves. faceLoops are the face's loops, outer ones
  // counter-clockwise; loopExtents (may be null) their box. False when a leaf's polygons failed
  // to triangulate at the first attempt; the other leaves' triangles stay.
  bool tessellate(KvArray<int32_t>& faces, KvArray<wrLoopVertex>& vertices,
                  const KvArray<KvArray<KvGePoint2d>>& faceLoops,
                  const KvGeExtents2d* loopExtents) const;

 private:
  void insertWithSeams(wrLoopVertex p, wrLoopVertex q, int32_t loopFlag, bool want3d,
                       int32_t loopIndex, double tolerance, int32_t budget);
  void descend(wrLoopVertex p, wrLoopVertex q, int32_t loopFlag, bool want3d, int32_t loopIndex,
               double tolerance, int32_t cell);
  wrLoopVertex cutVertex(const wrLoopVertex& p, const wrLoopVertex& q, double u, double v,
                         double fraction, bool want3d) const;

  // The stack of insertTJunction's walk, kept for the next one.
  std::vector<int32_t> walk_;
};

#endif  // WR_PARAM_GRID_H
