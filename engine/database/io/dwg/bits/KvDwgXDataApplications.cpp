#include "KvDwgXDataApplications.h"

#include "KvDbDatabase.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableRecord.h"
#include "KvXDataStore.h"

namespace {

KvDbObjectId recordNamed(KvDbObjectId tableId, const KvString& name) {
  if (tableId.isNull() || name.isEmpty()) return KvDbObjectId();
  const KvSmartPtr<KvDbSymbolTable> table =
      KvSmartPtr<KvDbSymbolTable>::queryFrom(tableId.open().get());
  return table ? table->fetchRecordId(name) : KvDbObjectId();
}

KvString nameOfRecord(KvDbObjectId id) {
  const KvSmartPtr<KvDbSymbolTableRecord> record =
      KvSmartPtr<KvDbSymbolTableRecord>::queryFrom(id.open().get());
  return record ? record->fetchName() : KvString();
}

}  // namespace

uint32_t KvDwgXDataApplications::listed(const KvString& name) const {
  for (size_t i = 0; i < names_.size(); ++i)
    if (names_[i].compareIgnoringCase(name) == 0) return uint32_t(i + 1);
  return 0;
}

uint32_t KvDwgXDataApplications::add(const KvString& name) const {
  names_.push_back(name);
  return uint32_t(names_.size());
}

uint32_t KvDwgXDataApplications::keyOf(const KvString& name) const {
  if (name.isEmpty()) return 0;
  if (const uint32_t key = listed(name)) return key;
  // An application of the table that no extended data named yet.
  return recordNamed(database_->regAppTableId(), name).isNull() ? 0 : add(name);
}

KvString KvDwgXDataApplications::nameOf(uint32_t key) const {
  return key >= 1 && key <= names_.size() ? names_[key - 1] : KvString();
}

uint32_t KvDwgXDataApplications::registerApplication(const KvString& name) {
  if (name.isEmpty()) return 0;
  if (const uint32_t key = listed(name)) return key;
  return add(name);
}

KvDbObjectId KvDwgXDataApplications::recordOf(uint32_t key) const {
  return recordNamed(database_->regAppTableId(), nameOf(key));
}

uint32_t KvDwgXDataApplications::keyOfRecord(KvDbObjectId record) const {
  if (record.isNull() || record.database() != database_) return 0;
  const KvString name = nameOfRecord(record);
  if (name.isEmpty() || recordNamed(database_->regAppTableId(), name) != record) return 0;
  if (const uint32_t key = listed(name)) return key;
  return add(name);
}

KvDbHandle KvDwgXDataApplications::layerHandleOf(const KvString& name) const {
  const KvDbObjectId id = recordNamed(database_->layerTableId(), name);
  return id.isNull() ? KvDbHandle() : id.handle();
}

KvString KvDwgXDataApplications::layerNameOf(KvDbHandle layer) const {
  if (layer.isNull()) return KvString();
  const KvDbObjectId id = database_->getObjectIdByHandle(layer);
  return id.isNull() ? KvString() : nameOfRecord(id);
}

void KvDwgXDataApplications::onGoodbye(const KvDbDatabase* database) {
  if (database != database_) return;
  if (kvdbXDataApplications(database_) == this) kvdbSetXDataApplications(database_, nullptr);
  database_->removeReactor(this);
  release();
}

void kvdbEnsureXDataApplications(KvDbDatabase* database) {
  if (!database || kvdbXDataApplications(database)) return;
  // The first reference is the drawing's, given back at its goodbye.
  auto* registry = new KvRxObjectImpl<KvDwgXDataApplications>(database);
  kvdbSetXDataApplications(database, registry);
  database->addReactor(registry);
}
