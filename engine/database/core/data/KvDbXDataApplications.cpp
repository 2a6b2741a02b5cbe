#include "KvDbXDataApplications.h"

#include "KvDbDatabase.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableRecord.h"
#include "KvPlatformText.h"
#include "KvXDataStore.h"

namespace {

KvDbObjectId recordNamed(KvDbObjectId tableId, const KvString& name) {
  if (tableId.isNull() || name.isEmpty()) return KvDbObjectId();
  const KvSmartPtr<KvDbSymbolTable> table =
      KvSmartPtr<KvDbSymbolTable>::queryFrom(tableId.open().get());
  return table ? table->fetchRecordId(name) : KvDbObjectId();
}

// Names compare without regard to case, as the table compares them.
std::u16string foldedName(const KvString& name) {
  std::u16string folded(name.view());
  for (char16_t& c : folded)
    c = kvrxToUpper(c);
  return folded;
}

KvString nameOfRecord(KvDbObjectId id) {
  const KvSmartPtr<KvDbSymbolTableRecord> record =
      KvSmartPtr<KvDbSymbolTableRecord>::queryFrom(id.open().get());
  return record ? record->fetchName() : KvString();
}

}  // namespace

uint32_t KvDbXDataApplications::listed(const KvString& name) const {
  const std::u16string folded = foldedName(name);
  // The record that holds the name now decides: its key, which stays with it through renames.
  const KvDbObjectId holder = recordNamed(database_->regAppTableId(), name);
  if (!holder.isNull()) {
    const auto known = byRecord_.find(holder.stub());
    if (known != byRecord_.end()) {
      byName_[folded] = known->second;
      return known->second;
    }
  }
  const auto found = byName_.find(folded);
  if (found == byName_.end()) return 0;
  const uint32_t key = found->second;
  KvDbObjectId& bound = records_[key - 1];
  if (holder.isNull() || bound == holder) return key;
  if (bound.isNull()) {
    bound = holder;
    byRecord_.emplace(holder.stub(), key);
    return key;
  }
  // The name was this key's record's before a rename; another record holds it now.
  return 0;
}

uint32_t KvDbXDataApplications::add(const KvString& name, KvDbObjectId record) const {
  names_.push_back(name);
  records_.push_back(record);
  const uint32_t key = uint32_t(names_.size());
  byName_[foldedName(name)] = key;
  if (!record.isNull()) byRecord_.emplace(record.stub(), key);
  return key;
}

void KvDbXDataApplications::listTable() const {
  const KvDbObjectId tableId = database_->regAppTableId();
  if (tableId.isNull()) return;
  const KvSmartPtr<KvDbSymbolTable> table =
      KvSmartPtr<KvDbSymbolTable>::queryFrom(tableId.open().get());
  if (!table) return;
  for (KvSmartPtr<KvDbSymbolTableIterator> it = table->newIterator(); !it->done(); it->step())
    keyOfRecord(it->recordId());
}

uint32_t KvDbXDataApplications::keyOf(const KvString& name) const {
  if (name.isEmpty()) return 0;
  if (const uint32_t key = listed(name)) return key;
  // An application of the table that no extended data named yet.
  const KvDbObjectId record = recordNamed(database_->regAppTableId(), name);
  return record.isNull() ? 0 : add(name, record);
}

KvString KvDbXDataApplications::nameOf(uint32_t key) const {
  if (key < 1 || key > names_.size()) return KvString();
  const KvDbObjectId record = recordOf(key);
  const KvString current = record.isNull() ? KvString() : nameOfRecord(record);
  // The record's own name once a rename made it another name, the name as listed otherwise.
  return current.isEmpty() || current.compareIgnoringCase(names_[key - 1]) == 0 ? names_[key - 1]
                                                                                : current;
}

uint32_t KvDbXDataApplications::registerApplication(const KvString& name) {
  if (name.isEmpty()) return 0;
  if (const uint32_t key = listed(name)) return key;
  return add(name, recordNamed(database_->regAppTableId(), name));
}

KvDbObjectId KvDbXDataApplications::recordOf(uint32_t key) const {
  if (key < 1 || key > names_.size()) return KvDbObjectId();
  KvDbObjectId& record = records_[key - 1];
  if (record.isNull() || record.objectErased())
    record = recordNamed(database_->regAppTableId(), names_[key - 1]);
  return record;
}

uint32_t KvDbXDataApplications::keyOfRecord(KvDbObjectId record) const {
  if (record.isNull() || record.database() != database_) return 0;
  const auto known = byRecord_.find(record.stub());
  if (known != byRecord_.end()) return known->second;
  const KvString name = nameOfRecord(record);
  if (name.isEmpty() || recordNamed(database_->regAppTableId(), name) != record) return 0;
  if (const uint32_t key = listed(name)) return key;
  return add(name, record);
}

KvDbHandle KvDbXDataApplications::layerHandleOf(const KvString& name) const {
  const KvDbObjectId id = recordNamed(database_->layerTableId(), name);
  return id.isNull() ? KvDbHandle() : id.handle();
}

KvString KvDbXDataApplications::layerNameOf(KvDbHandle layer) const {
  if (layer.isNull()) return KvString();
  const KvDbObjectId id = database_->getObjectIdByHandle(layer);
  return id.isNull() ? KvString() : nameOfRecord(id);
}

void KvDbXDataApplications::databaseGoingAway(const KvDbDatabase* database) {
  if (database != database_) return;
  if (kvdbXDataApplications(database_) == this) kvdbSetXDataApplications(database_, nullptr);
  database_->removeReactor(this);
  release();
}

void kvdbEnsureXDataApplications(KvDbDatabase* database) {
  if (!database) return;
  auto* registry = dynamic_cast<KvDbXDataApplications*>(kvdbXDataApplications(database));
  if (!registry) {
    if (kvdbXDataApplications(database)) return;
    // The first reference is the drawing's, given back at its goodbye.
    registry = new KvRxObjectImpl<KvDbXDataApplications>(database);
    kvdbSetXDataApplications(database, registry);
    database->addReactor(registry);
  }
  registry->listTable();
}
