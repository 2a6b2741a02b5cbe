// Spatial-index shapes of the face tessellation and the vertex weld table of a body's rendered
// faces. The weld table finds a vertex again by its parameter point on the face and, failing
// that, by its model-space point, and takes it only when its normal agrees; two vertices at one
// position with different normals stay apart, the later one naming the first in mergedInto.
// Only vertices within the tolerance can be taken, so the table looks for them in a grid of
// cells a few tolerances wide rather than in a tree over the whole face, and weighs them in the
// order they were made.
#ifndef WR_VERTEX_MERGER_H
#define WR_VERTEX_MERGER_H

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "KvArray.h"
#include "KvGeExtents3d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvSiSpatialIndex.h"

namespace SrfTess {

// The box spanned by two points: per axis the smaller and the larger coordinate (b's value when
// they are equal).
void setToUnion(KvGeExtents3d& box, const KvGePoint3d& a, const KvGePoint3d& b);

// A query around a point: it meets every box that the point lies in once the box is grown by the
// radius on every axis. It never encloses a box, so the index tests each entity on its own.
class KvSiShapeVertex : public KvSiShape {
 public:
  KvSiShapeVertex() = default;
  KvSiShapeVertex(const KvGePoint3d& c, double r) : center(c), radius(r) {}
  bool enclosesBox(const KvGeExtents3d& box, bool planar, const KvGeTolerance& tol) const override;
  bool touchesBox(const KvGeExtents3d& box, bool planar, const KvGeTolerance& tol) const override;

  // z = 0 for a query in the parameter plane.
  KvGePoint3d center;
  double radius = 0.0;
};

// One segment of a loop, stored in an index and used as the query for its own box. The index
// keeps pointers: the array holding the segments is sized before they are inserted and not
// resized while the index holds them.
class KvSiEntitySegment : public KvSiEntity, public KvSiShape {
 public:
  bool boundingBox(KvGeExtents3d& out) const override;
  bool enclosesBox(const KvGeExtents3d& box, bool planar, const KvGeTolerance& tol) const override;
  // Meets every box not separated from its own by more than the default tolerance on some axis.
  bool touchesBox(const KvGeExtents3d& other, bool planar, const KvGeTolerance& tol) const override;

  KvGeExtents3d box;
  // The segment from point index to point index + 1 of its loop.
  int32_t index = -1;
};

// One vertex of the weld table. As an index entity its box follows the flag mode2d points to:
// (u, v, 0) while the flag is set, the 3D point while it is clear or there is none.
class KvSiEntityVertex : public KvSiEntity {
 public:
  bool boundingBox(KvGeExtents3d& out) const override;

  KvGePoint3d point;
  int32_t index = 0;
  KvGePoint2d uv;
  const bool* mode2d = nullptr;
  KvGeVector3d normal;
  // An earlier vertex at this position (within the tolerance) with another normal; -1 when none.
  int32_t mergedInto = -1;
};

// Finds the nearest visited vertex and, among the vertices that were nearest when visited, the
// last one whose normal agrees with the query's within 0.1 in every component.
class VxFinder : public KvSiVisitor {
 public:
  VxFinder(const KvGePoint3d* p, const KvGePoint2d* q, const KvGeVector3d* n, bool inPlane)
      : point(p), uv(q), normal(n), mode2d(inPlane) {}
  void acceptEntity(KvSiEntity* entity, bool completelyInside) override;

  const KvGePoint3d* point = nullptr;
  const KvGePoint2d* uv = nullptr;
  const KvGeVector3d* normal = nullptr;
  KvSiEntityVertex* nearest = nullptr;
  KvSiEntityVertex* match = nullptr;
  double nearestDist2 = 1e300;
  double matchDist2 = 1e300;
  bool mode2d = false;
};

}  // namespace SrfTess

struct wrVertexBlock;

// Where a vertex of the weld table lives: its block and its slot in that block.
struct wrVertexStorePosition {
  wrVertexBlock* block = nullptr;
  int32_t slot = 0;
};

// A chain of blocks of weld-table vertices. Vertices never move once made, since the indexes keep
// pointers to them; growing fills the newest block and then appends whole blocks.
class wrVertexBlockStore {
 public:
  explicit wrVertexBlockStore(int32_t blockSize);
  ~wrVertexBlockStore();
  wrVertexBlockStore(const wrVertexBlockStore&) = delete;
  wrVertexBlockStore& operator=(const wrVertexBlockStore&) = delete;

  // Adds n default vertices at the end.
  void grow(int32_t n);
  // Drops n vertices from the end, freeing the blocks that empty.
  void shrink(int32_t n);
  wrVertexStorePosition appendOne();
  // KvError eInvalidIndex for a slot at or past the used count of its block.
  SrfTess::KvSiEntityVertex& at(const wrVertexStorePosition& position);

  int32_t count() const { return count_; }
  int32_t blockCount() const { return blockCount_; }
  int32_t blockSize() const { return blockSize_; }
  // The vertices in order, block after block.
  template <class F>
  void forEach(F&& f) const;

 private:
  wrVertexBlock* first_ = nullptr;
  wrVertexBlock* newest_ = nullptr;
  int32_t blockCount_ = 0;
  int32_t blockSize_ = 16;
  int32_t count_ = 0;
};

struct wrVertexBlock {
  explicit wrVertexBlock(int32_t size);
  std::unique_ptr<SrfTess::KvSiEntityVertex[]> vertices;
  int32_t used = 0;
  wrVertexBlock* previous = nullptr;
  wrVertexBlock* next = nullptr;
};

template <class F>
void wrVertexBlockStore::forEach(F&& f) const {
  for (const wrVertexBlock* b = first_; b; b = b->next)
    for (int32_t i = 0; i < b->used; ++i)
      f(b->vertices[i]);
}

// Vertex indices by the cell of a grid that their point lies in. A cell's entries form a chain
// from the newest back, so adding never moves anything; a vertex whose point moves is added again
// under its new point, its old entry left for the caller's distance test to pass over.
class wrWeldGrid {
 public:
  // dimensions 2 or 3; cellSize must be positive.
  wrWeldGrid(int32_t dimensions, double cellSize);
  // The coordinates must be numbers.
  void add(const double* coordinates, int32_t vertex);
  // Appends the vertices of every cell that meets the box of half-side radius round the point;
  // they include all vertices added within that box, in no particular order, some maybe twice.
  void collect(const double* coordinates, double radius, std::vector<int32_t>& out) const;

 private:
  struct Cell {
    int64_t at[3] = {0, 0, 0};
    bool operator==(const Cell& other) const {
      return at[0] == other.at[0] && at[1] == other.at[1] && at[2] == other.at[2];
    }
  };
  struct CellHash {
    size_t operator()(const Cell& cell) const;
  };
  struct Entry {
    int32_t vertex;
    int32_t previous;  // the entry added to the same cell before, or -1
  };
  int64_t step(double coordinate) const;

  int32_t dimensions_;
  double cellSize_;
  // The newest entry of each cell.
  std::unordered_map<Cell, int32_t, CellHash> newest_;
  std::vector<Entry> entries_;
};

class wrVertexMerger {
 public:
  // tolerance: the weld distance; blockSize: vertices per store block (16 when not positive).
  explicit wrVertexMerger(double tolerance, int32_t blockSize = 16);
  ~wrVertexMerger();
  wrVertexMerger(const wrVertexMerger&) = delete;
  wrVertexMerger& operator=(const wrVertexMerger&) = delete;

  // The index of the vertex that stands for the point: one found at the same parameter point,
  // else at the same model-space point, with an agreeing normal; else a new vertex. A found
  // vertex takes the given point when the matching update flag is set.
  int32_t findOrAdd(const KvGePoint3d& point, const KvGePoint2d& uv, bool updateOn3dHit,
                    bool updateOn2dHit, const KvGeVector3d& normal);
  // Both arrays sized to the vertex count, in index order.
  void exportVertices(KvArray<KvGePoint3d>& points, KvArray<int32_t>& mergedInto) const;

  int32_t count() const { return vertices_.count(); }
  double tolerance() const { return tolerance_; }
  const wrVertexBlockStore& store() const { return vertices_; }

 private:
  // The vertices a query at the point (two or three coordinates) may take, oldest first.
  void candidates(const wrWeldGrid& grid, const double* coordinates);
  // Gives a found vertex the caller's point, where later queries in space then look for it.
  void movePoint(SrfTess::KvSiEntityVertex& vertex, const KvGePoint3d& point);

  wrVertexBlockStore vertices_;
  // The store's vertices by index.
  std::vector<SrfTess::KvSiEntityVertex*> byIndex_;
  wrWeldGrid grid2d_;
  wrWeldGrid grid3d_;
  std::vector<int32_t> candidates_;
  double tolerance_;
};

#endif  // WR_VERTEX_MERGER_H
