// The drawing context of a database: ids are the database's objects, opened for read when a
// drawable asks for one. Everything that needs a display or a font answers neutrally.
#pragma once

#include "KvGiContext.h"
#include "KvRxObject.h"

class KvDbDatabase;

class KvGiContextForDbDatabase : public KvStaticRxObject<KvGiDummyContext<KvGiContext>> {
 public:
  KvGiContextForDbDatabase() = default;
  KvGiContextForDbDatabase(const KvGiContextForDbDatabase&) = delete;
  KvGiContextForDbDatabase& operator=(const KvGiContextForDbDatabase&) = delete;

  // The reactor flag asks to follow the database's changes; a context without caches has nothing
  // to follow, so it is kept only to be told.
  void attachDatabase(KvDbDatabase* database, bool withReactor);
  bool hasReactor() const { return withReactor_; }

  KvDbDatabase* database() const override { return database_; }
  KvSmartPtr<KvGiDrawable> openDrawable(KvGiObjectId id) const override;
  KvDbDatabase* databaseOf(KvGiObjectId id) const override;

 private:
  KvDbDatabase* database_ = nullptr;
  bool withReactor_ = false;
};
