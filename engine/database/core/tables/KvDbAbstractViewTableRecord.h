// The common base of the VIEW and VPORT records: a camera on the drawing with its UCS and look.
#ifndef KV_DB_ABSTRACT_VIEW_TABLE_RECORD_H
#define KV_DB_ABSTRACT_VIEW_TABLE_RECORD_H

#include <cstdint>

#include "KvCmColor.h"
#include "KvDbSymbolTableRecord.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvDbAbstractViewTableRecordImpl;
class KvGiToneOperatorParameters;

// Abstract: registered as "AcDbAbstractViewTableRecord" without constructor or DXF name. It
// files the shared DWG part; the DXF groups belong to the concrete records. Every fetch needs
// read access, every put write access (with undo).
class KvDbAbstractViewTableRecord : public KvDbSymbolTableRecord {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbAbstractViewTableRecord> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbAbstractViewTableRecord>::queryFrom(object);
  }

  KvGePoint2d fetchCenterPoint() const;
  void putCenterPoint(const KvGePoint2d& center);
  double fetchViewHeight() const;
  // A negative height or width raises eInvalidInput.
  void putViewHeight(double height);
  double fetchViewWidth() const;
  void putViewWidth(double width);
  KvGePoint3d fetchTarget() const;
  void putTarget(const KvGePoint3d& target);
  KvGeVector3d fetchViewDirection() const;
  void putViewDirection(const KvGeVector3d& direction);
  double fetchViewTwist() const;
  void putViewTwist(double twist);
  double fetchLensLength() const;
  void putLensLength(double length);
  double fetchFrontClipDistance() const;
  void putFrontClipDistance(double distance);
  double fetchBackClipDistance() const;
  void putBackClipDistance(double distance);
  bool fetchPerspective() const;
  void putPerspective(bool on);
  bool fetchFrontClipping() const;
  void putFrontClipping(bool on);
  bool fetchBackClipping() const;
  void putBackClipping(bool on);
  bool fetchFrontClipAtEye() const;
  void putFrontClipAtEye(bool on);
  uint8_t fetchRenderMode() const;
  // A mode above 6 is stored as 0.
  void putRenderMode(uint8_t mode);
  double fetchElevation() const;
  void putElevation(double elevation);
  KvDbObjectId fetchBackgroundId() const;
  void putBackgroundId(KvDbObjectId id);
  KvDbObjectId fetchVisualStyleId() const;
  void putVisualStyleId(KvDbObjectId id);
  bool fetchDefaultLightingOn() const;
  void putDefaultLightingOn(bool on);
  uint8_t fetchDefaultLightingType() const;
  void putDefaultLightingType(uint8_t type);
  double fetchBrightness() const;
  void putBrightness(double brightness);
  double fetchContrast() const;
  void putContrast(double contrast);
  KvCmColor fetchAmbientColor() const;
  void putAmbientColor(const KvCmColor& color);
  KvDbObjectId fetchSunId() const;

  // eBadUCS for a view that carries no UCS of its own.
  void fetchUcs(KvGePoint3d& origin, KvGeVector3d& xAxis, KvGeVector3d& yAxis) const;
  // Stores unit copies of the axes (a zero axis raises the geometry error, axes that are not
  // perpendicular eInvalidAxis) and forgets the named and base UCS; a view then carries a UCS.
  void putUcs(const KvGePoint3d& origin, const KvGeVector3d& xAxis, const KvGeVector3d& yAxis);
  // The orthographic UCS of type 1..6 (else eInvalidInput) over the UCSBASE (model space) or
  // PUCSBASE (paper space views) of the record's database, or of the given one when the record
  // has none (eNoDatabase without either). Returns the base UCS id stored.
  KvDbObjectId putOrthographicUcs(int32_t type, KvDbDatabase* database = nullptr);
  // Takes the UCS of a UCS record (KvError_NotThatKindOfClass for another object).
  void putNamedUcs(KvDbObjectId ucsRecord);
  // The stored type always; true only for a type 1..6 whose base is still the database's
  // UCSBASE (PUCSBASE for paper space views).
  bool fetchOrthographicUcsType(int32_t& type, KvDbDatabase* database = nullptr) const;
  // Null for a view that carries no UCS.
  KvDbObjectId fetchNamedUcsId() const;

  // Adds the sun to the record's database owned by the record (eNoDatabase without one) and
  // keeps its id; a sun attached before stays.
  KvDbObjectId attachSun(KvDbObject* sun);

  // The parameters live in the extension dictionary (KvDbToneOperatorXrecords.h). The fetch
  // copies the stored ones by kind, or the defaults when none are stored.
  void fetchToneOperatorParameters(KvGiToneOperatorParameters& parameters) const;
  void putToneOperatorParameters(const KvGiToneOperatorParameters& parameters);

  // After the record base: height, width, then the view block.
  // The object copy through a copy filer, then the UCS-saved flag and the view width of an
  // abstract view record given, whatever its fields carry.
  void assignFrom(const KvRxObject* other) override;
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;

  KvDbAbstractViewTableRecordImpl* viewImpl() const;

 protected:
  explicit KvDbAbstractViewTableRecord(KvDbAbstractViewTableRecordImpl* impl);
  // Viewport traits receive the record's look (kvdbApplyViewLookToTraits); the result is 0.
  uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override;
};

using KvDbAbstractViewTableRecordPtr = KvSmartPtr<KvDbAbstractViewTableRecord>;

// Axes of the orthographic UCS of a type made from base axes: 1 top (x, y), 2 bottom (-x, y),
// 3 front (x, z), 4 back (-x, z), 5 left (-y, z), 6 right (y, z), z = x cross y. Another type
// raises eInvalidInput.
void kvdbRotateToOrthographic(int32_t type, KvGeVector3d& xAxis, KvGeVector3d& yAxis);

#endif  // KV_DB_ABSTRACT_VIEW_TABLE_RECORD_H
