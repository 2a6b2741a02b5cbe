#ifndef KV_GE_REGION_H
#define KV_GE_REGION_H

// A region: the part of a surface bounded by closed loops of edges. Every edge has a curve in the
// surface's parameter plane, shifted by a constant displacement (an edge drawn one period away on
// a periodic surface keeps the same curve object), and may have a 3d curve. Point containment,
// inner points, boxes and areas work on any implementation of the interface: the modeller's face
// regions answer it from their topology, KvGeRegion from arrays its maker fills.

#include <cstdint>
#include <memory>
#include <vector>

#include "KvArray.h"
#include "KvGeExtents2d.h"
#include "KvGeExtents3d.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeUvBox.h"
#include "KvGeVector2d.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeEntity2d;
class KvGeEntity3d;
class KvGeMatrix3d;
class KvGeSurface;

// An opaque loop handle, valid for the region that gave it while the region is not changed. A
// region keeps in it whatever lets it find the loop again (KvGeRegion: the loop index).
struct KvGeLoopHandle {
  const void* object = nullptr;
  int32_t index = -1;
};

// Objects a region deletes with itself.
template <class T>
using KvOwningPtrArray = std::vector<std::unique_ptr<T>>;

class KvGeRegionInterface {
 public:
  virtual ~KvGeRegionInterface();

  // The surface (may be null) and the number of loops.
  virtual const KvGeSurface* getSurface(int32_t& loopCount) const = 0;
  virtual KvGeLoopHandle getLoop(int32_t index) const = 0;
  // A reversed loop's swept angle counts negatively in point classification.
  virtual void getLoopProps(const KvGeLoopHandle& loop, bool& reversed,
                            int32_t& edgeCount) const = 0;
  // A reversed edge runs from the upper to the lower bound of its range; the displacement is
  // added to every point of the curve.
  virtual void getCurveProps2d(const KvGeLoopHandle& loop, int32_t edge, const KvGeCurve2d*& curve,
                               KvGeRange& range, bool& reversed,
                               KvGeVector2d& displacement) const = 0;
  // The 3d curve may be null. tolerance, when not null, receives the edge's tolerance.
  virtual void getCurveProps3d(const KvGeLoopHandle& loop, int32_t edge, const KvGeCurve3d*& curve,
                               KvGeRange& range, bool& reversed, double* tolerance) const;
  // The vertex at which edge `vertex` begins; vertex == edge count stands for vertex 0. The
  // interface estimates it from the two edges that meet there.
  virtual void getVertexProps(const KvGeLoopHandle& loop, int32_t vertex, KvGePoint3d& point,
                              double* tolerance) const;
  // Whether the region covers a closed direction of its surface without a seam edge; false unless
  // an implementation knows better.
  virtual bool isSeamless() const;
  virtual bool isPointInRegion3dEnabled() const;
  virtual void enablePointInRegion3d(bool enable);
  // The boxes and the area are the analytic utilities' answers (KvGeAnalyticalUtils).
  virtual void getParamExtents(KvGeExtents2d& extents) const;
  virtual void getEdgeExtents(KvGeExtents3d& extents, const KvGeMatrix3d* transform) const;
  virtual void getUvBox(KvGeUvBox& box, KvGeUvBox* tightBox) const;
  virtual void getExtents3d(KvGeExtents3d& extents, const KvGeMatrix3d* transform) const;
  // Shifts the 2d displacements by whole periods so that consecutive edges meet.
  virtual void adjustDisplacements(const KvGeTolerance& tolerance) = 0;
  // The signed area the loops enclose in parameter space; a loop counts positively when its
  // reversed flag equals sign.
  virtual double measureLoops(bool sign, double tolerance) const;
  // Whether some loop alone encloses an inside region, as the region indicator finds it with the
  // parameter tolerance t2, when the region knows it from an earlier search over the same loops;
  // false when it does not (the default). A region that can keep the answer takes it in
  // keepOuterLoopAnswer; the default keeps nothing.
  virtual bool knownOuterLoopAnswer(double t2, bool& answer) const;
  virtual void keepOuterLoopAnswer(double t2, bool answer) const;

 protected:
  KvGeRegionInterface() = default;
  KvGeRegionInterface(const KvGeRegionInterface&) = default;
  KvGeRegionInterface& operator=(const KvGeRegionInterface&) = default;
};

// A region held in per-loop arrays, indexed [loop][edge]. Its makers fill the fields directly;
// once filled it is only read, except for the two caches and adjustDisplacements, which run on
// first use and are never invalidated. An empty per-loop array stands for its default value on
// every edge (the curve's own interval, not reversed, no displacement, no 3d curve); a non-empty
// one has the outer length of curves2d. Curves and the surface are borrowed except those held in
// the owning fields. Not synchronised: the lazy caches write during queries.
class KvGeRegion : public KvGeRegionInterface {
 public:
  KvArray<bool> loopReversed;
  KvArray<KvArray<const KvGeCurve2d*>> curves2d;
  KvOwningPtrArray<KvGeEntity2d> ownedCurves2d;
  KvArray<KvArray<KvGeRange>> ranges2d;
  KvArray<KvArray<bool>> reversed2d;
  KvArray<KvArray<KvGeVector2d>> displacements2d;
  std::unique_ptr<KvGeEntity3d> ownedSurface;
  const KvGeSurface* surface = nullptr;
  KvArray<KvArray<const KvGeCurve3d*>> curves3d;
  KvOwningPtrArray<KvGeEntity3d> ownedCurves3d;
  KvArray<KvArray<KvGeRange>> ranges3d;
  KvArray<KvArray<bool>> reversed3d;
  KvArray<KvArray<double>> curveTolerances;
  KvArray<KvArray<KvGePoint3d>> vertexPoints;
  KvArray<KvArray<double>> vertexTolerances;
  bool pointInRegion3d = false;
  bool displacementsAdjusted = false;
  mutable KvGeUvBox cachedUvBox;
  mutable KvGeExtents3d cachedExtents3d{KvGePoint3d(1e20, 1e20, 1e20),
                                        KvGePoint3d(-1e20, -1e20, -1e20)};

  KvGeRegion();
  ~KvGeRegion() override;
  // Shares the source's surface, curves and per-edge arrays (not its vertices and caches, so
  // vertex queries on the copy are estimates). A source that owns geometry is refused with
  // eInvalidInput "can't copy region with owned geometry".
  KvGeRegion(const KvGeRegion& other);
  KvGeRegion& operator=(const KvGeRegion& other);

  const KvGeSurface* getSurface(int32_t& loopCount) const override;
  KvGeLoopHandle getLoop(int32_t index) const override;
  void getLoopProps(const KvGeLoopHandle& loop, bool& reversed, int32_t& edgeCount) const override;
  void getCurveProps2d(const KvGeLoopHandle& loop, int32_t edge, const KvGeCurve2d*& curve,
                       KvGeRange& range, bool& reversed,
                       KvGeVector2d& displacement) const override;
  void getCurveProps3d(const KvGeLoopHandle& loop, int32_t edge, const KvGeCurve3d*& curve,
                       KvGeRange& range, bool& reversed, double* tolerance) const override;
  void getVertexProps(const KvGeLoopHandle& loop, int32_t vertex, KvGePoint3d& point,
                      double* tolerance) const override;
  bool isPointInRegion3dEnabled() const override { return pointInRegion3d; }
  void enablePointInRegion3d(bool enable) override { pointInRegion3d = enable; }
  // Once the cache is bounded the tight box is no longer written.
  void getUvBox(KvGeUvBox& box, KvGeUvBox* tightBox) const override;
  // With a transform the cache is left alone.
  void getExtents3d(KvGeExtents3d& extents, const KvGeMatrix3d* transform) const override;
  void adjustDisplacements(const KvGeTolerance& tolerance) override;

  // Fills this region from any region: its surface, loops, per-edge data and vertices. With
  // copyGeometry the surface and every curve are cloned and owned. When no edge has a 3d curve
  // the 3d arrays are left empty, so that 3d queries answer from the 2d data.
  void setFrom(const KvGeRegionInterface& source, bool copyGeometry);

 private:
  int32_t loopIndexOf(const KvGeLoopHandle& loop) const;
  // The loop index, checked with the edge index against the loop's edge count (the edge index
  // error otherwise).
  int32_t checkedEdge(const KvGeLoopHandle& loop, int32_t edge) const;
};

#endif  // KV_GE_REGION_H
