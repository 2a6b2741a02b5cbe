// The registered applications and layers that extended data names, resolved through the
// drawing's application and layer tables. DWG files name an application by the handle of its
// record and a layer by its handle; in memory extended data keeps application keys of this
// registry, so the registry lives as long as the drawing: it listens to the drawing and goes
// with it.
#pragma once

#include <vector>

#include "KvDbDatabaseReactor.h"
#include "KvString.h"
#include "KvXDataStore.h"

class KvDbDatabase;

class KvDwgXDataApplications : public KvDbDatabaseReactor, public KvXDataApplications {
 public:
  explicit KvDwgXDataApplications(KvDbDatabase* database) : database_(database) {}

  // Leaves the drawing and lets go of the reference the drawing's reactor list stood for.
  void onGoodbye(const KvDbDatabase* database) override;

  uint32_t keyOf(const KvString& name) const override;
  KvString nameOf(uint32_t key) const override;
  uint32_t registerApplication(const KvString& name) override;
  KvDbObjectId recordOf(uint32_t key) const override;
  uint32_t keyOfRecord(KvDbObjectId record) const override;
  KvDbHandle layerHandleOf(const KvString& name) const override;
  KvString layerNameOf(KvDbHandle layer) const override;

 private:
  uint32_t listed(const KvString& name) const;
  uint32_t add(const KvString& name) const;

  KvDbDatabase* database_;
  // Keys are positions + 1; names are only ever added.
  mutable std::vector<KvString> names_;
};

// Gives the database a registry of its tables when it has none yet; the registry stays until the
// database goes.
void kvdbEnsureXDataApplications(KvDbDatabase* database);
