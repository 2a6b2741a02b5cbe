// The record of the VPORT table: one tiled model-space viewport with its drawing aids.
#ifndef KV_DB_VIEWPORT_TABLE_RECORD_H
#define KV_DB_VIEWPORT_TABLE_RECORD_H

#include <cstdint>

#include "KvDbAbstractViewTableRecord.h"

class KvDbFiler;

// Entry 65 (DXF name "VPORT"). The viewports shown while model space is active are the records
// named "*Active"; the table may hold several of that name.
class KvDbViewportTableRecord : public KvDbAbstractViewTableRecord {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbViewportTableRecord> createInstance();
  static KvSmartPtr<KvDbViewportTableRecord> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbViewportTableRecord>::queryFrom(object);
  }
  KvDbViewportTableRecord();

  KvGePoint2d fetchLowerLeftCorner() const;
  // Each coordinate must lie in 0..1, else eInvalidInput.
  void putLowerLeftCorner(const KvGePoint2d& corner);
  KvGePoint2d fetchUpperRightCorner() const;
  void putUpperRightCorner(const KvGePoint2d& corner);
  bool fetchUcsFollow() const;
  void putUcsFollow(bool on);
  int16_t fetchCircleSides() const;
  void putCircleSides(int16_t sides);
  bool fetchFastZoom() const;
  void putFastZoom(bool on);
  bool fetchIconOn() const;
  void putIconOn(bool on);
  bool fetchIconAtOrigin() const;
  void putIconAtOrigin(bool on);
  bool fetchGridOn() const;
  void putGridOn(bool on);
  KvGePoint2d fetchGridIncrements() const;
  void putGridIncrements(const KvGePoint2d& increments);
  bool fetchSnapOn() const;
  void putSnapOn(bool on);
  bool fetchIsometricSnap() const;
  void putIsometricSnap(bool on);
  int16_t fetchSnapIsoPair() const;
  void putSnapIsoPair(int16_t pair);
  double fetchSnapAngle() const;
  void putSnapAngle(double angle);
  KvGePoint2d fetchSnapBase() const;
  void putSnapBase(const KvGePoint2d& base);
  KvGePoint2d fetchSnapIncrements() const;
  void putSnapIncrements(const KvGePoint2d& increments);
  bool fetchUcsSavedWithViewport() const;
  void putUcsSavedWithViewport(bool saved);
  bool fetchUcsPerViewport() const;
  void putUcsPerViewport(bool on);
  // True when grid flag 0x1 is clear.
  bool fetchGridWithinLimits() const;
  void putGridWithinLimits(bool within);
  bool fetchGridAdaptive() const;
  void putGridAdaptive(bool on);
  // True when grid flag 0x4 is clear.
  bool fetchGridSubdivisionLimited() const;
  void putGridSubdivisionLimited(bool limited);
  bool fetchGridFollowsUcs() const;
  void putGridFollowsUcs(bool on);
  int16_t fetchGridMajor() const;
  void putGridMajor(int16_t major);

  // The active viewport of a new drawing (also when an audit recreates it).
  static void applyNewDrawingDefaults(KvDbViewportTableRecord* record, bool metric);
  // Corners outside 0..1 or not in order become (0,0)..(1,1), reported to the filer's audit
  // information when it has one.
  static void checkCorners(KvDbViewportTableRecord* record, KvDbFiler* filer);
  // Makes the record's saved UCS (with its elevation) the drawing's current UCS; a record
  // without the UCS-saved flag changes nothing. When that changed the drawing's UCS and
  // leaveViews is false, every record of the owning table that follows the UCS is turned to the
  // plan view of the new UCS. The record must be open; the others are opened for write.
  static void applyUcsToDrawing(KvDbViewportTableRecord* record, bool leaveViews);

  // A new or changed active viewport ("*Active", first in the table) gives the drawing its UCS
  // while TILEMODE is on; nothing happens while the database loads or the record is undone. A
  // new record without a visual style takes "2dWireframe".
  void beforeClose() override;

  // The copy of the abstract record, then the drawing aids of a viewport record given, the
  // values of DXF groups 68 and 69 among them, which no filer carries.
  void assignFrom(const KvRxObject* other) override;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;
};

#endif  // KV_DB_VIEWPORT_TABLE_RECORD_H
