#include "KvDsFileController.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KvDsDataStorageReader.h"
#include "KvDsDataStorageWriter.h"
#include "KvDsDatabaseStorage.h"
#include "KvDsPreparedSchemas.h"
#include "KvDsRecordIndex.h"
#include "KvDwgR18FileController.h"
#include "KvDwgR18Format.h"
#include "KvDwgR18PagedStream.h"
#include "KvDbDatabase.h"
#include "KvDbHostAppServices.h"
#include "KvError.h"
#include "KvString.h"

namespace KvDs {

namespace {

// What a section opened again needs to read its pages after the load: the container's
// controller, which holds the file stream and the maps.
class SectionOwner : public KvRxObject {
 public:
  KvDwgR18FileController container;
};

// The records the drawing does not keep, named on the host's warning channel: one line per
// schema with its count and first handle, one per damaged record or entry.
void reportLeftOut(KvDbDatabase* database, const std::vector<KvDsLeftOutRecord>& leftOut) {
  KvDbHostAppServices* host = database->hostServices();
  if (!host || leftOut.empty()) return;
  std::map<std::string, std::pair<size_t, uint64_t>> bySchema;
  for (const KvDsLeftOutRecord& r : leftOut) {
    KvString text;
    if (r.reason == KvDsLeftOutRecord::Reason::kDamagedSize) {
      text.setFormatted(u"Data storage record of handle %llX is left out: its stored size does "
                        u"not fit its segment",
                        static_cast<unsigned long long>(r.handle));
      host->reportWarningText(text);
      continue;
    }
    if (r.reason == KvDsLeftOutRecord::Reason::kDamagedEntry) {
      text.setFormatted(u"Data storage record %u of the data index is left out: its entry in "
                        u"its segment is damaged",
                        r.dataIndexEntry);
      host->reportWarningText(text);
      continue;
    }
    auto [it, added] = bySchema.try_emplace(r.schema, 0, r.handle);
    ++it->second.first;
  }
  for (const auto& [schema, counted] : bySchema) {
    KvString text;
    text.setFormatted(u"Data storage records of schema \"%hs\" are left out (%llu, the first of "
                      u"handle %llX): only solid-model and thumbnail data are kept",
                      schema.c_str(), static_cast<unsigned long long>(counted.first),
                      static_cast<unsigned long long>(counted.second));
    host->reportWarningText(text);
  }
}

}  // namespace

FileController::FileController(KvDbDatabase* database, KvStreamBuf* section)
    : database_(database), section_(section) {
  if (!database || !section) kvThrowError(eInvalidInput);
}

void FileController::read() {
  KvDs::DatabaseStorage& storage = kvdsDatabaseStorageOf(database_);
  std::vector<KvDsLeftOutRecord> leftOut;
  kvdsReadDataStorage(*section_, storage.records, false, &leftOut);
  storage.holdsRecords = true;
  reportLeftOut(database_, leftOut);
}

void FileController::readLeavingRecordsInFile(KvStreamBuf* file) {
  if (!file) kvThrowError(eInvalidInput);
  const KvSmartPtr<SectionOwner> owner(new KvRxObjectImpl<SectionOwner>(), kvAdopt);
  owner->container.openContainer(file);
  KvDwgR18FileSection* section = owner->container.findSection(KvDwgR18::kDataStorageSection);
  if (!section || section->size() == 0) return;
  KvDs::DatabaseStorage& storage = kvdsDatabaseStorageOf(database_);
  storage.records.retainSection(section, owner.get());
  std::vector<KvDsLeftOutRecord> leftOut;
  kvdsReadDataStorage(*section, storage.records, true, &leftOut);
  storage.holdsRecords = true;
  reportLeftOut(database_, leftOut);
}

void FileController::write() {
  prepareSchemas(database_);
  kvdsWriteDataStorage(kvdsDatabaseStorageOf(database_), *section_);
}

void FileController::prepareSchemas(KvDbDatabase* database, const DecomposedIds* decomposed) {
  kvdsPrepareSchemas(database, decomposed);
}

}  // namespace KvDs
