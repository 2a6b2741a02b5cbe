// The field list ("AcDbFieldList", DXF "FIELDLIST"): the ids of a drawing's fields, kept under
// "ACAD_FIELDLIST" in the root dictionary so that the fields are found without walking every
// object. Made on demand when the first field is listed (kvdbAddToFieldList).
#ifndef KV_DB_FIELD_LIST_H
#define KV_DB_FIELD_LIST_H

#include <cstdint>
#include <map>

#include "KvArray.h"
#include "KvDbObject.h"
#include "KvDbObjectFields.h"
#include "KvDbObjectImpl.h"

class KvDbFieldListImpl : public KvDbObjectImpl {
 public:
  KvArray<KvDbObjectId> ids;
  // The position of each id in ids.
  std::map<KvDbObjectId, int32_t> index;
  // Filed in DWG only; kept as read.
  bool flag = false;

  void append(KvDbObjectId id);

  // Out of R12 files, and of R13 to R2000 files when the host keeps new objects out of older
  // files; a proxy in R13 and R14 files.
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  // A DXF list takes its handles before the rest of the file is read; once the whole drawing
  // is, handles that named no object of the file are dropped.
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
};

class KvDbFieldList : public KvDbObject, public KvDbFieldIdList {
 public:
  static KvRxClass* staticClass();
  // eExtendedError when registered already; the removal eNotInitializedYet when it is not.
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbFieldList> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbFieldList>::fromObject(object);
  }
  static KvRxObjectPtr pseudoConstructor();
  // Through the registered class: eNotInitializedYet while it is not registered.
  static KvSmartPtr<KvDbFieldList> createInstance();

  KvDbFieldList();

  // An id listed already changes nothing; a new one needs write access and goes last.
  void addField(KvDbObjectId fieldId) override;
  // An id not listed changes nothing; the ids after it move up by one. Always eOk.
  KvResult removeField(KvDbObjectId fieldId) override;
  int32_t fieldCount() const;
  // KvError_InvalidIndex for a position outside the list.
  KvDbObjectId fieldIdAt(int32_t position) const;

  KvDbFieldListImpl* listImpl() const { return static_cast<KvDbFieldListImpl*>(impl()); }

  // DWG: the count, the flag, one reference per id. DXF: subclass "AcDbIdSet", 90 count, 330 per
  // id, then the subclass marker "AcDbFieldList". Ids that lead to no object are dropped when
  // read; the count read sizes nothing.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};
using KvDbFieldListPtr = KvSmartPtr<KvDbFieldList>;

#endif  // KV_DB_FIELD_LIST_H
