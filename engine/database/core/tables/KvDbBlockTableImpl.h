// The state of the block table: the item map and the two space slots.
#ifndef KV_DB_BLOCK_TABLE_IMPL_H
#define KV_DB_BLOCK_TABLE_IMPL_H

#include "KvDbBuiltinTableImpl.h"

class KvDbBlockTableImpl : public KvDbBuiltinTableImpl {
 public:
  KvDbBlockTableImpl();
  static KvDbBlockTableImpl* of(const KvDbObject* table);

  // Every listed record takes its numbered full name from its place in the item list; the name
  // index is sorted again at the next lookup.
  void renumberRecords();
  // The records' own pass once a drawing is read: each record, the space records included,
  // takes the full name its block begin kept (repairing the block begin's owner) and then the
  // true name of a dynamic block. A record whose names cannot be mended keeps them as read.
  void finishRecordsAfterLoad(KvDb::DwgVersion version);

  // Release 12 DXF files name the space blocks "$MODEL_SPACE" and "$PAPER_SPACE": the two space
  // records take those names (a listed record already named so is erased first), so that the
  // file's blocks read back as the spaces, then the records are converted.
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;

  // After the symbol table audit: the listed records are block records other than the space
  // records, numbered for their places; the space records exist and carry their names.
  void audit(KvDbObject* self, KvAuditInfo& info) override;

  KvDbObjectId modelSpaceId_;
  KvDbObjectId paperSpaceId_;
};

#endif  // KV_DB_BLOCK_TABLE_IMPL_H
