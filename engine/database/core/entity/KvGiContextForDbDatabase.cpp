#include "KvGiContextForDbDatabase.h"

#include "KvDbDatabase.h"
#include "KvDbDatabaseReactor.h"
#include "KvDbObject.h"
#include "KvDbObjectId.h"

// Listens to the attached database for the context; the database's lists hold it by a plain
// pointer, so the context takes it out of them before it goes.
class KvGiContextForDbDatabase::Watch : public KvDbDatabaseReactor {
 public:
  explicit Watch(KvGiContextForDbDatabase* context) : context_(context) {}
  void databaseGoingAway(const KvDbDatabase* database) override {
    if (context_ && context_->database_ == database) {
      context_->database_ = nullptr;
      context_->flags_ &= ~kWatching;
    }
  }

 private:
  KvGiContextForDbDatabase* context_;
};

KvGiContextForDbDatabase::KvGiContextForDbDatabase() = default;

KvGiContextForDbDatabase::~KvGiContextForDbDatabase() { attachDatabase(nullptr, false); }

void KvGiContextForDbDatabase::attachDatabase(KvDbDatabase* database, bool watch) {
  if (database_ && hasReactor() && watch_) database_->removeReactor(watch_.get());
  database_ = database;
  if (database_ && watch) {
    if (!watch_) watch_ = KvRxObjectImpl<Watch>::createObject(this);
    database_->addReactor(watch_.get());
    flags_ |= kWatching;
  } else {
    flags_ &= ~kWatching;
  }
}

void KvGiContextForDbDatabase::setPlotGenerationMode(bool on) {
  if (on)
    flags_ |= kPlotGeneration;
  else
    flags_ &= ~kPlotGeneration;
}

KvSmartPtr<KvGiDrawable> KvGiContextForDbDatabase::openDrawable(KvGiObjectId id) const {
  KvSmartPtr<KvDbObject> object;
  if (!id || KvDbObjectId(id).openCore(object, KvDb::openForReading) != eOk) return {};
  return KvSmartPtr<KvGiDrawable>(object.get());
}

KvDbDatabase* KvGiContextForDbDatabase::databaseOf(KvGiObjectId id) const {
  return id ? KvDbObjectId(id).database() : nullptr;
}
