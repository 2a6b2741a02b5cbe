// The SCALE object: one named ratio of paper units to drawing units in the drawing's scale list
// (the "ACAD_SCALELIST" dictionary). A custom class ("AcDbScale", DXF "SCALE") listed in the
// file's classes section.
#ifndef KV_DB_SCALE_H
#define KV_DB_SCALE_H

#include "KvDbAnnotationScale.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"

class KvDbDwgFiler;
class KvDbDxfFiler;

class KvDbScaleImpl : public KvDbObjectImpl, public KvDbAnnotationScaleImpl {
 public:
  KvDbScaleImpl() { recordFlag = false; }
  // Release 12 and older lose the object; Releases 13 and 14 lose it too unless SAVEROUNDTRIP
  // is on; 2000 and later keep it.
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
};

class KvDbScale : public KvDbObject {
 public:
  static KvRxClass* staticClass();
  // eExtendedError when registered already; the removal eNotInitializedYet when it is not.
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbScale> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbScale>::fromObject(object);
  }
  static KvSmartPtr<KvDbScale> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbScale>::queryFrom(object);
  }

  static KvRxObjectPtr pseudoConstructor();
  // Through the registered class: eNotInitializedYet while it is not registered.
  static KvSmartPtr<KvDbScale> createInstance();

  KvDbScale();

  KvString fetchScaleName() const;
  // A new name (compared exactly) is recorded for undo and re-keys the contexts held under the
  // old name in both annotation scale collections; outside a database only the name changes.
  void putScaleName(const KvString& name);
  // The setters store without checking; they record the whole state for undo.
  double fetchPaperUnits() const;
  void putPaperUnits(double units);
  double fetchDrawingUnits() const;
  void putDrawingUnits(double units);
  bool fetchIsUnitScale() const;
  void putIsUnitScale(bool unitScale);
  // Paper over drawing units; 0 when the drawing units are within 1e-10 of 0.
  double fetchScaleRatio() const;
  // Whether the DWG record that loaded the object opened with 1; never written.
  bool fetchRecordFlag() const;

  KvDbScaleImpl* scaleImpl() const { return static_cast<KvDbScaleImpl*>(impl()); }

  // DWG: a 16-bit 0 (read: the record flag is whether it is 1), the name, paper units, drawing
  // units and the unit-scale bit, in every version. DXF: subclass "AcDbScale", 70 (always 0),
  // 300 name, 140 paper units, 141 drawing units, 290 unit-scale flag; a record without the
  // subclass marker keeps what the object has.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  void applyUndoRecord(KvDbUndoFiler* filer) override;
  // Erasing takes the scale's name out of both collections (and replaces a current context that
  // mirrored it); un-erasing puts fresh contexts back.
  KvResult eraseHook(bool erasing) override;
  // A scale copied into another drawing is mapped onto an equivalent scale there (same units,
  // suffixes such as "_XREF(2)" ignored in the name) and then leaves the scale list alone;
  // otherwise it takes a free name and the source's key when that is free, and enters both
  // annotation scale collections. eInvalidOwnerObject unless the owner is a dictionary.
  void placeCopyInOwner(KvDbCloneIdPair& pair, KvDbObject* destinationOwner,
                        KvDbIdMapping& map) override;
};
using KvDbScalePtr = KvSmartPtr<KvDbScale>;

#endif  // KV_DB_SCALE_H
