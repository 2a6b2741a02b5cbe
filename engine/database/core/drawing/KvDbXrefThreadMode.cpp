#include "KvDbXrefThreadMode.h"

#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbSymbolTable.h"

void kvdbPassMultiThreadModeToXrefs(KvDbDatabase* database, int32_t mode) {
  KvDbObjectPtr tableObject;
  if (database->blockTableId().openCore(tableObject, KvDb::openForReading) != eOk) return;
  const KvSmartPtr<KvDbSymbolTable> table = KvSmartPtr<KvDbSymbolTable>::queryFrom(tableObject.get());
  if (!table) return;
  // Collected first: a database set below may be this one again through a cycle of references.
  std::vector<KvSmartPtr<KvDbDatabase>> xrefs;
  for (const KvSmartPtr<KvDbSymbolTableIterator> it = table->newIterator(true, true); !it->done();
       it->step(true, true)) {
    const KvSmartPtr<KvDbBlockTableRecord> record =
        KvDbBlockTableRecord::query(it->openRecord(KvDb::openForReading, false).get());
    if (KvDbDatabase* xref = record ? record->xrefDatabase() : nullptr)
      if (xref != database) xrefs.emplace_back(xref);
  }
  tableObject = nullptr;
  for (const KvSmartPtr<KvDbDatabase>& xref : xrefs)
    xref->setMultiThreadMode(mode);
}
