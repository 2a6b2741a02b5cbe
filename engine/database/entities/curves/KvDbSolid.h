// The SOLID and TRACE entities: four corners in world coordinates with thickness and normal,
// filed alike (both under the DXF subclass marker "AcDbTrace"). Corners keep the file order 1,
// 2, 3, 4; the outline runs 1, 2, 4, 3.
#ifndef KV_DB_SOLID_H
#define KV_DB_SOLID_H

#include "KvDbBuiltinEntityMembers.h"
#include "KvDbEntity.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvGePlane;
class KvGeMatrix3d;

// The operations both classes share. Corner indexes run 0 to 3; another raises eInvalidIndex.
class KvDbTraceBase : public KvDbEntity {
 public:
  KvGePoint3d pointAt(int32_t index) const;
  void putPointAt(int32_t index, const KvGePoint3d& point);
  double fetchThickness() const;
  void putThickness(double thickness);
  KvGeVector3d fetchNormal() const;
  // eInvalidInput (raised) for a vector not longer than 1e-10; stored made unit.
  void putNormal(const KvGeVector3d& normal);

  // Normal and thickness, then the corners; the extended data follow.
  KvResult transformBy(const KvGeMatrix3d& matrix);
  // The public transform (transformEntity) of the entity base lands here.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override { return transformBy(matrix); }
  // The plane through corner 1 with the normal; planarity 1 (planar).
  KvResult planeOf(KvGePlane& plane, int32_t& planarity) const;
  KvResult fetchPlane(KvGePlane& plane, int32_t& planarity) const override {
    return planeOf(plane, planarity);
  }
  // Edges 1 to 4 (kind 2), as the drawing marks them; anything else eInvalidInput.
  KvResult subentPathsAtMarkerDefault(int32_t type, intptr_t marker, const KvGePoint3d& pick,
                                      const KvGeMatrix3d& view, KvArray<KvDbFullSubentPath>& paths,
                                      const KvArray<KvDbObjectId>* insertStack) const override;
  KvResult markersAtSubentPathDefault(const KvDbFullSubentPath& path,
                                      KvArray<intptr_t>& markers) const override;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;

 protected:
  KvDbTraceBase();
  // The extents pass (regeneration kind 7) gets the box of the corners, lifted by the
  // thickness; every other pass is left to the viewport drawing.
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;
  // One shell over the outline 1, 2, 4, 3 (a triangle when corner 4 repeats corner 1; two
  // triangles when the outline crosses itself), extruded by the thickness.
  void onDrawViewport(KvGiViewportDraw* viewportDraw) const override;
};

class KvDbSolid : public KvDbTraceBase {
  KV_DB_DECLARE_BUILTIN_ENTITY(KvDbSolid)
  KvDbSolid();
};

// A SOLID keeps the entity's answer to isPlanar (false), although its plane is reported planar.
class KvDbTrace : public KvDbTraceBase {
  KV_DB_DECLARE_BUILTIN_ENTITY(KvDbTrace)
  KvDbTrace();
  bool isPlanar() const override { return true; }
};

#endif  // KV_DB_SOLID_H
