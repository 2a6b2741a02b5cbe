// A data-storage record: the data of one database object for one schema. The built-in records
// carry two items, the owner's handle ("AcDbDs::ID", type 10) and the data ("ASM_Data" for the
// solid-model data of schema 1, "Thumbnail_Data" for the thumbnails of schema 0, type 15).
#ifndef KV_DS_RECORD_H
#define KV_DS_RECORD_H

#include <cstdint>
#include <vector>

#include "KvDbHandle.h"
#include "KvDsObject.h"

namespace KvDs {

class Record : public Object {
  KV_RX_DECLARE_MEMBERS(Record)

 public:
  // A new record through its registered class: eNotInitializedYet while it is not registered.
  static KvSmartPtr<Record> createObject();
  static KvRxObjectPtr createInstance();
  // The record of one data-map entry, as the writers of ACDSDATA build it: schema 1 for the
  // solid-model data (kind 1), schema 0 for thumbnails (kind 0).
  static KvSmartPtr<Record> forData(int32_t kind, KvDbHandle handle, const uint8_t* data,
                                    size_t size);

  // 90 schema index, then exactly two items; more are left for the caller to skip.
  KvResult readDxf(KvDbDxfFiler& filer) override;
  void writeDxf(KvDbDxfFiler& filer) const override;
  // With two items, a database, and a second item named "ASM_Data" or "Thumbnail_Data": the
  // data go into the map of that kind under item 0's handle. Anything else is dropped.
  void attachToDatabase() override;
  // Item 0's handle (null without a value); a value that is no handle raises the getter's error.
  KvDbHandle ownerHandle() const;

  int32_t schemaIndex = 0;
  std::vector<DataItem> items;

 protected:
  Record() = default;
};

using RecordPtr = KvSmartPtr<Record>;

}  // namespace KvDs

#endif  // KV_DS_RECORD_H
