// The raster image entity (DXF "IMAGE"): a raster file placed in the drawing by an insertion
// point and two per-pixel vectors, shown through an image definition (IMAGEDEF) and limited by an
// optional clip outline in pixel coordinates, which may be inverted.
//
// Pixel coordinates: x to the right, y downwards, pixel centres on whole numbers; an image of w by
// h pixels covers -0.5..w-0.5 and -0.5..h-0.5, and the pixel point (x, y) lies in the world at
// origin + (x + 0.5) u + (h - 0.5 - y) v. A clip rectangle is held as two opposite corners, a
// clip polygon as its vertices with the first repeated at the end.
#ifndef KV_DB_RASTER_IMAGE_H
#define KV_DB_RASTER_IMAGE_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbEntity.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"
#include "KvResult.h"

class KvDbDatabase;
class KvDbRasterImageImpl;
class KvGiContext;
class KvGiGeometry;
class KvGiSubEntityTraits;

// The abstract image entity ("AcDbImage"), parent of the raster image; it adds nothing.
class KvDbImage : public KvDbEntity {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbImage> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbImage>::queryFrom(object);
  }

 protected:
  explicit KvDbImage(KvDbEntityImpl* impl);
};

// Registered by the raster image module as "AcDbRasterImage" (application "ISM", version 21).
// Getters need the image open for read, setters open for write.
class KvDbRasterImage : public KvDbImage {
 public:
  enum DisplayOption : uint8_t {
    kShowImage = 1,
    kShowUnaligned = 2,
    kUseClipOutline = 4,
    kTransparencyOn = 8,
  };
  enum ClipOutlineKind : int16_t {
    kNoOutline = 0,
    kRectangleOutline = 1,
    kPolygonOutline = 2,
  };

  static KvRxClass* staticClass();
  // Registering twice raises eExtendedError, removing an absent class eNotInitializedYet.
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbRasterImage> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbRasterImage>::fromObject(object);
  }
  static KvSmartPtr<KvDbRasterImage> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbRasterImage>::queryFrom(object);
  }
  static KvRxObjectPtr pseudoConstructor();
  // eNotInitializedYet while the class is not registered.
  static KvSmartPtr<KvDbRasterImage> createInstance();

  // Size (0, 0), u (1, 0, 0), v (0, 1, 0), display options 7, brightness and contrast 50, fade 0,
  // clipping off.
  KvDbRasterImage();
  ~KvDbRasterImage() override;

  // Storing a definition id takes the definition's size (a definition id of another class raises
  // KvError_NotThatKindOfClass).
  void putDefinitionId(KvDbObjectId definition);
  KvDbObjectId fetchDefinitionId() const;
  void putReactorId(KvDbObjectId reactor);
  KvDbObjectId fetchReactorId() const;

  // Fewer than 2 points raise eInvalidInput and change nothing; otherwise the points are taken
  // as they are (no closing point added) and clipping is switched on.
  void putClipOutline(const KvArray<KvGePoint2d>& points);
  KvArray<KvGePoint2d> fetchClipOutline() const;
  ClipOutlineKind clipOutlineKind() const;
  // The outline in world coordinates: the clip (a rectangle as five points) when clipping is on,
  // the outline is not empty and kUseClipOutline is set, else the frame; the size is refreshed
  // from a loaded definition first, loading its file when needed.
  void collectOutlinePoints(KvArray<KvGePoint3d>& points) const;
  // The whole-image rectangle; clip inversion off.
  void resetClipOutline();
  // x axis u, y axis -v, z axis u x v, origin at the centre of the top-left pixel.
  KvGeMatrix3d pixelToModelMatrix() const;

  // Above 100: eInvalidInput, nothing changes.
  KvResult putBrightness(uint8_t value);
  uint8_t fetchBrightness() const;
  KvResult putContrast(uint8_t value);
  uint8_t fetchContrast() const;
  KvResult putFade(uint8_t value);
  uint8_t fetchFade() const;
  void putDisplayOption(uint8_t options, bool on);
  // True when any of the bits is set.
  bool hasDisplayOption(uint8_t options) const;
  bool fetchClipping() const;

  // The size in pixels; without useCache the definition's size is taken first.
  KvGeVector2d fetchImageSize(bool useCache = false) const;
  // Width and height in the drawing's raster units when the raster variables name one, else in
  // drawing units.
  KvGeVector2d fetchScale() const;
  // The full u and v (per-pixel vectors times the size). False, changing nothing, while the size
  // is below one pixel.
  bool putPlacement(const KvGePoint3d& origin, const KvGeVector3d& u, const KvGeVector3d& v);
  void fetchPlacement(KvGePoint3d& origin, KvGeVector3d& u, KvGeVector3d& v) const;
  void putClipInverted(bool inverted);
  bool fetchClipInverted() const;
  int32_t fetchClassVersion() const;

  // A new image closed outside loading gets its reactor on the definition and, without a clip
  // outline, the whole-image outline; a changed inverted clip drops its cached keyhole.
  void beforeClose() override;
  // The copy's definition is given the copy's reactor.
  KvSmartPtr<KvDbObject> copyDeep(KvDbObject* owner, KvDbIdMapping& map, bool primary) override;
  // Every matrix is accepted.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override;
  // The outline as lines; fewer than 2 outline points give eDegenerateGeometry.
  KvResult explodeDefault(KvArray<KvDbObjectPtr>& pieces) const override;
  KvResult geometricExtents(KvGeExtents3d& extents) const override;

  // DWG: class version, origin, u, v, size, display options, clipping, brightness, contrast,
  // fade, clip inverted (2010 and later), the outline kind and points (a polygon without its
  // closing point), the definition and the reactor. A polygon count that the record's remaining
  // bits cannot hold raises eDwgObjectImproperlyRead.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // DXF: 100 "AcDbRasterImage", 90, 10, 11, 12, 13, 340, 70, 280-283, 360, 71, 91, 14 per stored
  // point, 290 (2010 and later). Read in any order; the kind follows from the points.
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override;
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;
  void onDrawViewport(KvGiViewportDraw* viewportDraw) const override;

  // For the wipeout: the fields of the image with another implementation.
  explicit KvDbRasterImage(KvDbRasterImageImpl* impl);
  // The image's groups after the subclass marker, for the wipeout's own marker.
  void writeImageDxfGroups(KvDbDxfFiler& filer) const;
  KvResult readImageDxfGroups(KvDbDxfFiler& filer);
  // The image's DWG fields after the entity's.
  void readImageDwgFields(KvDbDwgFiler& filer);
};

using KvDbRasterImagePtr = KvSmartPtr<KvDbRasterImage>;

// Whether image frames are drawn for the drawing: IMAGEFRAME 1 and 2 yes, 3 except in plots,
// others no; a drawing without "ACAD_IMAGE_VARS" draws them as 1. frame, when given, receives
// the value.
bool kvdbImageFrameVisible(KvDbDatabase* database, const KvGiContext* context,
                           int32_t* frame = nullptr);

// Draws the closed outline as two-point polylines with selection markers from marker + 1. A
// hidden frame draws nothing while exploding (5) or saving proxy graphics (6), otherwise fully
// transparent selection-only geometry.
void kvdbDrawFrameOutline(const KvDbEntity* entity, KvGiGeometry& geometry,
                          KvGiSubEntityTraits& traits, int32_t regenKind, const KvGePoint3d* points,
                          int32_t count, bool visible, intptr_t marker);

#endif  // KV_DB_RASTER_IMAGE_H
