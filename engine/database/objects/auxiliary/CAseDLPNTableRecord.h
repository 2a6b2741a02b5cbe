// The ASE link-path-name table record (DXF "OBJECT_PTR"): an object with no data beyond the
// common object fields, kept so that drawings that carry it keep it through a conversion.
#ifndef CASE_DLPNTABLE_RECORD_H
#define CASE_DLPNTABLE_RECORD_H

#include "KvDbObject.h"

class CAseDLPNTableRecord : public KvDbObject {
 public:
  // Registered as "CAseDLPNTableRecord" under the application "ASE-LPNTableRecord", appeared in
  // "AC1012" files, proxy flags 1, class flags 0x180. Registering twice raises eExtendedError,
  // removing a class that is not registered eNotInitializedYet.
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<CAseDLPNTableRecord> cast(const KvRxObject* object) {
    return KvSmartPtr<CAseDLPNTableRecord>::fromObject(object);
  }

  // A new record with one reference.
  static KvRxObjectPtr pseudoConstructor();

  CAseDLPNTableRecord();
  ~CAseDLPNTableRecord() override;
};

#endif  // CASE_DLPNTABLE_RECORD_H
