#include "KvGiContextForDbDatabase.h"

#include "KvDbObject.h"
#include "KvDbObjectId.h"

void KvGiContextForDbDatabase::attachDatabase(KvDbDatabase* database, bool withReactor) {
  database_ = database;
  withReactor_ = withReactor;
}

KvSmartPtr<KvGiDrawable> KvGiContextForDbDatabase::openDrawable(KvGiObjectId id) const {
  KvSmartPtr<KvDbObject> object;
  if (!id || KvDbObjectId(id).openCore(object, KvDb::openForReading) != eOk) return {};
  return KvSmartPtr<KvGiDrawable>(object.get());
}

KvDbDatabase* KvGiContextForDbDatabase::databaseOf(KvGiObjectId id) const {
  return id ? KvDbObjectId(id).database() : nullptr;
}
