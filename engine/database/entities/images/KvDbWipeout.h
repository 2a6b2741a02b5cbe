// The wipeout (DXF "WIPEOUT"): a planar area filled with the view's background colour, hiding
// what lies behind it. It is a raster image without an image: its outline is the clip outline in
// the pixel coordinates of a 1 x 1 image, and u and v are the full edges of that square.
#ifndef KV_DB_WIPEOUT_H
#define KV_DB_WIPEOUT_H

#include "KvArray.h"
#include "KvDbRasterImage.h"
#include "KvGePoint3d.h"

class KvGePoint2d;

// Registered by the wipeout module as "AcDbWipeout" (version 23).
class KvDbWipeout : public KvDbRasterImage {
 public:
  static KvRxClass* staticClass();
  // Registering twice raises eExtendedError, removing an absent class eNotInitializedYet.
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbWipeout> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbWipeout>::fromObject(object);
  }
  static KvSmartPtr<KvDbWipeout> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbWipeout>::queryFrom(object);
  }
  static KvRxObjectPtr pseudoConstructor();
  // eNotInitializedYet while the class is not registered.
  static KvSmartPtr<KvDbWipeout> createInstance();

  // An image of size (1, 1).
  KvDbWipeout();
  ~KvDbWipeout() override;

  // Places the wipeout in the plane of the points (world coordinates) and makes them its
  // outline; a closed outline repeats its first point at the end. Points off one plane raise
  // eNonCoplanarGeometry; points that span no plane take the current placement's plane, and
  // eDegenerateGeometry without one; no points raise eInvalidIndex, one point eInvalidInput.
  void putBoundaryPoints(const KvArray<KvGePoint3d>& points);

  // A matrix that does not keep shapes (not uniform and orthogonal) gives
  // eCannotScaleNonUniformly.
  KvResult copyTransformed(const KvGeMatrix3d& matrix, KvSmartPtr<KvDbEntity>& copy) const override;

  // The image's fields; a stored size below half a pixel reads as 1.
  void readDwgFields(KvDbDwgFiler& filer) override;
  // 100 "AcDbWipeout", then the image's groups.
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;

 protected:
  // A filled polygon in the background colour (triangles when the outline crosses itself), and
  // the frame as WIPEOUTFRAME says: 0 hidden, 1 shown, 2 shown on screen but not in plots.
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;
};

using KvDbWipeoutPtr = KvSmartPtr<KvDbWipeout>;

#endif  // KV_DB_WIPEOUT_H
