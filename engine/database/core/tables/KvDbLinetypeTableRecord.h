// The linetype record ("LTYPE"): a named dash pattern that entities and layers refer to by id.
#ifndef KV_DB_LINETYPE_TABLE_RECORD_H
#define KV_DB_LINETYPE_TABLE_RECORD_H

#include <cstdint>

#include "KvDbSymbolTableRecord.h"
#include "KvGeVector2d.h"
#include "KvString.h"

class KvDbLinetypeTableRecordImpl;

// Entry 57. The dashes are filled by the DWG and DXF readers; every getter needs the record open
// for read, every setter open for write. A dash index outside the pattern raises eInvalidIndex.
class KvDbLinetypeTableRecord : public KvDbSymbolTableRecord {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbLinetypeTableRecord> createInstance();
  static KvSmartPtr<KvDbLinetypeTableRecord> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbLinetypeTableRecord>::queryFrom(object);
  }
  KvDbLinetypeTableRecord();

  KvString fetchDescription() const;
  void putDescription(const KvString& description);
  // The alignment code of DXF group 72, normally 'A'.
  uint8_t fetchAlignment() const;
  int32_t dashCount() const;
  // The stored length, or the sum of the absolute dash lengths when none is stored.
  double fetchPatternLength() const;
  double fetchDashLengthAt(int32_t index) const;
  KvDbObjectId fetchShapeStyleAt(int32_t index) const;
  // 0 unless the dash embeds a shape.
  uint16_t fetchShapeNumberAt(int32_t index) const;
  KvGeVector2d fetchShapeOffsetAt(int32_t index) const;
  double fetchShapeScaleAt(int32_t index) const;
  bool isRotationAbsoluteAt(int32_t index) const;
  double fetchShapeRotationAt(int32_t index) const;
  KvString fetchTextAt(int32_t index) const;

  // Erasing the database's Continuous, ByLayer or ByBlock linetype or the current one (CELTYPE):
  // eCannotBeErasedByCaller.
  KvResult eraseHook(bool erasing) override;

  // File filers: the description, pattern length, alignment, up to 255 dashes and the text area
  // (256 narrow bytes up to R2004, 512 UTF-16 bytes from R2007 when a dash has text). Other
  // filers: a compact form without text area. An xref-dependent record read from a file with a
  // shape or text dash that has no style is repaired under a fixing audit, else erased.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // At most 12 dashes are written: DXF readers of other programs hold no more.
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;

  KvDbLinetypeTableRecordImpl* linetypeImpl() const;

 protected:
  // The special linetypes (Continuous, ByLayer, ByBlock) answer their flag and fill nothing.
  // For the others a KvDbDgnLSPE attached to the class is asked first and may take over; else
  // they fill KvGiLinetypeTraits with their dashes, the stored pattern length and a scale
  // divided by the current annotation scale in model space with MSLTSCALE on.
  uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override;
};

using KvDbLinetypeTableRecordPtr = KvSmartPtr<KvDbLinetypeTableRecord>;

#endif  // KV_DB_LINETYPE_TABLE_RECORD_H
