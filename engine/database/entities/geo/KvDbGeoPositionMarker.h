// A geographic position marker (DXF "POSITIONMARKER"): a circle with a cross at one location of a
// geolocated drawing, an optional note shown as multiline text (with an optional frame and a
// leader from the circle to the note) and, outside the standard display, a pin sized to the view.
// The note is a KvDbMText owned by the marker and filed inside the marker's own record.
#ifndef KV_DB_GEO_POSITION_MARKER_H
#define KV_DB_GEO_POSITION_MARKER_H

#include <cstdint>

#include "KvDbEntity.h"
#include "KvDbMText.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvString.h"

class KvDbGeoPositionMarker : public KvDbEntity {
 public:
  // The note's placement, 0-based; the note text's attachment is this plus one.
  enum KvTextAlignmentType : int32_t {
    kLeftAlignment = 0,
    kCenterAlignment = 1,
    kRightAlignment = 2,
  };

  // Registered as "AcDbGeoPositionMarker" (DXF "POSITIONMARKER") from the entities module's
  // class table.
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbGeoPositionMarker> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbGeoPositionMarker>::fromObject(object);
  }
  static KvSmartPtr<KvDbGeoPositionMarker> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbGeoPositionMarker>::queryFrom(object);
  }
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbGeoPositionMarker> createInstance();

  // Radius 6, landing gap 0.1, no note.
  KvDbGeoPositionMarker();
  ~KvDbGeoPositionMarker() override;

  KvGePoint3d position() const;
  void setPosition(const KvGePoint3d& position);
  double radius() const;
  void setRadius(double radius);
  double landingGap() const;
  void setLandingGap(double gap);
  KvString notes() const;
  void setNotes(const KvString& notes);
  bool enableFrameText() const;
  void setEnableFrameText(bool on);
  int32_t textAlignmentType() const;
  void setTextAlignmentType(int32_t alignment);
  // The owned note text; null when the marker shows no note.
  KvSmartPtr<KvDbMText> mtext() const;
  // Takes the text as the note (null removes it).
  void setMText(KvDbMText* text);

  // The note's normal when there is a note, else (0,0,1).
  KvGeVector3d normal() const;
  // Identity for the normal (0,0,1); otherwise the rotation about the position that turns (0,0,1)
  // into the normal.
  KvGeMatrix3d planeMatrix() const;

  // GEOMARKPOSITIONSIZE s: a positive s becomes the radius; the landing gap becomes s / 2.
  KvResult databaseDefaultsHook(KvDbDatabase* database, bool subEntities) override;
  // Position moved, radius and gap scaled by the largest axis scale. The note is transformed
  // first: when it refuses, the marker is left unchanged and the note's result comes back.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override;
  // The note's extents (when there is one) and the circle's square.
  KvResult geometricExtents(KvGeExtents3d& extents) const override;
  // The circle, the two cross arms, and with a note its text, the leader and the frame.
  KvResult explodeDefault(KvArray<KvDbObjectPtr>& pieces) const override;
  // The note takes the marker's common properties when the marker changed.
  void beforeClose() override;

  // DWG: type 0, position, radius, notes, landing gap, frame flag, alignment byte 0, note flag,
  // then the note's own fields. DXF: 100, 90 0, 10, 40, 1, 40, 290, 280 0, 290, and with a note
  // 101 "Embedded Object" and the note's groups; read in exactly that order (eMakeMeProxy else).
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override;
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;
  void onDrawViewport(KvGiViewportDraw* viewportDraw) const override;
};
using KvDbGeoPositionMarkerPtr = KvSmartPtr<KvDbGeoPositionMarker>;

#endif  // KV_DB_GEO_POSITION_MARKER_H
