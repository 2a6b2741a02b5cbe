// The clip boundary of a block reference (DXF "SPATIAL_FILTER"), kept in the reference's
// extension dictionary under "ACAD_FILTER" / "SPATIAL": a polygon in a plane of its own (two
// points: a rectangle), optional front and back clipping distances, and the transforms from the
// block into the boundary's coordinates at the time of the clip.
#ifndef KV_DB_SPATIAL_FILTER_H
#define KV_DB_SPATIAL_FILTER_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbObject.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvDbDwgFiler;
class KvDbDxfFiler;
class KvGiClipBoundary;

// The base of the filters that select objects of a block (registered as "AcDbFilter", without
// constructor). Its DXF data is the subclass marker "AcDbFilter" alone.
class KvDbFilter : public KvDbObject {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;

  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  // The class of the block index that serves the filter (KvDbIndex::newIterator); null where
  // no index class serves it.
  virtual KvRxClass* indexClass() const { return nullptr; }

 protected:
  explicit KvDbFilter(KvDbObjectImpl* impl);
};

// Getters need the filter open for read, setters open for write.
class KvDbSpatialFilter : public KvDbFilter {
 public:
  // Registered as "AcDbSpatialFilter" (DXF "SPATIAL_FILTER", application "ObjectDBX Classes",
  // version 20/0, proxy flags 0, class flags 0x180).
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbSpatialFilter> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbSpatialFilter>::fromObject(object);
  }
  static KvSmartPtr<KvDbSpatialFilter> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbSpatialFilter>::queryFrom(object);
  }
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbSpatialFilter> createInstance();

  // Enabled, not inverted, without points, identity transforms, no clipping planes.
  KvDbSpatialFilter();
  ~KvDbSpatialFilter() override;

  // The boundary in the plane through origin with the normal; front and back distances count
  // only when given (null turns that plane off). The clip-space transform takes the reference's
  // world at clip time into the boundary's coordinates; the inverse block transform is the
  // inverse of the reference's transform at that time.
  void putDefinition(const KvArray<KvGePoint2d>& points, const KvGeVector3d& normal,
                     const KvGePoint3d& origin, const double* frontClip, const double* backClip,
                     bool enabled);
  void putTransforms(const KvGeMatrix3d& inverseBlockTransform,
                     const KvGeMatrix3d& clipSpaceTransform);
  // The elevation is the negated z translation of the clip-space transform; distances that are
  // off read 1e300.
  void definition(KvArray<KvGePoint2d>& points, KvGeVector3d& normal, double& elevation,
                  double& frontClip, double& backClip, bool& enabled) const;
  bool isEnabled() const;
  void putEnabled(bool enabled);
  bool isInverted() const;
  void putInverted(bool inverted);
  KvGeMatrix3d clipSpaceTransform() const;
  KvGeMatrix3d inverseBlockTransform() const;

  // Fills the boundary for drawing. A transform whose axes are degenerate becomes the identity.
  // The frame is drawn, when the filter is in a database, by its XCLIPFRAME: for plotting only
  // with 1, on screen with any value but 0.
  void clipBoundary(KvGiClipBoundary& boundary, bool& enabled, bool forPlotting) const;
  // The box of the points at z 0 with the z range of the clipping planes (+-1e300 when off);
  // fewer than two points raise eNotInitializedYet. Kept until the definition changes.
  KvGeExtents3d boundaryExtents() const;
  // The outside polygon of an inverted filter (KvDbInvertedClip.h) within the extents of the
  // owning block reference's content, kept once built; the clip points when it cannot be built
  // (fewer than two points, no valid extents, a polygon that crosses itself).
  KvArray<KvGePoint2d> invertedPolygon() const;

  // DWG: point count (BS), the points (2RD), normal, origin, enabled, front clipping (with its
  // distance when on), back clipping (likewise), the two transforms as three rows each; in-memory
  // filers add the inverted flag and, when inverted, the kept outside polygon. Files never carry
  // the inverted flag.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // DXF: "AcDbFilter", "AcDbSpatialFilter", 70 and 10 the points, 210, 11, 71, 72, 40, 73, 41,
  // then 24 groups 40 with the two transforms; 290 for in-memory filers. A point group beyond
  // the count given by 70 raises eInvalidIndex.
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  // The spatial index, which serves the filter's block iteration.
  KvRxClass* indexClass() const override;
};

using KvDbSpatialFilterPtr = KvSmartPtr<KvDbSpatialFilter>;

#endif  // KV_DB_SPATIAL_FILTER_H
