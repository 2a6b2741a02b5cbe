#include "KvDbDefpointsLayer.h"

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbSymbolTable.h"
#include "KvDbUndoSuspended.h"

namespace {

// The layer table opened in the mode; null when the database has none or it does not open.
KvSmartPtr<KvDbSymbolTable> openLayerTable(const KvDbDatabase& database, KvDb::OpenMode mode) {
  const KvDbObjectId tableId = database.layerTableId();
  KvDbObjectPtr object;
  if (tableId.isNull() || tableId.openCore(object, mode) != eOk) return {};
  return KvDbSymbolTable::cast(object.get());
}

// A cached record id stands while its record is there, in the layer table the database names
// now (a load may give the database another table); otherwise it is looked up again.
bool stillStands(const KvDbDatabase& database, const KvDbObjectId& cached) {
  return !cached.isNull() && !cached.objectErased() &&
         cached.stub()->owner() == database.layerTableId();
}

}  // namespace

KvDbObjectId KvDbDatabase::zeroLayerId() const {
  KvDbObjectId& cached = dbImpl_->zeroLayerId_;
  if (stillStands(*this, cached)) return cached;
  const KvSmartPtr<KvDbSymbolTable> table = openLayerTable(*this, KvDb::openForReading);
  cached = table ? table->fetchRecordId(KvString(u"0")) : KvDbObjectId();
  return cached;
}

KvDbObjectId KvDbDatabase::defpointsLayerId(bool create) {
  KvDbObjectId& cached = dbImpl_->defpointsLayerId_;
  if (stillStands(*this, cached)) return cached;
  const KvString name(u"Defpoints");
  KvSmartPtr<KvDbSymbolTable> table = openLayerTable(*this, KvDb::openForReading);
  cached = table ? table->fetchRecordId(name) : KvDbObjectId();
  if (!cached.isNull() || !create || !table) return cached;
  // The layer is made on the way, by code that draws or recomputes: it is no change of the
  // user's that undo should take back.
  const KvDbUndoSuspended undoOff(this);
  table->upgradeToWrite();
  const KvSmartPtr<KvDbLayerTableRecord> layer = KvDbLayerTableRecord::createInstance();
  layer->putName(name);
  cached = table->addRecord(layer.get());
  return cached;
}

KvDbObjectId kvdbDefpointsLayerId(KvDbDatabase* database) {
  return database ? database->defpointsLayerId(true) : KvDbObjectId();
}
