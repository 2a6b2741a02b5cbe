// The table template ("TABLETEMPLATE", class "AcDbTableTemplate"): a saved table, its rows,
// columns, cells, contents and formats without the table entity around them. A table style owns
// it through its template id; DXF files carry it in the style's extension dictionary instead
// (KvDbTableStyleConversion.cpp). Its records are exactly a table content's, the DXF one closed by
// the bare subclass marker.
//
// The table iterator is a class without operations: the entities module registers it, and a
// new one holds its initial values only.
#ifndef KV_DB_TABLE_TEMPLATE_H
#define KV_DB_TABLE_TEMPLATE_H

#include <cstdint>

#include "KvDbObjectId.h"
#include "KvDbTableContent.h"
#include "KvRxObject.h"

class KvDbTable;

class KvDbTableTemplateImpl : public KvDbTableContentImpl {};

class KvDbTableTemplate : public KvDbTableContent {
 public:
  static KvRxClass* staticClass();
  // At entities-module start and end: a second registration raises eExtendedError,
  // unregistering without one eNotInitializedYet.
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbTableTemplate> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbTableTemplate>::queryFrom(object);
  }
  static KvRxObjectPtr pseudoConstructor();
  // eNotInitializedYet while the class is not registered.
  static KvSmartPtr<KvDbTableTemplate> createInstance();

  KvDbTableTemplate();

  // The table's content, sized and copied with the copy options (KvTableCopyOptions); the
  // template open for write. eInvalidInput for a null table, which changes nothing.
  KvResult captureTable(KvDbTable* table, uint32_t options);
  // The table takes the template's size and content; the table's rows keep the cell styles that
  // came with the template. eInvalidInput for a null table.
  KvResult applyToTable(KvDbTable* table, uint32_t options) const;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

using KvDbTableTemplatePtr = KvSmartPtr<KvDbTableTemplate>;

class KvDbTableIterator : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbTableIterator)
 public:
  static KvRxObjectPtr pseudoConstructor();

  KvDbObjectId table;
  int32_t state = 0;
  int32_t range[4] = {-1, -1, -1, -1};
  int32_t position[3] = {0, 0, 0};
};

#endif  // KV_DB_TABLE_TEMPLATE_H
