// The POINT entity: a world position with thickness, normal and the angle of its own X axis in
// its object coordinate system.
#ifndef KV_DB_POINT_H
#define KV_DB_POINT_H

#include "KvDbBuiltinEntityMembers.h"
#include "KvDbEntity.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvGeExtents3d;
class KvGePlane;
class KvGeMatrix3d;
class KvGiGeometry;

class KvDbPoint : public KvDbEntity {
  KV_DB_DECLARE_BUILTIN_ENTITY_IN_BLOCK(KvDbPoint)

  KvDbPoint();

  KvGePoint3d fetchPosition() const;
  void putPosition(const KvGePoint3d& position);
  double fetchThickness() const;
  void putThickness(double thickness);
  KvGeVector3d fetchNormal() const;
  // eInvalidInput (raised) for a vector not longer than 1e-10; stored made unit.
  void putNormal(const KvGeVector3d& normal);
  // Radians.
  double fetchXAxisAngle() const;
  void putXAxisAngle(double angle);

  // The X direction follows the matrix and is measured again in the new coordinate system, in
  // [0, 2 pi).
  KvResult transformBy(const KvGeMatrix3d& matrix);
  // The public transform (transformEntity) of the entity base lands here.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override { return transformBy(matrix); }
  // The plane through the position with the normal; planarity 2 (reported as linear).
  KvResult planeOf(KvGePlane& plane, int32_t& planarity) const;
  bool isPlanar() const override { return true; }
  KvResult fetchPlane(KvGePlane& plane, int32_t& planarity) const override {
    return planeOf(plane, planarity);
  }
  // eNullExtents for a point drawn as nothing (PDMODE 1) in a block that leaves such points out
  // of its extents; else the entity's extents.
  KvResult geometricExtents(KvGeExtents3d& extents) const override;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  // Every version, the oldest included, gets the 3D position and the normal: a point's normal
  // only turns its symbol, and Release 12 readers of every version take group 210.
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;

  // Regeneration kinds of the drawing passes a point tells apart.
  static constexpr int32_t kStandardDisplay = 2;
  static constexpr int32_t kProxyGraphics = 6;
  static constexpr int32_t kExtents = 7;

 protected:
  // By PDMODE of the point's database (or the draw context's): mode 0 a dot, mode 1 nothing in
  // the display passes, larger modes left to the viewport drawing; proxy graphics get the
  // symbol at a positive PDSIZE, else a dot, as does the extents pass. A point on the layer
  // "Defpoints" is a dot.
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;
  // A point on the layer "Defpoints" draws on layer "0" (both looked up, neither created).
  uint32_t applyTraitsDefault(KvGiDrawableTraits* traits) const override;
  // The symbol of PDMODE at PDSIZE; a size of 0 is 5 % of the viewport's height and a negative
  // size that percentage of it, so the symbol keeps its size on screen.
  void onDrawViewport(KvGiViewportDraw* viewportDraw) const override;
};

// Draws the point symbol of the mode (64: a square, 32: a circle, then 0 a dot, 2 a plus, 3 a
// cross, 4 a tick) of size s around the origin of the plane of the normal at the position, its
// X axis turned by the angle.
void kvdbDrawPointSymbol(KvGiGeometry& geometry, const KvGePoint3d& position,
                         const KvGeVector3d& normal, double xAxisAngle, double size, int32_t mode);

#endif  // KV_DB_POINT_H
