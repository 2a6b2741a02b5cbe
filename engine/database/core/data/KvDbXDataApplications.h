// The registered applications and layers that extended data names, resolved through the
// drawing's application and layer tables. DWG files name an application by the handle of its
// record and a layer by its handle; in memory extended data keeps application keys of this
// registry, so the registry lives as long as the drawing: it listens to the drawing and goes
// with it.
#ifndef KV_DB_XDATA_APPLICATIONS_H
#define KV_DB_XDATA_APPLICATIONS_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "KvDbDatabaseReactor.h"
#include "KvString.h"
#include "KvXDataStore.h"

class KvDbDatabase;
class KvDbStub;

class KvDbXDataApplications : public KvDbDatabaseReactor, public KvXDataApplications {
 public:
  // Listed only to hear the drawing's goodbye.
  explicit KvDbXDataApplications(KvDbDatabase* database) : database_(database) {
    setWatchesObjects(false);
  }

  // Leaves the drawing and lets go of the reference the drawing's reactor list stood for.
  void databaseGoingAway(const KvDbDatabase* database) override;

  uint32_t keyOf(const KvString& name) const override;
  KvString nameOf(uint32_t key) const override;
  uint32_t registerApplication(const KvString& name) override;
  KvDbObjectId recordOf(uint32_t key) const override;
  uint32_t keyOfRecord(KvDbObjectId record) const override;
  KvDbHandle layerHandleOf(const KvString& name) const override;
  KvString layerNameOf(KvDbHandle layer) const override;

 private:
  friend void kvdbEnsureXDataApplications(KvDbDatabase* database);

  // The key of the name: that of the record holding the name now, or, when none does (its
  // record was renamed), the key the name was listed under; 0 when neither.
  uint32_t listed(const KvString& name) const;
  uint32_t add(const KvString& name, KvDbObjectId record) const;
  // Lists every record of the application table that is not listed yet.
  void listTable() const;

  KvDbDatabase* database_;
  // Keys are positions + 1; names are only ever added. A key stays with its application's
  // record once found, so extended data follows the record through a rename (a save for an
  // older version shortens long names) and keeps naming it.
  mutable std::vector<KvString> names_;
  mutable std::vector<KvDbObjectId> records_;
  // The keys by name (without regard to case) and by record: drawings can hold tens of thousands
  // of applications. A record is known by its stub, not its handle: the handle of a record a save
  // made and took back is given to the next new object, in a stub of its own.
  mutable std::unordered_map<std::u16string, uint32_t> byName_;
  mutable std::unordered_map<const KvDbStub*, uint32_t> byRecord_;
};

// Gives the database a registry of its tables when it has none yet, and lists every application
// record of the table in it, so that extended data keeps naming its application when a save
// renames the record; the registry stays until the database goes.
void kvdbEnsureXDataApplications(KvDbDatabase* database);

#endif  // KV_DB_XDATA_APPLICATIONS_H
