#include "KvDsFileController.h"

#include <memory>

#include "KvDsDataStorageReader.h"
#include "KvDsDataStorageWriter.h"
#include "KvDsDatabaseStorage.h"
#include "KvDsPreparedSchemas.h"
#include "KvDsRecordIndex.h"
#include "KvDwgR18FileController.h"
#include "KvDwgR18Format.h"
#include "KvDwgR18PagedStream.h"
#include "KvError.h"

namespace KvDs {

namespace {

// What a section opened again needs to read its pages after the load: the container's
// controller, which holds the file stream and the maps.
class SectionOwner : public KvRxObject {
 public:
  KvDwgR18FileController container;
};

}  // namespace

FileController::FileController(KvDbDatabase* database, KvStreamBuf* section)
    : database_(database), section_(section) {
  if (!database || !section) kvThrowError(eInvalidInput);
}

void FileController::read() {
  KvDs::DatabaseStorage& storage = kvdsDatabaseStorageOf(database_);
  kvdsReadDataStorage(*section_, storage.records);
  storage.holdsRecords = true;
}

void FileController::readLeavingRecordsInFile(KvStreamBuf* file) {
  if (!file) kvThrowError(eInvalidInput);
  const KvSmartPtr<SectionOwner> owner(new KvRxObjectImpl<SectionOwner>(), kvAdopt);
  owner->container.openContainer(file);
  KvDwgR18FileSection* section = owner->container.findSection(KvDwgR18::kDataStorageSection);
  if (!section || section->size() == 0) return;
  KvDs::DatabaseStorage& storage = kvdsDatabaseStorageOf(database_);
  storage.records.retainSection(section, owner.get());
  kvdsReadDataStorage(*section, storage.records, true);
  storage.holdsRecords = true;
}

void FileController::write() {
  prepareSchemas(database_);
  kvdsWriteDataStorage(kvdsDatabaseStorageOf(database_), *section_);
}

void FileController::prepareSchemas(KvDbDatabase* database, const DecomposedIds* decomposed) {
  kvdsPrepareSchemas(database, decomposed);
}

}  // namespace KvDs
