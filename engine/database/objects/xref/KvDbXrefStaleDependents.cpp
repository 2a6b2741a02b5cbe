// The dependent records of a reference that a new reading of its drawing no longer supplies: a
// merge marks every record it supplies as resolved (flag 0x20); the others of the reference go,
// unless a record that stays still uses them.
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbSymbolTableRecord.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbXrefResolve.h"
#include "KvError.h"
#include "KvIdFiler.h"

namespace {

KvDbSymbolTableRecordImpl* recordOf(const KvDbObject* record) {
  return KvDbSymbolTableRecordImpl::of(record);
}

bool isDependent(const KvDbSymbolTableRecordImpl* r) {
  return (r->flagBits() & KvDbRecordFlags::kXrefDependent) != 0;
}

// A filer that stores nothing: a record that stays writes its fields into it, and every
// dependent record of class T it points to is marked resolved, so that the sweep of T's table
// keeps it.
template <class T>
class KvDbXrefPurgeFiler : public KvIdFiler {
 public:
  explicit KvDbXrefPurgeFiler(KvDbDatabase* database) : database_(database) {}

  KvDb::FilerKind filerKind() const override { return KvDb::kPurgeFiler; }
  KvDbDatabase* database() const override { return database_; }
  KvDb::DwgVersion dwgVersion(int32_t* maintenanceRelease = nullptr) const override {
    if (maintenanceRelease) *maintenanceRelease = 0;
    return KvDb::kDwgAC1032;
  }

  void writeHardPointerRef(const KvDbObjectId& id) override {
    KvDbObjectPtr object;
    if (id.isNull() || id.openCore(object, KvDb::openForReading) != eOk) return;
    if (!KvSmartPtr<T>::queryFrom(object.get())) return;
    KvDbSymbolTableRecordImpl* r = recordOf(object.get());
    if (!isDependent(r)) return;
    object->upgradeToWrite();
    r->putFlagBits(uint8_t(r->flagBits() | KvDbRecordFlags::kXrefResolved));
  }

 private:
  KvDbDatabase* database_;
};

// Erases the table's dependent records of the reference that no merge marked resolved; those
// that stay write their fields into the filer, when one is given.
void sweep(KvDbObjectId tableId, KvDbObjectId block, KvDbDwgFiler* filer) {
  if (tableId.isNull()) return;
  std::vector<KvDbObjectId> ids;
  {
    const KvDbSymbolTablePtr table = KvDbSymbolTable::cast(tableId.openOrThrow().get());
    if (!table) kvThrowError(eNotThatKindOfClass);
    for (auto it = table->newIterator(); !it->done(); it->step())
      ids.push_back(it->recordId());
  }
  for (const KvDbObjectId& id : ids) {
    const KvDbObjectPtr record = id.openOrThrow();
    const KvDbSymbolTableRecordImpl* r = recordOf(record.get());
    if (!isDependent(r) || r->xrefBlockId_ != block) continue;
    if (!(r->flagBits() & KvDbRecordFlags::kXrefResolved)) {
      record->upgradeToWrite();
      record->setErased(true);
    } else if (filer) {
      record->writeToDwgFiler(*filer);
    }
  }
}

}  // namespace

void kvdbXrefEraseStaleDependents(KvDbDatabase* host, KvDbObjectId block) {
  if (!host) kvThrowError(eNoDatabase);
  // A kept layer keeps its dependent linetype, and a kept linetype its dependent text style,
  // before their tables are swept.
  KvStaticRxObject<KvDbXrefPurgeFiler<KvDbLinetypeTableRecord>> linetypes(host);
  KvStaticRxObject<KvDbXrefPurgeFiler<KvDbTextStyleTableRecord>> textStyles(host);
  sweep(host->layerTableId(), block, &linetypes);
  sweep(host->linetypeTableId(), block, &textStyles);
  sweep(host->textStyleTableId(), block, nullptr);
  sweep(host->dimStyleTableId(), block, nullptr);
}
