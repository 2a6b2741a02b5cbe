// Section outlines of a sectioning shape. While polygons are clipped, the edges the shape cut
// open (those whose two vertices share an unclaimed section-edge mark, -1) are gathered into a
// graph of unique points and edges; the points are merged within the section tolerance through
// an extents-space tree. Preparing joins the edges into polylines, finds the closed loops in the
// shape's plane and how they nest (outer, hole, island in a hole, ...); emitting hands closed
// loops out as polygon chains, each outer followed by its holes, and open polylines as section
// chains. Emitted vertices carry section-edge marks of their own, so a later pass over the
// emitted chains does not collect them again.
#ifndef EX_CLIP_SECTION_COLLECTOR_H
#define EX_CLIP_SECTION_COLLECTOR_H

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "ExClipChainGeometry.h"
#include "ExClipContext.h"
#include "ExClipTolerance.h"
#include "KvGeExtents2d.h"
#include "KvGeExtents3d.h"
#include "KvGiExtentsSpaceTree.h"

namespace ExClip {

struct ClipSectionChainList : ClipRecordList<ClipSectionChain> {};

// The number of times the closed outline of the points (segment j from point j to point j + 1,
// j < count) winds around p, seen along the axis (1 x, 2 y, 3 z). The side of a segment is the
// sign of the cross product beyond a tolerance relative to the lengths involved, so outlines of
// any scale (0.001 as well as 1e6) count alike and a point on a segment counts on neither side.
int64_t windingCount(const KvGePoint3d& p, const KvGePoint3d* points, int64_t count, int axis);

// A point of the section graph: its edges by id, in id order.
class ClipSectionPoint : public KvGiExtents3dSpacePoint {
 public:
  ClipSectionPoint(const KvGePoint3d& p, int32_t id, double reach)
      : KvGiExtents3dSpacePoint(p, id), reach(reach) {}
  // The point reaches every leaf within the merge tolerance, so a point just across a leaf
  // boundary is still found when an equal one is looked up.
  bool overlapsExtents3d(const KvGeExtents3d& box) const override;
  std::set<int32_t> edges;
  double reach;
};

struct ClipSectionEdge {
  int32_t id = 0;
  int32_t points[2] = {0, 0};
  bool used = false;
  bool valid = true;
};

class ClipSectionChainPolyline {
 public:
  void addPoint(ClipSectionPoint* p);
  // Processed closed loops only: whether the planar bounds meet the box.
  bool overlapsBox(const KvGeExtents2d& box) const;
  int32_t distinctPointCount() const {
    return closed ? static_cast<int32_t>(points.size()) - 1 : static_cast<int32_t>(points.size());
  }

  std::vector<ClipSectionPoint*> points;
  bool processed = false;
  bool closed = false;
  ClipSectionChainPolyline* parent = nullptr;
  std::vector<ClipSectionChainPolyline*> children;
  KvGeExtents3d bounds;
  ShapePlane plane;
  int32_t projectionAxis = 3;
  KvGeExtents2d planarBounds;
  // Absolute area in the projection; the smallest container is a loop's parent.
  double planarArea = 0.0;
  // The loop's distinct points when it was made a nesting node (0 when not positive).
  int64_t count = 0;
  bool emitted = false;
};

// Copies the seven numbers of a plane record (origin, normal, offset).
void copyShapePlane(ShapePlane& to, const ShapePlane& from);
// Whether node is met while following other's parent links, other itself included. The walk
// stops after the given number of links, so a broken nesting cannot hold it.
bool isAncestor(const ClipSectionChainPolyline* node, const ClipSectionChainPolyline* other,
                size_t mostLinks);
// Makes the loop a nesting node: its planar bounds and owner (parent), no children, its area as
// the value and the count when positive (else 0).
void initTreeNode(ClipSectionChainPolyline& node, ClipSectionChainPolyline* owner,
                  const KvGeExtents2d& extents, double value, int64_t count);

class SectionCollector {
 public:
  SectionCollector();
  ~SectionCollector();
  SectionCollector(const SectionCollector&) = delete;
  SectionCollector& operator=(const SectionCollector&) = delete;

  void setOrdinal(int32_t ordinal) { ordinal_ = ordinal; }
  int32_t ordinal() const { return ordinal_; }
  void setToleranceSetting(const ToleranceSetting& setting) { toleranceSetting_ = setting; }
  // The distance within which two collected points are one.
  double mergeTolerance() const;

  void collectSectionChains(const ClipChainList& chains);
  // Joins the edges into polylines, closes the loops in the plane and nests them.
  void prepareSections(const ShapePlane& plane);
  void emitSectionPolygons(ClipChainList& output, ClipContext& context);
  void emitSectionPolylines(ClipSectionChainList& output, ClipContext& context);
  void resetSections(bool clearAll);

  const std::vector<std::unique_ptr<ClipSectionChainPolyline>>& polylines() const {
    return polylines_;
  }
  size_t pointCount() const { return points_.size(); }
  size_t edgeCount() const { return edges_.size(); }

 private:
  void addEdge(ClipVertex& a, ClipVertex& b);
  ClipSectionPoint* findOrAddPoint(const KvGePoint3d& at, bool& found);
  void rebuildTree(const KvGeExtents3d& box);
  void buildPolylines(const ShapePlane& plane);
  void nestLoops();
  // 1 first lies in second, 2 second lies in first, 0 neither.
  int compareLoops(ClipSectionChainPolyline& first, ClipSectionChainPolyline& second);
  void emitLoop(ClipSectionChainPolyline& loop, ClipChainList& output, ClipContext& context);

  int32_t ordinal_ = 2;
  KvGiExtentsSpaceTree<KvGiExtentsSpaceObject> pointTree_;
  ToleranceSetting toleranceSetting_{1e-10, 0};
  std::vector<std::unique_ptr<ClipSectionPoint>> points_;
  std::vector<ClipSectionEdge> edges_;
  std::vector<std::unique_ptr<ClipSectionChainPolyline>> polylines_;
  int32_t nextVertexId_ = 0;
};

}  // namespace ExClip

#endif  // EX_CLIP_SECTION_COLLECTOR_H
