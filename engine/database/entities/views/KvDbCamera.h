// The camera entity ("AcDbCamera", DXF "CAMERA", a numbered class from Release 2004 on): the
// drawable stand-in of one perspective named view. It files only the link to its view record;
// its position, target, lens and clipping are copies of the view's values, refreshed whenever
// the view or the camera changes.
#ifndef KV_DB_CAMERA_H
#define KV_DB_CAMERA_H

#include <cstdint>

#include "KvDbEntity.h"
#include "KvGePoint3d.h"
#include "KvRxClass.h"

class KvDbCameraImpl;
class KvDbDatabase;
class KvDbSymbolTable;
class KvDbViewTableRecord;

// The camera's links live in its implementation; a camera without a database keeps a view
// record of its own (the pending view) until it is closed inside one, when that record joins the
// VIEW table under a free name and both are linked.
class KvDbCamera : public KvDbEntity {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbCamera> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbCamera>::fromObject(object);
  }
  static KvSmartPtr<KvDbCamera> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbCamera>::queryFrom(object);
  }
  static KvRxObjectPtr pseudoConstructor();
  // eNotInitializedYet while the class is not registered.
  static KvSmartPtr<KvDbCamera> createInstance();

  KvDbCamera();
  ~KvDbCamera() override;

  // The linked view record; null when none. Linking points the view at this camera too (the
  // view must open as a view record: KvError_NotThatKindOfClass otherwise).
  KvDbObjectId fetchViewId() const;
  void putViewId(KvDbObjectId viewId);

  // The values copied from the view (none of them is filed).
  KvGePoint3d fetchPosition() const;
  KvGePoint3d fetchTarget() const;
  double fetchLensLength() const;
  double fetchHorizontalFieldAngle() const;
  double fetchVerticalFieldAngle() const;
  double fetchViewTwist() const;
  bool fetchPlottable() const;
  bool fetchFrontClipOn() const;
  double fetchFrontClipDistance() const;
  bool fetchBackClipOn() const;
  double fetchBackClipDistance() const;
  // Bit 0x1: read through a filer copying into another database; bit 0x2: highlighted.
  uint16_t fetchCameraFlags() const;
  // Copies the view's values; without a view record nothing changes.
  void updateFromView();

  // The camera's box is no box: eInvalidExtents. Its extents pass still reports its position;
  // the standard passes leave it to the viewport drawing.
  KvResult geometricExtents(KvGeExtents3d& extents) const override;
  uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override;
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;
  // The camera glyph, unless the drawing is a plot and the camera is not plottable, or the
  // database's CAMERADISPLAY is 0.
  void onDrawViewport(KvGiViewportDraw* viewportDraw) const override;
  // Highlighting sets bit 0x2 of the camera flags, which makes the glyph show the view too; the
  // camera asks to be drawn again, then the entity's highlighting runs.
  void highlight(bool on);
  void highlightDefault(const KvDbFullSubentPath* path, bool highlight) const override;
  // Moves the view the camera stands for (target, direction and up vector); eInvalidView when
  // the camera's live view does not open.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override;

  // Adds a pending view to the VIEW table; an erased camera erases its view.
  void beforeClose() override;
  KvResult eraseHook(bool erasing) override;

  // DWG: the entity fields, then the view link as the filer's kind wants it (file, id
  // translation, deep clone and other-database copies: a hard pointer; in-memory copies: whether
  // a view follows, then that view's own fields; other kinds: nothing). DXF: the entity groups
  // only, so a camera read from DXF has no view.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

using KvDbCameraPtr = KvSmartPtr<KvDbCamera>;

// Adds the record (not in a database) to the view table under its own name when free, else
// "Copy of <name>", else "Copy (<n>) of <name>" with the first free n above the largest number
// that the table's copies of the name carry. Returns the new record's id.
KvDbObjectId kvdbAddViewWithUniqueName(KvDbSymbolTable* viewTable, KvDbViewTableRecord* record);

#endif  // KV_DB_CAMERA_H
