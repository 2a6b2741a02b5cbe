// The state of a linetype record: the record base and a dash pattern.
#ifndef KV_DB_LINETYPE_TABLE_RECORD_IMPL_H
#define KV_DB_LINETYPE_TABLE_RECORD_IMPL_H

#include <cstdint>

#include "KvDbSymbolTableImpl.h"
#include "KvGiLinetype.h"

class KvDbLinetypeTableRecord;

class KvDbLinetypeTableRecordImpl : public KvDbSymbolTableRecordImpl, public KvGiLinetype {
 public:
  static KvDbLinetypeTableRecordImpl* of(const KvDbObject* record);

  // Renaming the database's Continuous, ByLayer or ByBlock linetype to any other name raises
  // eInvalidInput.
  void putName(KvDbSymbolTableRecord* self, const KvString& name) override;
  // Shape-file styles of the dashes follow the record's xref block.
  void resolveXrefBlockFromName(const KvDbSymbolTable* blockTable) override;
  // A single dash, dash flags above 15, a stored length without dashes and control characters
  // in the description.
  void audit(KvDbObject* self, KvAuditInfo& info) override;
  // Files older than R2013 DXF cannot hold dash flag 8: it travels in the round-trip xrecord.
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;

  KvString description_;
  uint8_t alignment_ = 'A';
};

// Removes characters 1 to 31 from the description when fixing; answers how many there were.
int32_t kvdbAuditLinetypeDescription(KvString& description, bool fixing);

#endif  // KV_DB_LINETYPE_TABLE_RECORD_IMPL_H
