// The record of the UCS table: a named user coordinate system.
#ifndef KV_DB_UCSTABLE_RECORD_H
#define KV_DB_UCSTABLE_RECORD_H

#include <cstdint>

#include "KvDbSymbolTableRecord.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

// Entry 63 (DXF name "UCS"): origin, unit axes, elevation, and for orthographic UCSs a base UCS
// and one origin per orthographic type.
class KvDbUCSTableRecord : public KvDbSymbolTableRecord {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbUCSTableRecord> createInstance();
  static KvSmartPtr<KvDbUCSTableRecord> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbUCSTableRecord>::queryFrom(object);
  }
  KvDbUCSTableRecord();

  KvGePoint3d fetchOrigin() const;
  void putOrigin(const KvGePoint3d& origin);
  KvGeVector3d fetchXAxis() const;
  void putXAxis(const KvGeVector3d& axis);
  KvGeVector3d fetchYAxis() const;
  void putYAxis(const KvGeVector3d& axis);
  // The origin of the first entry of the type; the UCS origin when there is none.
  KvGePoint3d fetchOrthographicOrigin(int16_t type) const;
  // Appends an entry of the type.
  void addOrthographicOrigin(int16_t type, const KvGePoint3d& origin);

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  // A result-buffer filer's read repairs bad axes and answers eInvalidInput for them.
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;
};

#endif  // KV_DB_UCSTABLE_RECORD_H
